// The filter list of the file dialogs, split into its entries.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

namespace pcore {

struct FilterEntry {
  std::string description;
  std::string pattern;
};

std::vector<FilterEntry> ParseFilter(LPCSTR filter);

// path with the default extension when its name has none: an existing file whose extension
// differs from it only in case is the one meant; a new file gets the extension in lower case.
// The question before an existing file is replaced (OFN_OVERWRITEPROMPT).
std::string ReplaceQuestion(const std::string& path);

std::string WithDefaultExtension(const std::string& path, const std::string& extension);

// The extension a name typed without one gets: the first pattern's ("*.PNG;*.JPG" gives "PNG")
// of the filter entry chosen (1-based), or fallback when that entry names no one extension
// ("*.*", no entry).
std::string FilterExtension(LPCSTR filter, DWORD index, const std::string& fallback);

// path with the extension a name typed without one gets in a dialog: the chosen entry's first
// extension. For a file that must exist, the first of the entry's extensions, then fallback's,
// under which the file exists (in any case) is the one meant.
std::string WithTypedExtension(const std::string& path, LPCSTR filter, DWORD index,
                               const std::string& fallback, bool mustExist);

}  // namespace pcore
