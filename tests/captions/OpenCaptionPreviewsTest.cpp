// The loop previews against a player whose seeks the test completes: the hover preview's saved
// position and mute state over several hovers, a click that applies, and the animation preview's
// rules (never while playing or switched off, paused by a drag, restarted by its release, never
// showing a neighbour page).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <deque>

#include "CaptionDisplayFixture.h"
#include "CaptionFixture.h"
#include "captions/CaptionDisplayView.h"
#include "captions/OpenCaptionEngine.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBCaptionPage.h"
#include "model/QBWord.h"
#include "opencaptions/QBOpenCaptionTemplate.h"
#include "opencaptions/QBOpenCaptionTiming.h"
#include "platform/system/UndoManager.h"
#include "platform/system/UserDefaults.h"
#include "state/DefaultsKeys.h"
#include "support/TestSupport.h"

using captionfixture::CaptionFixture;

namespace {

// Plays, mutes and seeks on command; a seek lands when the test completes it.
class PreviewPlayer : public CaptionDisplayPlayer {
 public:
  double rate() const override { return playRate; }
  MediaTime currentTime() const override { return time; }
  void setRate(double r) override { playRate = r; }
  bool isMuted() const override { return muted; }
  void setMuted(bool m) override { muted = m; }
  void seekExactlyToTime(const MediaTime& t, std::function<void(bool)> completion) override {
    seeks.push_back({t, std::move(completion)});
  }
  void setPlaybackStartTime(const MediaTime& t) override { playbackStart = t; }
  // Lands the oldest seek.
  void completeSeek() {
    ASSERT_FALSE(seeks.empty());
    auto [t, completion] = std::move(seeks.front());
    seeks.pop_front();
    time = t;
    if (completion) completion(true);
  }
  void completeAllSeeks() {
    while (!seeks.empty()) completeSeek();
  }

  double playRate = 0;
  bool muted = false;
  MediaTime time = MediaTime::zero();
  MediaTime playbackStart = MediaTime::invalid();
  std::deque<std::pair<MediaTime, std::function<void(bool)>>> seeks;
};

// Pages of three words, shown from 200 ms before the first word to 200 ms after the last; the
// hover pages the same under any template.
class TimedPagesEngine : public OpenCaptionEngine {
 public:
  explicit TimedPagesEngine(QBCaptionContextPtr context) : context_(std::move(context)) {}
  void appendCaptionPagesForWords(const std::vector<QBWordPtr>&, const QString&, std::vector<QBCaptionPagePtr>&) override {}
  void recomputeTimingForCaptionPages(const std::vector<QBCaptionPagePtr>& pages) override {
    for (const QBCaptionPagePtr& page : pages) time(*page);
  }
  void layOutHoverPreviewPages(const QBOpenCaptionTemplatePtr& hovered, const std::vector<QBWordPtr>& words) override {
    hoverTemplates.push_back(hovered);
    laidOutWords = words;
    std::vector<QBCaptionPagePtr> pages;
    for (size_t i = 0; i < words.size(); i += 3) {
      const size_t end = std::min(words.size(), i + 3);
      auto page = captionfixture::buildPage(context_, {QList<QBWordPtr>(words.begin() + long(i), words.begin() + long(end))}, {});
      page->setStartFrame(words[i]->start() / 40);
      page->setEndFrame(words[end - 1]->end() / 40);
      time(*page);
      pages.push_back(page);
    }
    hover = pages;
  }
  void keepHoverPreviewPages(size_t first, size_t last) override {
    hover = std::vector<QBCaptionPagePtr>(hover->begin() + long(first), hover->begin() + long(last) + 1);
  }
  void dropHoverPreviewPages() override { hover.reset(); }
  std::optional<std::vector<QBCaptionPagePtr>> hoverPreviewPages() const override { return hover; }
  void invalidateOpenCaptionBakes() override { ++invalidations; }

  std::optional<std::vector<QBCaptionPagePtr>> hover;
  std::vector<QBOpenCaptionTemplatePtr> hoverTemplates;
  std::vector<QBWordPtr> laidOutWords;
  int invalidations = 0;

