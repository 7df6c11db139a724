// The caption page editor's openers on the timeline manager, through a recording window: one
// editor at a time, the anchors, the texts and prefix of a reopened override, what the callbacks
// call, and the state while the editor is open.
#include <gtest/gtest.h>

#include "RecordingEditorHost.h"
#include "TimelineCaptionViewFixture.h"

#include "captions/CaptionDisplayView.h"
#include "timeline/CaptionEditorHost.h"

namespace {

class TimelineCaptionEditor : public ::testing::Test, public CaptionViewFile {
 public:
  TimelineCaptionEditor() {
    timeline_.setCaptionEditorHost(&host);
    captions_.setDisplayView(&view);
    placeAt(0);
  }
  // What the window does around a request: will-show, then did-close once it is closed.
  void show() { timeline_.captionEditorWillShow(); }
  void closed() { timeline_.captionEditorDidClose(); }

  struct LiveView : CaptionDisplayView {
    void updateCaptionStatsForPage(const QBCaptionPagePtr&) override {}
    void updateCaptionStatsForLivePage(const QBCaptionPagePtr& page) override { live.push_back(page); }
    void updateCaptionPositionButtonForPage(const QBCaptionPagePtr&) override {}
    void placeOpenCaptionViews(const QRectF&) override {}
    bool hasDualPreviewPanels() const override { return false; }
    void makeDualPreviewPanels() override {}
    void updateDualPreviewGauge(Panel, const readingspeed::GaugeValues&) override {}
    void setDualPreviewPanelFrame(Panel, const QRectF&) override {}
    void setDualPreviewPanelsHidden(bool) override {}
    bool isDualPreviewTopPanelVisible() const override { return false; }
    std::vector<QBCaptionPagePtr> live;
  } view;
  RecordingEditorHost host;
};

TEST_F(TimelineCaptionEditor, ANewOverrideIsAnchoredAtThePlayheadAndASecondOpenerDoesNothing) {
  const WordList pair = {words()[14], words()[15]};
  state_.setEditingTextColor(colorWith255sRGB(0, 117, 242, 1));
  timeline_.presentWordsOverridePopoverForWords(pair, {QBStyledText("- fifteen sixteen")}, "- ");
  ASSERT_EQ(host.requests.size(), 1u);
  const CaptionEditorRequest& r = host.requests.front();
  EXPECT_EQ(r.selectionHighlightColor, std::optional<QBColor>(colorWith255sRGB(0, 117, 242, 1)));
  EXPECT_EQ(r.anchor, QRectF(959.5, 101, 1, 24));  // 1 point wide in the middle of the visible timeline
  EXPECT_EQ(r.protectedPrefixLength, 2);
  EXPECT_EQ(r.maxCharactersPerLine, 42);
  EXPECT_TRUE(timeline_.captionEditorOpen());
  show();
  EXPECT_TRUE(state_.captionEditorPopoverOpen());

  // While it is open, every opener does nothing.
  timeline_.presentWordsOverridePopoverForWords(pair, {QBStyledText("x")}, "");
  timeline_.reopenCustomCaptionPopoverForPage(customPage());
  EXPECT_EQ(host.requests.size(), 1u);

  // The preview counts the prefix in the first page over the words' frames (200 to 218).
  r.onPreviewText(QBStyledText("- Hi"), {"- Hi"}, 0);
  ASSERT_FALSE(view.live.empty());
  ASSERT_TRUE(view.live.back());
  EXPECT_EQ(view.live.back()->assembledLines(), QStringList{"- Hi"});
  EXPECT_EQ(view.live.back()->startFrame(), 200);

  // Cancel closes; the state says closed before the window reports it.
  r.onCancel();
  EXPECT_EQ(host.closes, 1);
  EXPECT_FALSE(state_.captionEditorPopoverOpen());
  closed();
  EXPECT_FALSE(timeline_.captionEditorOpen());
  timeline_.presentWordsOverridePopoverForWords({}, {}, "");  // no words: nothing
  timeline_.presentWordsOverridePopoverForWords({words()[14], words()[14]}, {}, "");  // 200-208: opens
  EXPECT_EQ(host.requests.size(), 2u);
}

TEST_F(TimelineCaptionEditor, AReopenedOverrideProtectsItsPrefixAndTimesLaterCardsWithoutIt) {
  const QBCaptionPagePtr first = addOverridePage(200, 200, {"Short"});  // shorter than a point
  first->captionLines().first()->setSpeakerName("- ");
  auto second = std::make_shared<QBCaptionPage>(captions_.captionContext());
  second->setStartFrame(204);
  second->setEndFrame(218);
  auto line = std::make_shared<QBCaptionLine>(captions_.captionContext());
  line->setCustomText(QBStyledText("Later"));
  second->setCaptionLines({line});

  // One page shorter than a point: anchored 1 point wide at its start.
  timeline_.reopenWordsOverridePopover(override_, 0);
  ASSERT_EQ(host.requests.size(), 1u);
  const double origin = surface_.origin();
  EXPECT_EQ(host.requests.back().anchor, QRectF(origin + 200 * 12, 101, 1, 24));
  closed();

  first->setEndFrame(202);
  override_->captionPages().append(second);
  timeline_.reopenWordsOverridePopover(override_, 1);
  ASSERT_EQ(host.requests.size(), 2u);
  const CaptionEditorRequest& r = host.requests.back();
  ASSERT_EQ(r.initialPageTexts.size(), 2);
  EXPECT_EQ(r.initialPageTexts[0].text, QStringLiteral("- Short"));
  EXPECT_EQ(r.protectedPrefixLength, 2);
  EXPECT_EQ(r.initialActivePageIndex, 1);
  EXPECT_TRUE(r.showsDeleteButton);
  EXPECT_EQ(r.anchor, QRectF(origin + 200 * 12, 101, 18 * 12, 24));
  // Card 1 is timed over its own page, without the prefix.
  r.onPreviewText(QBStyledText("Later on"), {"- Short", "Later on"}, 1);
  ASSERT_TRUE(view.live.back());
  EXPECT_EQ(view.live.back()->assembledLines(), QStringList{"Later on"});
  EXPECT_EQ(view.live.back()->startFrame(), 204);
  r.onPreviewText(QBStyledText("- Short"), {"- Short", "Later on"}, 0);
  ASSERT_TRUE(view.live.back());
  EXPECT_EQ(view.live.back()->assembledLines(), QStringList{"- Short"});
}

TEST_F(TimelineCaptionEditor, AReopenedCustomPageStandsOnItsViewOrItsSpan) {
  const QBCaptionPagePtr page = customPage();
  ASSERT_TRUE(viewOf(page));
  timeline_.reopenCustomCaptionPopoverForPage(page);
  ASSERT_EQ(host.requests.size(), 1u);
  const CaptionEditorRequest& r = host.requests.back();
  EXPECT_EQ(r.editorTitle, QStringLiteral("Custom caption text"));
  EXPECT_EQ(r.deleteButtonTitle, QStringLiteral("Delete Caption"));
  EXPECT_TRUE(r.hidesAddButton);
  EXPECT_EQ(r.initialPageTexts, QList<QBStyledText>{QBStyledText("[Music]")});
  const QRectF view = viewOf(page)->frame();
  EXPECT_EQ(r.anchor.width(), view.width());
  EXPECT_EQ(r.anchor.height(), view.height());
  closed();

  // Without a view on the timeline: over the page's span.
  page->setTimelineCaptionView(nullptr);
  timeline_.reopenCustomCaptionPopoverForPage(page);
  ASSERT_EQ(host.requests.size(), 2u);
  EXPECT_EQ(host.requests.back().anchor, QRectF(surface_.origin() + 125 * 12, 101, 35 * 12, 24));
}

}  // namespace
