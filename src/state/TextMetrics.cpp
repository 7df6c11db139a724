/*
 * Derives spacing, paragraph style and line height from a text size and stores them in the state.
 * Display and export follow the same calculation on separate fields; display also sets the editing
 * attributes.
 */
#include "TextMetrics.h"

#include "AppState.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <cmath>

namespace TextMetrics {

// Size 14 gives 8; size 13 gives 7.43, rounded to 7.
double paragraphSpacingForSize(double pointSize) { return std::round(pointSize * 4.0 / 7.0); }

double defaultLineHeight(const QFont& font) { return QFontMetricsF(font).lineSpacing(); }

// Fractional sizes round to whole pixels, and a size of 0 becomes 1 because Qt needs a pixel size
// above zero.
QFont systemFontOfSize(double pointSize) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  // Sizes are in points, and one point is one device-independent pixel.
  font.setPixelSize(std::max(1, int(std::lround(pointSize))));
  return font;
}

void applyDisplay(AppState& state) {
  const QFont font = systemFontOfSize(state.textSizeDisplay());
  const double spacing = paragraphSpacingForSize(state.textSizeDisplay());
  state.setParagraphSpacingDisplay(spacing);
  state.setParagraphStyleDisplay(ParagraphStyle{spacing, spacing});
  state.setLineHeightDisplay(spacing + defaultLineHeight(font));
  // Reads back the style set above, so it must come after it; the editing colour must already be
  // in the state.
  state.setEditingTextAttributes(TextAttributes{font, state.editingTextColor(), state.paragraphStyleDisplay()});
}

void applyExport(AppState& state) {
  const QFont font = systemFontOfSize(state.textSizeExport());
  const double spacing = paragraphSpacingForSize(state.textSizeExport());
  state.setParagraphSpacingExport(spacing);
  state.setParagraphStyleExport(ParagraphStyle{spacing, spacing});
  state.setLineHeightExport(spacing + defaultLineHeight(font));
}

}  // namespace TextMetrics
