#pragma once

class AppState;
class QFont;

// The line grid of transcript and export text: paragraph spacing = round(size x 4/7); a paragraph
// style with that line spacing and minimum line height; line height = spacing + the default line
// height of the system font at that size.
namespace TextMetrics {

double paragraphSpacingForSize(double pointSize);
double defaultLineHeight(const QFont& font);
QFont systemFontOfSize(double pointSize);

// From textSizeDisplay: paragraphSpacingDisplay, lineHeightDisplay, paragraphStyleDisplay and the
// typing attributes of a row being edited.
void applyDisplay(AppState& state);
// From textSizeExport: paragraphSpacingExport, lineHeightExport, paragraphStyleExport.
void applyExport(AppState& state);

}  // namespace TextMetrics
