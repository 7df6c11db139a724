// The shell's own rules: the navigation buttons' looks per mode and the text system that measures
// transcript rows.
#include "app/shell/MeasuringTextSystem.h"
#include "app/shell/NavigationButtons.h"
#include "widgets/ToolTips.h"

#include <gtest/gtest.h>

#include <QFont>

using namespace shortcut;

namespace {

// The flag picks one of two tables, true for the caption buttons and false for the transcript
// buttons. Entries are checked by position, so the order within each table is part of what is
// tested.
TEST(NavigationButtons, LooksPerMode) {
  const auto& captions = viewing::navigationButtons(true);
  EXPECT_STREQ(captions[0].image, "previous_caption_page_off");
  EXPECT_EQ(toolTipWithText(captions[0].toolTip, captions[0].modifiers, captions[0].key), "Previous caption   Ctrl+Left");
  EXPECT_EQ(toolTipWithText(captions[2].toolTip, captions[2].modifiers, captions[2].key), "Next line   Alt+Right");
  const auto& transcript = viewing::navigationButtons(false);
  EXPECT_STREQ(transcript[3].alternateImage, "next_range_on");
  EXPECT_EQ(toolTipWithText(transcript[0].toolTip, transcript[0].modifiers, transcript[0].key),
            "Previous speaker range   Alt+Up");
  EXPECT_EQ(toolTipWithText(transcript[1].toolTip, transcript[1].modifiers, transcript[1].key), "Previous sentence   Up");
}

TEST(MeasuringTextSystem, WrapsAtFourHundredSeventyPoints) {
  MeasuringTextSystem system;
  EXPECT_DOUBLE_EQ(system.width(), 470);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(14);
  const double one = system.heightForText(QStringLiteral("A short row"), font);
  EXPECT_GT(one, 0);
  // Five characters repeated 60 times give 300, with a space after each word where a line can
  // break.
  const QString longRow = QString(QStringLiteral("word ")).repeated(60);
  const double many = system.heightForText(longRow, font);
  // The bound is a multiple of the measured one-line height, so it does not depend on the font's
  // exact metrics.
  EXPECT_GE(many, one * 4);  // 300 characters do not fit on one 470-point line
  // Measuring the short row again after the long one shows that an earlier text leaves nothing
  // behind in the same system.
  EXPECT_DOUBLE_EQ(system.heightForText(QStringLiteral("A short row"), font), one);
}

}  // namespace
