#include "transcript/WordEditsTiming.h"

namespace wordedits {

qint64 median(std::vector<qint64>) { return 0; }
qint64 timePerCharacter(const std::vector<RateSample>&) { return kDefaultTimePerCharacter; }
std::vector<RateSample> rateSamples(const WordList&, qint64, qint64) { return {}; }
TimingResult timeEditedWords(const TimingInput& input) {
  TimingResult result;
  result.oldWords = input.oldWords;
  result.newWords = input.newWords;
  return result;
}
qint64 rangeIndexAtTime(const std::vector<qint64>&, qint64) { return -1; }

}  // namespace wordedits
