/*
 * Prepares a words array once so that later length, quote, pause, group and sentence questions are
 * subtractions or single lookups. The constructor fills running totals and neighbour tables, and
 * the range functions subtract one total from another. Ranges are inclusive word indexes, and
 * nothing checks them against the array, so callers must stay within it.
 */
#include "captions/CaptionLayoutWords.h"

#include <QStringList>

CaptionLayoutWords::CaptionLayoutWords(std::vector<CaptionLayoutWord> words) : words_(std::move(words)) {
  const size_t n = words_.size();
  len_.resize(n);
  sum_.assign(n + 1, 0);
  nextNonEmpty_.assign(n + 1, static_cast<int64_t>(n));
  quotes_.assign(n + 1, 0);
  longPauses_.assign(n + 1, 0);
  endsComma_.assign(n, false);
  sameGroupNext_.assign(n, false);
  runStart_.resize(n);
  runEnd_.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const QString& t = words_[i].text;
    len_[i] = t.size();
    sum_[i + 1] = sum_[i] + len_[i];
    int64_t q = 0;
    for (QChar c : t) {
      if (c == QChar(0x201C)) ++q;
      else if (c == QChar(0x201D)) --q;
    }
    quotes_[i + 1] = quotes_[i] + q;
    longPauses_[i + 1] = longPauses_[i] + (words_[i].gapBeforeMs >= 1000 ? 1 : 0);
    endsComma_[i] = t.endsWith(QLatin1Char(','));
    if (i + 1 < n) {
      const QString& g = words_[i].groupId;
      sameGroupNext_[i] = !g.isEmpty() && !words_[i + 1].groupId.isEmpty() && g == words_[i + 1].groupId;
    }
  }
  // Filled from the back because each entry falls back on the one after it; the extra entry at n
  // ends the chain.
  for (size_t i = n; i-- > 0;) nextNonEmpty_[i] = len_[i] > 0 ? static_cast<int64_t>(i) : nextNonEmpty_[i + 1];
  for (size_t i = 0; i < n; ++i) runStart_[i] = (i > 0 && sameGroupNext_[i - 1]) ? runStart_[i - 1] : static_cast<int64_t>(i);
  sentenceEndAfter_.assign(n, n > 0 ? static_cast<int64_t>(n) - 1 : 0);
  // With four words and a sentence break only on word 1, the entries become 1, 3, 3, 3.
  for (size_t i = n; i-- > 1;)
    sentenceEndAfter_[i - 1] = words_[i].sentenceBreak ? static_cast<int64_t>(i) : sentenceEndAfter_[i];
  for (size_t i = n; i-- > 0;) runEnd_[i] = sameGroupNext_[i] ? runEnd_[i + 1] : static_cast<int64_t>(i);
}

int64_t CaptionLayoutWords::captionLength(int64_t a, int64_t b) const {
  if (b < a) return 0;
  // For the texts "", "ab", "", "c", k is 1, so words 0 to 3 give 3 characters plus 2 spaces, 5 in
  // all, where joinedLength gives 6.
  const int64_t k = nextNonEmpty_[static_cast<size_t>(a)];
  if (k > b) return 0;
  // Every word after the first non-empty one is preceded by a space.
  return sum_[static_cast<size_t>(b) + 1] - sum_[static_cast<size_t>(a)] + (b - k);
}

int64_t CaptionLayoutWords::joinedLength(int64_t a, int64_t b) const {
  if (b < a) return 0;
  return sum_[static_cast<size_t>(b) + 1] - sum_[static_cast<size_t>(a)] + (b - a);
}

int64_t CaptionLayoutWords::longPausesIn(int64_t a, int64_t b) const {
  if (b < a) return 0;
  return longPauses_[static_cast<size_t>(b) + 1] - longPauses_[static_cast<size_t>(a)];
}

QString CaptionLayoutWords::stringForWords(int64_t a, int64_t b) const {
  QStringList parts;
  for (int64_t i = a; i <= b; ++i) parts << at(i).text;
  return parts.join(QLatin1Char(' '));
}
