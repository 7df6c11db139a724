/*
 * Turns the tokens typed into a transcript edit into the words that replace the selection, with
 * dashes, opening marks, currency signs and lone punctuation spaced for the file's language. The
 * AppState overload gathers the editor state, then a one-shot Typography object walks the tokens
 * in order, building an output list and sometimes drawing the file word before or after the
 * selection into the edit. Beside it runs a comparison text, adjusted as marks are dropped or
 * neighbours taken in. At the end this text and the output, both without spaces, must agree, save
 * when only marks were dropped; otherwise the edit is refused with a log entry.
 */
#include "transcript/WordEditsTypography.h"

#include "state/AppState.h"
#include "model/QBFile.h"
#include "model/QBText.h"
#include "model/QBWord.h"
#include "transcript/EditableTextView.h"
#include "transcript/WordEditingHost.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace wordedits {

const char* const kNoChangeError = "NoChange";
const char* const kUnknownError = "UnknownError";

namespace {

constexpr QChar kNbsp(0x00A0);
constexpr QChar kEmDash(0x2014);
const QString kSpaceEmDash = QStringLiteral(u" \u2014");

QString identity(const void* p) { return QStringLiteral("0x%1").arg(reinterpret_cast<quintptr>(p), 0, 16); }

// A dash closing a token right after its text stands apart from it: "well-" is "well —".
const QRegularExpression& trailingDash() {
  // The pattern needs a non-space before the dash, so a lone dash does not match. With the Unicode
  // option \S also rejects a no-break space, which leaves a dash that already stands apart
  // untouched.
  static const QRegularExpression re(QStringLiteral(u"(\\S)[-\u2013\u2014]$"),
                                     QRegularExpression::UseUnicodePropertiesOption);
  return re;
}

// A dash opening a token right before its text.
const QRegularExpression& leadingDash() {
  static const QRegularExpression re(QStringLiteral(u"^[-\u2013\u2014](\\S)"),
                                     QRegularExpression::UseUnicodePropertiesOption);
  return re;
}

bool isWhitespaceAt(const QString& text, qsizetype i) { return qbtext::isWhitespace(qbtext::codePointAt(text, i).value); }

// The marks that open the text after them, in the file's language.
bool isOpeningMark(const QString& mark, const QString& language) {
  static const QStringList everyLanguage = {QStringLiteral("("), QStringLiteral("["), QStringLiteral(u"\u00BF"),
                                            QStringLiteral(u"\u00A1"), QStringLiteral(u"\u2018"),
                                            QStringLiteral(u"\u201C")};
  if (everyLanguage.contains(mark)) return true;
  // The same guillemet can play opposite parts: » opens in German, while in French it is a closing
  // mark that takes a no-break space before it.
  if (qbtext::languageIs(language, QStringLiteral("fr")))
    return mark == QStringLiteral(u"\u2039") || mark == QStringLiteral(u"\u00AB");
  if (qbtext::languageIs(language, QStringLiteral("de")))
    return mark == QStringLiteral(u"\u203A") || mark == QStringLiteral(u"\u00BB");
  if (qbtext::languageIs(language, QStringLiteral("nl"))) return mark == QStringLiteral(u"\u20AC");
  return false;
}

// French guillemets and the Dutch euro sign keep a no-break space before the text they open.
bool opensWithSpace(const QString& mark, const QString& language) {
  return (qbtext::languageIs(language, QStringLiteral("fr")) &&
          (mark == QStringLiteral(u"\u2039") || mark == QStringLiteral(u"\u00AB"))) ||
         (qbtext::languageIs(language, QStringLiteral("nl")) && mark == QStringLiteral(u"\u20AC"));
}

// Without the trailing run of whitespace and punctuation.
QString withoutTrailingPunctuation(const QString& text) {
  // Steps back by whole code points, so a surrogate pair is not cut in half. A text made up only
  // of such characters comes back empty.
  qsizetype end = text.size();
  while (end > 0) {
    const qbtext::CodePoint c = qbtext::codePointBefore(text, end);
    if (!qbtext::isWhitespaceOrPunctuation(c.value)) break;
    end = c.offset;
  }
  return text.left(end);
}

// Without the first whitespace-delimited piece and the whitespace after it.
QString withoutLeadingToken(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && !isWhitespaceAt(text, i)) ++i;
  while (i < text.size() && isWhitespaceAt(text, i)) ++i;
  return text.mid(i);
}

