// Where an output named through symbolic links is written, under the rule the kernel's
// protected_symlinks applies: a link in a sticky world-writable folder is followed only when
// the user or the folder's owner owns it, so a link planted in /tmp cannot make the program
// replace a file elsewhere.
#pragma once

#include <string>

// The path the links of target lead to, one link at a time (a dangling link: the missing file
// it names, which is then created). False with the reason, naming the link, when a link may
// not be followed or the chain does not end.
bool FollowOutputLinks(const std::string& target, std::string& resolved, std::string& problem);
