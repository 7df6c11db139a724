// The caption area overlay in the launched application: the Layout tab's checkbox shows it over the
// video, a drag of the custom area's bottom edge shows the badge and, on release, moves the live
// caption and stores the area, Edit > Undo and Redo follow it; a computer that only views drags
// nothing.
#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "app/WindowMenus.h"
#include "captions/QBCaptionsManager.h"
#include "cloud/DatabaseReference.h"
#include "model/QBFile.h"
#include "model/QBOpenCaptionArea.h"
#include "opencaptions/OpenCaptionAreas.h"
#include "opencaptions/QBOpenCaptionAreaOverlayView.h"
#include "opencaptions/QBOpenCaptionLiveView.h"
#include "opencaptions/QBOpenCaptionTemplate.h"
#include "platform/clouddb/Database.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/MediaFixtures.h"
#include "platform/media/MediaPlayer.h"
#include "platform/system/UndoManager.h"
#include "playback/PlaybackController.h"
#include "state/AppState.h"

#include "PlaybackApp.h"
#include "WindowParts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

namespace {

using clouddb::Value;
using testsupport::waitUntil;

// Two lines on one page from frame 40 to frame 72 (1.6 s to 2.88 s at 25 frames a second).
const QByteArray kFixture = R"({"file": {"caption_type": "open", "frame_rate": 25},
    "word_ms": 150, "gap_ms": 0, "words": [{"name": "Harbour", "start": 1600, "end": 1750}, "lights", "glow",
      "over", "the", "quiet", "bay", "tonight."],
    "pages": [{"lines": [[0, 3], [4, 7]], "start_frame": 40, "end_frame": 72, "uuid": "harbour"}]})";

class OpenCaptionAreaOverlayWiring : public PlaybackAppTest {
 protected:
  // The fixture opened with the clip, its custom area 10 % above the bottom, paused on its page.
  void openCaptionedFile(bool viewingOnly) {
    app_->database()->setPrincipal(clouddb::Principal::service());
    AppState& state = app_->state();
    file_ = installCaptionFixture(kFixture);
    ASSERT_TRUE(file_);
    // The launched application's database outlives one test: each test has a file of its own.
    file_->setUuid(fileUUID_ = QStringLiteral("AREA-%1").arg(viewingOnly ? "VIEW" : "EDIT"));
    file_->setFileMetadataRef(makeDatabaseReference(state.filesMetadataRef().child(fileUUID_)));
    file_->setCaptionArea(openCaptionArea::builtInAreaWithUUID(QBOpenCaptionArea::customUUID(),
                                                               QStringLiteral("Custom"), 0.55, 0.1, 0.1, 0.1));
    file_->setOpenCaptionSettings(QBOpenCaptionTemplate::builtInTemplateWithUUID(QStringLiteral("open-social-bro")));
    state.setHasFullAccess(!viewingOnly);
    state.setIsViewingOnly(viewingOnly);
    const MediaAssetPtr asset = MediaAsset::assetWithPath(mediafixtures::wideClip());
    file_->setAsset(asset);
    app_->playback()->setUpPlaybackOfAsset(asset, {QStringLiteral("tracks")});
    // A file with caption pages opens in captions mode, with the open-caption style pane.
    ASSERT_TRUE(waitUntil([&] {
      return state.currentMode() == QBViewingModeCaptions && part<QWidget>(window(), "captionsView")->isVisible() &&
             part<QWidget>(window(), "openCaptionStyleControls")->isVisible();
    }));
    state.setIsViewingOnly(viewingOnly);
    QBCaptionsManager& manager = *state.captionsManager();
    manager.prepareCaptionSourceWordsForLayout();
    manager.recalculateCaptionStats();
    bool sought = false;
    MediaPlayer* player = app_->playback()->player();
    player->seekToTime(MediaTime::make(2200, 1000), MediaTime::zero(), MediaTime::zero(), [&](bool) { sought = true; });
    ASSERT_TRUE(waitUntil([&] { return sought; }));
    manager.displayCaptionPageAtTime(player->currentTime(), true);
    state.undoManager()->removeAllActions();
  }