// A single mark given to a neighbouring word, as the language spaces it.
QString spacedSingleMark(const QString& mark, const QString& language) {
  // A hyphen or en dash becomes a bare em dash, while an em dash, which is also what a typed "--"
  // has become by now, gets a space before it.
  if (mark == QStringLiteral("-") || mark == QStringLiteral(u"\u2013")) return QString(kEmDash);
  if (mark == QString(kEmDash)) return kSpaceEmDash;
  if (qbtext::languageIs(language, QStringLiteral("de")) && mark == QStringLiteral(u"\u2026"))
    return QStringLiteral(u" \u2026");
  if (qbtext::languageIs(language, QStringLiteral("fr")) && QStringLiteral(u";:?!\u203A\u00BB").contains(mark))
    return kNbsp + mark;
  if (qbtext::languageNeedsCurrencySpace(language) &&
      (mark == QStringLiteral(u"\u20AC") || mark == QStringLiteral("%")))
    return kNbsp + mark;
  return mark;
}

// The token's own text after the dash, currency and French spacing rules. `front` is the token's
// first position; a dash leading a later token goes to the previous output word instead.
QString spacedToken(const QString& typed, bool first, bool openerPending, const QString& language,
                    const QBWordPtr& previousOutput) {
  QString text = qbtext::stripWhitespace(typed);
  // Has to come first: the dash patterns and the single-mark branch in run() expect one character,
  // not two hyphens.
  text.replace(QStringLiteral("--"), QString(kEmDash));
  // German keeps a closing hyphen as typed, since it can stand for a shared word part, as in "Vor-
  // und Nachteile".
  if (qbtext::languageIsNot(language, QStringLiteral("de"))) text.replace(trailingDash(), QStringLiteral(u"\\1 \u2014"));
  // Behind a waiting opener the dash stays as typed, because this text is about to be glued to
  // that opener.
  if (!openerPending && leadingDash().match(text).hasMatch()) {
    if (!first) {
      // With "yes" already output and "-no" typed, the earlier word becomes "yes —" and this token
      // "no".
      if (previousOutput) previousOutput->setNamePending(previousOutput->namePending() + kSpaceEmDash);
      text.remove(0, 1);
    } else {
      text.replace(leadingDash(), QStringLiteral(u"\u2014\\1"));
    }
  }
  // Two characters are required so that a lone mark is left to spacedSingleMark. Where currency
  // needs a space, "5%" gets a no-break space before the sign.
  const auto lastIs = [&text](const QString& marks) { return text.size() >= 2 && marks.contains(text.back()); };
  if (qbtext::languageNeedsCurrencySpace(language) && lastIs(QStringLiteral(u"\u20AC%")) &&
      !isWhitespaceAt(text, text.size() - 2))
    text.insert(text.size() - 1, kNbsp);
  if (qbtext::languageIs(language, QStringLiteral("fr")) && lastIs(QStringLiteral(";:?!")))
    text.insert(text.size() - 1, kNbsp);
  return text;
}

// The typed text as the words must reproduce it: the spellings the rules change count as equal,
// and spaces do not count.
QString normalisedEditedSide(QString text, const QString& language) {
  const bool german = qbtext::languageIs(language, QStringLiteral("de"));
  text.replace(QStringLiteral("--"), QString(kEmDash));
  // Runs before the dash replacements so that their plain-space patterns also find dashes next to
  // no-break spaces.
  text.replace(kNbsp, u' ');
  const QString spacedDash = QStringLiteral(u" \u2014 ");
  text.replace(QStringLiteral(" - "), spacedDash).replace(QStringLiteral(u" \u2013 "), spacedDash);
  if (german) {
    text.replace(QStringLiteral(" - "), spacedDash).replace(QStringLiteral(u" \u2013 "), spacedDash);
  } else {
    // Mirrors the trailing-dash rule of spacedToken inside running text: "well- then" becomes
    // "well— then", which equals the words "well —" and "then" once spaces are gone. German is
    // left out here as it is there.
    const QString dashSpace = QStringLiteral(u"\u2014 ");
    text.replace(QStringLiteral("- "), dashSpace).replace(QStringLiteral(u"\u2013 "), dashSpace);
  }
  text.replace(QStringLiteral(" -"), kSpaceEmDash).replace(QStringLiteral(u" \u2013"), kSpaceEmDash);
  if (text == QStringLiteral("-") || text == QStringLiteral(u"\u2013")) text = QString(kEmDash);
  if (!german) text.replace(trailingDash(), QStringLiteral(u"\\1 \u2014"));
  text.replace(leadingDash(), QStringLiteral(u"\u2014\\1"));
  text.remove(u'\n');
  return text.split(u' ', Qt::SkipEmptyParts).join(QString());
}

