/*
 * Works out the custom-words panel's texts, row changes and geometry from its arguments alone,
 * keeping nothing between calls. One trimming routine serves stored words, the selection phrase
 * and the popover's lines, so they agree on what counts as an edge character. The grid's list is
 * merged from the file and account maps and sorted, and two such lists can be compared to pick an
 * insert, a delete or a reload. The layout part sizes chips, flows them into rows and takes the
 * height from the resulting frames.
 */
#include "transcript/CustomWordsRules.h"

#include <QCollator>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace customwords {
namespace {
// Symbols are not punctuation in Unicode, so "$5." is trimmed to "$5" and keeps its dollar sign.
bool isTrimmed(QChar c) { return c.isSpace() || c.isPunct(); }
}  // namespace

QString trimWhitespaceAndPunctuation(const QString& text) {
  qsizetype start = 0;
  qsizetype end = text.size();
  while (start < end && isTrimmed(text.at(start))) ++start;
  while (end > start && isTrimmed(text.at(end - 1))) --end;
  // Text made only of trimmed characters leaves start equal to end, which gives an empty string.
  return text.mid(start, end - start);
}

QString cleanCustomWord(const QString& text) {
  const QString trimmed = trimWhitespaceAndPunctuation(text);
  const QStringList pieces = trimmed.split(QLatin1Char('\t'));
  if (pieces.size() < 2) return trimmed;
  QStringList kept;
  for (const QString& piece : pieces) {
    // Pieces lose only outer whitespace here, so "a,\t\tb." ends as "a, b": the comma is inside
    // the trimmed text and stays, and the empty middle piece adds no second space.
    if (!piece.isEmpty()) kept.append(piece.trimmed());
  }
  return kept.join(QLatin1Char(' '));
}

QStringList wordsToWrite(const QStringList& words, const QMap<QString, QString>& existing) {
  QSet<QString> present;
  for (const QString& value : existing) present.insert(value);
  QStringList out;
  for (const QString& word : words) {
    const QString cleaned = cleanCustomWord(word);
    if (cleaned.isEmpty() || present.contains(cleaned)) continue;
    // Recording the cleaned text also catches repeats within one call: with "Foo" stored, the
    // words "Foo,", "bar" and "bar." yield just "bar".
    present.insert(cleaned);
    out.append(cleaned);
  }
  return out;
}

QString selectionPhrase(const QStringList& names) { return trimWhitespaceAndPunctuation(names.join(QLatin1Char(' '))); }

QStringList entryLines(const QString& text) {
  QStringList out;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    const QString trimmed = trimWhitespaceAndPunctuation(line);
    if (trimmed.isEmpty()) continue;
    // Empty parts count too, so two spaces in a row use up one of the five.
    if (trimmed.split(QLatin1Char(' ')).size() > kMaxEntryParts) continue;
    out.append(trimmed);
  }
  return out;
}

bool addButtonShowsMenu(int selectedWordCount) {
  return selectedWordCount >= 1 && selectedWordCount <= kMaxMenuSelection;
}

QStringList shownWords(const QMap<QString, QString>& fileWords, const QMap<QString, QString>& accountWords,
                       bool viewFileWords, bool viewAccountWords) {
  QStringList out;
  QSet<QString> seen;
  // Texts are compared with case, so "Foo" and "foo" both stay. The order in which the lists are
  // added does not matter, as the result is sorted below.
  auto add = [&](const QMap<QString, QString>& list) {
    for (const QString& word : list) {
      if (seen.contains(word)) continue;
      seen.insert(word);
      out.append(word);
    }
  };
  if (viewFileWords) add(fileWords);
  if (viewAccountWords) add(accountWords);
  // One sort key per word, compared many times. Sort keys do not follow a collator's case
  // setting everywhere, so the keys are made of the case-folded words. Words equal but for case
  // keep one order run after run.
  QCollator collator;
  // Each key carries its word's index in `out`, which leads back to the original spelling after
  // sorting.
  std::vector<std::pair<QCollatorSortKey, qsizetype>> keys;
  keys.reserve(out.size());
  for (qsizetype i = 0; i < out.size(); ++i) keys.emplace_back(collator.sortKey(out.at(i).toCaseFolded()), i);
  std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
    const int c = a.first.compare(b.first);
    // On equal keys the plain string comparison decides by code unit, so "Apple" comes before
    // "apple".
    return c != 0 ? c < 0 : out.at(a.second) < out.at(b.second);
  });
  QStringList sorted;
  sorted.reserve(out.size());
  for (const auto& key : keys) sorted.append(out.at(key.second));
  return sorted;
}

