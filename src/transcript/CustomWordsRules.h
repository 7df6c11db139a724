#pragma once

#include <QList>
#include <QMap>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

// The arithmetic and text rules of the custom-words panel, its add popover and its pills, free of
// widgets so they are tested as tables.
namespace customwords {

// The two lists a word can go to, by the names the panel and the popover pass around.
inline const QString kDestinationAccount = QStringLiteral("account");
inline const QString kDestinationFile = QStringLiteral("file");

// Whitespace and Unicode punctuation trimmed from both ends.
QString trimWhitespaceAndPunctuation(const QString& text);

// A word as it is stored: trimmed of whitespace and punctuation; text holding tabs becomes its
// non-empty tab-separated pieces, each trimmed, joined by single spaces.
QString cleanCustomWord(const QString& text);

// The texts to write as new children of a list holding `existing` (key -> word): each word
// cleaned, empty ones and ones already in the list (case-sensitive) skipped, each text once.
QStringList wordsToWrite(const QStringList& words, const QMap<QString, QString>& existing);

// The selected transcript words as one phrase: joined by single spaces, trimmed of whitespace and
// punctuation at both ends (inner punctuation and tabs stay).
QString selectionPhrase(const QStringList& names);

// The add popover's entry: one word or phrase per line, trimmed of whitespace and punctuation;
// empty lines and lines of more than `kMaxEntryParts` space-separated parts are dropped.
inline constexpr int kMaxEntryParts = 5;
QStringList entryLines(const QString& text);

// The add button's choice: a menu of the selection phrase for 1 to 5 selected words, else the
// popover.
inline constexpr int kMaxMenuSelection = 5;
bool addButtonShowsMenu(int selectedWordCount);

// The words the grid shows: the values of the shown lists, each text once, sorted ascending by
// localized case-insensitive comparison.
QStringList shownWords(const QMap<QString, QString>& fileWords, const QMap<QString, QString>& accountWords,
                       bool viewFileWords, bool viewAccountWords);

// How the grid goes from `before` to `after`.
struct RefreshDiff {
  enum Kind { Nothing, Insert, Delete, Reload };
  Kind kind = Nothing;
  // Insert: indexes in `after` of the new words, ascending. Delete: indexes in `before` of the
  // words gone, ascending.
  QList<int> rows;
};
// Without animation, a reload. With animation: more words than before inserts the new ones;
// otherwise the missing ones are deleted; words both added and removed reload.
RefreshDiff refreshDiff(const QStringList& before, const QStringList& after, bool animated);

// A chip's tooltip while both lists are shown; empty when the word is in neither list.
QString tooltipForWord(const QString& word, const QMap<QString, QString>& fileWords,
                       const QMap<QString, QString>& accountWords);

// Every key of `list` holding `word`.
QStringList keysForWord(const QMap<QString, QString>& list, const QString& word);

// "Copied %ld words to %@" for `count` words and the destination ("File" or "Account").
QString copyConfirmation(qsizetype count, const QString& destination);
// The three items of the add menu for `phrase`.
QString addToFileMenuTitle(const QString& phrase);
QString addToAccountMenuTitle(const QString& phrase);

// A chip for text that measures `textWidth` in the 13-point system font: the width rounded up
// (in single precision) plus 10, 16 high.
inline constexpr double kChipHeight = 16;
QSizeF chipSize(double textWidth);

// The grid's left-packed flow: items in order, rows filled left to right from `inset.left` while
// they fit within `width` minus the right inset (an item wider than a row gets a row of its own),
// `interItemSpacing` between items and `lineSpacing` between rows, starting at `inset.top`.
struct FlowInsets {
  double left = 0, top = 0, right = 0, bottom = 0;
};
QList<QRectF> leftPackedFlow(const QList<QSizeF>& sizes, double width, const FlowInsets& inset,
                             double interItemSpacing, double lineSpacing);
// The height the flow needs (the last row's bottom plus the bottom inset).
double flowHeight(const QList<QRectF>& frames, const FlowInsets& inset);

// A pill of the token field, for a word measuring `textWidth` in the token font whose ascender is
// `ascent` and descender `descent` (both positive distances from the baseline).
struct TokenMetrics {
  static constexpr double kHeight = 16;
  static constexpr double kPadding = 5;  // inside the pill, left and right
  static constexpr double kGap = 5;      // to the next pill
  // The width rounded up plus 10 plus 5, by 16.
  static QSizeF cellSize(double textWidth);
  // The font's line height rounded up.
  static double lineHeight(double ascent, double descent);
  // (0, (16 - h) x -0.5 - descent): the cell's offset from the baseline.
  static QPointF baselineOffset(double ascent, double descent);
  // The pill: the frame 5 narrower.
  static QRectF pillRect(const QRectF& frame);
  // The word's rect: 5 in from either side, the line height centred in the 16-point band.
  static QRectF textRect(const QRectF& frame, double ascent, double descent);
};

}  // namespace customwords