// The call's working state.
class Typography {
 public:
  explicit Typography(const TypographyInput& in) : in_(in), language_(in.fileLanguage) {}

  TypographyResult run();

 private:
  // The file word right before / after `word`, or null.
  QBWordPtr neighbour(const QBWordPtr& word, int step) const;
  bool sameRange(const QBWordPtr& a, const QBWordPtr& b) const {
    // Without a range lookup the answer is false, so no neighbour is drawn into the edit.
    return in_.speakerRangeForWord && in_.speakerRangeForWord(a) == in_.speakerRangeForWord(b);
  }
  // The word after the selection when it may be taken into the edit.
  QBWordPtr takeableNextWord() const;
  void placeOpener(const QBWordPtr& token, QString mark, bool lastToken);
  void placeSingleMark(const QString& mark);
  void joinInsideOutput();
  void joinNextWord();
  void applyFavourites();
  QString wordsSide() const;

  // Held by reference, so the input must outlive this object.
  const TypographyInput& in_;
  const QString language_;
  // The words the edit produces. Its last entry is where later marks and text after an opener are
  // appended.
  WordList output_;
  // Starts as the user's selection and grows at either end as neighbours are taken in.
  WordList selection_;
  // The typed text, kept in step with the output. A step that drops a mark or takes in a word must
  // change it too, or the final comparison refuses the edit.
  QString comparison_;
  // True while the last output word ends in an opener waiting for its text.
  bool openerPending_ = false;
  bool allFavourite_ = true;
  bool extendedToPreviousWord_ = false;
  // Kept separately because the front of selection_ changes once the previous word is taken in.
  QBWordPtr firstSelected_;
};

QBWordPtr Typography::neighbour(const QBWordPtr& word, int step) const {
  if (!in_.words || !word) return nullptr;
  const WordList& words = *in_.words;
  // Looks the word up by identity from the start of the file, so the cost grows with the
  // transcript. A word not found there has no neighbour.
  const auto it = std::find(words.begin(), words.end(), word);
  if (it == words.end()) return nullptr;
  const auto index = (it - words.begin()) + step;
  if (index < 0 || index >= static_cast<qsizetype>(words.size())) return nullptr;
  return words[static_cast<size_t>(index)];
}

QBWordPtr Typography::takeableNextWord() const {
  if (selection_.empty()) return nullptr;
  // Reads the current end of the selection, so after one word has been taken in the next candidate
  // is the word beyond it.
  const QBWordPtr& last = selection_.back();
  QBWordPtr next = neighbour(last, 1);
  if (!next || !sameRange(next, last) || next->isOverridden()) return nullptr;
  return next;
}

void Typography::placeOpener(const QBWordPtr& token, QString mark, bool lastToken) {
  const QString opener = opensWithSpace(mark, language_) ? mark + kNbsp : mark;
  if (!lastToken) {
    // The opener's token becomes the output word, and run() appends the following text to it: "("
    // and "hello" end up as the single word "(hello".
    token->setNamePending(opener);
    output_.push_back(token);
    openerPending_ = true;
    return;
  }
  // A final opener belongs to the word after the selection, which joins the edit keeping its times.
  if (const QBWordPtr next = takeableNextWord()) {
    selection_.push_back(next);
    next->setLockTiming(true);
    next->setNamePending(opener + next->name());
    output_.push_back(next);
    // The word's own text is now part of the output, so the typed side must contain it as well.
    comparison_ += u' ' + next->name();
    return;
  }
  // With no word to take it, the opener is dropped and cut from the end of the typed side: "hello
  // (" becomes "hello". The minimum keeps chopped() within the length of the text.
  comparison_ = qbtext::stripWhitespace(comparison_.chopped(std::min(mark.size(), comparison_.size())));
}

