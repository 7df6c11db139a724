#pragma once

#include <QColor>
#include <QEasingCurve>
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

// The window's own dark tones around the interface greys, shared by the window and its panels.
inline const QColor kToolbarColour{0x2b, 0x2b, 0x2e};
inline const QColor kDarkBackground{0x24, 0x24, 0x27};
inline const QColor kDarkestBackground{0x1c, 0x1c, 0x1e};
inline const QColor kInsetPanel{0x33, 0x33, 0x37};
inline const QColor kFilesPanel{0x3a, 0x3a, 0x3d};
inline const QColor kSearchPanel{0xf7, 0xf7, 0xf8};
inline const QColor kBrandColour{0x2f, 0x7f, 0xea};
// An interface grey: one value for red, green and blue on the 0-255 scale.
inline QColor grey(int value) { return QColor(value, value, value); }
// The delay before a tool tip shows, in milliseconds, for the style apply() installed. A delay
// outside 0…60 seconds, or a style apply() did not install, is left alone (false).
inline constexpr qint64 kMaximumToolTipDelayMs = 60'000;
bool setToolTipDelay(qint64 milliseconds);

// The timing of the interface's eased animations: slow at both ends.
QEasingCurve easeInEaseOut();
}  // namespace Appearance
