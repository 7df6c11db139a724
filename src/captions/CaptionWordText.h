#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <span>
#include <vector>

#include "model/QBWord.h"
#include "model/QBSpeakerRange.h"

// The caption text of words and the marks the caption layout reads from it: the clean transcript,
// the caption text with its Lyrics rules, the lyrics note, and the line-break weights.
//
// These are the pure forms: they take the words, ranges and file settings they need. The captions
// manager offers the same operations over the open file.
namespace captionwords {

using WordList = std::vector<QBWordPtr>;
using Words = std::span<const QBWordPtr>;
using Ranges = std::span<const QBSpeakerRangePtr>;

// The end of `range` within `ranges`: the next range's start, or the largest 64-bit value for the
// last range, for a range not in the list and for an empty list.
int64_t getEndTimeForSpeakerRange(const QBSpeakerRangePtr& range, Ranges ranges);

// The clean transcript: the transcript's own word objects without verbatim-only words and without
// words before the first range, each visited word's `nameClean` set to its repaired text.
WordList createCleanTranscriptData(Words words, Ranges ranges, const QString& language);

// Word i and word i + 1 share a group id: a break after word i would split a group.
bool isInsideGroupAtIndex(int64_t i, Words words);
// Word i and word i + 1 have the same caption text, compared without case, whitespace and
// punctuation at the ends: a stutter, whose comma is no place to break.
bool isNonFinalRepeatAtIndex(int64_t i, Words words);

// Sets `nameCaption` of `words`: the clean text in the "clean" words mode (the clean transcript of
// `allWords` is rebuilt first), else the word's text; then the Lyrics rules.
void updateNameCaptionForWords(Words words, Words allWords, Ranges ranges,
                               const QString& wordsMode, const QString& language);
// The same where the clean texts of the words are already current.
void assignNameCaptionForWords(Words words, Ranges ranges, const QString& wordsMode);
// The same for words[first, last) only, with the word groups read from the whole of `words`, so
// that a part gives each of its words what the whole would.
void assignNameCaptionForWordsInRange(Words words, size_t first, size_t last, Ranges ranges,
                                      const QString& wordsMode);

// Lyrics words that end a sentence lose their trailing full stops. Ranges are found with a pointer
// that only moves forward, so the words are expected in time order.
void applyLyricsNameCaptionRulesForWords(Words words, Ranges ranges);
void applyLyricsNameCaptionRulesForWordsInRange(Words words, size_t first, size_t last, Ranges ranges);

// "♫" for a format beginning with "double", else "♪".
QString lyricsNoteString(const QString& lyricsFormat);
// A format ending with "Italic".
bool lyricsTextIsItalic(const QString& lyricsFormat);
// The Lyrics speaker's name in `language`, "Lyrics" for a language outside the table.
QString defaultLyricsSpeakerName(const QString& language, const QStringList& languageCodes,
                                 const QStringList& lyricsNames);

inline constexpr int64_t kSentenceBreakWeight = 100;
inline constexpr int64_t kPausingBreakWeight = 50;
inline constexpr int64_t kGapWeightThresholdMs = 400;

// Sets `layoutSentenceBreak` and `layoutBreakWeight` of every word from its caption text, its group
// and the silence before the next word.
void calculateBreakWeightsForWords(Words words);
// The same for words[first, last) only, reading their neighbours from the whole of `words`.
void calculateBreakWeightsForWordsInRange(Words words, size_t first, size_t last);

}  // namespace captionwords
