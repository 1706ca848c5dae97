// Pictures that hold both eyes: a side-by-side or above/below picture split into the two eye
// pictures. The layouts and their names are those of the stereo3d filter's inputs that users of
// video tools know; each view is cut as that filter cuts it: an odd width or height leaves the
// last column or row out, and both views are width / 2 (height / 2) rounded down.
#pragma once

#include <cstdint>
#include <string>

#include "image/image.h"
#include "image/outcome.h"

enum class StereoLayout : std::uint8_t {
  SideBySideLeft,       // sbsl: left eye's view on the left half
  SideBySideRight,      // sbsr: left eye's view on the right half
  HalfSideBySideLeft,   // sbs2l: as sbsl, each view squeezed to half width
  HalfSideBySideRight,  // sbs2r
  AboveBelowLeft,       // abl: left eye's view above
  AboveBelowRight,      // abr
  HalfAboveBelowLeft,   // ab2l: as abl, each view squeezed to half height
  HalfAboveBelowRight,  // ab2r
};

// "sbsl" ... "ab2r"; false for any other text.
bool ParseStereoLayout(const std::string& text, StereoLayout& layout);
// "sbsl, sbsr, sbs2l, sbs2r, abl, abr, ab2l, ab2r", for messages and help.
std::string StereoLayoutNames();

struct EyePictures {
  Image Left;
  Image Right;
};

// The two eyes of a picture of both views, the half-size layouts stretched back to twice the
// view's width (height). IMG_ERR_FORMAT when a view would be empty (a picture 1 wide or high),
// IMG_ERR_NOMEM when a block cannot be had.
Result<EyePictures> SplitStereoPicture(const Image& whole, StereoLayout layout);
