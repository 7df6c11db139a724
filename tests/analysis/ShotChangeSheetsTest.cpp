// The detection sheet and the two alerts over a window: texts, buttons, the progress bar, what each
// way of ending them reports, and their screenshots.

#include "analysis/ShotChangeSheets.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

namespace {

// Finds a button by its exact label and returns null when no label matches or the match is not a
// QPushButton.
QPushButton* buttonNamed(QMessageBox* box, const QString& text) {
  for (QAbstractButton* b : box->buttons()) {
    if (b->text() == text) return qobject_cast<QPushButton*>(b);
  }
  return nullptr;
}

class ShotChangeSheetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.setWindowTitle(QStringLiteral("Nivora"));
    window_.resize(900, 560);
    window_.show();
  }
  QWidget window_;
  std::vector<double> seeks_;
  bool timelineHidden_ = false;
  // Declared last because its callbacks use the window, the seek list and the flag: it is built
  // after them and destroyed before them.
  ShotChangeSheets sheets_{&window_, [this](const MediaTime& t) { seeks_.push_back(t.seconds()); },
                           [this] { return timelineHidden_; }};
};

}  // namespace

// Walks one sheet through cancelling, then two through being ended by their runs. Sheets are
// addressed by the number returned on opening, which is what allows several to be open and just
// one to be closed.
TEST_F(ShotChangeSheetsTest, TheDetectionSheetShowsProgressAndReportsOnlyCancel) {
  int cancels = 0;
  const int sheet = sheets_.openShotChangeDetectionSheet([&] { ++cancels; });
  QMessageBox* box = sheets_.detectionSheet(sheet);
  ASSERT_TRUE(box);
  // The positions compared further down mean something only after the box has been laid out and
  // shown.
  ASSERT_TRUE(testsupport::waitUntil([&] { return box->isVisible(); }));
  EXPECT_EQ(box->text(), QStringLiteral("Detecting shot changes…"));
  EXPECT_EQ(box->windowModality(), Qt::WindowModal);
  ASSERT_EQ(box->buttons().size(), 1);
  EXPECT_EQ(box->buttons().first()->text(), "Cancel");
  QProgressBar* bar = sheets_.detectionProgressBar(sheet);
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->size(), QSize(300, 20));
  EXPECT_EQ(bar->value(), 0);
  sheets_.setShotChangeDetectionProgress(sheet, 40.2);
  // The bar holds whole numbers, so 40.2 shows as 40.
  EXPECT_EQ(bar->value(), 40);
  // The bar sits between the message and the button.
  EXPECT_GT(bar->mapTo(box, QPoint()).y(), box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->y());
  // Positions are mapped into the box's coordinates because the widgets may have different
  // parents.
  EXPECT_LT(bar->mapTo(box, QPoint()).y(), box->buttons().first()->mapTo(box, QPoint()).y());
  EXPECT_FALSE(testsupport::saveScreenshot(&window_, {box}, QStringLiteral("shot_change_detection_sheet_40")).isEmpty());

  // Cancel reports; the run's completion then finds no sheet to end.
  buttonNamed(box, "Cancel")->click();
  EXPECT_EQ(cancels, 1);
  EXPECT_FALSE(sheets_.detectionSheet(sheet));
  // These calls use the number of a sheet that is already gone. They must be harmless, since a run
  // can still report progress or finish after the user has cancelled.
  sheets_.endShotChangeDetectionSheet(sheet, ShotChangesHost::kSheetEndedByCompletion);
  sheets_.setShotChangeDetectionProgress(sheet, 90);

  // Ended by its run: no cancel, and only that sheet closes.
  const int first = sheets_.openShotChangeDetectionSheet([&] { ++cancels; });
  const int second = sheets_.openShotChangeDetectionSheet([&] { ++cancels; });
  // A QPointer turns null when the box is deleted, which lets the test observe the deletion
  // without touching freed memory.
  QPointer<QMessageBox> firstBox = sheets_.detectionSheet(first);
  int code = 0;
  QObject::connect(firstBox, &QMessageBox::finished, [&](int result) { code = result; });
  sheets_.endShotChangeDetectionSheet(first, ShotChangesHost::kSheetEndedByCompletion);
  // The literal pins the value of the completion code. The cancel count must stay at 1, as closing
  // by the run is not a cancellation.
  EXPECT_EQ(code, -1000);
  EXPECT_EQ(cancels, 1);
  EXPECT_FALSE(sheets_.detectionSheet(first));
  EXPECT_TRUE(sheets_.detectionSheet(second));
  // The box may be deleted only after control returns to the event loop, so this waits rather than
  // checking at once.
  EXPECT_TRUE(testsupport::waitUntil([&] { return firstBox.isNull(); }));
  sheets_.endShotChangeDetectionSheet(second, ShotChangesHost::kSheetEndedByCompletion);
}

