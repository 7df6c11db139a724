/*
 * Answers two questions about sentence-start capitals without changing a word: whether a first
 * letter could be raised, and whether a Dutch clitic passes its capital on to the next word.
 */
#include "transcript/WordCapitals.h"

#include "captions/CaptionTextHelpers.h"
#include "model/QBWord.h"

#include <QChar>
#include <algorithm>

namespace wordcapitals {

namespace {

bool isUpper(char32_t c) {
  const QChar::Category category = QChar::category(c);
  return category == QChar::Letter_Uppercase || category == QChar::Letter_Titlecase;
}

bool canUppercaseFirst(const QString& text) {
  const QList<uint> core = captiontext::trimmedWordText(text).toUcs4();
  if (core.isEmpty()) return false;
  if (QChar::category(char32_t(core.front())) == QChar::Letter_Lowercase) return true;
  // "HELLO" passes here through its later capitals; "Hello" and "A" do not.
  return core.size() > 1 && std::any_of(core.begin() + 1, core.end(), [](uint c) { return isUpper(char32_t(c)); });
}

}  // namespace

bool canUppercaseFirstWords(const WordList& words) {
  return std::any_of(words.begin(), words.end(),
                     [](const QBWordPtr& word) { return word && !word->name().isEmpty() && canUppercaseFirst(word->name()); });
}

QBWordPtr wordTakingCapitalForWord(const QBWordPtr& word, const WordList& words, const RangeOfWord& rangeOf,
                                   const QString& language) {
  if (!word || !captiontext::isDutchApostropheClitic(word->name(), language)) return word;
  const auto at = std::find(words.begin(), words.end(), word);
  if (at == words.end() || std::next(at) == words.end()) return word;
  const QBWordPtr& next = *std::next(at);
  if (!rangeOf) return word;
  const QBSpeakerRangePtr range = rangeOf(word);
  // Two words outside the ranges both give null, and null equals null. Testing the range first
  // keeps the capital on `word` in that case.
  return range && range == rangeOf(next) ? next : word;
}

}  // namespace wordcapitals
