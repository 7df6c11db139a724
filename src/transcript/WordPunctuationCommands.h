#pragma once

#include "state/StateTypes.h"
#include "transcript/WordCase.h"
#include "transcript/WordCommandContext.h"
#include "transcript/WordPunctuation.h"

#include <QString>

#include <functional>
#include <optional>

class WordRecordWriter;

// The punctuation commands and the quote and bracket wraps on the selected words of the open
// file: each writes the changed words (and the next word whose case the mark changes) in one
// update of the transcript node and registers its inverse as one named undo step.
class WordPunctuationCommands {
 public:
  struct Hooks {
    // Two words joined into one by `withString` (a hyphen, an en dash, or the ordinal's ". ");
    // the join names and registers its own undo step.
    std::function<void(const WordList& words, const QString& withString)> joinWords;
    // The case change a new sentence end or its removal asks of the word taking the capital: the
    // live word changed and its text put into `writer`, nothing registered; nullopt when the text
    // stays.
    std::function<std::optional<wordcase::NameChange>(const QBWordPtr& next, wordcase::NextWordCase kind,
                                                      WordRecordWriter& writer)>
        changeNextWordCase;
  };

  WordPunctuationCommands(WordCommandContext context, Hooks hooks);

  // A mark on the selected words: the wraps for quotes and brackets, the join for a hyphen or en
  // dash between two words, the mark itself on one word ("Edit Punctuation").
  void editWords(const WordList& words, const QString& punctuation);
  void wrapWords(wordpunctuation::Wrap wrap, const WordList& words);

 private:
  // What undo puts back: the words' texts before the command, and the next word whose case the
  // command changed with its text before (null when none).
  struct Before {
    QBWordPtr first;  // a holder carrying only the first word's text
    QBWordPtr last;   // the same for the last word, null with one word
    QBWordPtr next;
    QString nextName;
  };

  void undoPunctuation(const WordList& words, const QString& applied, const Before& before);
  void unwrapWords(wordpunctuation::Wrap wrap, const WordList& words, const Before& before);
  // The word after `word` in the file that takes a sentence capital for it, when it lies in the
  // same speaker range; null otherwise.
  QBWordPtr nextWordInRange(const QBWordPtr& word) const;
  // Changes the next word's case into `writer`, keeping its earlier text in `before`.
  void changeNextWord(const QBWordPtr& next, wordcase::NextWordCase kind, Before& before, WordRecordWriter& writer);
  // The redraw every command and its inverse end with; `locateTo` is where the player goes, if
  // anywhere.
  void redraw(const WordList& words, const QBWordPtr& next, const QBWordPtr& locateTo);
  void resumeUnlessRedoing();

  WordCommandContext c_;
  Hooks hooks_;
};
