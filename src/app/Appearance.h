#pragma once

class QApplication;
class QPalette;

// The application's look: the Fusion style with a dark window palette. Transcript and search
// panels set their own light palette where they are built.
namespace Appearance {
QPalette darkPalette();
QPalette lightPanelPalette();
void apply(QApplication& app);
}  // namespace Appearance
