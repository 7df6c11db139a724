#pragma once

#include "state/StateTypes.h"

#include <QHashFunctions>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <unordered_map>

// What the typography step makes of the edited tokens: an error (the edit is cancelled without a
// message), or the selected words the edit replaces and the words they become.
struct ProcessedEditedWords {
  QString error;
  WordList selectedWords;
  WordList editedWords;
  bool selectionExtendedToPreviousWord = false;

  static ProcessedEditedWords failed(QString error) { return {std::move(error), {}, {}, false}; }
  bool hasError() const { return !error.isEmpty(); }
};

// How the finish of a word edit turns the edited tokens into word records: the language's
// typography, the apply step of kept, new and deleted words, and the deletion of the selected
// words when no text is left.
class WordEditCommit {
 public:
  virtual ~WordEditCommit() = default;

  // Typography over the open edit's tokens; nothing when its final text test failed.
  virtual std::optional<ProcessedEditedWords> processEditedWords() = 0;
  // Writes the edited words in place of the selected ones; the media time (ms) to seek to after
  // the edit, negative for none.
  virtual qint64 editWords(WordList selectedWords, WordList editedWords, bool selectionExtendedToPreviousWord) = 0;
  // The same for words replaced without an open edit (a paste, a custom word): `statusBefore`
  // holds, by uuid, the statuses the replaced words had before they were marked changed, which
  // undo gives back.
  virtual qint64 replaceWords(WordList selectedWords, WordList editedWords, bool selectionExtendedToPreviousWord,
                              std::unordered_map<QString, qint64> /*statusBefore*/) {
    return editWords(std::move(selectedWords), std::move(editedWords), selectionExtendedToPreviousWord);
  }
  // Deletes the selected words (all their text was deleted in the edit).
  virtual void deleteWords(const WordList& selectedWords) = 0;
};

// The commit while the writing steps are not there: every edit closes without saving and the row
// is drawn again from the stored words.
class NoChangeWordEditCommit : public WordEditCommit {
 public:
  std::optional<ProcessedEditedWords> processEditedWords() override {
    return ProcessedEditedWords::failed(QStringLiteral("NoChange"));
  }
  qint64 editWords(WordList, WordList, bool) override { return -1; }
  void deleteWords(const WordList&) override {}
};
