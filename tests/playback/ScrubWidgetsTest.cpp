// The scrub bar and the waveform overlay as widgets: mouse presses, moves and releases reach the
// right owner with the right proportions, and the drawing follows the proportion and the flags.

#include "RecordingScrubOwner.h"
#include "playback/QBScrubBar.h"
#include "playback/QBScrubWaveforms.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

namespace {

using playbacktest::RecordingOwner;

// A press at `from`, moves through `through`, a release at the last point, in the view's coordinates.
void drag(QWidget& view, int from, std::initializer_list<int> through) {
  // The views here are 30 high, so y = 15 is their vertical middle, on the bar's track.
  QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(from, 15));
  int last = from;
  for (int x : through) {
    // Built by hand to control both button fields: a move has no button that caused it, while the
    // left button is reported as still held.
    QMouseEvent move(QEvent::MouseMove, QPointF(x, 15), view.mapToGlobal(QPointF(x, 15)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    // Delivered before the call returns, so the log needs no waiting.
    QApplication::sendEvent(&view, &move);
    last = x;
  }
  // The expected logs hold one "at" entry for the last point, which shows that a release does not
  // position the media a second time.
  QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(last, 15));
}

class ScrubWidgets : public ::testing::Test {
 protected:
  RecordingOwner main_{true};
  RecordingOwner pending_{false};
  // The pending owner is passed as a function because its panel may not exist; a view gets the
  // owner, or null, by calling it. The function captures the fixture, so the views given these
  // owners must not outlive it, and as locals of a test body they do not.
  scrub::Owners owners() { return {&main_, [this] { return &pending_; }}; }
};

TEST_F(ScrubWidgets, EachViewDrivesItsOwnerAndOnlyTheMainBarClosesThePreview) {
  struct Case {
    const char* name;
    bool waveforms;
    bool forPendingFiles;
    bool playing;
    QStringList mainLog, pendingLog;
  };
  const Case cases[] = {
      {"main bar, playing: resumes once at the release", false, false, true,
       {"closePreview", "scrubbing 1", "pause", "at 0", "at 0.5", "at 1", "scrubbing 0", "resume bar"}, {}},
      {"main bar, paused: stays paused", false, false, false,
       {"closePreview", "scrubbing 1", "at 0", "at 0.5", "at 1", "scrubbing 0"}, {}},
      {"pending bar", false, true, true, {},
       {"scrubbing 1", "pause", "at 0", "at 0.5", "at 1", "scrubbing 0", "resume bar"}},
      {"main waveforms leave the preview", true, false, true,
       {"scrubbing 1", "pause", "at 0", "at 0.5", "at 1", "scrubbing 0", "resume waveforms"}, {}},
      {"pending waveforms", true, true, false, {}, {"scrubbing 1", "at 0", "at 0.5", "at 1", "scrubbing 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    main_.log.clear();
    pending_.log.clear();
    // Set anew for each case, as the pause in the case before has left a rate of 0.
    main_.rate = pending_.rate = c.playing ? 1.0 : 0.0;
    QBScrubBar bar;
    QBScrubWaveforms waveforms;
    // Both views are made and configured alike but just one receives the mouse, so the same checks
    // serve for either kind.
    QWidget& view = c.waveforms ? static_cast<QWidget&>(waveforms) : static_cast<QWidget&>(bar);
    bar.setOwners(owners());
    waveforms.setOwners(owners());
    bar.setIsForPendingFiles(c.forPendingFiles);
    waveforms.setIsForPendingFiles(c.forPendingFiles);
    view.resize(200, 30);
    // Left of the view is 0, its middle 0.5 and past its end 1.
    drag(view, -5, {100, 260});
    EXPECT_EQ(main_.log, c.mainLog);
    // Both logs are compared in every case, so a drag that reached the wrong owner fails twice:
    // once for the missing entries and once for the unexpected ones.
    EXPECT_EQ(pending_.log, c.pendingLog);
  }
}

TEST_F(ScrubWidgets, AViewOfThePendingListWithoutItsPanelDoesNothing) {
  QBScrubBar bar;
  bar.setOwners({&main_, [] { return nullptr; }});
  bar.setIsForPendingFiles(true);
  bar.resize(200, 30);
  // With no pending owner the press starts no drag and does not fall back to the main player.
  drag(bar, 50, {100});
  EXPECT_TRUE(main_.log.isEmpty());
  EXPECT_FALSE(bar.isDragging());
}

TEST_F(ScrubWidgets, TheMainPlayerLosingItsItemEndsTheDragWithTheFlagDown) {
  main_.rate = 1.0;
  QBScrubBar bar;
  bar.setOwners(owners());
  bar.resize(200, 30);
  // 50 of 200 gives the "at 0.25" in the log below, the one position written before the item goes.
  QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(50, 15));
  main_.hasItem = false;
  QMouseEvent move(QEvent::MouseMove, QPointF(100, 15), bar.mapToGlobal(QPointF(100, 15)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&bar, &move);
  EXPECT_FALSE(bar.isDragging());
  // The move has already ended the drag, so this release must add nothing: "scrubbing 0" appears
  // once and there is no resume.
  QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(150, 15));
  EXPECT_EQ(main_.log, QStringList({"closePreview", "scrubbing 1", "pause", "at 0.25", "scrubbing 0"}));
}

// Renders with empty flags, which leaves out the window background and the children. Pixels the
// view does not paint itself stay transparent, so a test can check by alpha where nothing was
// drawn. The final conversion gives colours that are not multiplied by alpha.
QImage drawn(QWidget& view) {
  QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  view.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
  return image.convertToFormat(QImage::Format_ARGB32);
}

TEST(ScrubBarDrawing, TrackGreyPerPlaceAndThePlayedPartInLightGrey) {
  struct Case {
    bool pendingFiles, fullScreen;
    int trackGrey;
  };
  // These are the track greys on the scale of 255: 0.25 is 63.75, 0.35 is 89.25 and 0.45 is
  // 114.75. The check allows a difference of 1 for rounding.
  const Case cases[] = {{true, false, 64}, {false, true, 89}, {false, false, 115}};
  for (const Case& c : cases) {
    QBScrubBar bar;
    bar.resize(200, 30);
    bar.setIsForPendingFiles(c.pendingFiles);
    bar.setIsForFullScreenViewer(c.fullScreen);
    // Of 200 units, 0.4 puts the boundary at 80: the sample at x = 60 lies in the played part and
    // the one at 120 beyond it.
    bar.setProportionValue(0.4f);
    const QImage image = drawn(bar);
    EXPECT_EQ(qGray(image.pixel(60, 15)), 230);             // played: 0.9
    EXPECT_NEAR(qGray(image.pixel(120, 15)), c.trackGrey, 1);  // the rest of the track
    EXPECT_EQ(qAlpha(image.pixel(120, 5)), 0);              // above the track
  }
}

TEST(ScrubWaveformsDrawing, TheLineStaysInsideAndIsHalfStrengthWhileInactive) {
  // Over the rows it stands for.
  QWidget rows;
  rows.resize(300, 40);
  rows.setStyleSheet(QStringLiteral("background: #202020;"));
  // The parent owns the overlay and deletes it at the end of the test, hence a reference to a heap
  // object and no delete.
  QBScrubWaveforms& overlay = *new QBScrubWaveforms(&rows);
  overlay.resize(300, 40);
  overlay.setBrandColor(QColor(0, 0, 255));
  // The line is centred on the proportion and kept inside: 0.5 of 300 is 150, so its two units
  // start at 149, while at 0 and 1 it is held at the edges.
  const std::pair<float, QRectF> lines[] = {
      {0.0f, QRectF(0, 0, 2, 40)}, {0.5f, QRectF(149, 0, 2, 40)}, {1.0f, QRectF(298, 0, 2, 40)}};
  for (const auto& [proportion, rect] : lines) {
    overlay.setProportionValue(proportion);
    EXPECT_EQ(overlay.lineRect(), rect) << proportion;
  }
  // The loop left the proportion at 1, so the line covers columns 298 and 299. Half of 255 rounds
  // to 128; column 296 is outside the line and stays clear.
  EXPECT_EQ(qAlpha(drawn(overlay).pixel(299, 20)), 128);
  EXPECT_EQ(qAlpha(drawn(overlay).pixel(296, 20)), 0);
  overlay.setIsActive(true);
  EXPECT_EQ(drawn(overlay).pixel(299, 20), qRgba(0, 0, 255, 255));

  overlay.setProportionValue(0.4f);
  testsupport::saveScreenshot(&rows, QStringLiteral("scrub-waveforms-line"));
}

}  // namespace