TEST_F(ShotChangeSheetsTest, TheAlertsAndThePlayerAndTimeline) {
  sheets_.showShotChangeDetectionFailedAlert();
  auto* failed = window_.findChild<QMessageBox*>(QStringLiteral("shotChangeDetectionFailedAlert"));
  ASSERT_TRUE(failed);
  ASSERT_TRUE(testsupport::waitUntil([&] { return failed->isVisible(); }));
  EXPECT_EQ(failed->text(), "Shot change detection failed");
  EXPECT_EQ(failed->icon(), QMessageBox::Warning);
  ASSERT_EQ(failed->buttons().size(), 1);
  EXPECT_EQ(failed->buttons().first()->text(), "OK");
  EXPECT_FALSE(testsupport::saveScreenshot(&window_, {failed}, QStringLiteral("shot_change_detection_failed")).isEmpty());
  failed->buttons().first()->click();

  // Each case gives the number of times the callback should run: once for "Fix", not at all for
  // "Cancel".
  struct Case {
    const char* button;
    int fixes;
  } cases[] = {{"Fix", 1}, {"Cancel", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    int fixes = 0;
    sheets_.showShotChangeTimingFixAlert([&] { ++fixes; });
    // The alert before it is gone.
    auto* fix = window_.findChild<QMessageBox*>(QStringLiteral("shotChangeTimingFixAlert"));
    ASSERT_TRUE(fix);
    ASSERT_TRUE(testsupport::waitUntil([&] { return fix->isVisible(); }));
    EXPECT_EQ(fix->text(), "Fix invalid caption timing around shot change?");
    QStringList order;
    for (QAbstractButton* b : fix->buttons()) order << b->text();
    EXPECT_EQ(order, (QStringList{"Fix", "Cancel"}));
    // The default button is the one that Return presses.
    EXPECT_EQ(fix->defaultButton(), buttonNamed(fix, "Fix"));
    if (c.fixes) {
      EXPECT_FALSE(testsupport::saveScreenshot(&window_, {fix}, QStringLiteral("shot_change_timing_fix")).isEmpty());
    }
    QPointer<QMessageBox> guard(fix);
    buttonNamed(fix, c.button)->click();
    EXPECT_EQ(fixes, c.fixes);
    // Both rounds find the alert by the same object name, so the old box has to be gone before the
    // next one opens, or the lookup could return the wrong one.
    EXPECT_TRUE(testsupport::waitUntil([&] { return guard.isNull(); }));
  }

  sheets_.seekPlayerToTime(MediaTime::make(90, 25));
  // 90 / 25 = 3.6 s: the time passes through to the player callback unchanged, and just once.
  EXPECT_EQ(seeks_, std::vector<double>{3.6});
  EXPECT_FALSE(sheets_.isTimelineHidden());
  timelineHidden_ = true;
  // The flag was changed after the sheets object was built, so the answer must come from calling
  // the callback again, not from a remembered value.
  EXPECT_TRUE(sheets_.isTimelineHidden());
}