RefreshDiff refreshDiff(const QStringList& before, const QStringList& after, bool animated) {
  if (!animated) return {RefreshDiff::Reload, {}};
  const QSet<QString> beforeSet(before.begin(), before.end());
  const QSet<QString> afterSet(after.begin(), after.end());
  QList<int> added;
  for (int i = 0; i < after.size(); ++i) {
    if (!beforeSet.contains(after.at(i))) added.append(i);
  }
  QList<int> removed;
  for (int i = 0; i < before.size(); ++i) {
    if (!afterSet.contains(before.at(i))) removed.append(i);
  }
  // Only membership is compared, so lists that differ just in order also give Nothing.
  if (added.isEmpty() && removed.isEmpty()) return {};
  if (!added.isEmpty() && !removed.isEmpty()) return {RefreshDiff::Reload, {}};
  // Just one of the two index lists is filled by now. From [a, c] to [a, b, c] inserts row 1 of
  // the new list; the way back deletes row 1 of the old one.
  if (after.size() > before.size()) return {RefreshDiff::Insert, added};
  return {RefreshDiff::Delete, removed};
}

QString tooltipForWord(const QString& word, const QMap<QString, QString>& fileWords,
                       const QMap<QString, QString>& accountWords) {
  // A QMap iterator dereferences to the value, so this searches the words and not their keys.
  const bool inFile = std::find(fileWords.begin(), fileWords.end(), word) != fileWords.end();
  const bool inAccount = std::find(accountWords.begin(), accountWords.end(), word) != accountWords.end();
  if (inFile && inAccount) return QStringLiteral("Exists in File & Account");
  if (inFile) return QStringLiteral("Exists in File");
  if (inAccount) return QStringLiteral("Exists in Account");
  return QString();
}

QStringList keysForWord(const QMap<QString, QString>& list, const QString& word) {
  QStringList keys;
  // One word may be stored under several keys, so the walk does not stop at the first match.
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it.value() == word) keys.append(it.key());
  }
  return keys;
}

QString copyConfirmation(qsizetype count, const QString& destination) {
  return QStringLiteral("Copied %1 words to %2").arg(count).arg(destination);
}

QString addToFileMenuTitle(const QString& phrase) {
  return QStringLiteral("Add \u201C%1\u201D to File").arg(phrase);
}

QString addToAccountMenuTitle(const QString& phrase) {
  return QStringLiteral("Add \u201C%1\u201D to Account").arg(phrase);
}

QSizeF chipSize(double textWidth) {
  // The cast drops tiny excesses before rounding up: 40.0000001 becomes 40 and gives 50, where a
  // double would give 51.
  return {double(std::ceil(float(textWidth))) + 10, kChipHeight};
}

// With width 100, no insets, item spacing 5, line spacing 4 and items 40, 50 and 30 wide by 16
// high, the first two start at x 0 and 45. The third would end at 130, so it goes to x 0, y 20.
QList<QRectF> leftPackedFlow(const QList<QSizeF>& sizes, double width, const FlowInsets& inset,
                             double interItemSpacing, double lineSpacing) {
  QList<QRectF> frames;
  frames.reserve(sizes.size());
  const double right = width - inset.right;
  double x = inset.left;
  double y = inset.top;
  double rowHeight = 0;
  for (const QSizeF& size : sizes) {
    // A row always takes its first item, however wide.
    if (x > inset.left && x + size.width() > right) {
      x = inset.left;
      y += rowHeight + lineSpacing;
      rowHeight = 0;
    }
    frames.append(QRectF(QPointF(x, y), size));
    x += size.width() + interItemSpacing;
    // The tallest item of a row decides where the next row starts; items in a row share their top
    // edge.
    rowHeight = std::max(rowHeight, size.height());
  }
  return frames;
}

double flowHeight(const QList<QRectF>& frames, const FlowInsets& inset) {
  // Starting from the top inset makes an empty flow as high as its two insets together.
  double bottom = inset.top;
  for (const QRectF& frame : frames) bottom = std::max(bottom, frame.bottom());
  return bottom + inset.bottom;
}

QSizeF TokenMetrics::cellSize(double textWidth) {
  // A text 30.2 wide gives 31 + 10 + 5 = 46, of which the pill takes 41.
  return {std::ceil(textWidth) + 2 * kPadding + kGap, kHeight};
}

double TokenMetrics::lineHeight(double ascent, double descent) { return std::ceil(ascent + descent); }

QPointF TokenMetrics::baselineOffset(double ascent, double descent) {
  // With ascent 10 and descent 3 the line height is 13, so the offset is -1.5 - 3 = -4.5.
  return {0, (kHeight - lineHeight(ascent, descent)) * -0.5 - descent};
}

QRectF TokenMetrics::pillRect(const QRectF& frame) {
  return {frame.x(), frame.y(), frame.width() - kGap, frame.height()};
}

QRectF TokenMetrics::textRect(const QRectF& frame, double ascent, double descent) {
  const double h = lineHeight(ascent, descent);
  return {frame.x() + kPadding, frame.y() + (kHeight - h) / 2, frame.width() - 2 * kPadding, h};
}

}  // namespace customwords
