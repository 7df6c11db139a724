// The open file's open-caption settings as the captions manager answers them.
#include "OpenLayoutFixture.h"

#include "state/DefaultsKeys.h"

namespace {

// At 25 frames per second one frame lasts 40 ms.
const QByteArray kSmallFile = R"({"file": {"caption_type": "open", "frame_rate": 25}, "text": "One two three."})";

}  // namespace

// Reading has a side effect here: when the file has no settings, the getter puts a template into
// the file and returns that same object, so a first read changes the file.
TEST_F(OpenLayoutTest, TheFirstReadStoresACopyOfTheDefaultInTheFile) {
  install(kSmallFile);
  // Clearing the settings sends the next read down the fallback path, whatever install() left in
  // the file.
  fixture.file->setOpenCaptionSettings(nullptr);
  const QBOpenCaptionTemplatePtr first = manager->openCaptionTemplate();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->uuid(), "open-social-bro");
  EXPECT_EQ(fixture.file->openCaptionSettings(), first);
  EXPECT_EQ(manager->openCaptionTemplate(), first);  // later reads: the same object
  EXPECT_FALSE(manager->isOpenCaptionTemplateModified());
  // Editing through the returned pointer is enough to count as a modification, because the file
  // holds the same object. No call on the manager is needed to save the edit.
  first->setTextSize(0.09);
  EXPECT_TRUE(manager->isOpenCaptionTemplateModified());
  // The built-in itself was not touched.
  EXPECT_NE(manager->openCaptionTemplateWithUUID("open-social-bro")->textSize(), 0.09);
  // Drawing uses the file's own object too, so an edit reaches it without a copying step.
  EXPECT_EQ(manager->openCaptionDrawTemplate(), first);

  // With no file open: the default, stored nowhere.
  state.setCurrentFile(nullptr);
  // Each call without a file makes a new object. The next line compares pointers, not contents,
  // and changes made to such a template are lost with it.
  EXPECT_EQ(manager->openCaptionTemplate()->uuid(), "open-social-bro");
  EXPECT_NE(manager->openCaptionTemplate(), manager->openCaptionTemplate());
}

// The stored default is looked up among built-in and saved templates. A UUID that matches neither,
// such as that of a deleted template, leads to open-social-bro.
TEST_F(OpenLayoutTest, TheDefaultTemplateFollowsTheUserDefault) {
  struct Case {
    QString defaultUUID;
    QString expected;
  } cases[] = {
      {"open-basic-words", "open-basic-words"},
      {"saved-1", "saved-1"},
      {"saved-deleted", "open-social-bro"},
      {"", "open-social-bro"},
  };
  auto saved = QBOpenCaptionTemplate::builtInTemplateWithUUID("open-pink-pill");
  saved->setUuid("saved-1");
  state.setOpenCaptionTemplatesUser({saved});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.defaultUUID.toStdString());
    // The default changes on every pass, so the manager has to read it at the time of the call. An
    // answer kept from the first case would fail in the second.
    defaults->setString(DefaultsKeys::QBCaptionsDefaultOpenTemplateUUID, c.defaultUUID);
    const auto found = manager->defaultOpenCaptionTemplate();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->uuid(), c.expected);
  }
  // A saved template comes as a copy, a built-in as a new template.
  EXPECT_NE(manager->openCaptionTemplateWithUUID("saved-1"), saved);
  // Unlike the default lookup, a lookup by UUID has no fallback, so callers must expect null.
  EXPECT_EQ(manager->openCaptionTemplateWithUUID("nothing"), nullptr);
}

