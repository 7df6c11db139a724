// The caption display in the launched application: the layer's widget in the captions view, the
// statistics panel, the position button and the dual-preview panels, reached by the caption
// engine through the window.
#include "app/AppDelegate.h"
#include "widgets/Appearance.h"
#include "app/MainWindow.h"
#include "state/AppState.h"
#include "captions/QBCaptionLayer.h"
#include "captions/QBCaptionStatsViewController.h"
#include "captions/QBCaptionsManager.h"
#include "captions/QBReadingSpeedGaugeView.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"

#include <QImage>
#include "model/QBCaptionSettings.h"
#include "model/QBFile.h"
#include "model/QBStyledText.h"
#include "platform/system/AppPaths.h"
#include "platform/system/UserDefaults.h"

#include "WindowParts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

// Launches a whole application for each test on a throwaway data folder, then drives the caption
// engine directly and reads the results off the window's widgets. SetUp points the process at the
// folder before the application is built, and TearDown takes the application down before the
// folder goes. The fixture doesn't show the window itself, so the test asks isHidden(), which
// reports a widget's own state whether or not its window is on screen.
class CaptionDisplayWiring : public ::testing::Test {
 protected:
  void SetUp() override {
    Appearance::apply(*qApp);
    // The environment belongs to the whole process, so the old value is kept for the tests that
    // run after this one.
    previousDataFolder_ = qgetenv("NIVORA_DATA_DIR");
    qputenv("NIVORA_DATA_DIR", dataDir_.path().toUtf8());
    defaults_ = std::make_unique<UserDefaults>(dataDir_.filePath("settings.ini"));
    app_ = std::make_unique<AppDelegate>(*defaults_, AppDelegate::Options{"/root", AppPaths::resourceFolder()});
    app_->applicationWillFinishLaunching();
    app_->applicationDidFinishLaunching();
  }
  void TearDown() override {
    // The application goes first, while its settings and data folder still exist and the variable
    // still names that folder.
    app_.reset();
    qputenv("NIVORA_DATA_DIR", previousDataFolder_);
  }

  // Declared first so it is destroyed last: members go in reverse order, and the folder is deleted
  // only after the settings that live in it.
  QTemporaryDir dataDir_;
  QByteArray previousDataFolder_;
  std::unique_ptr<UserDefaults> defaults_;
  std::unique_ptr<AppDelegate> app_;
};

}  // namespace

