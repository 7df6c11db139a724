#pragma once

#include "state/StateTypes.h"

#include <QString>

#include <optional>
#include <vector>

// The letter-case rules of the word commands, pure: which words a case command changes and how,
// the sentence-start rules (the English pronoun, acronyms, word groups) and the case change of the
// word after a new or removed sentence end. The open file's language comes in as its code.
namespace wordcase {

// A live word's text before and after a case change.
struct NameChange {
  QBWordPtr word;
  QString before;
  QString after;
};

// What one case command does to the words it is given, in their order: for each index the text
// the undo puts back (nullopt for a word with an empty text or one left as it is), and the
// changes to make. lengthChanged: some new text is longer or shorter than the old one, so the
// caption pages need laying out again.
struct CaseWalk {
  std::vector<std::optional<QString>> originalNames;
  std::vector<NameChange> changes;
  bool lengthChanged = false;
  bool changed() const { return !changes.empty(); }
};

bool fileIsEnglish(const QString& language);

// May a sentence-start capital on this text be lowered: not the English pronoun ("I", "I'…",
// "I’…"; "I" followed only by punctuation too), not a text whose second character is upper-case
// (acronyms, "iPhone"). Leading marks are skipped first.
bool shouldLowercaseStartOfWord(const QString& name, const QString& language);
// The same for a word in the file: never for an empty text, and a grouped word only when the
// word before it (`previous`, null for the first word) belongs to the same group.
bool canLowercaseWord(const QBWordPtr& word, const QBWordPtr& previous, const QString& language);

CaseWalk lowercaseWalk(const WordList& words, const QString& language);
CaseWalk uppercaseFirstWalk(const WordList& words, bool lowercasingRemainder, const QString& language);
CaseWalk uppercaseAllWalk(const WordList& words);

// The editing panel's tests: some word with a text could change. (canUppercaseFirstWords is
// wordcapitals::canUppercaseFirstWords.)
bool canLowercaseWords(const WordList& words);
bool canUppercaseAllWords(const WordList& words);
bool canDeletePunctuation(const WordList& words);

// The case of the word after a sentence end that a command added or removed.
enum class NextWordCase { Capitalise, Lowercase };
// The change for `next` (the word taking the capital, wordcapitals::wordTakingCapitalForWord):
// capitalising raises its first letter and leaves the rest; lower-casing needs canLowercaseWord
// (`previous` is the word before `next` in the file) and never happens in German. nullopt when the
// text stays as it is.
std::optional<NameChange> nextWordCaseChange(const QBWordPtr& next, const QBWordPtr& previous, NextWordCase kind,
                                             const QString& language);

}  // namespace wordcase
