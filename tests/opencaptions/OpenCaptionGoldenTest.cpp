// Every built-in style drawn at its reviewed moments, against the reviewed PNGs.
#include <gtest/gtest.h>

#include "OpenCaptionGolden.h"

#include <QDir>

// Compares each rendered picture with the PNG of the same name in the golden directory, and
// crosses that name off a list, so a PNG that no render claims fails the test too.
TEST(OpenCaptionGolden, BuiltInStylesMatchTheirReviewedRenders) {
  QString error;
  const std::vector<opencaptiongolden::Render> renders = opencaptiongolden::renders(&error);
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  ASSERT_GE(renders.size(), 24U);
  const QDir golden(QStringLiteral(NIVORA_OPEN_GOLDEN_DIR));
  QStringList expectedNames = golden.entryList({QStringLiteral("*.png")}, QDir::Files);
  for (const opencaptiongolden::Render& render : renders) {
    SCOPED_TRACE(render.name.toStdString());
    expectedNames.removeAll(render.name);
    const QImage expected(golden.filePath(render.name));
    // A PNG that is absent or cannot be decoded loads as a null image; the fatal check ends the
    // test there, before a comparison against nothing.
    ASSERT_FALSE(expected.isNull()) << "no reviewed render; run open_caption_goldens --write";
    const opencaptiongolden::Difference d = opencaptiongolden::difference(render.image, expected);
    EXPECT_TRUE(opencaptiongolden::withinTolerance(d)) << d.shareOff * 100 << " % of pixels off, at most " << d.largest;
  }
  // Every reviewed render is still drawn.
  EXPECT_TRUE(expectedNames.isEmpty()) << expectedNames.join(QLatin1Char(' ')).toStdString();
}
