#include "TimelineCaptionViewFixture.h"

#include "cloud/TranscriptRecords.h"
#include "platform/clouddb/Value.h"
#include "timeline/QBTimelineCaptionView.h"

#include <gtest/gtest.h>

namespace {

class SeamWarm : public ::testing::Test, public CaptionViewFile {};

// Warming tries every split within three words of each seam and puts both pages back bit for bit,
// hand-set timing included; the views end laid out for the pages as they were.
TEST_F(SeamWarm, TriesTheSplitsAndLeavesThePagesExactlyAsTheyWere) {
  placeAt(1000);
  struct Case {
    const char* left;
    const char* right;
    uint64_t leftManual;
    uint64_t rightManual;
  };
  const Case cases[] = {{"p0", "p1", 2, 1}, {"p1", "p2", 0, 0}, {"p2", "p3", 3, 3}};
  for (const Case& c : cases) {
    const QBCaptionPagePtr left = page(QString::fromLatin1(c.left));
    const QBCaptionPagePtr right = page(QString::fromLatin1(c.right));
    left->setManualTimingAdjustments(c.leftManual);
    right->setManualTimingAdjustments(c.rightManual);
    const clouddb::Value leftRecord = transcriptrecords::serializedDataForCaptionPage(*left);
    const clouddb::Value rightRecord = transcriptrecords::serializedDataForCaptionPage(*right);
    const QRectF leftView = viewOf(left)->frame();
    const QRectF rightView = viewOf(right)->frame();
    timeline_.warmDualPreviewForSeamLeftPage(left, right);
    EXPECT_EQ(transcriptrecords::serializedDataForCaptionPage(*left), leftRecord) << c.left;
    EXPECT_EQ(transcriptrecords::serializedDataForCaptionPage(*right), rightRecord) << c.right;
    EXPECT_EQ(viewOf(left)->frame(), leftView) << c.left;
    EXPECT_EQ(viewOf(right)->frame(), rightView) << c.right;
    for (const QBWordPtr& w : left->words()) EXPECT_EQ(w->captionPage().get(), left.get()) << c.left;
  }
}

}  // namespace
