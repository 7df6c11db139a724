#include "transcript/WordCase.h"

namespace wordcase {

bool fileIsEnglish(const QString&) { return false; }
bool shouldLowercaseStartOfWord(const QString&, const QString&) { return false; }
bool canLowercaseWord(const QBWordPtr&, const QBWordPtr&, const QString&) { return false; }
CaseWalk lowercaseWalk(const WordList&, const QString&) { return {}; }
CaseWalk uppercaseFirstWalk(const WordList&, bool, const QString&) { return {}; }
CaseWalk uppercaseAllWalk(const WordList&) { return {}; }
bool canLowercaseWords(const WordList&) { return false; }
bool canUppercaseAllWords(const WordList&) { return false; }
bool canDeletePunctuation(const WordList&) { return false; }
std::optional<NameChange> nextWordCaseChange(const QBWordPtr&, const QBWordPtr&, NextWordCase, const QString&) {
  return std::nullopt;
}

}  // namespace wordcase
