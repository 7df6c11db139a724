#pragma once

#include "state/StateTypes.h"

#include <QHashFunctions>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <unordered_map>
#include <vector>

// Replacing a run of transcript words by a text given whole (a paste, a clicked custom word), and
// the plain texts of copied words.
//
// The text is split at spaces; single dashes and closing marks go onto the text before them (or,
// when nothing precedes them, onto the unselected word before the run, which is then taken into
// the edit with lockTiming set so its times stay), opening marks onto the text after them, and
// tokens that belong together are joined by a no-break space. The texts are laid on the old words
// by position; texts left over become new words. Only pending word state is set (namePending,
// status, uuid of new words, lockTiming, newParagraphPendingChange); nothing is written.
namespace wordreplace {

struct ReplaceInput {
  WordList oldWords;                 // the run replaced, consecutive words in text order
  QString text;                      // the replacement as given
  const WordList* words = nullptr;   // every word of the open file in order
  QString fileLanguage;
  // The speaker range holding a word; two words are in one range when it answers the same.
  std::function<QBSpeakerRangePtr(const QBWordPtr&)> speakerRangeForWord;
  // A fresh word identifier; createUUID() when not given.
  std::function<QString()> createUUID;
};

struct ReplaceResult {
  // The words replaced (grown by the word before and after when they took part) and the words
  // they become, in order: the old words reused by position, then the new ones.
  WordList oldWords;
  WordList newWords;
  bool selectionExtendedToPreviousWord = false;
  // The first old word began a paragraph.
  bool startsWithNewParagraph = false;
  // The texts laid on the words, in order (for the log and tests).
  QStringList texts;
  // By uuid, the statuses the reused old words had before they were marked changed.
  std::unordered_map<QString, qint64> statusBefore;
};

// Splits and places `input.text` over the old words; an empty run gives an empty result.
ReplaceResult replaceWordsWithText(const ReplaceInput& input);

// The replacement text of a custom word over the selected words: their leading and trailing
// punctuation kept around it; the custom word alone without a selection.
QString customWordReplacement(const WordList& selectedWords, const QString& customWord);

// The words text of a copy: the current word's name alone for one selected word, the names joined
// by spaces for several, empty for none.
QString copiedWordsText(const WordList& selectedWords, const QBWordPtr& currentWord);

// "Speaker [HH:MM:SS]", a line feed and the words text; without a speaker name "[HH:MM:SS]"
// alone heads the words.
QString copiedWordsWithMetadataText(const QString& speakerName, const QString& timeText, const QString& wordsText);

// The speaker range in effect at `start`: the last one of `ranges` (ordered by start) that starts
// at or before it; null when none does.
QBSpeakerRangePtr speakerRangeInEffectAt(const std::vector<QBSpeakerRangePtr>& ranges, qint64 start);

// A pasted text made ready: whitespace runs become one space, both ends trimmed.
QString normalisedPasteText(const QString& text);
// The most parts (space-separated, marks standing apart counted) a paste may hold.
inline constexpr qsizetype kPasteWordLimit = 5;
bool pasteExceedsLimit(const QString& normalisedText);

}  // namespace wordreplace
