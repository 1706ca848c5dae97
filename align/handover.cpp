// The alignment of orvanel-cli itself: OpenCV's libraries would cost every start of a picture
// conversion more than its work, so a conversion that aligns is handed to orvanel-cli-full
// (AlignmentInProgram() false) before it starts; these only answer if one ever gets here.
#include "align/alignment.h"

namespace {
const char NOT_HERE[] = "cannot align: this program has no alignment; orvanel-cli-full has it";
}  // namespace

bool AlignmentInProgram() {
  return false;
}

Result<AlignmentModel> EstimateAlignment(const Image&, const Image&, const AlignOptions&) {
  return MakeError(IMG_ERR_FORMAT, {}, NOT_HERE);
}

Result<AlignedEyes> ApplyAlignment(const Image&, const Image&, const AlignmentModel&,
                                   const AlignOptions&) {
  return MakeError(IMG_ERR_FORMAT, {}, NOT_HERE);
}

void LimitOpenCvThreads(unsigned) {}
