#include "transcript/TranscriptSearch.h"

#include "cloud/FilesListRules.h"
#include "model/QBSpeakerRange.h"
#include "model/QBText.h"
#include "model/QBWord.h"

#include <algorithm>

bool QBTranscriptSearchResult::containsWord(const QBWordPtr& word) const {
  return std::find(words.begin(), words.end(), word) != words.end();
}

std::optional<QBTranscriptSearchResult::Range> QBTranscriptSearchResult::rangeOfWord(const QBWordPtr& word) const {
  const auto at = std::find(words.begin(), words.end(), word);
  if (at == words.end() || size_t(at - words.begin()) >= wordRanges.size()) return std::nullopt;
  return wordRanges[size_t(at - words.begin())];
}

namespace transcriptsearch {
namespace {

const QChar kApostrophe(u'\'');
const QChar kRightQuote(u'\u2019');

// UTF-16 units of the character at `i`: a surrogate pair counts as one character.
qsizetype unitsAt(QStringView text, qsizetype i) {
  return text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
}

bool isPossessiveMark(QChar c) { return c == kApostrophe || c == kRightQuote; }

}  // namespace

QString folded(const QString& text) {
  bool ascii = true;
  for (QChar c : text) {
    if (c.unicode() >= 0x80) {
      ascii = false;
      break;
    }
  }
  // Plain ASCII has no marks and folds to its lower case.
  return ascii ? text.toLower() : filesList::foldedForSearch(text);
}

bool likeMatches(QStringView text, QStringView pattern) {
  // Greedy walk, going back only to the last star: each star retries one character further.
  qsizetype t = 0, p = 0;
  qsizetype starPattern = -1, starText = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == u'*') {
      starPattern = p++;
      starText = t;
    } else if (p < pattern.size() && pattern[p] == u'?') {
      t += unitsAt(text, t);
      ++p;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++t;
      ++p;
    } else if (starPattern >= 0) {
      starText += unitsAt(text, starText);
      t = starText;
      p = starPattern + 1;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

bool firstTermMatches(const QString& nameWithoutPunctuation, const QString& foldedTerm) {
  const QString name = folded(nameWithoutPunctuation);
  if (likeMatches(name, foldedTerm)) return true;
  // The term followed by an apostrophe and anything: tried at each apostrophe, so that wildcards in
  // the term may span earlier ones.
  for (qsizetype i = 0; i < name.size(); ++i) {
    if (isPossessiveMark(name[i]) && likeMatches(QStringView(name).first(i), foldedTerm)) return true;
  }
  return false;
}

bool laterTermMatches(const QBWord& word, const QString& term) {
  if (word.name().size() < term.size()) return false;
  const QString text = word.nameWithoutPunctuation().toLower();
  const QString lowerTerm = term.toLower();
  if (text == lowerTerm) return true;
  return text.size() > lowerTerm.size() && text.startsWith(lowerTerm) && isPossessiveMark(text[lowerTerm.size()]);
}

namespace {

// The first word of the match's sentence, as far back as its speaker range goes. A match in the
// transcript's first sentence starts its own excerpt.
qint64 sentenceStart(const std::vector<QBWordPtr>& words, qint64 i, const QBSpeakerRangePtr& range,
                     const SpeakerRangeOf& rangeOf) {
  for (qint64 s = i;; --s) {
    const QBWordPtr& w = words[size_t(s)];
    if ((s != i && qbtext::hasStoppingPunctuation(w->name())) || rangeOf(w) != range) return s + 1;
    if (s == 0) return i;
  }
}

// The last word of the match's sentence within its speaker range. The transcript's last word is
// never examined: a sentence running into it ends at the match.
qint64 sentenceEnd(const std::vector<QBWordPtr>& words, qint64 i, const QBSpeakerRangePtr& range,
                   const SpeakerRangeOf& rangeOf) {
  const qint64 last = qint64(words.size()) - 1;
  if (i == last) return i;
  for (qint64 e = i;; ++e) {
    const QBWordPtr& w = words[size_t(e)];
    if (qbtext::hasStoppingPunctuation(w->name())) return e;
    if (rangeOf(w) != range) return e - 1;
    if (e + 1 >= last) return i;
  }
}

void buildAbstract(QBTranscriptSearchResult& r, const SpeakerRangeOf& rangeOf) {
  QString text;
  for (const QBWordPtr& w : r.words) {
    if (!text.isEmpty()) {
      text.append(u' ');
    } else {
      r.startTime = w->start();
      const QBSpeakerRangePtr range = rangeOf(w);
      r.speaker = range ? range->speaker() : nullptr;
    }
    const QBTranscriptSearchResult::Range range{text.size(), w->name().size()};
    r.wordRanges.push_back(range);
    if (std::find(r.foundWords.begin(), r.foundWords.end(), w) != r.foundWords.end()) r.boldRanges.push_back(range);
    text.append(w->name());
    r.endTime = w->end();
  }
  r.abstract = text;
}

}  // namespace

Outcome search(const QString& text, const std::vector<QBWordPtr>& words, const SpeakerRangeOf& rangeOf,
               const QBSpeakerPtr& filteredSpeaker) {
  Outcome out;
  const QStringList terms = text.trimmed().split(u' ');
  const QString first = folded(terms.front());
  const qint64 last = qint64(words.size()) - 1;

  for (qint64 i = 0; i <= last; ++i) {
    const QBWordPtr& m = words[size_t(i)];
    if (!firstTermMatches(m->nameWithoutPunctuation(), first)) continue;
    const QBSpeakerRangePtr range = rangeOf(m);
    if (filteredSpeaker && (!range || range->speaker() != filteredSpeaker)) continue;
    out.anyCandidate = true;

    // A match inside the previous excerpt only turns bold there.
    if (!out.results.empty() && out.results.back()->containsWord(m)) {
      out.results.back()->foundWords.push_back(m);
      continue;
    }
    bool phrase = true;
    for (qint64 k = 1; k < terms.size() && phrase; ++k)
      phrase = i + k <= last && laterTermMatches(*words[size_t(i + k)], terms[k]);
    if (!phrase) continue;

    const qint64 start = sentenceStart(words, i, range, rangeOf);
    const qint64 end = sentenceEnd(words, i, range, rangeOf);
    qint64 firstIndex = i - start <= kExcerptWords - 1 ? start
                        : end - i <= kExcerptWords - 1 ? end - (kExcerptWords - 1)
                                                       : i - 2;
    qint64 lastIndex = firstIndex + kExcerptWords - 1;
    firstIndex = std::max<qint64>(firstIndex, 0);
    lastIndex = std::min(lastIndex, last);

    auto r = std::make_shared<QBTranscriptSearchResult>();
    r->startWordIndex = firstIndex;
    r->endWordIndex = lastIndex;
    for (qint64 j = firstIndex; j <= lastIndex; ++j) {
      r->words.push_back(words[size_t(j)]);
      if (j >= i && j < i + terms.size()) r->foundWords.push_back(words[size_t(j)]);
    }
    out.results.push_back(std::move(r));
  }
  for (const QBTranscriptSearchResultPtr& r : out.results) buildAbstract(*r, rangeOf);
  return out;
}

bool findItemEnabled(int tag, qsizetype resultCount, qint64 selectedRow) {
  // Compared unsigned, so that no selection (-1) lies past every row.
  if (tag == 2) return resultCount > 0 && quint64(selectedRow) < quint64(resultCount - 1);
  if (tag == 3) return resultCount > 0 && selectedRow > 0;
  return true;
}

}  // namespace transcriptsearch
