#pragma once

#include "app/state/StateTypes.h"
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

  // For a command that ends or starts a sentence before `word` (the word after its edit): the
  // case change of the word taking the capital, when it lies in `word`'s... range is the caller's
  // test. Changes the live word and puts its name into `writer` (the caller's one update);
  // registers nothing. nullopt when the text stays.
  std::optional<wordcase::NameChange> changeNextWordCase(const QBWordPtr& next, wordcase::NextWordCase kind,
                                                         WordRecordWriter& writer);

 private:
  using OriginalNames = std::vector<std::optional<QString>>;
  enum class Command { Lowercase, UppercaseFirst, UppercaseAll };

  void undoCase(Command command, const WordList& words, const OriginalNames& originalNames, bool shouldReloadRow);
  QString language() const;

  WordCommandContext c_;
};
