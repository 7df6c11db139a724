// The caption area overlay in the launched application: the Layout tab's checkbox shows it over the
// video, a drag of the custom area's bottom edge shows the badge and, on release, moves the live
// caption and stores the area, Edit > Undo and Redo follow it; a computer that only views drags
// nothing.
#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "app/WindowMenus.h"
#include "captions/QBCaptionsManager.h"
#include "cloud/DatabaseReference.h"
#include "cloud/MetadataTree.h"
#include "model/QBCaptionSettings.h"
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

#include "OpenFileApp.h"
#include "WindowParts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>
#include <QToolButton>

namespace {

using clouddb::Value;
using testsupport::waitUntil;

// Two lines on one page from frame 40 to frame 72 (1.6 s to 2.88 s at 25 frames a second).
const QStringList kWords{"Harbour", "lights", "glow", "over", "the", "quiet", "bay", "tonight."};

class OpenCaptionAreaOverlayWiring : public OpenFileApp {
 protected:
  // A transcribed video with open captions in Social Bro, its custom area 10 % above the bottom,
  // opened from the files list into captions mode and paused on its page.
  void openCaptionedFile(bool viewingOnly) {
    fileUUID_ = QStringLiteral("AREA-%1").arg(viewingOnly ? "VIEW" : "EDIT");
    Value::Object words, first, second;
    for (int i = 0; i < kWords.size(); ++i) {
      const QString uuid = QStringLiteral("w%1").arg(i);
      words.emplace(uuid, Value(Value::Object{{"name", Value(kWords[i])},
                                              {"start", Value(1600 + i * 150)},
                                              {"end", Value(1750 + i * 150)}}));
      (i < 4 ? first : second).emplace(uuid, Value(i % 4));
    }
    const Value lines(Value::Object{{"l1", Value(Value::Object{{"order", Value(0)}, {"word_uuids", Value(first)}})},
                                    {"l2", Value(Value::Object{{"order", Value(1)}, {"word_uuids", Value(second)}})}});
    const Value pages(Value::Object{{"harbour", Value(Value::Object{{"start_frame", Value(40)},
                                                                    {"end_frame", Value(72)},
                                                                    {"position", Value(1)},
                                                                    {"lines", lines}})}});
    file_ = videoFile(
        fileUUID_, mediafixtures::wideClip(),
        Value(Value::Object{
            {"words", Value(words)},
            {"speakers", Value(Value::Object{{"s1", Value(Value::Object{{"name", Value("Ada")}, {"color", Value("blue")}})}})},
            {"speaker_ranges", Value(Value::Object{{"r1", Value(Value::Object{{"speaker", Value("s1")}, {"start", Value(0)}})}})},
            {"captions", Value(Value::Object{{"pages", pages}})}}));

    // The record as the files list has read it.
    auto settings = std::make_shared<QBCaptionSettings>();
    settings->setMaxCharactersPerLine(42);
    settings->setMaxLinesPerPage(2);
    settings->setMaxCharactersPerSecond(20);
    settings->setMinCaptionDurationSeconds(1.0);
    settings->setMaxCaptionDurationSeconds(6.0);
    settings->setMinGapFrames(2);
    const QBOpenCaptionTemplatePtr style = QBOpenCaptionTemplate::builtInTemplateWithUUID(QStringLiteral("open-social-bro"));
    const QBOpenCaptionAreaPtr area = openCaptionArea::builtInAreaWithUUID(QBOpenCaptionArea::customUUID(),
                                                                           QStringLiteral("Custom"), 0.55, 0.1, 0.1, 0.1);
    metadata::OpenCaptionSettingsFields open;
    open.style = style->serializedDictionary();
    open.templateName = style->name();
    open.captionArea = openCaptionArea::serializedDictionary(*area);
    write(QStringLiteral("files/%1").arg(fileUUID_),
          Value(Value::Object{{"duration", Value(4000)},
                              {"caption_type", Value("open")},
                              {"caption_words_mode", Value("verbatim")},
                              {"caption_template_uuid", Value(style->uuid())},
                              {"caption_frame_duration", Value("1/25s")},
                              {"caption_settings", metadata::captionSettingsRecord(*settings, open)}}));
    file_->setDuration(4000);
    file_->setCaptionType(QStringLiteral("open"));
    file_->setWordsMode(QStringLiteral("verbatim"));
    file_->setCaptionTemplateUUID(style->uuid());
    file_->setCaptionSettings(settings);
    file_->setOpenCaptionSettings(style);
    file_->setCaptionArea(area);

    AppState& state = app_->state();
    state.setHasFullAccess(!viewingOnly);
    state.setIsViewingOnly(viewingOnly);
    // A file with caption pages opens in captions mode, with the open-caption style pane.
    ASSERT_TRUE(openAndReach(file_, QBViewingModeCaptions));
    ASSERT_TRUE(waitUntil([&] {
      return part<QWidget>(window(), "captionsView")->isVisible() &&
             part<QWidget>(window(), "openCaptionStyleControls")->isVisible();
    }));
    state.setIsViewingOnly(viewingOnly);
    QBCaptionsManager& manager = *state.captionsManager();
    bool sought = false;
    MediaPlayer* player = app_->playback()->player();
    player->seekToTime(MediaTime::make(2200, 1000), MediaTime::zero(), MediaTime::zero(), [&](bool) { sought = true; });
    ASSERT_TRUE(waitUntil([&] { return sought; }));
    manager.displayCaptionPageAtTime(player->currentTime(), true);
    ASSERT_TRUE(waitUntil([&] { return manager.currentCaptionPage() != nullptr; }));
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
  EXPECT_EQ(storedBottomInset(), Value(int64_t(10))) << "nothing was written for the file";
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

TEST_F(OpenCaptionAreaOverlayWiring, OpeningAnotherFileEndsAHoverPreview) {
  openCaptionedFile(false);
  QBCaptionsManager& manager = *app_->state().captionsManager();
  MediaPlayer* player = app_->playback()->player();
  manager.showOpenCaptionTemplateHoverPreview(QBOpenCaptionTemplate::builtInTemplateWithUUID(QStringLiteral("open-social-bro")));
  ASSERT_TRUE(waitUntil([&] { return player->rate() == 1.0f; }));

  // Back in the files list, another file is opened while the loop plays.
  defaults_->setInteger(QStringLiteral("QBDefaultViewingMode"), QBViewingModeTranscript);
  QTest::mouseClick(part<QToolButton>(window(), "viewFilesButton"), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return app_->state().currentMode() == QBViewingModeFiles; }));
  const QBFilePtr other = videoFile(
      QStringLiteral("OTHER"), mediafixtures::pattern25(),
      Value(Value::Object{
          {"words", Value(Value::Object{{"w0", Value(Value::Object{{"name", Value("Hello")}, {"start", Value(0)}, {"end", Value(400)}})}})},
          {"speakers", Value(Value::Object{{"s1", Value(Value::Object{{"name", Value("Ada")}, {"color", Value("blue")}})}})},
          {"speaker_ranges", Value(Value::Object{{"r1", Value(Value::Object{{"speaker", Value("s1")}, {"start", Value(0)}})}})}}));
  write(QStringLiteral("files/OTHER"), Value(Value::Object{{"duration", Value(4000)}}));
  ASSERT_TRUE(openAndReachTranscript(other));
  EXPECT_FALSE(manager.openCaptionHoverPreviewUp());
  EXPECT_FALSE(manager.openCaptionHoverPreviewLooping());
  EXPECT_FALSE(part<QWidget>(window(), "openCaptionPreviewLabel")->isVisible());
  EXPECT_FALSE(app_->state().player()->isMuted());
  EXPECT_EQ(app_->state().player()->rate(), 0.0f) << "the new file does not play the old loop";
}

}  // namespace
