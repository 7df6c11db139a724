#pragma once

#include "state/StateTypes.h"
#include "transcript/WordCase.h"
#include "transcript/WordCommandContext.h"

#include <QString>

#include <optional>
#include <vector>

class WordRecordWriter;

// The three case commands on live words: each change written at once in one update, the rows and
// captions refreshed and one named undo step whose inverse puts the texts back. With
// shouldReloadRow false (another command fixing the capital of the word after its edit) a command
// only changes and writes the words; the calling command refreshes and undoes.
class WordCaseCommands {
 public:
  explicit WordCaseCommands(WordCommandContext context) : c_(std::move(context)) {}

  void editWordsToLowercase(const WordList& words, bool shouldReloadRow);
  // True when some word changed.
  bool editWordsToUppercaseFirst(const WordList& words, bool shouldReloadRow, bool lowercasingRemainder);
  void editWordsToUppercaseAll(const WordList& words, bool shouldReloadRow);

  // The open file's forms of the rules.
  bool canLowercaseWord(const QBWordPtr& word) const;
  QBWordPtr wordTakingCapitalForWord(const QBWordPtr& word) const;

  // For a command that ends or starts a sentence before `next` (the word taking the capital, in
  // the same speaker range: the caller's tests): capitalises or lower-cases its first letter on the
  // live word and puts its name into `writer`, the caller's one update. Registers and refreshes
  // nothing: the caller's undo step keeps `before`. nullopt when the text stays.
  std::optional<wordcase::NameChange> changeNextWordCase(const QBWordPtr& next, wordcase::NextWordCase kind,
                                                         WordRecordWriter& writer);

 private:
  // Per word of a command, in order: a holder word carrying only the text the undo puts back,
  // or null for a word the command left alone.
  using OriginalWords = std::vector<QBWordPtr>;
  enum class Command { Lowercase, UppercaseFirst, UppercaseAll };

  // Sets and writes the walk's texts in one update; the holders for the undo.
  OriginalWords apply(const wordcase::CaseWalk& walk) const;
  // The refresh, the locate or resume, the named undo step and the stamp.
  void finish(Command command, const WordList& words, OriginalWords originalWords, bool lengthChanged,
              bool shouldReloadRow);
  void refresh(const WordList& words, bool lengthChanged) const;
  void undoCase(Command command, const WordList& words, const OriginalWords& originalWords, bool shouldReloadRow);
  void redoCase(Command command, const WordList& words, bool shouldReloadRow);
  QBWordPtr previousWord(const QBWordPtr& word) const;

  WordCommandContext c_;
};
