// The template browser's thumbnails: their size, the grey ground, the sample pages of both display
// types and the caption block centred vertically (pinned fonts).
#include "OpenTypesettingFixture.h"

#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBWord.h"
#include "opencaptions/OpenCaptionTemplateBrowser.h"

namespace {

// The rows holding a pixel that is not the grey ground.
std::pair<int, int> drawnRows(const QImage& image) {
  int first = -1, last = -1;
  const QRgb grey = image.pixel(0, 0);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) != grey) {
        if (first < 0) first = y;
        last = y;
        break;
      }
    }
  }
  return {first, last};
}

}  // namespace

using TemplateThumbnailTest = OpenTypesettingTest;

TEST_F(TemplateThumbnailTest, SamplePagesHoldTheWordsOneAfterAnother) {
  for (const qint64 type : {0, 1}) {
    const QBCaptionPagePtr page = openCaptionTemplateBrowser::samplePageForDisplayType(*manager, type);
    ASSERT_EQ(page->captionLines().size(), 1);
    const QList<QBWordPtr>& words = page->captionLines().front()->words();
    EXPECT_EQ(words.size(), type == 1 ? 1 : 4);
    EXPECT_EQ(words.last()->end(), 0);
    for (qsizetype i = 0; i < words.size(); ++i) {
      EXPECT_EQ(words[i]->end() - words[i]->start(), 400);
      EXPECT_EQ(words[i]->nameCaption(), words[i]->name());
      EXPECT_EQ(words[i]->uuid().size(), 32);
    }
  }
}

TEST_F(TemplateThumbnailTest, EveryBuiltInDrawsItsSampleCentredOnGrey) {
  for (const QBOpenCaptionTemplatePtr& style : QBOpenCaptionTemplate::builtInTemplates()) {
    SCOPED_TRACE(style->name().toStdString());
    const QImage image = openCaptionTemplateBrowser::thumbnailForTemplate(*manager, *style);
    ASSERT_EQ(image.size(), QSize(640, 206));
    EXPECT_DOUBLE_EQ(image.devicePixelRatio(), 2);
    EXPECT_EQ(image.pixel(0, 0), qRgb(128, 128, 128));
    const auto [first, last] = drawnRows(image);
    ASSERT_GE(first, 0) << "nothing drawn";
    // The block's centre lands on the thumbnail's (effects such as shadows may lean one way).
    EXPECT_NEAR((first + last) / 2.0, 103, 30);
  }
  EXPECT_TRUE(openCaptionTemplateBrowser::thumbnailForTemplate(*manager, *style, {0.2, 50}).isNull());
}
