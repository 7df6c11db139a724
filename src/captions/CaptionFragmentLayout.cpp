/*
 * Cuts a batch of words into fragments and gathers those into groups for page layout. Both steps
 * walk forward and keep the order, so fragments and groups cover the batch without gaps or
 * overlaps. The spans hold only indexes and lengths, so fragmentGroups has to get the same words
 * the spans were cut from. An empty batch gives no fragments, and no fragments give no groups.
 */
#include "captions/CaptionFragmentLayout.h"

#include "model/QBText.h"

namespace CaptionFragmentLayout {

std::vector<QBCaptionFragmentSpan> fragmentSpansForWords(const CaptionLayoutWords& words, bool spanish) {
  std::vector<QBCaptionFragmentSpan> result;
  QBCaptionFragmentSpan current;
  bool clause = false;
  auto close = [&] {
    result.push_back(current);
    current = QBCaptionFragmentSpan{};
  };
  const int64_t n = words.count();
  for (int64_t i = 0; i < n; ++i) {
    const auto& w = words.at(i);
    // A long pause cuts even inside a word group or a clause.
    if (current.wordCount > 0 && w.gapBeforeMs >= 400) close();
    if (current.wordCount > 0) {
      // The 1 is the space before the word, so a length is that of the words joined on one line: 2
      // and 5 characters give 8.
      current.length += 1 + words.textLength(i);
    } else {
      current.firstWord = i;
      current.length = words.textLength(i);
    }
    ++current.wordCount;
    // close() leaves the clause flag alone, so words after a long pause inside a clause are still
    // held together until a closing mark.
    if (!clause && spanish && (w.text.contains(QChar(0x00A1)) || w.text.contains(QChar(0x00BF))))
      clause = !w.sentenceBreak;
    if (clause || words.sameGroupAsNext(i)) {
      if (clause && (w.text.endsWith(QLatin1Char('!')) || w.text.endsWith(QLatin1Char('?')))) clause = false;
      continue;
    }
    if (w.breakWeight > 0 || qbtext::hasClosingPunctuation(w.text)) close();
  }
  if (current.wordCount > 0) result.push_back(current);
  return result;
}

std::vector<Group> fragmentGroups(const std::vector<QBCaptionFragmentSpan>& fragments, const CaptionLayoutWords& words,
                                  int64_t maxCharsPerLine, int64_t speakerNameLength) {
  std::vector<Group> groups;
  const int64_t n = static_cast<int64_t>(fragments.size());
  if (n == 0) return groups;
  auto fragment = [&](int64_t d) -> const QBCaptionFragmentSpan& { return fragments[static_cast<size_t>(d)]; };
  int64_t s = 0;
  int64_t wordsInGroup = 0;
  for (int64_t d = 0; d < n; ++d) {
    wordsInGroup += fragment(d).wordCount;
    const auto& last = words.at(fragment(d).firstWord + fragment(d).wordCount - 1);
    // Testing for the last fragment first keeps fragment(d + 1) in range.
    const bool ends = d == n - 1 || last.sentenceBreak ||
                      (words.at(fragment(d + 1).firstWord).gapBeforeMs >= 1000 && wordsInGroup > 2);
    if (ends) {
      groups.push_back({s, d - s + 1});
      s = d + 1;
      wordsInGroup = 0;
    }
  }
  // Fragment lengths summed once, so each comparison of the merge is constant time.
  std::vector<int64_t> sum(static_cast<size_t>(n) + 1, 0);
  for (int64_t d = 0; d < n; ++d) sum[static_cast<size_t>(d) + 1] = sum[static_cast<size_t>(d)] + fragment(d).length;
  // A merged group is compared with the next one again, so merging into the last kept group
  // while walking forward gives the same groups as removing each merged neighbour in place.
  std::vector<Group> merged;
  merged.reserve(groups.size());
  for (const Group& b : groups) {
    if (!merged.empty()) {
      Group& a = merged.back();
      const int64_t lastFragment = b.first + b.count - 1;
      // Text lengths plus one space per join: fragments of 10, 12 and 8 characters need 32. With
      // 40 characters a line they fit, but a speaker name of 11 before the batch's first group
      // leaves 29 and they stay apart.
      const int64_t oneLine = sum[static_cast<size_t>(lastFragment) + 1] - sum[static_cast<size_t>(a.first)] +
                              (lastFragment - a.first);
      const int64_t limit = maxCharsPerLine - (a.first == 0 ? speakerNameLength : 0);
      if (words.at(fragment(b.first).firstWord).gapBeforeMs <= 999 && oneLine <= limit) {
        a.count = lastFragment - a.first + 1;
        continue;
      }
    }
    merged.push_back(b);
  }
  groups = std::move(merged);
  return groups;
}

}  // namespace CaptionFragmentLayout
