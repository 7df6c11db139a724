/*
 * Works out which words a replacement text takes over and what each new one says, and builds the
 * texts for copy and paste. The text is split into tokens, loose punctuation is set onto a
 * neighbouring text by the rules of the language, and texts that belong together are joined. The
 * results then go to the old word objects in order, with new words made for the surplus. The run
 * can grow by a neighbouring word in the same speaker range. Reused words get their new status and
 * pending name here, before any commit.
 */
#include "transcript/WordReplaceText.h"

#include "model/QBSpeakerRange.h"
#include "model/QBText.h"
#include "model/QBTimeConversions.h"
#include "model/QBWord.h"

#include <QRegularExpression>

#include <algorithm>

namespace wordreplace {

namespace {

constexpr QChar kNbsp(0x00A0);
const QString kSpaceEmDash = QStringLiteral(" \u2014");

bool isDash(const QString& token) {
  return token == QLatin1String("-") || token == QStringLiteral("\u2013") || token == QStringLiteral("\u2014");
}

// The euro sign closes a number except in Dutch, where isOpeningMark takes it, so no language
// treats it as both.
bool isClosingMark(const QString& token, bool dutch) {
  static const QStringList marks = {QStringLiteral(","), QStringLiteral("."), QStringLiteral("\u2026"),
                                    QStringLiteral(";"), QStringLiteral(":"), QStringLiteral("?"),
                                    QStringLiteral("!"), QStringLiteral("\u203A"), QStringLiteral("\u00BB"),
                                    QStringLiteral("%")};
  if (token == QStringLiteral("\u20AC")) return !dutch;
  return marks.contains(token);
}

bool isOpeningMark(const QString& token, bool dutch) {
  if (token == QStringLiteral("\u20AC")) return dutch;
  return token == QStringLiteral("\u2039") || token == QStringLiteral("\u00AB");
}

// Marks French sets off from the word before them with a no-break space.
bool isFrenchSpacedMark(const QString& token) {
  static const QStringList marks = {QStringLiteral(";"), QStringLiteral(":"), QStringLiteral("?"),
                                    QStringLiteral("!"), QStringLiteral("\u203A"), QStringLiteral("\u00BB")};
  return marks.contains(token);
}

// No-break spaces split like plain ones, so a number and a percent sign held together by one come
// apart, and the language rules then set the spacing anew.
QStringList tokensOf(QString text) {
  // A blank-line paragraph break stays at the front of the token after it.
  text.replace(QStringLiteral("\n\n"), QStringLiteral(" \n\n"));
  text.replace(kNbsp, QLatin1Char(' '));
  return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The working state of one replacement.
class Placer {
 public:
  explicit Placer(const ReplaceInput& in)
      : in_(in),
        language_(in.fileLanguage),
        french_(qbtext::languageIs(language_, QStringLiteral("fr"))),
        dutch_(qbtext::languageIs(language_, QStringLiteral("nl"))),
        currencySpace_(qbtext::languageNeedsCurrencySpace(language_)),
        old_(in.oldWords) {}

  ReplaceResult run() {
    ReplaceResult result;
    // Read before the tokens are placed, since a leading mark can put the previous word at the
    // front of old_.
    result.startsWithNewParagraph = old_.front()->newParagraph();
    const QStringList tokens = tokensOf(in_.text);
    for (qsizetype i = 0; i < tokens.size(); ++i) placeToken(tokens[i], i + 1 == tokens.size());
    // An opening mark nothing followed is dropped.
    joinInsideTexts();
    joinNextWord();

    // With two old words and three texts, the first two texts reuse the old objects and their
    // uuids, and the third gets a new word. With fewer texts than old words, the remaining old
    // words appear in oldWords only.
    for (qsizetype i = 0; i < texts_.size(); ++i) {
      QBWordPtr word;
      if (size_t(i) < old_.size()) {
        word = old_[size_t(i)];
        result.statusBefore.emplace(word->uuid(), word->status());
        word->setStatus(QBWordStatusChanged);
      } else {
        word = std::make_shared<QBWord>();
        word->setStatus(QBWordStatusCreatedByUser);
        word->setUuid(in_.createUUID ? in_.createUUID() : createUUID());
      }
      word->setNamePending(texts_[i]);
      result.newWords.push_back(std::move(word));
    }
    // After an extension old_[0] is the word before the run, so old_[1] is the original first
    // word, the one whose paragraph flag was read above.
    if (result.startsWithNewParagraph && extended_ && old_.size() >= 2) old_[1]->setNewParagraphPendingChange(1);

    result.oldWords = std::move(old_);
    result.selectionExtendedToPreviousWord = extended_;
    result.texts = texts_;
    return result;
  }

 private:
  // Handles a token as a dash, a closing mark, an opening mark or ordinary text. For example "yes
  // - no" gives the texts "yes —" and "no", and "Hello , you" gives "Hello," and "you".
  void placeToken(const QString& token, bool last) {
    if (isDash(token)) {
      appendMark(kSpaceEmDash);
    } else if (isClosingMark(token, dutch_)) {
      QString mark = token;
      // French "Quoi ?" becomes one text with a no-break space before the question mark.
      if (french_ && isFrenchSpacedMark(token)) mark.prepend(kNbsp);
      if (currencySpace_ && (token == QStringLiteral("\u20AC") || token == QLatin1String("%"))) mark.prepend(kNbsp);
      appendMark(mark);
    } else if (isOpeningMark(token, dutch_)) {
      QString mark = token;
      if (french_ || token == QStringLiteral("\u20AC")) mark.append(kNbsp);
      if (!last) {
        // Waits for the next ordinary token, which it is then put in front of.
        pendingOpener_ = mark;
        return;
      }
      // A final opener belongs to the word after the run, when that word is in the run's range.
      const QBWordPtr next = neighbour(old_.back(), +1);
      if (next && sameRange(next, old_.front())) {
        old_.push_back(next);
        texts_.append(mark + next->name());
      }
    } else {
      texts_.append(pendingOpener_ + token);
      pendingOpener_.clear();
    }
  }

  // A mark goes onto the last text; before any text, onto the word before the run.
  void appendMark(const QString& mark) {
    if (!texts_.isEmpty()) {
      texts_.last().append(mark);
      return;
    }
    const QBWordPtr first = old_.front();
    const QBWordPtr previous = neighbour(first, -1);
    // The mark is dropped when there is no previous word, or when that word belongs to another
    // speaker range or is overridden.
    if (!previous || !sameRange(previous, first) || previous->isOverridden()) return;
    old_.insert(old_.begin(), previous);
    previous->setLockTiming(true);
    texts_.append(previous->name() + mark);
    extended_ = true;
  }

  void joinInsideTexts() {
    qsizetype i = 0;
    while (i + 1 < texts_.size()) {
      const QString joined = qbtext::nbspJoinedTokenForString(texts_[i], texts_[i + 1], language_);
      if (joined.isNull()) {
        ++i;
        continue;
      }
      // The index stays put after a join, so the joined text is tried against the following one
      // too. Each pass either moves on or shortens the list, so the loop ends.
      texts_[i] = joined;
      texts_.removeAt(i + 1);
    }
  }

  // The word after the run joins it when its text belongs with the last text (a day and month).
  void joinNextWord() {
    if (texts_.isEmpty()) return;
    const QBWordPtr last = old_.back();
    const QBWordPtr next = neighbour(last, +1);
    if (!next) return;
    const QString joined = qbtext::nbspJoinedTokenForString(texts_.last(), next->name(), language_);
    if (joined.isNull() || !sameRange(next, last) || next->isOverridden()) return;
    old_.push_back(next);
    texts_.last() = joined;
  }

  QBWordPtr neighbour(const QBWordPtr& word, int offset) const {
    if (!in_.words) return nullptr;
    const WordList& words = *in_.words;
    const auto at = std::find(words.begin(), words.end(), word);
    if (at == words.end()) return nullptr;
    const auto index = std::distance(words.begin(), at) + offset;
    if (index < 0 || index >= std::ssize(words)) return nullptr;
    return words[size_t(index)];
  }

  bool sameRange(const QBWordPtr& a, const QBWordPtr& b) const {
    if (!in_.speakerRangeForWord) return true;
    return in_.speakerRangeForWord(a) == in_.speakerRangeForWord(b);
  }

  const ReplaceInput& in_;
  const QString language_;
  const bool french_;
  const bool dutch_;
  const bool currencySpace_;
  WordList old_;
  QStringList texts_;
  QString pendingOpener_;
  bool extended_ = false;
};

}  // namespace

// The empty check protects run, which reads the first old word unconditionally.
ReplaceResult replaceWordsWithText(const ReplaceInput& input) {
  if (input.oldWords.empty()) return {};
  return Placer(input).run();
}

QString customWordReplacement(const WordList& selectedWords, const QString& customWord) {
  if (selectedWords.empty()) return customWord;
  return qbtext::extractLeadingPunctuation(selectedWords.front()->name()) + customWord +
         qbtext::extractTrailingPunctuation(selectedWords.back()->name());
}

QString copiedWordsText(const WordList& selectedWords, const QBWordPtr& currentWord) {
  if (selectedWords.empty()) return {};
  if (selectedWords.size() == 1) return currentWord ? currentWord->name() : selectedWords.front()->name();
  QStringList names;
  names.reserve(qsizetype(selectedWords.size()));
  for (const QBWordPtr& word : selectedWords) names << word->name();
  return names.join(QLatin1Char(' '));
}

QString copiedWordsWithMetadataText(const QString& speakerName, const QString& timeText, const QString& wordsText) {
  const QString heading = QStringLiteral("[%1]").arg(timeText);
  return (speakerName.isEmpty() ? heading : speakerName + QLatin1Char(' ') + heading) + QLatin1Char('\n') + wordsText;
}

// Expects the ranges in order of start. With starts 0, 5000 and 9000, a start of 5000 finds 9000
// as the first later range and returns the one at 5000. A start before the first range, or an
// empty list, gives null.
QBSpeakerRangePtr speakerRangeInEffectAt(const std::vector<QBSpeakerRangePtr>& ranges, qint64 start) {
  const auto later = std::find_if(ranges.begin(), ranges.end(),
                                  [start](const QBSpeakerRangePtr& range) { return range->start() > start; });
  if (later == ranges.begin()) return nullptr;
  return *std::prev(later);
}

// Line breaks and no-break spaces count as whitespace here, so pasted text carries no paragraph
// breaks into the replacement.
QString normalisedPasteText(const QString& text) {
  static const QRegularExpression whitespace(QStringLiteral("\\s+"),
                                             QRegularExpression::UseUnicodePropertiesOption);
  return QString(text).replace(whitespace, QStringLiteral(" ")).trimmed();
}

bool pasteExceedsLimit(const QString& normalisedText) {
  // Counts the parts between single spaces, so the text must have been through normalisedPasteText
  // first; a run of spaces would count as extra words.
  return normalisedText.split(QLatin1Char(' ')).size() > kPasteWordLimit;
}

}  // namespace wordreplace
