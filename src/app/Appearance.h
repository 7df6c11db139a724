#pragma once

#include <QtGlobal>

class QApplication;
class QPalette;

// The application's look: the Fusion style with a dark window palette. Transcript and search
// panels set their own light palette where they are built.
namespace Appearance {
QPalette darkPalette();
QPalette lightPanelPalette();
// Installs the style and the palette; called once, before any window exists, so that no widget is
// polished twice.
void apply(QApplication& app);
// The delay before a tool tip shows, in milliseconds, for the style apply() installed. A delay
// outside 0…60 seconds, or a style apply() did not install, is left alone (false).
inline constexpr qint64 kMaximumToolTipDelayMs = 60'000;
bool setToolTipDelay(qint64 milliseconds);
}  // namespace Appearance
