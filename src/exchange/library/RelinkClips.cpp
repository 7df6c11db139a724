/*
 * Gives a clip to one row and takes it from any other row that had it.
 */
#include "exchange/library/RelinkClips.h"

namespace relinkclips {

// With choices 2 and 5, choose(1, 2) leaves kNotSet and 2 and returns row 0.
std::vector<int> Pairing::choose(int row, int clip) {
  std::vector<int> cleared;
  if (row < 0 || row >= rows()) return cleared;
  choices_[static_cast<size_t>(row)] = clip < 0 ? kNotSet : clip;
  if (clip < 0) return cleared;
  for (int other = 0; other < rows(); ++other) {
    if (other != row && choices_[static_cast<size_t>(other)] == clip) {
      choices_[static_cast<size_t>(other)] = kNotSet;
      cleared.push_back(other);
    }
  }
  return cleared;
}

}  // namespace relinkclips
