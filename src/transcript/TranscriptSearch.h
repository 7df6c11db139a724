#pragma once

#include "model/QBModelFwd.h"

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// One row of the search panel's results: a short excerpt of consecutive transcript words around a
// match. Made by the search, never stored; it holds the words themselves, so an edit shows in the
// excerpt only after the next search.
struct QBTranscriptSearchResult {
  struct Range {
    qsizetype location = 0;
    qsizetype length = 0;
    bool operator==(const Range&) const = default;
  };

  std::vector<QBWordPtr> words;       // at most five
  std::vector<QBWordPtr> foundWords;  // the excerpt's words that matched (shown bold)
  std::vector<Range> wordRanges;      // per word of `words`, its place in `abstract`
  QString abstract;                   // the words' names joined by single spaces
  std::vector<Range> boldRanges;      // the ranges of `foundWords` in `abstract`
  qint64 startWordIndex = 0;
  qint64 endWordIndex = 0;
  qint64 startTime = 0;  // ms: the first word's start
  qint64 endTime = 0;    // ms: the last word's end
  QBSpeakerPtr speaker;  // of the range holding the first word

  bool containsWord(const QBWordPtr& word) const;
  // The range of `word` in `abstract`, or none when it is not one of `words`.
  std::optional<Range> rangeOfWord(const QBWordPtr& word) const;
};
using QBTranscriptSearchResultPtr = std::shared_ptr<QBTranscriptSearchResult>;

namespace transcriptsearch {

// Texts shorter than this are not searched.
inline constexpr int kMinimumSearchLength = 2;
// An excerpt shows this many words around a match.
inline constexpr qint64 kExcerptWords = 5;

// Case and marks removed, as the files list compares names. Plain ASCII takes a short path with
// the same result.
QString folded(const QString& text);

// Whether `text` matches the pattern, where `*` stands for any run of characters and `?` for one
// character (a code point); every other character, the backslash included, stands for itself.
// Both are compared as given: fold them first to ignore case and marks.
bool likeMatches(QStringView text, QStringView pattern);

// Whether a word's text (without its surrounding punctuation) matches the first search term,
// ignoring case and marks: the term itself, or the term followed by an apostrophe (' or ’) and
// anything, so "john" finds "John's" but not "Johnson". `foldedTerm` is folded().
bool firstTermMatches(const QString& nameWithoutPunctuation, const QString& foldedTerm);

// Whether a later term matches a word as typed: no wildcards, marks significant, case ignored,
// the same possessive endings allowed.
bool laterTermMatches(const QBWord& word, const QString& term);

using SpeakerRangeOf = std::function<QBSpeakerRangePtr(const QBWordPtr&)>;

struct Outcome {
  std::vector<QBTranscriptSearchResultPtr> results;
  // Whether any word matched the first term (in the filtered speaker's ranges): the "no results"
  // message hides then, even when the later terms leave no result.
  bool anyCandidate = false;
};

// Searches `words` (in transcript order) for `text`: its terms are the text trimmed and split at
// each single space. `rangeOf` gives a word's speaker range; with `filteredSpeaker` only matches
// in that speaker's ranges count. Each match gives an excerpt of up to five words of its sentence;
// a match inside the previous excerpt only turns bold there.
Outcome search(const QString& text, const std::vector<QBWordPtr>& words, const SpeakerRangeOf& rangeOf,
               const QBSpeakerPtr& filteredSpeaker);

// The results table's Find Next (tag 2) and Find Previous (tag 3) items; other tags are enabled.
bool findItemEnabled(int tag, qsizetype resultCount, qint64 selectedRow);

}  // namespace transcriptsearch
