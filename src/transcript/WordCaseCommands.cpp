#include "transcript/WordCaseCommands.h"

#include "app/state/AppState.h"
#include "model/QBFile.h"

void WordCaseCommands::editWordsToLowercase(const WordList&, bool) {}
bool WordCaseCommands::editWordsToUppercaseFirst(const WordList&, bool, bool) { return false; }
void WordCaseCommands::editWordsToUppercaseAll(const WordList&, bool) {}
bool WordCaseCommands::canLowercaseWord(const QBWordPtr&) const { return false; }
QBWordPtr WordCaseCommands::wordTakingCapitalForWord(const QBWordPtr& word) const { return word; }
std::optional<wordcase::NameChange> WordCaseCommands::changeNextWordCase(const QBWordPtr&, wordcase::NextWordCase,
                                                                         WordRecordWriter&) {
  return std::nullopt;
}
void WordCaseCommands::undoCase(Command, const WordList&, const OriginalNames&, bool) {}
QString WordCaseCommands::language() const { return c_.ad.currentFile() ? c_.ad.currentFile()->language() : QString(); }