  MainWindow& window() const { return *app_->mainWindow(); }
  QBOpenCaptionAreaOverlayView* overlay() const { return part<QBOpenCaptionAreaOverlayView>(window(), "openCaptionAreaOverlay"); }
  QWidget* bands() const { return window().findChild<QWidget*>(QStringLiteral("openCaptionAreaEdgeBands")); }

  void showOverlay() {
    auto* checkbox = window().findChild<QAbstractButton*>(QStringLiteral("showOverlayCheckbox"));
    ASSERT_NE(checkbox, nullptr);
    ASSERT_FALSE(overlay()->isVisible());
    checkbox->click();
    ASSERT_TRUE(waitUntil([&] { return overlay()->isVisible(); }));
  }

  // The lowest inked row of the live caption (y-down), or -1 while nothing is drawn.
  int lowestInkedRow() const {
    auto* live = window().findChild<QBOpenCaptionLiveView*>(QStringLiteral("openCaptionLiveView"));
    if (!live || !live->isVisible()) return -1;
    const QImage shown = live->grab().toImage();
    for (int y = shown.height() - 1; y >= 0; --y)
      for (int x = 0; x < shown.width(); ++x)
        if (qAlpha(shown.pixel(x, y)) > 0) return y;
    return -1;
  }

  Value storedBottomInset() {
    clouddb::Database& db = *app_->database();
    EXPECT_TRUE(waitUntil([&] { return db.pendingWriteCount() == 0; }));
    std::optional<Value> value;
    app_->state().filesMetadataRef().child(fileUUID_ + "/caption_settings/open/caption_area/bottom").readOnce(
        [&](const clouddb::Snapshot& s) { value = s.value(); });
    EXPECT_TRUE(waitUntil([&] { return value.has_value(); }));
    return value.value_or(Value());
  }

  // Presses on the area's bottom edge and drags it up to `toFraction` of the height from the bottom.
  void dragBottomEdgeTo(double toFraction, bool release = true) {
    QWidget* target = bands() && bands()->isVisible() ? bands() : static_cast<QWidget*>(overlay());
    const int h = overlay()->height();
    const QPoint from(overlay()->width() / 2, int(h * (1 - 0.1)));
    const QPoint to(overlay()->width() / 2, int(h * (1 - toFraction)));
    QTest::mousePress(target, Qt::LeftButton, {}, from);
    QTest::mouseMove(target, QPoint(from.x(), (from.y() + to.y()) / 2));
    QTest::mouseMove(target, to);
    if (release) QTest::mouseRelease(target, Qt::LeftButton, {}, to);
  }

  QBFilePtr file_;
  QString fileUUID_;
};

