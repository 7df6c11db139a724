#include "TextEditRules.h"

namespace textedit {

bool isLineBreak(QChar c) {
  switch (c.unicode()) {
    case 0x000A: case 0x000B: case 0x000C: case 0x000D: case 0x0085: case 0x2028: case 0x2029:
      return true;
    default:
      return false;
  }
}

bool containsLineBreak(const QString& text) {
  for (QChar c : text)
    if (isLineBreak(c)) return true;
  return false;
}

GateDecision judgeChange(const GateState&, QBTextRun, const QString&) { return {}; }
bool typesOnBackground(QBTextRun, qint64, const std::function<bool(qint64)>&) { return false; }
QBTextRun fenceSelection(const GateState&, QBTextRun proposed) { return proposed; }
QBTextRun editableSpan(const GateState&) { return {}; }
bool singleCharRangeisWithinEditingText(const GateState&, QBTextRun) { return false; }
QString cleanPastedText(const QString& text) { return text; }
qint64 frenchSpacingDeletion(const GateState&, QBTextRun, qint64, bool, const QString&) { return -1; }

}  // namespace textedit
