/*
 * Serves the caption display's colours from one table keyed by name and its fonts from one pinned
 * family, with the bold and fixed-width digit fonts derived from the plain one.
 */
#include "captions/CaptionDisplayStyle.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace captionstyle {

namespace {

// One table, so the layer, the gauges and the timeline cannot drift apart.
const QHash<QString, QColor>& namedColors() {
  static const QHash<QString, QColor> colors{
      {QStringLiteral("ColorIssue"), QColor::fromRgb(255, 99, 71)},
      {QStringLiteral("ColorIssueDark"), QColor::fromRgb(178, 46, 30)},
      {QStringLiteral("ColorWarning"), QColor::fromRgb(255, 190, 40)},
  };
  return colors;
}

}  // namespace

// A missing name falls back to a default-constructed QColor, which is the invalid one.
QColor namedColor(const QString& name) { return namedColors().value(name); }
QColor issueTintColor() { return namedColor(QStringLiteral("ColorIssue")); }
QColor issueDarkTintColor() { return namedColor(QStringLiteral("ColorIssueDark")); }
QColor warningTintColor() { return namedColor(QStringLiteral("ColorWarning")); }

QFont systemFont(double pointSize) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setStyleHint(QFont::SansSerif);
  // Qt refuses a pixel size of zero or less, hence the floor of 1: 12.5 rounds to 13, and 0.2
  // becomes 1.
  font.setPixelSize(std::max(1, int(std::lround(pointSize))));
  return font;
}

QFont boldSystemFont(double pointSize) {
  QFont font = systemFont(pointSize);
  font.setBold(true);
  return font;
}

QFont monospacedDigitBoldFont(double pointSize) { return boldSystemFont(pointSize); }

}  // namespace captionstyle