void Typography::placeSingleMark(const QString& mark) {
  const QString spaced = spacedSingleMark(mark, language_);
  if (!output_.empty()) {
    output_.back()->setNamePending(output_.back()->namePending() + spaced);
    return;
  }
  // A mark typed before any word closes the word before the selection, when that word is the
  // same speaker's; otherwise it has nothing to attach to and is dropped.
  const QBWordPtr previous = neighbour(firstSelected_, -1);
  if (previous && sameRange(previous, firstSelected_)) {
    selection_.insert(selection_.begin(), previous);
    previous->setLockTiming(true);
    const bool replacesPunctuation = qbtext::hasPausingOrStoppingPunctuation(previous->name());
    // The new mark replaces the old one instead of following it. If "Well." counts as stopped,
    // typing ", then" gives it the pending text "Well," and the typed side becomes "Well, then".
    const QString base = replacesPunctuation ? withoutTrailingPunctuation(previous->name()) : previous->name();
    previous->setNamePending(base + spaced);
    comparison_ = replacesPunctuation ? base + comparison_ : base + u' ' + comparison_;
    output_.push_back(previous);
    extendedToPreviousWord_ = true;
    return;
  }
  // The dropped mark stands first in the typed text, so removing the first piece keeps both sides
  // equal: ", hello" becomes "hello".
  comparison_ = withoutLeadingToken(comparison_);
}

void Typography::joinInsideOutput() {
  for (size_t i = 0; i + 1 < output_.size();) {
    // A null result means the pair stays apart. After a join the index does not move, so the
    // merged word is tried against its new neighbour and a chain of several pieces collapses into
    // one.
    const QString joined =
        qbtext::nbspJoinedTokenForString(output_[i]->namePending(), output_[i + 1]->namePending(), language_);
    if (joined.isNull()) {
      ++i;
      continue;
    }
    output_[i]->setNamePending(joined);
    output_.erase(output_.begin() + static_cast<qsizetype>(i) + 1);
  }
}

void Typography::joinNextWord() {
  if (output_.empty()) return;
  const QBWordPtr next = takeableNextWord();
  if (!next) return;
  const QString joined = qbtext::nbspJoinedTokenForString(output_.back()->namePending(), next->name(), language_);
  if (joined.isNull()) return;
  // The next word is replaced together with the selection: its text now lives in the last word.
  selection_.push_back(next);
  output_.back()->setNamePending(joined);
  comparison_ += u' ' + next->name();
}

void Typography::applyFavourites() {
  for (const QBWordPtr& word : output_) {
    // Words whose bare text is unchanged keep their own flag, so adding a comma does not alter it.
    // New or reworded ones are favourites only if the whole original selection was.
    if (word->name().isNull() ||
        qbtext::trimWhitespaceAndPunctuation(word->namePending()) != word->nameWithoutPunctuation())
      word->setFavorite(allFavourite_);
  }
}

QString Typography::wordsSide() const {
  QString side;
  for (const QBWordPtr& word : output_) side += QString(word->namePending()).remove(u' ');
  return side.remove(kNbsp);
}

