// Paths as the batch run takes them apart and builds them.
#pragma once

#include <cstdint>
#include <string>

// A path split into its directory (up to and including the last "/"), its name and its
// extension (the last dot of the file name and what follows it, as typed; empty when none).
struct PathParts {
  std::string Directory;
  std::string Name;
  std::string Extension;
};
PathParts SplitPath(const std::string& path);

// How many bytes of the output pattern's name an output name keeps: up to the first "*", or the
// whole name, but at most 4 characters; a UTF-8 character is kept whole or not at all.
std::size_t KeptNameLength(const std::string& name);

// The file the pair with this counter (0 for the first) is written to: the pattern's directory,
// the kept characters of its name, the counter as "%04d", the extension as typed.
// "/out/GLYF*.TGA" and 3 give "/out/GLYF0003.TGA"; "/out/ANAGLYPH.BMP" and 0 "/out/ANAG0000.BMP".
std::string BatchOutputPath(const std::string& outputPattern, std::uint32_t counter);

// orvanel-cli's output names, nothing cut: in the pattern's last component every "*" and
// "{n}" becomes the number as "%04d"; anywhere in it "{name}" becomes name (the text the left
// pattern's "*" matched). A last component holding none of the three gets the number before its
// extension. "out/anaglyph_*.jpg", 7 give "out/anaglyph_0007.jpg"; "out/{name}.png", 7, "IMG_3"
// give "out/IMG_3.png"; "out/a.png", 7 give "out/a0007.png".
std::string NamedOutputPath(const std::string& outputPattern, std::uint32_t number,
                            const std::string& name);
