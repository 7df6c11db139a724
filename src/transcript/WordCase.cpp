/*
 * Works out letter-case changes without making them: the words are only read, and the new texts
 * come back in a CaseWalk for the caller to apply. The three walk functions share one loop, which
 * asks a rule for the new text of each word and records old and new side by side. The rules skip
 * leading marks before they judge the first letter, and step through the text by code point. The
 * single-word functions add what depends on the neighbouring word and on the language, then use
 * the same walks.
 */
#include "transcript/WordCase.h"

#include "captions/CaptionTextHelpers.h"
#include "model/QBText.h"
#include "model/QBWord.h"

#include <QChar>

namespace wordcase {

namespace {

// Title-case letters such as "ǅ" count as capitals too.
bool isUpper(char32_t c) {
  const QChar::Category category = QChar::category(c);
  return category == QChar::Letter_Uppercase || category == QChar::Letter_Titlecase;
}
bool isLower(char32_t c) { return QChar::category(c) == QChar::Letter_Lowercase; }

template <typename Test>
bool containsCharacter(const QString& text, Test test) {
  for (qsizetype i = 0; i < text.size();) {
    const qbtext::CodePoint cp = qbtext::codePointAt(text, i);
    if (test(cp.value)) return true;
    // Advances by the units just read, so a surrogate pair is tested once, as one character.
    i += cp.units;
  }
  return false;
}

// Where the first character that is neither whitespace nor punctuation starts; the text's size
// when there is none.
qsizetype leadingRunLength(const QString& text) {
  for (qsizetype i = 0; i < text.size();) {
    const qbtext::CodePoint cp = qbtext::codePointAt(text, i);
    if (!qbtext::isWhitespaceOrPunctuation(cp.value)) return i;
    i += cp.units;
  }
  return text.size();
}

// Runs `newName` over every word with a text; a word it answers nullopt for keeps its text.
template <typename NewName>
CaseWalk walk(const WordList& words, NewName newName) {
  CaseWalk result;
  result.originalNames.reserve(words.size());
  for (const QBWordPtr& word : words) {
    if (!word || word->name().isEmpty()) {
      // A skipped word still gets an entry: originalNames must stay index for index with `words`,
      // because the undo pairs the two lists by position.
      result.originalNames.emplace_back();
      continue;
    }
    const QString& name = word->name();
    std::optional<QString> after = newName(name);
    if (!after) {
      result.originalNames.emplace_back();
      continue;
    }
    result.originalNames.emplace_back(name);
    // Upper-casing can lengthen a text: "Straße" has 6 units and becomes "STRASSE" with 7.
    if (after->size() != name.size()) result.lengthChanged = true;
    result.changes.push_back({word, name, *after});
  }
  return result;
}

std::optional<QString> lowercased(const QString& name, const QString& language) {
  // Without the capital test, a text already in lower case would be recorded as a change to
  // itself.
  if (!containsCharacter(name, isUpper) || !shouldLowercaseStartOfWord(name, language)) return std::nullopt;
  return name.toLower();
}

std::optional<QString> uppercasedFirst(const QString& name, bool lowercasingRemainder, const QString& language) {
  // A text of marks only has no leading run: its rest is the whole text.
  qsizetype lead = leadingRunLength(name);
  if (lead == name.size()) lead = 0;
  const QString rest = name.mid(lead);
  // `rest` has at least one character here: walk passes no empty name, and `lead` is below the
  // size after the reset above.
  const qbtext::CodePoint first = qbtext::codePointAt(rest, 0);
  const QString remainder = rest.mid(first.units);
  const bool qualifies =
      isLower(first.value) || (lowercasingRemainder && !remainder.isEmpty() && containsCharacter(remainder, isUpper));
  // With lowercasingRemainder, "HELLO" qualifies through its later capitals although its first
  // letter is already raised; "Hello" does not and stays unrecorded.
  if (!qualifies) return std::nullopt;
  return name.left(lead) + captiontext::nameUppercasingFirstCharacter(rest, lowercasingRemainder, language);
}

// `test` is a plain function pointer, so the lambdas passed in cannot capture anything.
bool anyWordWithText(const WordList& words, bool (*test)(const QString&)) {
  for (const QBWordPtr& word : words)
    if (word && !word->name().isEmpty() && test(word->name())) return true;
  return false;
}

}  // namespace

bool fileIsEnglish(const QString& language) {
  return language == QLatin1String("en-AU") || language == QLatin1String("en-GB") || language == QLatin1String("en-US");
}

bool shouldLowercaseStartOfWord(const QString& name, const QString& language) {
  QString text = name;
  // A text of marks only is left whole, since cutting its leading run would empty it.
  if (const qsizetype lead = leadingRunLength(text); lead > 0 && lead < text.size()) text = text.mid(lead);
  if (fileIsEnglish(language)) {
    // The pronoun keeps its capital, also with only punctuation after it ("I," "I.").
    if (qbtext::stripTrailingPunctuation(text) == QLatin1String("I")) return false;
    if (text.size() > 1 && (text.startsWith(QLatin1String("I'")) || text.startsWith(QStringLiteral("I\u2019"))))
      return false;
  }
  // Acronyms and mixed forms ("TV", "iPhone"): the second character is a capital.
  if (text.isEmpty()) return true;
  const qbtext::CodePoint first = qbtext::codePointAt(text, 0);
  // A single character has no second one to test, so "A" may be lowered.
  if (first.units < text.size() && isUpper(qbtext::codePointAt(text, first.units).value)) return false;
  return true;
}

bool canLowercaseWord(const QBWordPtr& word, const QBWordPtr& previous, const QString& language) {
  if (!word || word->name().isEmpty()) return false;
  // The first word of a word group keeps its capital.
  if (!word->groupId().isEmpty() && (!previous || previous->groupId() != word->groupId())) return false;
  return shouldLowercaseStartOfWord(word->name(), language);
}

CaseWalk lowercaseWalk(const WordList& words, const QString& language) {
  return walk(words, [&language](const QString& name) { return lowercased(name, language); });
}

CaseWalk uppercaseFirstWalk(const WordList& words, bool lowercasingRemainder, const QString& language) {
  return walk(words, [&](const QString& name) { return uppercasedFirst(name, lowercasingRemainder, language); });
}

CaseWalk uppercaseAllWalk(const WordList& words) {
  // Never answers nullopt, so each word with a text is recorded as a change, even "TV", which is
  // already in capitals.
  return walk(words, [](const QString& name) { return std::optional<QString>(name.toUpper()); });
}

bool canLowercaseWords(const WordList& words) {
  return anyWordWithText(words, [](const QString& name) { return containsCharacter(name, isUpper); });
}

bool canUppercaseAllWords(const WordList& words) {
  return anyWordWithText(words, [](const QString& name) { return containsCharacter(name, isLower); });
}

bool canDeletePunctuation(const WordList& words) {
  return anyWordWithText(words, [](const QString& name) {
    qsizetype start = 0;
    qsizetype end = name.size();
    while (start < end) {
      const qbtext::CodePoint cp = qbtext::codePointAt(name, start);
      if (!qbtext::isPunctuation(cp.value)) break;
      start += cp.units;
    }
    while (end > start) {
      const qbtext::CodePoint cp = qbtext::codePointBefore(name, end);
      if (!qbtext::isPunctuation(cp.value)) break;
      end = cp.offset;
    }
    // "(hello)," ends with start 1 and end 6 of 8, so there are marks to delete. In "don't" both
    // loops stop at once, and the inner apostrophe does not count. For marks only, start reaches
    // the end and the second loop does not run.
    return start > 0 || end < name.size();
  });
}

std::optional<NameChange> nextWordCaseChange(const QBWordPtr& next, const QBWordPtr& previous, NextWordCase kind,
                                             const QString& language) {
  if (!next) return std::nullopt;
  CaseWalk result;
  if (kind == NextWordCase::Capitalise) {
    result = uppercaseFirstWalk({next}, false, language);
  } else {
    // German nouns are capitalised anywhere in a sentence, so a capital there need not come from
    // the sentence start.
    if (language == QLatin1String("de") || !canLowercaseWord(next, previous, language)) return std::nullopt;
    result = lowercaseWalk({next}, language);
  }
  // One word went in, so there is at most one change. There is none when the text already has the
  // wanted case, and front() needs this test.
  if (!result.changed()) return std::nullopt;
  return result.changes.front();
}

}  // namespace wordcase