TypographyResult Typography::run() {
  TypographyResult result;
  if (!in_.hasTextView || in_.lowerCharacterLock == -1 || in_.upperCharacterLock == -1) {
    result.log = QStringLiteral(
                     "error returned in processEditedWords due to state: self.currentTextView: %1 | lowerCharLock: %2 | "
                     "upperCharLock: %3\n")
                     .arg(in_.textViewIdentity)
                     .arg(in_.lowerCharacterLock)
                     .arg(in_.upperCharacterLock);
    result.processed = ProcessedEditedWords::failed(QString::fromUtf8(kUnknownError));
    return result;
  }
  comparison_ = qbtext::stripWhitespace(in_.editingText);
  if (comparison_ == in_.editingTextOriginal) {
    result.processed = ProcessedEditedWords::failed(QString::fromUtf8(kNoChangeError));
    return result;
  }
  selection_ = in_.selectedWords;
  // Taken before any neighbour joins, so only the user's own selection counts. An empty selection
  // gives true.
  allFavourite_ = std::all_of(selection_.begin(), selection_.end(), [](const QBWordPtr& w) { return w->favorite(); });
  if (!selection_.empty()) firstSelected_ = selection_.front();

  for (size_t i = 0; i < in_.tokens.size(); ++i) {
    const QBWordPtr& token = in_.tokens[i];
    const QString text = spacedToken(token->namePending(), i == 0, openerPending_, language_,
                                     output_.empty() ? nullptr : output_.back());
    // Set before the branches below, since a token that becomes an output word of its own carries
    // this text.
    token->setNamePending(text);
    if (!qbtext::containsOnlyPunctuationOrSymbols(text)) {
      if (openerPending_ && !output_.empty())
        output_.back()->setNamePending(output_.back()->namePending() + text);
      else if (!openerPending_)
        output_.push_back(token);
      // Only real text ends the wait. Outside German, "(", "…" and "so" therefore build up one
      // word, "(…so".
      openerPending_ = false;
    } else if (isOpeningMark(text, language_)) {
      placeOpener(token, text, i + 1 == in_.tokens.size());
    } else if (text.size() >= 2) {
      // Longer runs of punctuation or symbols stand as words of their own. The size counts UTF-16
      // units, so one symbol stored as a surrogate pair also lands here.
      output_.push_back(token);
    } else {
      placeSingleMark(text);
    }
  }

  // Joins within the output come first, because joinNextWord tests the final text of the last
  // word.
  joinInsideOutput();
  joinNextWord();

  const QString edited = normalisedEditedSide(comparison_, language_);
  const QString fromWords = wordsSide();
  // Accepts an edit that yields no words when what remains of the typed text is nothing but marks.
  const bool onlyMarksDropped = fromWords.isEmpty() && output_.empty() && !edited.isEmpty() &&
                                qbtext::containsOnlyPunctuationSymbolsOrWhitespace(edited);
  if (edited == fromWords || onlyMarksDropped) {
    // Decided only for words that will be applied: a refused edit is cancelled, and the cancel
    // puts back texts and locks but not these flags, which would then show (and later be
    // written) on words the user was told were left alone.
    if (in_.startsWithNewParagraph && extendedToPreviousWord_ && in_.tokens.size() > 1 && selection_.size() > 1)
      selection_[1]->setNewParagraphPendingChange(1);
    applyFavourites();
    result.processed = ProcessedEditedWords{{}, selection_, output_, extendedToPreviousWord_};
    return result;
  }
  // Unlike the two early failures, this one sets no error code and reports only through the log.
  result.log = QStringLiteral("\ncomparison error in processEditedWords") +
               QStringLiteral("\nself.currentTextView: %1\n").arg(in_.textViewIdentity) +
               QStringLiteral("lower/upperCharacterLocks:%1/%2\n").arg(in_.lowerCharacterLock).arg(in_.upperCharacterLock) +
               QStringLiteral("combinedFromEditedString = %1\n").arg(edited) +
               QStringLiteral("combinedFromEditedWords = %1\n").arg(fromWords);
  return result;
}

}  // namespace

TypographyResult processEditedWords(const TypographyInput& input) { return Typography(input).run(); }

std::optional<ProcessedEditedWords> processEditedWords(AppState& ad, const WordEditingHost& host) {
  TypographyInput input;
  input.tokens = ad.wordsEditing();
  input.editingText = ad.editingText();
  input.editingTextOriginal = ad.editingTextOriginal();
  input.startsWithNewParagraph = ad.wordsEditingStartsWithNewParagraph();
  input.selectedWords = host.selectedWords();
  // Without a transcript the pointer is left unset, and neighbour() then finds nothing to take in.
  if (ad.words()) input.words = &*ad.words();
  if (ad.currentFile()) input.fileLanguage = ad.currentFile()->language();
  const EditableTextView* view = host.currentTextView();
  input.hasTextView = view != nullptr;
  if (view) {
    input.lowerCharacterLock = view->lowerCharacterLock();
    input.upperCharacterLock = view->upperCharacterLock();
  }
  input.textViewIdentity = identity(view);
  // Captures the host by reference, which holds because the callback is used only during the call
  // below.
  input.speakerRangeForWord = [&host](const QBWordPtr& word) { return host.speakerRangeForWord(word); };
  TypographyResult result = processEditedWords(input);
  if (!result.log.isEmpty()) ad.appendDebugCharacterEditing(result.log);
  return std::move(result.processed);
}

}  // namespace wordedits