TEST_F(OpenCaptionAreaOverlayWiring, DraggingTheBottomEdgeMovesTheCaptionAndIsUndone) {
  openCaptionedFile(false);
  QBCaptionsManager& manager = *app_->state().captionsManager();
  showOverlay();
  ASSERT_TRUE(overlay()->isEditable());
  ASSERT_TRUE(waitUntil([&] { return lowestInkedRow() > 0; }));
  const int lowBefore = lowestInkedRow();

  dragBottomEdgeTo(0.3, /*release=*/false);
  EXPECT_TRUE(overlay()->isDragging());
  EXPECT_EQ(overlay()->draggingEdge(), areaoverlay::Edge::Bottom);
  EXPECT_DOUBLE_EQ(overlay()->displayedArea()->bottomInset(), 0.3);
  EXPECT_DOUBLE_EQ(manager.captionArea()->bottomInset(), 0.1) << "the captions wait for the release";
  EXPECT_FALSE(testsupport::saveScreenshot(part<QWidget>(window(), "containerViewer"),
                                           QStringLiteral("open_caption_area_overlay_drag"))
                   .isEmpty());
  QTest::mouseRelease(bands(), Qt::LeftButton, {}, QPoint(overlay()->width() / 2, int(overlay()->height() * 0.7)));
  EXPECT_FALSE(overlay()->isDragging());
  EXPECT_DOUBLE_EQ(manager.captionArea()->bottomInset(), 0.3);
  EXPECT_EQ(storedBottomInset(), Value(int64_t(30)));
  // The live caption moved up.
  EXPECT_TRUE(waitUntil([&] { const int low = lowestInkedRow(); return low > 0 && low < lowBefore - 20; }))
      << lowBefore << " " << lowestInkedRow();

  app_->validateMenus();
  QAction* undo = app_->windowMenus()->action(menus::Action::undo);
  EXPECT_EQ(undo->text(), QStringLiteral("Undo Caption Area"));
  undo->trigger();
  EXPECT_DOUBLE_EQ(manager.captionArea()->bottomInset(), 0.1);
  EXPECT_EQ(storedBottomInset(), Value(int64_t(10)));
  EXPECT_TRUE(waitUntil([&] { return std::abs(lowestInkedRow() - lowBefore) <= 1; }));
  app_->validateMenus();
  QAction* redo = app_->windowMenus()->action(menus::Action::redo);
  EXPECT_EQ(redo->text(), QStringLiteral("Redo Caption Area"));
  redo->trigger();
  EXPECT_DOUBLE_EQ(manager.captionArea()->bottomInset(), 0.3);
  EXPECT_EQ(storedBottomInset(), Value(int64_t(30)));
}

TEST_F(OpenCaptionAreaOverlayWiring, AComputerThatOnlyViewsDragsNothing) {
  openCaptionedFile(true);
  QBCaptionsManager& manager = *app_->state().captionsManager();
  showOverlay();
  EXPECT_FALSE(overlay()->isEditable());
  EXPECT_TRUE(overlay()->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_TRUE(!bands() || !bands()->isVisible()) << "no band takes the mouse";
  // The press reaches no edge: nothing is dragged, applied or stored.
  if (bands()) dragBottomEdgeTo(0.3);
  EXPECT_FALSE(overlay()->isDragging());
  EXPECT_DOUBLE_EQ(manager.captionArea()->bottomInset(), 0.1);
  EXPECT_FALSE(app_->state().undoManager()->canUndo());
  EXPECT_TRUE(storedBottomInset().isNull()) << "nothing was written for the file";
}

TEST_F(OpenCaptionAreaOverlayWiring, AHoverPreviewShowsThePillAndLeavingPutsThePlayheadBack) {
  openCaptionedFile(false);
  QBCaptionsManager& manager = *app_->state().captionsManager();
  MediaPlayer* player = app_->playback()->player();
  const MediaTime before = player->currentTime();
  QWidget* pill = part<QWidget>(window(), "openCaptionPreviewLabel");
  ASSERT_FALSE(pill->isVisible());
  // What the template browser will do when the pointer rests on a template.
  manager.showOpenCaptionTemplateHoverPreview(QBOpenCaptionTemplate::builtInTemplateWithUUID(QStringLiteral("open-social-bro")));
  EXPECT_TRUE(pill->isVisible());
  EXPECT_TRUE(player->isMuted());
  ASSERT_TRUE(waitUntil([&] { return player->rate() == 1.0f; })) << "the loop plays once its seek lands";
  EXPECT_FALSE(testsupport::saveScreenshot(part<QWidget>(window(), "containerViewer"),
                                           QStringLiteral("open_caption_hover_preview_pill"))
                   .isEmpty());
  manager.hideOpenCaptionTemplateHoverPreview();
  EXPECT_FALSE(pill->isVisible());
  EXPECT_FALSE(player->isMuted());
  ASSERT_TRUE(waitUntil([&] { return !manager.openCaptionHoverPreviewPlaying(); }));
  EXPECT_EQ(MediaTime::compare(player->currentTime(), before), 0);
  EXPECT_EQ(player->rate(), 0.0f);
}

}  // namespace
