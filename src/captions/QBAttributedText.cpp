/*
 * Edits a text together with its attribute runs, so that the runs' offsets keep matching the
 * text's UTF-16 offsets. Adding text goes through insert, which like transformAttributes ends in
 * coalesce to join equal neighbours. toStyledText reduces the runs to bold and italic.
 */
#include "captions/QBAttributedText.h"

#include <QFont>

void QBAttributedText::append(const QString& piece, const QVariantMap& attributes) {
  insert(text.size(), piece, attributes);
}

void QBAttributedText::insert(qsizetype position, const QString& piece, const QVariantMap& attributes) {
  if (piece.isEmpty()) return;
  position = std::clamp<qsizetype>(position, 0, text.size());
  QList<QBAttributedRun> rebuilt;
  bool placed = false;
  for (const QBAttributedRun& run : runs) {
    const qsizetype runEnd = run.start + run.length;
    // At the boundary of two runs the piece goes between them, and neither is split.
    if (!placed && position <= run.start) {
      rebuilt.append({position, piece.size(), attributes});
      placed = true;
    }
    // Three units put at 2 into a run of 0 to 5 give runs at 0, 2 and 5 with lengths 2, 3 and 3.
    if (!placed && position < runEnd) {  // split the run around the insertion
      rebuilt.append({run.start, position - run.start, run.attributes});
      rebuilt.append({position, piece.size(), attributes});
      rebuilt.append({position + piece.size(), runEnd - position, run.attributes});
      placed = true;
      continue;
    }
    QBAttributedRun moved = run;
    if (placed) moved.start += piece.size();
    rebuilt.append(moved);
  }
  // Still unplaced means that the position is the end of the text, or that there were no runs.
  if (!placed) rebuilt.append({position, piece.size(), attributes});
  text.insert(position, piece);
  runs = std::move(rebuilt);
  coalesce();
}

void QBAttributedText::chopLast() {
  if (text.isEmpty()) return;
  text.chop(1);
  // Relies on the runs covering the text: a text that is not empty has a last run.
  QBAttributedRun& last = runs.last();
  if (--last.length == 0) runs.removeLast();
}

void QBAttributedText::transformAttributes(const std::function<void(QVariantMap&)>& change) {
  for (QBAttributedRun& run : runs) change(run.attributes);
  coalesce();
}

QVariantMap QBAttributedText::attributesAt(qsizetype position) const {
  for (const QBAttributedRun& run : runs) {
    if (position >= run.start && position < run.start + run.length) return run.attributes;
  }
  return {};
}

QBStyledText QBAttributedText::toStyledText() const {
  QBStyledText styled(text);
  for (const QBAttributedRun& run : runs) {
    const QVariant font = run.attributes.value(QBFontAttributeName);
    if (!font.canConvert<QFont>()) continue;
    const QFont f = font.value<QFont>();
    const bool bold = f.bold();
    const bool italic = f.italic();
    if (!bold && !italic) continue;
    // Runs that differ in other attributes alone are joined here: bold runs at 0 and 4, of lengths
    // 4 and 3, become one of 7. The offsets are compared because skipped plain runs leave gaps.
    if (!styled.runs.isEmpty()) {
      QBStyledTextRun& last = styled.runs.last();
      if (last.start + last.length == run.start && last.bold == bold && last.italic == italic) {
        last.length += run.length;
        continue;
      }
    }
    styled.runs.append({run.start, run.length, bold, italic});
  }
  return styled;
}

void QBAttributedText::coalesce() {
  QList<QBAttributedRun> merged;
  for (const QBAttributedRun& run : runs) {
    if (run.length <= 0) continue;
    // Compares attributes without offsets, which is enough because the runs are contiguous.
    if (!merged.isEmpty() && merged.last().attributes == run.attributes) {
      merged.last().length += run.length;
    } else {
      merged.append(run);
    }
  }
  runs = std::move(merged);
}