 private:
  static void time(QBCaptionPage& page) {
    auto timing = std::make_shared<QBOpenCaptionPageTiming>();
    const QList<QBWordPtr> words = page.words();
    timing->showStartMs = words.isEmpty() ? page.startFrame() * 40 : words.first()->start() - 200;
    timing->hideEndMs = words.isEmpty() ? page.endFrame() * 40 : words.last()->end() + 200;
    timing->extentStartFrame = timing->showStartMs / 40;
    timing->extentEndFrame = timing->hideEndMs / 40;
    page.setOpenTiming(timing);
  }
  QBCaptionContextPtr context_;
};

// 120 words of 400 ms, one every 500 ms from 1 s; file pages of two words each, gaps between.
QByteArray wordsFixture() {
  QByteArray words = R"([{"name": "w0", "start": 1000, "end": 1400})";
  for (int i = 1; i < 120; ++i) words += ", \"w" + QByteArray::number(i) + "\"";
  words += "]";
  QByteArray pages;
  for (int p = 0; p < 60; ++p) {
    if (p) pages += ", ";
    const int first = 2 * p;
    pages += R"({"lines": [[)" + QByteArray::number(first) + ", " + QByteArray::number(first + 1) +
             R"(]], "start_frame": )" + QByteArray::number((1000 + 500 * first) / 40) + R"(, "end_frame": )" +
             QByteArray::number((1400 + 500 * (first + 1)) / 40) + ", \"uuid\": \"p" + QByteArray::number(p) + "\"}";
  }
  return R"({"file": {"frame_rate": 25, "caption_type": "open"}, "word_ms": 400, "gap_ms": 100, "words": )" + words +
         R"(, "pages": [)" + pages + "]}";
}

class OpenCaptionPreviewsTest : public ::testing::Test, public captiondisplaytest::DisplayFixture {
 protected:
  void SetUp() override {
    QString error;
    std::optional<CaptionFixture> parsed = captionfixture::parseFixture(wordsFixture(), &error);
    ASSERT_TRUE(parsed) << error.toStdString();
    fixture = *parsed;
    captionfixture::installFixture(state, fixture, manager->captionContext());
    file = fixture.file;
    manager->setFile(file);
    manager->setDisplayPlayer(&player);
    engine = std::make_unique<TimedPagesEngine>(manager->captionContext());
    manager->setOpenLayoutEngine(engine.get());
    manager->prepareCaptionSourceWordsForLayout();
    manager->recalculateCaptionStats();
    undo.setGroupsByEvent(true);
    state.setUndoManager(&undo);
    defaults->setBool(QString::fromLatin1(DefaultsKeys::QBAutoPreviewAfterAnimationChange), true);
    a = QBOpenCaptionTemplate::builtInTemplateWithUUID(QStringLiteral("open-social-bro"));
    b = a->copy();
    b->setName(QStringLiteral("B"));
  }
  void TearDown() override { manager->setOpenLayoutEngine(nullptr); }
  static MediaTime ms(int64_t m) { return MediaTime::make(m, 1000); }
  static int64_t msOf(const MediaTime& t) { return int64_t(t.seconds() * 1000 + 0.5); }

  PreviewPlayer player;
  std::unique_ptr<TimedPagesEngine> engine;
  CaptionFixture fixture;
  UndoManager undo;
  QBOpenCaptionTemplatePtr a, b;
};

}  // namespace

