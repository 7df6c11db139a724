// The colour popover's swatches: the palette's colours by tag, a press names its colour, and the
// popover's screenshot.
#include "state/LaunchTables.h"
#include "support/TestSupport.h"
#include "transcript/QBSpeakerColorViewController.h"
#include "transcript/QBTextView.h"
#include "transcript/SpeakerRename.h"
#include "widgets/Popover.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Serves both as the controller's colour source and as the expected value, so swatches and checks
// use the same palette. An unknown name gives nullopt rather than some default colour.
std::optional<QBColor> paletteColor(const QString& name) {
  const auto palette = LaunchTables::makeSpeakerColorPalette();
  const auto found = palette.find(name);
  if (found == palette.end()) return std::nullopt;
  return found->second;
}

TEST(SpeakerColorWidget, SwatchesShowThePaletteAndNameTheirColour) {
  QWidget window;
  window.resize(240, 160);
  auto* content = new QBSpeakerColorViewController(paletteColor);
  QSignalSpy chosen(content, &QBSpeakerColorViewController::selectedNewColor);
  window.show();
  // The QPointer turns null if the popover is deleted meanwhile, which is why it is tested again
  // before close().
  QPointer<Popover> popover = Popover::showRelativeToRect(QRect(20, 60, 30, 30), &window, Qt::RightEdge, content);
  ASSERT_TRUE(popover);
  ASSERT_TRUE(testsupport::waitUntil([&] { return content->isVisible(); }));
  for (int tag = 0; tag < speakerrename::kSwatchCount; ++tag) {
    const QString name = speakerrename::colorNameForSwatchTag(tag);
    // Stops the test before the next line dereferences an empty optional.
    ASSERT_TRUE(paletteColor(name)) << name.toStdString();
    EXPECT_EQ(content->button(tag)->buttonColor(), toQColor(*paletteColor(name))) << name.toStdString();
  }
  // Reads a painted pixel from the middle, away from the border, since buttonColor() alone would
  // not show that the swatch is drawn in its colour.
  const QImage swatch = content->button(8)->grab().toImage();
  EXPECT_EQ(swatch.pixelColor(swatch.width() / 2, swatch.height() / 2).rgb(), toQColor(*paletteColor("fuschia")).rgb());
  testsupport::saveScreenshot(&window, {popover.data()}, "speaker-color-popover");

  QTest::mouseClick(content->button(2), Qt::LeftButton);
  QTest::mouseClick(content->button(8), Qt::LeftButton);
  // Two presses in a row must give two signals, so the first press may not make the swatches
  // unusable. In chosen[i][0], i is the emission and 0 its first argument.
  ASSERT_EQ(chosen.count(), 2);
  EXPECT_EQ(chosen[0][0].toString(), "teal");
  EXPECT_EQ(chosen[1][0].toString(), "fuschia");
  if (popover) popover->close();
}

}  // namespace
