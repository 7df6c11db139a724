#pragma once

#include "app/state/StateTypes.h"
#include "transcript/WordPunctuation.h"

#include <QString>

#include <functional>

class AppState;
class UndoManager;
class WordEditingHost;

// The punctuation commands and the quote and bracket wraps on the selected words of the open
// file: each writes the changed words (and the next word whose case the mark changes) in one
// update of the transcript node and registers its inverse as one named undo step.
class WordPunctuationCommands {
 public:
  struct Hooks {
    std::function<void()> beep;
    std::function<void()> updateCurrentFileTimestamp;
    // Two words joined into one by `withString` (a hyphen, an en dash, or the ordinal's ". ");
    // the join names and registers its own undo step.
    std::function<void(const WordList& words, const QString& withString)> joinWords;
    // The text `word` takes when a mark capitalises it (`capitalise`) or lower-cases it; a null
    // string when it keeps its text (it may not be lower-cased, or nothing changes).
    std::function<QString(const QBWordPtr& word, bool capitalise)> nextWordText;
  };

  WordPunctuationCommands(AppState& ad, WordEditingHost& host, UndoManager& undoManager, Hooks hooks);

  void editWords(const WordList& words, const QString& punctuation);
  void wrapWords(wordpunctuation::Wrap wrap, const WordList& words);

 private:
  AppState& ad_;
  WordEditingHost& host_;
  UndoManager& undoManager_;
  Hooks hooks_;
};