TEST_F(OpenCaptionPreviewsTest, TwoHoversThenLeavingRestoreTheFirstPositionAndMuteState) {
  player.time = ms(30250);  // in word 58 (30,000-30,400)
  manager->showOpenCaptionTemplateHoverPreview(a);
  EXPECT_TRUE(manager->openCaptionHoverPreviewUp());
  EXPECT_EQ(manager->openCaptionDrawTemplate(), a);
  // 50 words before word 58, it and 49 after.
  ASSERT_EQ(engine->laidOutWords.size(), 100u);
  EXPECT_EQ(engine->laidOutWords.front(), fixture.words.at(8));
  EXPECT_EQ(engine->laidOutWords.back(), fixture.words.at(107));
  // Muted, paused, seeking to the loop start: 500 ms before the preview page at the playhead.
  EXPECT_TRUE(player.muted);
  EXPECT_EQ(player.playRate, 0);
  ASSERT_EQ(player.seeks.size(), 1u);
  const int64_t loopStart = msOf(manager->openCaptionHoverPreviewLoopStart());
  EXPECT_EQ(msOf(player.playbackStart), loopStart);
  EXPECT_LE(loopStart, 30250);
  player.completeSeek();
  EXPECT_EQ(player.playRate, 1.0);
  EXPECT_TRUE(manager->openCaptionHoverPreviewPlaying());
  // The tick past the loop end goes back to its start.
  manager->tickOpenCaptionHoverPreviewPlaybackAtTime(manager->openCaptionHoverPreviewLoopEnd());
  EXPECT_EQ(player.seeks.size(), 1u);
  player.completeSeek();
  player.time = ms(loopStart + 700);

  // The second template keeps the first hover's position, mute state and words.
  manager->showOpenCaptionTemplateHoverPreview(b);
  EXPECT_EQ(engine->laidOutWords.front(), fixture.words.at(8));
  EXPECT_EQ(msOf(manager->openCaptionHoverPreviewLoopStart()), loopStart);
  // The first seek is overtaken by a hover of the first template again: its completion starts nothing.
  manager->showOpenCaptionTemplateHoverPreview(a);
  player.playRate = 0;
  player.completeSeek();
  EXPECT_EQ(player.playRate, 0) << "a seek for another template starts nothing";
  player.completeSeek();
  EXPECT_EQ(player.playRate, 1.0);

  manager->hideOpenCaptionTemplateHoverPreview();
  EXPECT_FALSE(manager->openCaptionHoverPreviewUp());
  EXPECT_FALSE(engine->hover);
  EXPECT_FALSE(player.muted);
  EXPECT_EQ(player.playRate, 0);
  ASSERT_EQ(player.seeks.size(), 1u);
  EXPECT_EQ(msOf(player.seeks.front().first), 30250);
  EXPECT_TRUE(manager->openCaptionHoverPreviewPlaying()) << "until the position is back";
  player.completeSeek();
  EXPECT_FALSE(manager->openCaptionHoverPreviewPlaying());
  EXPECT_FALSE(manager->openCaptionHoverPreviewSeeking());
}

TEST_F(OpenCaptionPreviewsTest, HoveringDuringTheRestoringSeekKeepsThePositionBeingRestored) {
  player.time = ms(30250);
  manager->showOpenCaptionTemplateHoverPreview(a);
  player.completeSeek();
  player.time = ms(29000);
  manager->hideOpenCaptionTemplateHoverPreview();
  manager->showOpenCaptionTemplateHoverPreview(b);  // the restoring seek is still in flight
  player.completeAllSeeks();
  manager->hideOpenCaptionTemplateHoverPreview();
  ASSERT_EQ(player.seeks.size(), 1u);
  EXPECT_EQ(msOf(player.seeks.front().first), 30250);
}

TEST_F(OpenCaptionPreviewsTest, AClickDuringAHoverAppliesWithoutAnExtraRedisplay) {
  player.time = ms(30250);
  manager->showOpenCaptionTemplateHoverPreview(b);
  player.completeSeek();
  const qsizetype shown = view.stats.size();
  const int invalidations = engine->invalidations;
  manager->dropOpenCaptionTemplateHoverPreviewForApply();
  EXPECT_EQ(view.stats.size(), shown) << "no redisplay before the apply";
  EXPECT_EQ(engine->invalidations, invalidations);
  EXPECT_FALSE(manager->openCaptionHoverPreviewUp());
  manager->applyOpenCaptionTemplate(b, QStringLiteral("Choose Template"));
  EXPECT_EQ(undo.undoActionName(), QStringLiteral("Choose Template"));
  EXPECT_EQ(manager->openCaptionTemplate()->name(), QStringLiteral("B"));
  // The restoring seek still lands the playhead where it was.
  player.completeAllSeeks();
  EXPECT_EQ(msOf(player.time), 30250);
}

