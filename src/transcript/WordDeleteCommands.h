#pragma once

#include "state/StateTypes.h"
#include "transcript/WordCommandContext.h"
#include "transcript/WordDeletions.h"

#include <QObject>
#include <QString>

#include <optional>
#include <vector>

class WordRecordWriter;

// Deleting words and deleting their punctuation. A deleted word stays as a tombstone (out of the
// live words, "deleted" true) so that undo brings back the same object; around the gap the
// paragraph breaks, the next word's capital and the speaker ranges are kept whole. Each command
// writes everything in one update and is one named undo step.
class WordDeleteCommands {
 public:
  explicit WordDeleteCommands(WordCommandContext context) : c_(std::move(context)) {}

  // Words of the open file sorted by start. Exactly the words of one range hand over to the
  // range's own deletion; a word under a words override reopens its editor and deletes nothing.
  // One undo step "Delete Word(s)".
  void deleteWords(const WordList& words);
  // Strips the punctuation at both ends of each word; one undo step "Delete Punctuation".
  void deletePunctuationForWords(const WordList& words);

 private:
  // What undo of a deletion puts back.
  struct Deletion {
    WordList words;
    QBWordPtr next;           // the word whose capital changed, or null
    QString nextOriginalName;
    QBSpeakerRangePtr movedRange;  // the range whose start moved, or null
    qint64 originalStart = -1;
    std::vector<QBSpeakerRangePtr> removedRanges;  // by start
    WordList paragraphBreakWords;
  };

  void undoDeleteWords(const Deletion& deletion);
  void undoDeletePunctuation(const WordList& words, const std::vector<std::optional<QString>>& originalNames,
                             const QBWordPtr& next, const QString& nextOriginalName);
  // Drawn again after the texts of `words` (and `next`) changed.
  void redrawTexts(const WordList& words, const QBWordPtr& next);
  // Lowers or raises the capital of the word taking it for `next` into `writer`; the word it
  // changed (or left as it was), with its text before in `nameBefore`.
  QBWordPtr changeCapital(const QBWordPtr& next, worddeletions::NextWordCase change, WordRecordWriter& writer,
                          QString& nameBefore) const;
  // The ranges holding `words` (none for a word outside every range), each once.
  std::vector<QBSpeakerRangePtr> rangesHolding(const WordList& words) const;

  WordCommandContext c_;
  // The owner of the blocks queued for the next turn: they never outlive the commands.
  QObject lifetime_;
};
