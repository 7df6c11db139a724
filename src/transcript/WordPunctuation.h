#pragma once

#include <QChar>
#include <QString>

#include <optional>

// The text rules of the punctuation commands and the quote and bracket wraps: the pieces of a
// word's text, the classes of marks, the marks of the file's language and what a new mark does to
// a word and to the case of the word after it. Pure: texts and the language code in, texts out.
namespace wordpunctuation {

// A word's text as leading piece + core + trailing piece. The core is the text trimmed of
// whitespace and punctuation at both ends; a one-character text has empty pieces around its core;
// a text with an empty core is all trailing piece.
struct Pieces {
  QString leading;
  QString core;
  QString trailing;
};
Pieces piecesOf(const QString& text);

// , . … ? ! ; : and the three dashes.
bool isAcceptedMark(QChar c);
// - – —
bool isDash(QChar c);
// , . … ? ! ; :
bool isReplaceableMark(QChar c);
// . ? !
bool isStoppingMark(QChar c);
// , ; :
bool isPausingMark(QChar c);
// ’ › ‹ ” » «
bool isClosingQuote(QChar c);

// What a mark asks of the word after the punctuated one.
enum class NextWordCase { Unchanged, Capitalise, Lowercase };

// One mark put on one word.
struct Punctuated {
  enum class Outcome {
    Unchanged,    // no accepted mark: nothing is written
    Beep,         // refused: nothing is written, playback stays stopped
    Written,      // `text` is the word's new text
    OrdinalJoin,  // a day and its month: the word and the next become one, joined by `applied`
  };
  Outcome outcome = Outcome::Unchanged;
  QString text;
  // The punctuation as applied, after the language's spacing; what redo applies again.
  QString applied;
  NextWordCase next = NextWordCase::Unchanged;
};

// `punctuation` put on a word whose text is `text`, in a file of language `language`.
// `nextInRange` is the text of the word after it when that word lies in the same speaker range,
// else null (then no ordinal join is possible).
Punctuated punctuate(const QString& text, const QString& punctuation, const QString& language,
                     const QString& nextInRange);

enum class Wrap { DoubleQuotes, SingleQuotes, Parentheses, SquareBrackets, QuestionMarks, ExclamationMarks };

// The wrap a typed mark asks for ("(" or ")", "[", a double quote, a single quote), if any.
std::optional<Wrap> wrapForPunctuation(const QString& punctuation);

// The undo step's name of a wrap in a file of `language`.
QString actionNameForWrap(Wrap wrap, const QString& language);

// A wrap of the first and last selected words (the same word when `oneWord`).
struct Wrapped {
  // Nothing to do: both Spanish marks are there already.
  bool unchanged = false;
  QString first;  // the first word's new text (the one word's, when `oneWord`)
  QString last;   // the last word's new text; unused when `oneWord`
  bool firstChanged = false;
  bool lastChanged = false;
  // The Spanish marks raise the capital of the word after the last one.
  bool capitaliseNext = false;
};
Wrapped wrap(Wrap wrap, const QString& first, const QString& last, bool oneWord, const QString& language);

}  // namespace wordpunctuation