TEST_F(OpenCaptionPreviewsTest, TheAnimationPreviewFollowsItsRules) {
  // Playing: no preview. Switched off: none either.
  player.time = ms(30250);
  player.playRate = 1;
  manager->showOpenCaptionAnimationPreview();
  EXPECT_FALSE(manager->openCaptionAnimationPreviewUp());
  player.playRate = 0;
  defaults->setBool(QString::fromLatin1(DefaultsKeys::QBAutoPreviewAfterAnimationChange), false);
  manager->showOpenCaptionAnimationPreview();
  EXPECT_FALSE(manager->openCaptionAnimationPreviewUp());
  defaults->setBool(QString::fromLatin1(DefaultsKeys::QBAutoPreviewAfterAnimationChange), true);

  // A finished change shows it after the handler: on the next turn.
  manager->openCaptionAnimationPreviewFieldActionIsMidDrag(false);
  EXPECT_FALSE(manager->openCaptionAnimationPreviewUp());
  ASSERT_TRUE(testsupport::waitUntil([&] { return manager->openCaptionAnimationPreviewUp(); }));
  EXPECT_TRUE(player.muted);
  // The file's pages: page 29 (words 58-59) at the playhead. The loop starts at the hide end of
  // page 28 (not 500 ms before page 29's show) and ends at page 39's show start (not 500 ms after
  // page 38's hide), so neither neighbour appears.
  const int64_t start = msOf(manager->openCaptionHoverPreviewLoopStart());
  const int64_t end = msOf(manager->openCaptionHoverPreviewLoopEnd());
  const auto& pages = *state.captionPages();
  EXPECT_EQ(start, pages[28]->openTiming()->hideEndMs);
  EXPECT_EQ(end, pages[39]->openTiming()->showStartMs);
  EXPECT_EQ(std::make_pair(start, end), std::make_pair(int64_t(30100), int64_t(39800)));
  player.completeSeek();
  EXPECT_EQ(player.playRate, 1.0);

  // A slider drag pauses the loop; its release restarts it from the start.
  manager->openCaptionAnimationPreviewFieldActionIsMidDrag(true);
  EXPECT_EQ(player.playRate, 0);
  manager->openCaptionAnimationPreviewFieldActionIsMidDrag(false);
  ASSERT_TRUE(testsupport::waitUntil([&] { return !player.seeks.empty(); }));
  EXPECT_EQ(msOf(player.seeks.front().first), start);
  player.completeSeek();
  EXPECT_EQ(player.playRate, 1.0);

  // Play during the preview: the playhead first goes back, then play may start.
  bool played = false;
  manager->hideOpenCaptionAnimationPreviewRestoringPosition(true, [&] { played = true; });
  EXPECT_FALSE(played);
  EXPECT_FALSE(player.muted);
  player.completeSeek();
  EXPECT_TRUE(played);
  EXPECT_EQ(msOf(player.time), 30250);
  // Nothing up: the completion runs at once; a hover preview keeps the animation preview away.
  bool ran = false;
  manager->hideOpenCaptionAnimationPreviewRestoringPosition(false, [&] { ran = true; });
  EXPECT_TRUE(ran);
  manager->showOpenCaptionTemplateHoverPreview(a);
  manager->showOpenCaptionAnimationPreview();
  EXPECT_FALSE(manager->openCaptionAnimationPreviewUp());
}

TEST_F(OpenCaptionPreviewsTest, ForgettingTheFileEndsEveryPreviewWithoutRestoringOrPlayingOn) {
  // A hover loop playing, with its seek back to the loop start in flight.
  player.time = ms(30250);
  manager->showOpenCaptionTemplateHoverPreview(a);
  player.completeSeek();
  manager->tickOpenCaptionHoverPreviewPlaybackAtTime(manager->openCaptionHoverPreviewLoopEnd());
  ASSERT_EQ(player.seeks.size(), 1u);
  state.setOpenCaptionTemplatePreviewPending(true);

  // Another file is opened.
  manager->reset();
  EXPECT_FALSE(manager->openCaptionHoverPreviewUp());
  EXPECT_FALSE(manager->openCaptionHoverPreviewLooping());
  EXPECT_FALSE(manager->openCaptionHoverPreviewPlaying());
  EXPECT_FALSE(manager->openCaptionHoverPreviewSeeking());
  EXPECT_FALSE(engine->hover);
  EXPECT_FALSE(state.openCaptionTemplatePreviewPending());
  EXPECT_FALSE(player.muted) << "the mute state from before the preview comes back";
  EXPECT_EQ(player.playRate, 0);
  // The loop's seek lands on the next file's player: nothing plays and nothing seeks back.
  player.completeAllSeeks();
  EXPECT_EQ(player.playRate, 0);
  EXPECT_TRUE(player.seeks.empty());

  // The animation preview likewise; a later request to show it finds no preview to continue.
  manager->setFile(file);
  player.time = ms(30250);
  manager->showOpenCaptionAnimationPreview();
  ASSERT_TRUE(manager->openCaptionAnimationPreviewUp());
  manager->reset();
  EXPECT_FALSE(manager->openCaptionAnimationPreviewUp());
  player.completeAllSeeks();
  EXPECT_EQ(player.playRate, 0);
  EXPECT_TRUE(player.seeks.empty());
}