TEST_F(CaptionDisplayWiring, TheEngineReachesTheWindowsCaptionViews) {
  AppState& state = app_->state();
  QBCaptionsManager& manager = *state.captionsManager();
  MainWindow& window = *app_->mainWindow();
  QWidget* captionsView = part<QWidget>(window, "captionsView");
  auto* panel = part<QBCaptionStatsViewController>(window, "captionControlsView");
  EXPECT_EQ(state.captionControlsVC(), panel);
  ASSERT_NE(manager.displayView(), nullptr);
  ASSERT_NE(manager.displayPlayer(), nullptr);
  EXPECT_EQ(manager.playerRate(), 0);

  // The layer's widget sits in the captions view and lets the mouse through.
  auto* layerView = captionsView->findChild<QWidget*>(QStringLiteral("captionLayer"));
  ASSERT_NE(layerView, nullptr);
  EXPECT_TRUE(layerView->testAttribute(Qt::WA_TransparentForMouseEvents));

  // A paused page: the layer shows it, the panel its speed, the position button its place.
  auto settings = std::make_shared<QBCaptionSettings>();
  settings->setMaxCharactersPerSecond(17);
  settings->setMinCaptionDurationSeconds(1.5);
  settings->setMaxCaptionDurationSeconds(6);
  auto file = std::make_shared<QBFile>();
  file->setCaptionSettings(settings);
  file->setCaptionType(QStringLiteral("closed"));
  // One frame lasts 1/25 s, or 40 ms; the page frames below count in this unit.
  file->setVideoFrameDuration(MediaTime::make(1, 25));
  state.setCurrentFile(file);
  auto stats = std::make_shared<QBCaptionStats>();
  *stats = QBCaptionStats{8.2, 19.6, 14.1, 90, 210, 160};
  state.setCaptionStats(stats);
  // The reading speed is set by hand instead of being calculated, so the gauge has a known value
  // to show.
  const auto makePage = [&](int64_t start, int64_t end, int32_t position) {
    auto page = std::make_shared<QBCaptionPage>(manager.captionContext());
    auto line = std::make_shared<QBCaptionLine>(manager.captionContext());
    line->setCustomText(QBStyledText(QStringLiteral("On the wall")));
    page->captionLines().append(line);
    page->setStartFrame(start);
    page->setEndFrame(end);
    page->setPosition(position);
    page->setCps(12);
    return page;
  };
  // At 25 frames a second the first page covers 0 to 2 s and the second 2 to 4 s.
  const QBCaptionPagePtr first = makePage(0, 50, 22);
  const QBCaptionPagePtr second = makePage(50, 100, 1);
  state.setCaptionPages(std::vector<QBCaptionPagePtr>{first, second});
  manager.viewerResizedToVideoRect(captionsView->rect());
  // 400/1000 s is frame 10, inside the first page.
  manager.displayCaptionPageAtTime(MediaTime::make(400, 1000), false);
  EXPECT_FALSE(layerView->isHidden());
  // 12 is the page's own speed; none of the file statistics set above has that value, so it can't
  // have come from them.
  EXPECT_EQ(panel->readingSpeedGaugeView()->values().value, 12);
  auto* positionButton = part<QToolButton>(window, "captionPositionButton");
  // The drawn position image: the grid with its top-right cell filled.
  const QImage topRight = positionButton->icon().pixmap(24).toImage();
  // Without this check, a missing icon here would let the later comparison of the two images pass
  // for the wrong reason.
  EXPECT_FALSE(topRight.isNull());
  EXPECT_EQ(positionButton->property("captionPositionImage").toString(), QStringLiteral("caption-small-top-right"));
  EXPECT_TRUE(positionButton->isEnabled());
  state.setIsViewingOnly(true);
  manager.displayCaptionPageAtTime(MediaTime::make(400, 1000), true);
  EXPECT_FALSE(positionButton->isEnabled());
  // Editing is allowed again, so the disabled button below can only be put down to there being no
  // page.
  state.setIsViewingOnly(false);
  // 9 s is frame 225, past the last page's end at frame 100.
  manager.displayCaptionPageAtTime(MediaTime::make(9000, 1000), false);
  EXPECT_TRUE(layerView->isHidden());
  EXPECT_NE(positionButton->icon().pixmap(24).toImage(), topRight);
  EXPECT_EQ(positionButton->property("captionPositionImage").toString(), QStringLiteral("caption-small-none"));
  EXPECT_FALSE(positionButton->isEnabled());

  // The dual preview's panels are made in the captions view on first use, then hidden again.
  manager.captionLayer()->setDisplayMode(QBCaptionLayerDisplayModeDualPreview);
  manager.captionLayer()->setTopPreviewCaptionPage(first);
  manager.captionLayer()->setBottomPreviewCaptionPage(second);
  manager.showDualPreviewGaugesForLeftPage(first, second);
  QWidget* top = captionsView->findChild<QWidget*>(QStringLiteral("dualPreviewTopContainer"));
  QWidget* bottom = captionsView->findChild<QWidget*>(QStringLiteral("dualPreviewBottomContainer"));
  ASSERT_TRUE(top && bottom);
  EXPECT_FALSE(top->isHidden());
  EXPECT_EQ(top->size(), QSize(324, 46));
  // The gauge's 300 by 30 plus margins of 12 at each side and 8 above and below: 12 + 300 + 12 =
  // 324 and 8 + 30 + 8 = 46.
  EXPECT_EQ(top->findChild<QBReadingSpeedGaugeView*>()->geometry(), QRect(12, 8, 300, 30));
  manager.hideDualPreviewGauges();
  EXPECT_TRUE(top->isHidden() && bottom->isHidden());
}