// The multiplier is height over width: 0.5625 is 9/16, a landscape viewer, and 16/9 a portrait
// one. Landscape covers values just below 1, as 0.99 shows; only the exact square gets the square
// area.
TEST_F(OpenLayoutTest, AreaAlignmentsAndSafeAreaFollowTheViewerShape) {
  install(kSmallFile);
  struct Case {
    double multiplier;
    int64_t vertical;
    QString area;
    int64_t safeArea;
  } cases[] = {
      {0.5625, 2, "area-built-in-landscape", 0},
      {1.0, 1, "area-built-in-square", 0},
      {16.0 / 9.0, 1, "area-built-in-portrait-reels-shorts", 1},
      {0.99, 2, "area-built-in-landscape", 0},
  };
  // This 7 must stay hidden while a built-in area is in effect, and appears below once the area is
  // custom.
  fixture.file->setOpenCaptionSafeArea(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.multiplier);
    state.setViewerAspectMultiplier(c.multiplier);
    EXPECT_EQ(manager->openCaptionVerticalAlignment(), c.vertical);
    EXPECT_EQ(manager->captionArea()->presetUUID(), c.area);
    EXPECT_EQ(manager->openCaptionSafeArea(), c.safeArea);  // a built-in area's own
  }

  // The file's own choices win.
  fixture.file->setOpenCaptionVerticalAlignment(0);
  fixture.file->setOpenCaptionHorizontalAlignment(2);
  auto custom = std::make_shared<QBOpenCaptionArea>();
  custom->setPresetUUID(QBOpenCaptionArea::customUUID());
  fixture.file->setCaptionArea(custom);
  EXPECT_EQ(manager->openCaptionVerticalAlignment(), 0);
  EXPECT_EQ(manager->openCaptionHorizontalAlignment(), 2);
  EXPECT_EQ(manager->captionArea(), custom);
  EXPECT_EQ(manager->openCaptionSafeArea(), 7);

  state.setCurrentFile(nullptr);
  state.setViewerAspectMultiplier(0.5625);
  EXPECT_EQ(manager->openCaptionVerticalAlignment(), 2);
  EXPECT_EQ(manager->openCaptionHorizontalAlignment(), 1);
  EXPECT_EQ(manager->openCaptionSafeArea(), 0);
  EXPECT_FALSE(manager->isCaptionTypeOpen());
}

// Pages cover their start frame but not their end frame. Frame 10 therefore belongs to the second
// page alone, and frames 20 to 24 fall in the gap before the third.
TEST_F(OpenLayoutTest, ThePageAtAFrameExcludesItsEndFrame) {
  install(kSmallFile);
  std::vector<QBCaptionPagePtr> pages;
  for (auto [start, end] : {std::pair{0, 10}, std::pair{10, 20}, std::pair{25, 30}}) {
    auto page = std::make_shared<QBCaptionPage>(manager->captionContext());
    page->setStartFrame(start);
    page->setEndFrame(end);
    pages.push_back(page);
  }
  state.setCaptionPages(pages);
  struct Case {
    int64_t frame;
    int expected;  // page index, -1 for none
  } cases[] = {{-1, -1}, {0, 0}, {9, 0}, {10, 1}, {19, 1}, {20, -1}, {24, -1}, {25, 2}, {29, 2}, {30, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    const QBCaptionPagePtr found = manager->openCaptionPageAtFrame(c.frame);
    EXPECT_EQ(found, c.expected < 0 ? nullptr : pages[size_t(c.expected)]);
  }
  // Having no page list at all is a state of its own and must also answer null.
  state.setCaptionPages(std::nullopt);
  EXPECT_EQ(manager->openCaptionPageAtFrame(0), nullptr);
}

TEST_F(OpenLayoutTest, TheStatisticsRefreshTimesThePagesAndTheirDisplayFrames) {
  installText(QStringLiteral("One two three four five six. Seven eight nine ten eleven twelve."), 1);
  fitWordsPerLine(3);
  layOut();
  ASSERT_GE(laidOut.size(), 2U);
  style->setShowDurationMs(200);  // 5 frames at 25 fps
  style->setHideDurationMs(200);
  // The refresh works on the pages held by the state, so they must be set first. The pointers are
  // shared, which is why the timings can be read through laidOut afterwards.
  state.setCaptionPages(laidOut);
  manager->recalculateCaptionStats();
  for (size_t i = 0; i < laidOut.size(); ++i) {
    SCOPED_TRACE(i);
    const QBCaptionPagePtr& page = laidOut[i];
    ASSERT_TRUE(page->openTiming());
    EXPECT_EQ(page->openTiming()->restStartFrame, page->startFrame());
    EXPECT_EQ(manager->displayStartFrameForCaptionPage(page), page->openTiming()->extentStartFrame);
    EXPECT_EQ(manager->displayEndFrameForCaptionPage(page), page->openTiming()->extentEndFrame);
    EXPECT_EQ(page->openTiming()->wordTimings.size(), page->words().size());
    if (i > 0) {
      // Neighbouring extents may touch but not overlap, since the end frame is exclusive.
      EXPECT_LE(laidOut[i - 1]->openTiming()->extentEndFrame, page->openTiming()->extentStartFrame);
    }
  }
  // The show animation runs before the page's own start and is cut off at frame 0: a page starting
  // at 3 would begin to show at 0, not at -2.
  EXPECT_EQ(laidOut.front()->openTiming()->showStartFrame, std::max<int64_t>(0, laidOut.front()->startFrame() - 5));

  // Closed captions keep the pages' own frames.
  fixture.file->setCaptionType(QStringLiteral("closed"));
  EXPECT_EQ(manager->displayStartFrameForCaptionPage(laidOut.back()), laidOut.back()->startFrame());
}
