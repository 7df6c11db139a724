// The caption area overlay and the style panel in the launched application: the Layout tab's
// checkbox shows the overlay over the video, a drag of the custom area's bottom edge shows the
// badge and, on release, moves the live caption and stores the area, Edit > Undo and Redo follow
// it; the pane shows the file's style, the template browser slides in, previews and applies a
// template with undo, Save as Custom keeps the style among the user's templates; a computer that
// only views changes nothing.
#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "app/WindowMenus.h"
#include "transcript/KeyHandler.h"
#include "captions/CaptionEditingController.h"
#include "captions/QBCaptionsManager.h"
#include "cloud/DatabaseReference.h"
#include "cloud/MetadataTree.h"
#include "model/QBCaptionSettings.h"
#include "model/QBFile.h"
#include "model/QBOpenCaptionArea.h"
#include "opencaptions/OpenCaptionAreas.h"
#include "opencaptions/QBOpenCaptionAreaOverlayView.h"
#include "opencaptions/QBOpenCaptionLiveView.h"
#include "opencaptions/QBOpenCaptionStyleControls.h"
#include "opencaptions/QBOpenCaptionTemplateBrowserViewController.h"
#include "opencaptions/QBScrubbableValueField.h"
#include "opencaptions/QBOpenCaptionTemplate.h"
#include "platform/clouddb/Database.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/MediaFixtures.h"
#include "platform/media/MediaPlayer.h"
#include "platform/system/UndoManager.h"
#include "playback/PlaybackController.h"
#include "state/AppState.h"

#include "OpenFileApp.h"
#include "SheetMaker.h"
#include "WindowParts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QTest>
#include <QWindow>
#include <cmath>

namespace {

using clouddb::Value;
using testsupport::waitUntil;

// Two lines on one page from frame 40 to frame 72 (1.6 s to 2.88 s at 25 frames a second).
const QStringList kWords{"Harbour", "lights", "glow", "over", "the", "quiet", "bay", "tonight."};

// Every test calls openCaptionedFile first: it builds file_ and fileUUID_, writes the record,
// opens the file and leaves it paused with an empty undo stack. The tests then work the window's
// widgets, found by object name, and compare the places a change has to reach: the picture (the
// pixel helpers grab the live caption), the manager's template, area or page in memory, and the
// store (storedAt and the helpers built on it). Renaming a widget breaks its lookup here.
class OpenCaptionAreaOverlayWiring : public OpenFileApp {
 protected:
  // A transcribed video with open captions in Social Bro, its custom area 10 % above the bottom,
  // opened from the files list into captions mode and paused on its page; or the same page as a
  // closed caption.
  void openCaptionedFile(bool viewingOnly, const QString& captionType = QStringLiteral("open")) {
    // Decides below whether the style controls must be visible once the file is open: shown for
    // "open", hidden for any other type.
    const bool openCaptions = captionType == QLatin1String("open");
    // The two access modes use different file ids, so the store paths of a viewing test and an
    // editing test differ. The helpers build their paths from this field.
    fileUUID_ = QStringLiteral("AREA-%1").arg(viewingOnly ? "VIEW" : "EDIT");
    Value::Object words, first, second;
    // Word i starts at 1600 + 150 i ms and lasts 150 ms, so the eighth, w7, runs from 2650 to 2800
    // ms and ends inside the page, which closes at 2880 ms. Words 0 to 3 go to the first line and
    // 4 to 7 to the second, each stored with its place in that line: w5 gets 5 % 4 = 1.
    for (int i = 0; i < kWords.size(); ++i) {
      const QString uuid = QStringLiteral("w%1").arg(i);
      words.emplace(uuid, Value(Value::Object{{"name", Value(kWords[i])},
                                              {"start", Value(1600 + i * 150)},
                                              {"end", Value(1750 + i * 150)}}));
      (i < 4 ? first : second).emplace(uuid, Value(i % 4));
    }
    const Value lines(Value::Object{{"l1", Value(Value::Object{{"order", Value(0)}, {"word_uuids", Value(first)}})},
                                    {"l2", Value(Value::Object{{"order", Value(1)}, {"word_uuids", Value(second)}})}});
    // The page's key, "harbour", is part of the path in storedPageValue, so the two must change
    // together. The position of 1 is what the popover test expects to find at first and again
    // after its undo.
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
    // These limits go into both the stored record and the file object below, so that the two
    // describe the same caption settings.
    settings->setMaxCharactersPerLine(42);
    settings->setMaxLinesPerPage(2);
    settings->setMaxCharactersPerSecond(20);
    settings->setMinCaptionDurationSeconds(1.0);
    settings->setMaxCaptionDurationSeconds(6.0);
    settings->setMinGapFrames(2);
    const QBOpenCaptionTemplatePtr style = QBOpenCaptionTemplate::builtInTemplateWithUUID(QStringLiteral("open-social-bro"));
    // The bottom inset of 0.1 is relied on elsewhere: dragBottomEdgeTo presses at that height, and
    // the tests expect 0.1 in memory and 10 in the store before a drag and after its undo.
    const QBOpenCaptionAreaPtr area = openCaptionArea::builtInAreaWithUUID(QBOpenCaptionArea::customUUID(),
                                                                           QStringLiteral("Custom"), 0.55, 0.1, 0.1, 0.1);
    // Style and area are serialized from the same objects that are set on file_ further down, so
    // memory and store start out equal and a later difference comes from the test's own action.
    metadata::OpenCaptionSettingsFields open;
    open.style = style->serializedDictionary();
    open.templateName = style->name();
    open.captionArea = openCaptionArea::serializedDictionary(*area);
    // The record has to be in the store before the file opens, because the tests read their
    // starting values from it: the viewing test, for example, expects the bottom inset of 10 that
    // was written here.
    write(QStringLiteral("files/%1").arg(fileUUID_),
          Value(Value::Object{{"duration", Value(4000)},
                              {"caption_type", Value(captionType)},
                              {"caption_words_mode", Value("verbatim")},
                              {"caption_template_uuid", Value(style->uuid())},
                              {"caption_frame_duration", Value("1/25s")},
                              {"caption_settings", metadata::captionSettingsRecord(*settings, open)}}));
    // The file object gets the same values by hand, since the test hands it to the application
    // directly instead of letting the files list build it from the record.
    file_->setDuration(4000);
    file_->setCaptionType(captionType);
    file_->setWordsMode(QStringLiteral("verbatim"));
    file_->setCaptionTemplateUUID(style->uuid());
    file_->setCaptionSettings(settings);
    file_->setOpenCaptionSettings(style);
    file_->setCaptionArea(area);

    AppState& state = app_->state();
    // Full access and viewing only are set as opposites, and before opening, so the file is
    // already opened under the access the test asked for.
    state.setHasFullAccess(!viewingOnly);
    state.setIsViewingOnly(viewingOnly);
    // A file with caption pages opens in captions mode, with the open-caption style pane.
    ASSERT_TRUE(openAndReach(file_, QBViewingModeCaptions));
    // Both views are checked in one condition. For a closed caption the wait also requires the
    // style controls to be hidden, so it does not end on a half-changed window.
    ASSERT_TRUE(waitUntil([&] {
      return part<QWidget>(window(), "captionsView")->isVisible() &&
             part<QWidget>(window(), "openCaptionStyleControls")->isVisible() == openCaptions;
    }));
    // Entering captions mode detects the file's missing shot changes under a window-modal sheet,
    // which takes every press on the window until the run ends. A busy machine is still detecting
    // here, so the tests begin once the run has ended.
    ASSERT_TRUE(waitUntil([&] { return shotChangeDetectionEnded(); }));
    // Set a second time so that the test starts with the requested value whatever opening the file
    // did to it.
    state.setIsViewingOnly(viewingOnly);
    pauseOnThePage();
    // Clears steps registered while the file was being set up. Without this the later checks that
    // canUndo() is false, or that one undo empties the stack, would count steps the test never
    // made.
    state.undoManager()->removeAllActions();
  }
  // The playhead at 2.2 s, on the page, paused.
  void pauseOnThePage() {
    // At 25 frames a second 2.2 s is frame 55, well inside the page's frames 40 to 72, so a seek
    // that lands a frame or two off would still show the page.
    QBCaptionsManager& manager = *app_->state().captionsManager();
    bool sought = false;
    MediaPlayer* player = app_->playback()->player();
    player->seekToTime(MediaTime::make(2200, 1000), MediaTime::zero(), MediaTime::zero(), [&](bool) { sought = true; });
    // The seek reports through its callback, so the event loop has to turn before the player's
    // time can be used.
    ASSERT_TRUE(waitUntil([&] { return sought; }));
    // Asks for the page at the time the player actually reports, not at the requested 2.2 s, and
    // does so explicitly so that the page is current without the file playing.
    manager.displayCaptionPageAtTime(player->currentTime(), true);
    ASSERT_TRUE(waitUntil([&] { return manager.currentCaptionPage() != nullptr; }));
  }

  // No detection running and its sheet closed; the run has left the file's shot changes.
  bool shotChangeDetectionEnded() const {
    // The sheet may not exist at all, which counts as closed. That alone would also be true before
    // a run has begun, so the return below asks in addition for the shot changes to be there and
    // for no detector to remain.
    auto* sheet = window().findChild<QMessageBox*>(QStringLiteral("shotChangeDetectionSheet"));
    const AppState& state = app_->state();
    return (!sheet || !sheet->isVisible()) && state.shotChangeFrames() && !state.shotChangeDetector();
  }

  MainWindow& window() const { return *app_->mainWindow(); }
  QBOpenCaptionAreaOverlayView* overlay() const { return part<QBOpenCaptionAreaOverlayView>(window(), "openCaptionAreaOverlay"); }
  // Looked up with findChild, so this is null when the bands do not exist; the callers check for
  // that before using them.
  QWidget* bands() const { return window().findChild<QWidget*>(QStringLiteral("openCaptionAreaEdgeBands")); }

  void showOverlay() {
    auto* checkbox = window().findChild<QAbstractButton*>(QStringLiteral("showOverlayCheckbox"));
    ASSERT_NE(checkbox, nullptr);
    // The overlay must be hidden at this point, because the click toggles the checkbox: a second
    // call in the same test would fail here instead of hiding the overlay again.
    ASSERT_FALSE(overlay()->isVisible());
    checkbox->click();
    ASSERT_TRUE(waitUntil([&] { return overlay()->isVisible(); }));
  }

  // The lowest inked row of the live caption (y-down), or -1 while nothing is drawn.
  int lowestInkedRow() const {
    // Any pixel that is not fully transparent counts as ink, soft edges included. A hidden view, a
    // missing one and an empty picture all give -1, so tests wait for a value above 0 before they
    // take a baseline.
    auto* live = window().findChild<QBOpenCaptionLiveView*>(QStringLiteral("openCaptionLiveView"));
    if (!live || !live->isVisible()) return -1;
    const QImage shown = live->grab().toImage();
    // Scans from the bottom up and stops at the first inked row. Rows count downwards, so a
    // caption that moves up gives a smaller number.
    for (int y = shown.height() - 1; y >= 0; --y)
      for (int x = 0; x < shown.width(); ++x)
        if (qAlpha(shown.pixel(x, y)) > 0) return y;
    return -1;
  }

  // The live caption's opaque pixels that are yellow (Social Bro's face) and that are white (Basic
  // Words' face).
  std::pair<int, int> yellowAndWhitePixels() const {
    // Returns the yellow count first and the white count second. A hidden or missing view gives
    // zeros, so a check for "no yellow" is worth something only together with a check that some
    // white is present.
    auto* live = window().findChild<QBOpenCaptionLiveView*>(QStringLiteral("openCaptionLiveView"));
    if (!live || !live->isVisible()) return {0, 0};
    const QImage shown = live->grab().toImage();
    int yellow = 0, white = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) {
        const QRgb p = shown.pixel(x, y);
        // Skips see-through pixels, whose colour is blended at the edges of the letters and would
        // blur the two counts.
        if (qAlpha(p) < 250) continue;
        // The two colours cannot both match one pixel, since yellow needs blue below 90 and white
        // needs it above 235. For example (255, 230, 0) counts as yellow, (255, 255, 255) as white
        // and (128, 128, 128) as neither.
        if (qRed(p) > 220 && qGreen(p) > 200 && qBlue(p) < 90) ++yellow;
        if (qRed(p) > 235 && qGreen(p) > 235 && qBlue(p) > 235) ++white;
      }
    return {yellow, white};
  }

  // A one-word transcribed video without captions, stored as OTHER, that opens in transcript mode.
  QBFilePtr otherTranscribedFile() {
    // Only builds and stores the file; the caller opens it with openAndReachTranscript. It has no
    // caption pages, so nothing of the first file's caption can be shown on it.
    const QBFilePtr other = videoFile(
        QStringLiteral("OTHER"), mediafixtures::pattern25(),
        Value(Value::Object{
            {"words", Value(Value::Object{{"w0", Value(Value::Object{{"name", Value("Hello")}, {"start", Value(0)}, {"end", Value(400)}})}})},
            {"speakers", Value(Value::Object{{"s1", Value(Value::Object{{"name", Value("Ada")}, {"color", Value("blue")}})}})},
            {"speaker_ranges", Value(Value::Object{{"r1", Value(Value::Object{{"speaker", Value("s1")}, {"start", Value(0)}})}})}}));
    write(QStringLiteral("files/OTHER"), Value(Value::Object{{"duration", Value(4000)}}));
    // Changes a preference that lasts beyond this call, so anything opened later in the same test
    // meets the transcript default too.
    defaults_->setInteger(QStringLiteral("QBDefaultViewingMode"), QBViewingModeTranscript);
    return other;
  }

  // Presses on the style field through the window, as the platform delivers a press (so the
  // pointer's buttons are known), and drags right through each offset; returns where it is held.
  QPoint pressAndDragFieldRight(const char* outlet, std::initializer_list<int> offsets) {
    // Returns a point, so it cannot use the ASSERT macros, which need a function returning void. A
    // missing field therefore records a failure and returns an empty point early. The button is
    // still down when this returns: the caller has to pass the result to releaseAt.
    auto* field = window().findChild<QBScrubbableValueField*>(QString::fromLatin1(outlet));
    EXPECT_NE(field, nullptr);
    if (!field) return {};
    EXPECT_TRUE(waitUntil([&] { return field->isVisible(); }));
    // A modal sheet or alert over the window would take the press, and the drag would change nothing.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "a modal window is open over the field";
    // The events go to the window and not to the field, so the press point is converted to window
    // coordinates.
    const QPoint start = field->mapTo(&window(), QPoint(field->width() / 3, field->height() / 2));
    QTest::mousePress(window().windowHandle(), Qt::LeftButton, {}, start);
    QPoint at = start;
    // Each offset counts from the press and not from the previous move: {12, 24, 36} ends 36
    // points to the right, not 72. The assignment inside the call leaves `at` on the last point,
    // or on the press point when there are no offsets.
    for (int dx : offsets) QTest::mouseMove(window().windowHandle(), at = start + QPoint(dx, 0));
    return at;
  }
  // Releasing at the point where the drag is held adds no further movement, so the value stored is
  // the last one shown.
  void releaseAt(QPoint at) { QTest::mouseRelease(window().windowHandle(), Qt::LeftButton, {}, at); }
  // Edit > Undo, whose title must be "Undo <name>".
  void undoExpecting(const QString& name) {
    // The menu titles are brought up to date on validation, so it has to run before the title is
    // read; otherwise the text of an earlier state could be compared.
    app_->validateMenus();
    QAction* undo = app_->windowMenus()->action(menus::Action::undo);
    EXPECT_EQ(undo->text(), QStringLiteral("Undo ") + name);
    undo->trigger();
  }

  // The height of the live caption's inked rows (y-down), or -1 while nothing is drawn.
  int inkedHeight() const {
    // Measures from the first inked row to the last, gaps between the lines included, which is why
    // a change of line spacing shows here. Rows 100 to 139 give 139 - 100 + 1 = 40.
    auto* live = window().findChild<QBOpenCaptionLiveView*>(QStringLiteral("openCaptionLiveView"));
    if (!live || !live->isVisible()) return -1;
    const QImage shown = live->grab().toImage();
    int top = -1, bottom = -1;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x)
        if (qAlpha(shown.pixel(x, y)) > 0) {
          if (top < 0) top = y;
          bottom = y;
          // One inked pixel is enough to count the row, so the rest of it is skipped and the outer
          // loop goes on to the next row.
          break;
        }
    return top < 0 ? -1 : bottom - top + 1;
  }

  // The live caption's inked pixels; 0 while nothing is drawn.
  int inkedPixels() const {
    // Counts area instead of extent, so larger letters raise it even if the caption keeps its top
    // or bottom row.
    auto* live = window().findChild<QBOpenCaptionLiveView*>(QStringLiteral("openCaptionLiveView"));
    if (!live || !live->isVisible()) return 0;
    const QImage shown = live->grab().toImage();
    int inked = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) inked += qAlpha(shown.pixel(x, y)) > 0 ? 1 : 0;
    return inked;
  }

  Value storedOpenStyle(const QString& key) {
    return storedAt(app_->state().filesMetadataRef().child(fileUUID_ + "/caption_settings/open/style/" + key));
  }

  // What the store holds at the reference once every write has gone.
  Value storedAt(const clouddb::Reference& at) {
    // Waiting for the pending writes first makes the reading reflect what the test has just done.
    // It also lets a test show that nothing was stored, since a write already under way would have
    // landed by then.
    clouddb::Database& db = *app_->database();
    EXPECT_TRUE(waitUntil([&] { return db.pendingWriteCount() == 0; }));
    // The optional tells "no answer yet" apart from an answer that is an empty value. A key that
    // does not exist is read as an empty Value, which the offset test uses to see that undo
    // removed the key.
    std::optional<Value> value;
    at.readOnce([&](const clouddb::Snapshot& s) { value = s.value(); });
    EXPECT_TRUE(waitUntil([&] { return value.has_value(); }));
    return value.value_or(Value());
  }
  // Insets are stored as whole percentages: 0.3 in memory is 30 here, and 0.1 is 10.
  Value storedBottomInset() {
    return storedAt(app_->state().filesMetadataRef().child(fileUUID_ + "/caption_settings/open/caption_area/bottom"));
  }
  // A key of the one caption page's stored record.
  Value storedPageValue(const QString& key) {
    return storedAt(app_->state().transcriptsMetadataRef().child(fileUUID_ + "/captions/pages/harbour/" + key));
  }

  // Presses on the area's bottom edge and drags it up to `toFraction` of the height from the bottom.
  void dragBottomEdgeTo(double toFraction, bool release = true) {
    // Sends the mouse to the edge bands while they are shown and to the overlay otherwise. The
    // points are worked out from the overlay's size for either target, so both widgets must cover
    // the same rectangle.
    QWidget* target = bands() && bands()->isVisible() ? bands() : static_cast<QWidget*>(overlay());
    const int h = overlay()->height();
    // The 0.1 is the bottom inset the file was opened with, so the press meets the edge only as
    // long as the area has not been moved. With an overlay 400 high the press is at about row 360,
    // and a drag to 0.3 ends at about row 280.
    const QPoint from(overlay()->width() / 2, int(h * (1 - 0.1)));
    const QPoint to(overlay()->width() / 2, int(h * (1 - toFraction)));
    QTest::mousePress(target, Qt::LeftButton, {}, from);
    // A stop halfway gives the drag more than one move, as a real pointer would.
    QTest::mouseMove(target, QPoint(from.x(), (from.y() + to.y()) / 2));
    QTest::mouseMove(target, to);
    // With release false the button stays down and the caller must send the release itself, to the
    // same widget.
    if (release) QTest::mouseRelease(target, Qt::LeftButton, {}, to);
  }

  QBFilePtr file_;
  // Names the record of the captioned file in the store even after another file has been opened,
  // so a test can still read what was saved for the file it left.
  QString fileUUID_;
};

// Checks a drag in its two halves: while held, only the overlay's own area changes; on release,
// the manager's area, the store and the picture follow. Undo and redo then have to move all of
// that together.
TEST_F(OpenCaptionAreaOverlayWiring, DraggingTheBottomEdgeMovesTheCaptionAndIsUndone) {
  openCaptionedFile(false);
  QBCaptionsManager& manager = *app_->state().captionsManager();
  showOverlay();
  ASSERT_TRUE(overlay()->isEditable());
  // The live caption may not be drawn yet when the overlay appears, so the baseline row is taken
  // only once there is ink.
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
  // 0.7 of the height is 1 - 0.3, the point of the last move, so the release itself does not shift
  // the edge.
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
  // The picture is redrawn after the undo, so this waits, and it allows one row of difference
  // instead of asking for an identical image.
  EXPECT_TRUE(waitUntil([&] { return std::abs(lowestInkedRow() - lowBefore) <= 1; }));
  app_->validateMenus();
  QAction* redo = app_->windowMenus()->action(menus::Action::redo);
  EXPECT_EQ(redo->text(), QStringLiteral("Redo Caption Area"));
  redo->trigger();
  EXPECT_DOUBLE_EQ(manager.captionArea()->bottomInset(), 0.3);
  EXPECT_EQ(storedBottomInset(), Value(int64_t(30)));
}

// A drag of the Style tab's Text Size field with the real pointer: while the button is held the
// caption at the playhead shows the larger size and nothing is stored; the release stores it as
// one step, which Edit > Undo takes back, store and picture.
TEST_F(OpenCaptionAreaOverlayWiring, DraggingTheTextSizeShowsTheLargerCaptionWhileHeldAndTheReleaseStoresIt) {
  openCaptionedFile(false);
  AppState& state = app_->state();
  QBCaptionsManager& manager = *state.captionsManager();
  // Waits for the first drawing; a baseline of 0 pixels would let any ink at all pass as larger
  // text.
  ASSERT_TRUE(waitUntil([&] { return inkedPixels() > 0; }));
  const int inkedBefore = inkedPixels();
  const double sizeBefore = manager.openCaptionTemplate()->textSize();
  const Value storedBefore = storedOpenStyle(QStringLiteral("text_size"));
  const QPoint held = pressAndDragFieldRight("textSizeField", {12, 24, 36});
  // A fifth more ink is asked for, so small differences between two drawings cannot pass as
  // growth: from 5000 pixels it takes more than 6000.
  EXPECT_TRUE(waitUntil([&] { return inkedPixels() > inkedBefore * 1.2; })) << inkedBefore << " " << inkedPixels();
  // The size is previewed apart from the file's template, so the manager still reports the old
  // size although the picture has changed. The line spacing drag below behaves differently.
  EXPECT_DOUBLE_EQ(manager.openCaptionTemplate()->textSize(), sizeBefore) << "the file keeps its size while held";
  EXPECT_TRUE(state.openCaptionTemplatePreviewPending());
  EXPECT_FALSE(state.undoManager()->canUndo());
  EXPECT_EQ(storedOpenStyle(QStringLiteral("text_size")), storedBefore);
  EXPECT_FALSE(testsupport::saveScreenshot(part<QWidget>(window(), "containerViewer"),
                                           QStringLiteral("open_caption_text_size_drag"))
                   .isEmpty());

  releaseAt(held);
  const double sizeAfter = manager.openCaptionTemplate()->textSize();
  EXPECT_GT(sizeAfter, sizeBefore + 0.01);
  EXPECT_FALSE(state.openCaptionTemplatePreviewPending());
  // The text size is stored as a whole number, the size times 400 and rounded: 0.1 is stored as
  // 40.
  EXPECT_EQ(storedOpenStyle(QStringLiteral("text_size")), Value(qint64(std::llround(sizeAfter * 400))));
  EXPECT_TRUE(waitUntil([&] { return inkedPixels() > inkedBefore * 1.2; }));

  undoExpecting(QStringLiteral("Text Size"));
  EXPECT_DOUBLE_EQ(manager.openCaptionTemplate()->textSize(), sizeBefore);
  EXPECT_EQ(storedOpenStyle(QStringLiteral("text_size")), storedBefore);
  // Up to a fiftieth of the ink may differ, so 5000 pixels before allow 100 more or fewer after
  // the undo.
  EXPECT_TRUE(waitUntil([&] { return std::abs(inkedPixels() - inkedBefore) <= inkedBefore / 50; }))
      << inkedBefore << " " << inkedPixels();
}

// A drag of the Line spacing field (a drawing value): while held the file's own template takes each
// step and the caption is drawn again with it, nothing stored; the release stores the value once,
// and Edit > Undo Line Spacing goes back to where the drag began.
TEST_F(OpenCaptionAreaOverlayWiring, DraggingTheLineSpacingChangesTheCaptionInPlaceAndTheReleaseStoresIt) {
  openCaptionedFile(false);
  AppState& state = app_->state();
  QBCaptionsManager& manager = *state.captionsManager();
  ASSERT_TRUE(waitUntil([&] { return inkedHeight() > 0; }));
  const int heightBefore = inkedHeight();
  const double spacingBefore = manager.openCaptionTemplate()->lineHeight();
  const Value storedBefore = storedOpenStyle(QStringLiteral("line_height"));
  const QPoint held = pressAndDragFieldRight("lineSpacingField", {30, 60});
  // Unlike the text size, this value changes in the manager's own template during the drag. The
  // undo must therefore return to the value from before the press, not to the last step of the
  // drag.
  EXPECT_GT(manager.openCaptionTemplate()->lineHeight(), spacingBefore + 0.1) << "changed in place while held";
  EXPECT_TRUE(state.openCaptionTemplatePreviewPending());
  EXPECT_FALSE(state.undoManager()->canUndo());
  EXPECT_EQ(storedOpenStyle(QStringLiteral("line_height")), storedBefore);
  EXPECT_TRUE(waitUntil([&] { return inkedHeight() > heightBefore + 2; })) << heightBefore << " " << inkedHeight();

  releaseAt(held);
  const double spacingAfter = manager.openCaptionTemplate()->lineHeight();
  EXPECT_FALSE(state.openCaptionTemplatePreviewPending());
  // Line spacing is stored in whole hundredths, so 1.2 becomes 120.
  EXPECT_EQ(storedOpenStyle(QStringLiteral("line_height")), Value(qint64(std::llround(spacingAfter * 100))));
  undoExpecting(QStringLiteral("Line Spacing"));
  EXPECT_DOUBLE_EQ(manager.openCaptionTemplate()->lineHeight(), spacingBefore);
  EXPECT_EQ(storedOpenStyle(QStringLiteral("line_height")), storedBefore);
  EXPECT_TRUE(waitUntil([&] { return std::abs(inkedHeight() - heightBefore) <= 1; }));
}

// The text colour well: the colour shows on the caption at once, before anything is stored; half a
// second after the last change one step stores it, which Edit > Undo takes back.
TEST_F(OpenCaptionAreaOverlayWiring, AColourShowsAtOnceAndIsStoredAsOneStepOnceItRests) {
  openCaptionedFile(false);
  AppState& state = app_->state();
  QBCaptionsManager& manager = *state.captionsManager();
  // Social Bro's yellow is the starting picture; the white looked for later can then come only
  // from the new colour.
  ASSERT_TRUE(waitUntil([&] { return yellowAndWhitePixels().first > 100; }));
  const Value storedBefore = storedOpenStyle(QStringLiteral("face_color"));
  auto* well = window().findChild<QBOpenCaptionColorWell*>(QStringLiteral("textColorWell"));
  ASSERT_NE(well, nullptr);
  // Two changes follow each other without a pause, blue and then white. Only white may be stored,
  // and a single undo must go back to the original colour, which shows that blue never became a
  // step of its own.
  for (const QColor& c : {QColor(0, 0, 255), QColor(255, 255, 255)}) {
    well->setColor(c);
    // The signal is emitted by hand, standing in for a choice made in a colour dialog, which the
    // test does not open.
    emit well->colorChanged();
  }
  EXPECT_TRUE(state.openCaptionTemplatePreviewPending());
  EXPECT_EQ(manager.openCaptionTemplate()->faceColor(), colorWith255sRGB(255, 255, 255, 1));
  EXPECT_TRUE(waitUntil([&] { return yellowAndWhitePixels().second > 100; })) << "the new colour shows before it is applied";
  // The step appears only when the delayed apply has run, so waiting for canUndo() avoids a fixed
  // sleep. The preview must be over by then.
  ASSERT_TRUE(waitUntil([&] { return state.undoManager()->canUndo(); }));
  EXPECT_FALSE(state.openCaptionTemplatePreviewPending());
  // The colour is stored as eight hex digits in the order red, green, blue, alpha. White cannot
  // show the order, but the blue of the quitting test can: (0, 0, 255) is stored there as
  // 0000FFFF.
  EXPECT_EQ(storedOpenStyle(QStringLiteral("face_color")), Value(QStringLiteral("FFFFFFFF")));
  undoExpecting(QStringLiteral("Text Color"));
  EXPECT_EQ(storedOpenStyle(QStringLiteral("face_color")), storedBefore);
  EXPECT_FALSE(state.undoManager()->canUndo()) << "the whole series was one step";
  EXPECT_TRUE(waitUntil([&] { return yellowAndWhitePixels().first > 100; }));
}

// Quitting within the half second of a colour change: the change reaches the file first.
TEST_F(OpenCaptionAreaOverlayWiring, QuittingRightAfterAColourChangeStoresItFirst) {
  openCaptionedFile(false);
  AppState& state = app_->state();
  auto* well = window().findChild<QBOpenCaptionColorWell*>(QStringLiteral("textColorWell"));
  ASSERT_NE(well, nullptr);
  well->setColor(QColor(0, 0, 255));
  emit well->colorChanged();
  // Makes sure the change is still waiting. If it had been applied already, the checks after the
  // quit would pass without quitting having done anything.
  ASSERT_FALSE(state.undoManager()->canUndo());
  // No turn of the event loop between the change and the quit: the delayed apply cannot have run.
  // The files list has loaded, so quitting is not refused.
  state.setUserFilesStillToLoad(0);
  app_->windowMenus()->action(menus::Action::terminate)->trigger();
  // Read straight after the trigger, with no wait: quitting has to apply the waiting colour before
  // the action returns.
  EXPECT_EQ(state.undoManager()->undoActionName(), QStringLiteral("Text Color"));
  EXPECT_FALSE(state.openCaptionTemplatePreviewPending());
  EXPECT_EQ(storedOpenStyle(QStringLiteral("face_color")), Value(QStringLiteral("0000FFFF")));
}

// Without edit rights the overlay may be shown but not dragged. The test checks the flags that
// keep the mouse away, then tries the drag all the same and compares memory, undo stack and store.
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

// Calls the manager directly, without the browser, to check what a preview borrows from the player
// (sound, rate and playhead) and that all of it is given back.
TEST_F(OpenCaptionAreaOverlayWiring, AHoverPreviewShowsThePillAndLeavingPutsThePlayheadBack) {
  openCaptionedFile(false);
  QBCaptionsManager& manager = *app_->state().captionsManager();
  MediaPlayer* player = app_->playback()->player();
  // Taken before the preview starts, because the loop moves the playhead and the end of the test
  // compares against this exact time.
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
  // The pill and the sound come back at once, but the playhead returns later, so the time is
  // compared only after the preview has stopped playing.
  ASSERT_TRUE(waitUntil([&] { return !manager.openCaptionHoverPreviewPlaying(); }));
  EXPECT_EQ(MediaTime::compare(player->currentTime(), before), 0);
  EXPECT_EQ(player->rate(), 0.0f);
}

// The loop belongs to the file it was started on. Without an end to it on opening, the next file
// would start muted and playing, which is what the last checks look for.
TEST_F(OpenCaptionAreaOverlayWiring, OpeningAnotherFileEndsAHoverPreview) {
  openCaptionedFile(false);
  QBCaptionsManager& manager = *app_->state().captionsManager();
  MediaPlayer* player = app_->playback()->player();
  manager.showOpenCaptionTemplateHoverPreview(QBOpenCaptionTemplate::builtInTemplateWithUUID(QStringLiteral("open-social-bro")));
  // Leaves the file only once the loop really runs; earlier, the test might meet a preview that
  // had not begun to play.
  ASSERT_TRUE(waitUntil([&] { return player->rate() == 1.0f; }));

  // Back in the files list, another file is opened while the loop plays.
  QTest::mouseClick(part<QToolButton>(window(), "viewFilesButton"), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return app_->state().currentMode() == QBViewingModeFiles; }));
  const QBFilePtr other = otherTranscribedFile();
  ASSERT_TRUE(openAndReachTranscript(other));
  EXPECT_FALSE(manager.openCaptionHoverPreviewUp());
  EXPECT_FALSE(manager.openCaptionHoverPreviewLooping());
  EXPECT_FALSE(part<QWidget>(window(), "openCaptionPreviewLabel")->isVisible());
  // Asks the state for its player again instead of using `player`, which was fetched while the
  // first file was open.
  EXPECT_FALSE(app_->state().player()->isMuted());
  EXPECT_EQ(app_->state().player()->rate(), 0.0f) << "the new file does not play the old loop";
}

// Another file opened within the half second of a colour change: the change is stored for the
// file it was made on, and nothing of it is applied or undoable on the next one.
TEST_F(OpenCaptionAreaOverlayWiring, OpeningAnotherFileRightAfterAColourChangeStoresItForTheFileLeft) {
  openCaptionedFile(false);
  AppState& state = app_->state();
  auto* well = window().findChild<QBOpenCaptionColorWell*>(QStringLiteral("textColorWell"));
  ASSERT_NE(well, nullptr);
  // Built and stored before the colour changes, so this work does not use up the short delay in
  // which the change is still waiting.
  const QBFilePtr other = otherTranscribedFile();

  well->setColor(QColor(0, 0, 255));
  emit well->colorChanged();
  ASSERT_FALSE(state.undoManager()->canUndo());
  // Back in the files list (the file stays open) and on to the other one.
  QTest::mouseClick(part<QToolButton>(window(), "viewFilesButton"), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return state.currentMode() == QBViewingModeFiles; }));
  ASSERT_TRUE(openAndReachTranscript(other));
  // Reads by the first file's id although the other file is now open, since the colour has to land
  // on the file where it was chosen.
  EXPECT_EQ(stored(QStringLiteral("files/%1/caption_settings/open/style/face_color").arg(fileUUID_)),
            Value(QStringLiteral("0000FFFF")));
  EXPECT_FALSE(state.openCaptionTemplatePreviewPending());
  // The template kept for undoing the preview must be gone as well; left behind, it could serve as
  // the starting point of a step on the new file.
  EXPECT_FALSE(state.openCaptionTemplateBeforePreview());
  EXPECT_FALSE(state.undoManager()->canUndo()) << "the new file starts with no step of the old one";
}

// The style panel over the same file.
class OpenCaptionStylePanelWiring : public OpenCaptionAreaOverlayWiring {
 protected:
  QBOpenCaptionStyleControls* panel() const { return window().openCaptionStyleControlsPanel(); }
  QBOpenCaptionTemplateBrowserViewController* browser() const { return panel()->templateBrowser(); }
  // Pairs templates and buttons by index, which holds as long as the browser keeps both lists in
  // the same order. Returns null for a template that is not listed.
  QBOpenCaptionTemplateThumbnailButton* thumbnailOf(const QString& uuid) const {
    for (int i = 0; i < browser()->templates().size(); ++i) {
      if (browser()->templates()[i]->uuid() == uuid) return browser()->thumbnailButtons()[i];
    }
    return nullptr;
  }
  // Finds a menu entry by the number in its data, so the tests do not depend on titles or order.
  // They use 5 for Save as Custom, 6 for Update and 8 for the delete alert. Returns null if no
  // entry carries the number.
  QAction* templateAction(qint64 tag) const {
    auto* pullDown = panel()->findChild<QToolButton*>(QStringLiteral("templateActionsPullDown"));
    for (QAction* a : pullDown->menu()->actions()) {
      if (!a->isSeparator() && a->data().toLongLong() == tag) return a;
    }
    return nullptr;
  }
  // Waits for pending writes and for the answer as storedAt does, then gives the id as text so
  // that it can be compared with a template's uuid.
  QString storedTemplateUUID() {
    clouddb::Database& db = *app_->database();
    EXPECT_TRUE(waitUntil([&] { return db.pendingWriteCount() == 0; }));
    std::optional<Value> value;
    app_->state().filesMetadataRef().child(fileUUID_ + "/caption_template_uuid").readOnce([&](const clouddb::Snapshot& s) {
      value = s.value();
    });
    EXPECT_TRUE(waitUntil([&] { return value.has_value(); }));
    return value.value_or(Value()).toString();
  }
  // The pane's three tabs as open_caption_<name>_style_tab, _animation_tab and _layout_tab.
  void saveTabScreenshots(const QString& name) {
    // The order must match the tab indexes 0, 1 and 2, since the index chooses both the tab and
    // the name in the picture's file.
    const QStringList tabs{QStringLiteral("style"), QStringLiteral("animation"), QStringLiteral("layout")};
    QTabBar* bar = panel()->tabControl();
    for (int tab = 0; tab < 3; ++tab) {
      bar->setCurrentIndex(tab);
      // Waits until the bar is laid out and the chosen page is showing, so that the picture is not
      // taken of an empty or previous tab.
      ASSERT_TRUE(waitUntil([&] { return bar->isVisible() && bar->tabRect(tab).width() > 0 && panel()->tabView()->currentWidget()->isVisible(); }));
      EXPECT_FALSE(testsupport::saveScreenshot(panel(), QStringLiteral("open_caption_%1_%2_tab").arg(name, tabs[tab])).isEmpty());
    }
    // Goes back to the Style tab, so the steps after the pictures find the pane as it was.
    panel()->tabControl()->setCurrentIndex(0);
  }
  void slideIn() {
    // Fixes the motion setting to "not reduced", so the sliding path is tested whatever the
    // computer running the tests prefers.
    panel()->setReducedMotionSource([] { return false; });
    panel()->templateButton()->click();
    // Waits for the tabs to be hidden too, not just for the browser to show, so callers begin when
    // the slide has finished.
    ASSERT_TRUE(waitUntil([&] { return panel()->templateBrowserVisible() && panel()->tabView()->isHidden(); }));
  }
};

// Follows one template through rest, hover, click and undo. The hover changes only the template
// used for drawing; the click changes the file's template, the stored id and the button's tool
// tip, and the undo has to restore those three.
TEST_F(OpenCaptionStylePanelWiring, TheBrowserPreviewsAppliesAndUndoesATemplate) {
  openCaptionedFile(false);
  QBCaptionsManager& manager = *app_->state().captionsManager();
  const auto socialBro = QBOpenCaptionTemplate::builtInTemplateWithUUID(QStringLiteral("open-social-bro"));
  EXPECT_EQ(panel()->templateButton()->toolTip(), QStringLiteral("Social Bro"));
  EXPECT_DOUBLE_EQ(panel()->outlet<QBScrubbableValueField>(QStringLiteral("textSizeField"))->doubleValue(), socialBro->textSize());
  saveTabScreenshots(QStringLiteral("social_bro"));

  ASSERT_TRUE(waitUntil([&] { return yellowAndWhitePixels().first > 50; })) << "Social Bro's yellow face";
  slideIn();
  QWidget* pill = part<QWidget>(window(), "openCaptionPreviewLabel");
  QBOpenCaptionTemplateThumbnailButton* basicWords = thumbnailOf(QStringLiteral("open-basic-words"));
  ASSERT_NE(basicWords, nullptr);
  // The thumbnail may lie outside the visible part of the list, so it is scrolled into view before
  // the pointer moves to it.
  browser()->scrollView()->ensureWidgetVisible(basicWords);
  QTest::mouseMove(basicWords, basicWords->rect().center());
  ASSERT_TRUE(waitUntil([&] { return pill->isVisible(); }));
  ASSERT_TRUE(manager.openCaptionDrawTemplate());
  EXPECT_EQ(manager.openCaptionDrawTemplate()->uuid(), QStringLiteral("open-basic-words"));
  EXPECT_EQ(basicWords->ringColor(), QBOpenCaptionTemplateBrowserViewController::hoverRingColor());
  // The preview loop plays; the live caption is drawn in the hovered style: white, not yellow.
  ASSERT_TRUE(waitUntil([&] { return manager.openCaptionHoverPreviewPlaying(); }));
  ASSERT_TRUE(waitUntil([&] {
    // Wherever the loop is, the caption at the page's middle is drawn as the preview draws it.
    manager.displayCaptionPageAtTime(MediaTime::make(2200, 1000), true);
    const auto [yellow, white] = yellowAndWhitePixels();
    return yellow == 0 && white > 50;
  })) << yellowAndWhitePixels().first << " " << yellowAndWhitePixels().second;
  EXPECT_FALSE(testsupport::saveScreenshot(part<QWidget>(window(), "containerViewer"),
                                           QStringLiteral("open_caption_template_hover_basic_words"))
                   .isEmpty());

  QTest::mouseClick(basicWords, Qt::LeftButton, {}, basicWords->rect().center());
  // The click also closes the browser. Waiting for that keeps the following checks from running in
  // the middle of the slide.
  ASSERT_TRUE(waitUntil([&] { return !panel()->templateBrowserVisible(); }));
  EXPECT_FALSE(panel()->tabView()->isHidden());
  EXPECT_FALSE(pill->isVisible());
  EXPECT_EQ(manager.openCaptionTemplate()->uuid(), QStringLiteral("open-basic-words"));
  EXPECT_EQ(storedTemplateUUID(), QStringLiteral("open-basic-words"));
  EXPECT_EQ(panel()->templateButton()->toolTip(), QStringLiteral("Basic Words"));
  saveTabScreenshots(QStringLiteral("basic_words"));

  app_->validateMenus();
  QAction* undo = app_->windowMenus()->action(menus::Action::undo);
  EXPECT_EQ(undo->text(), QStringLiteral("Undo Choose Template"));
  undo->trigger();
  EXPECT_EQ(manager.openCaptionTemplate()->uuid(), QStringLiteral("open-social-bro"));
  EXPECT_EQ(storedTemplateUUID(), QStringLiteral("open-social-bro"));
  EXPECT_EQ(panel()->templateButton()->toolTip(), QStringLiteral("Social Bro"));
}

TEST_F(OpenCaptionStylePanelWiring, SaveAsCustomKeepsTheStyleAmongTheUsersTemplates) {
  openCaptionedFile(false);
  AppState& state = app_->state();
  // Gives the user's templates a place in the test database before the save is triggered, since
  // the file's own record is not where they are kept.
  state.setUserOpenCaptionTemplatesRef(app_->database()->reference(QStringLiteral("users/PANEL/caption_templates_open")));
  QAction* save = templateAction(5);
  ASSERT_NE(save, nullptr);
  save->trigger();
  QDialog* prompt = nullptr;
  // The prompt is looked up again on each pass, because it may not exist yet when the action
  // returns.
  ASSERT_TRUE(waitUntil([&] {
    prompt = window().findChild<QDialog*>(QStringLiteral("namePrompt"));
    return prompt && prompt->isVisible();
  }));
  auto* field = prompt->findChild<QLineEdit*>(QStringLiteral("namePromptField"));
  EXPECT_EQ(field->text(), QStringLiteral("Social Bro Copy"));
  field->setText(QStringLiteral("Mine"));
  prompt->accept();
  ASSERT_TRUE(waitUntil([&] { return !state.openCaptionTemplatesUser().empty(); }));
  EXPECT_EQ(state.openCaptionTemplatesUser().front()->name(), QStringLiteral("Mine"));
  const QString uuid = state.openCaptionTemplatesUser().front()->uuid();
  // Saving also moves the file to the new template: its id replaces Social Bro's both in the
  // manager and in the file's record.
  EXPECT_EQ(state.captionsManager()->openCaptionTemplate()->uuid(), uuid);
  EXPECT_EQ(storedTemplateUUID(), uuid);
  EXPECT_FALSE(panel()->templateMarkerView()->isHidden());
  EXPECT_TRUE(templateAction(7)->isVisible());

  // A modified saved template: Update shows; the browser lists it first with its marks.
  QBOpenCaptionTemplatePtr changed = state.captionsManager()->openCaptionTemplate()->copy();
  // The change is made on a copy and then applied, so the template in use stays as it was until
  // the apply, which can then compare the two and register an undo step.
  changed->setTextSize(0.1);
  state.captionsManager()->applyOpenCaptionTemplate(changed, QStringLiteral("Text Size"));
  EXPECT_TRUE(templateAction(6)->isVisible());
  EXPECT_TRUE(panel()->templateButton()->toolTip().endsWith(QStringLiteral(" [Modified]")));
  saveTabScreenshots(QStringLiteral("modified_saved"));
  slideIn();
  EXPECT_EQ(browser()->templates().front()->name(), QStringLiteral("Mine"));
  EXPECT_NE(browser()->thumbnailButtons().front()->findChild<QBOpenCaptionTemplateCornerMarksView*>(), nullptr);
  // Hovers the second entry because the first is the saved one with the marks; the picture then
  // shows the marks and a hover ring on different thumbnails.
  QTest::mouseMove(browser()->thumbnailButtons()[1], browser()->thumbnailButtons()[1]->rect().center());
  ASSERT_TRUE(waitUntil([&] { return browser()->hoveredIndex() == 1; }));
  EXPECT_FALSE(testsupport::saveScreenshot(panel(), QStringLiteral("open_caption_template_browser_marks")).isEmpty());
  // Ends the hover before the browser closes, so no preview is left over when the delete alert
  // opens.
  browser()->endHover();

  // The delete alert, cancelled.
  panel()->hideTemplateBrowser();
  ASSERT_TRUE(waitUntil([&] { return !panel()->templateBrowserVisible(); }));
  templateAction(8)->trigger();
  QMessageBox* alert = visibleSheet(window(), "deleteOpenCaptionTemplateAlert");
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->text(), QStringLiteral("Delete \u201cMine\u201d?"));
  EXPECT_FALSE(testsupport::saveScreenshot(alert, QStringLiteral("open_caption_delete_template_alert")).isEmpty());
  alert->reject();
  // Rejecting the alert must leave the saved template in the list.
  EXPECT_EQ(state.openCaptionTemplatesUser().size(), 1u);
}

// Without edit rights the browser may still open and preview, but neither a click on a template
// nor the save entry may change the file.
TEST_F(OpenCaptionStylePanelWiring, AComputerThatOnlyViewsKeepsTheFilesStyle) {
  openCaptionedFile(true);
  QBCaptionsManager& manager = *app_->state().captionsManager();
  panel()->refresh();
  EXPECT_FALSE(templateAction(2)->isEnabled());
  EXPECT_FALSE(templateAction(5)->isEnabled());
  EXPECT_TRUE(templateAction(1)->isEnabled());
  EXPECT_FALSE(panel()->outlet(QStringLiteral("textSizeField"))->isEnabled());
  // Triggers the disabled entry from code as well, so the check covers more than its grey look: no
  // name prompt may appear.
  templateAction(5)->trigger();
  EXPECT_EQ(window().findChild<QDialog*>(QStringLiteral("namePrompt")), nullptr);

  slideIn();
  QBOpenCaptionTemplateThumbnailButton* basicWords = thumbnailOf(QStringLiteral("open-basic-words"));
  browser()->scrollView()->ensureWidgetVisible(basicWords);
  QTest::mouseMove(basicWords, basicWords->rect().center());
  ASSERT_TRUE(waitUntil([&] { return manager.openCaptionHoverPreviewUp(); })) << "the preview stays";
  QTest::mouseClick(basicWords, Qt::LeftButton, {}, basicWords->rect().center());
  // The click is refused, so the browser stays open, whereas in the editing test the same click
  // closes it.
  EXPECT_TRUE(panel()->templateBrowserVisible());
  EXPECT_EQ(manager.openCaptionTemplate()->uuid(), QStringLiteral("open-social-bro"));
  EXPECT_FALSE(app_->state().undoManager()->canUndo());
  // Escape ends the hover and slides the browser out.
  EXPECT_EQ(app_->keyHandler()->keyUp({Qt::Key_Escape, Qt::NoModifier, false, {}}), KeyDisposition::Taken);
  ASSERT_TRUE(waitUntil([&] { return !panel()->templateBrowserVisible(); }));
  EXPECT_FALSE(manager.openCaptionHoverPreviewUp());
  // -1 stands for no hovered thumbnail.
  EXPECT_EQ(browser()->hoveredIndex(), -1);
}

// The Layout tab's area, offset controls and area actions, and the caption toolbar's position
// popover.
class OpenCaptionLayoutWiring : public OpenCaptionStylePanelWiring {
 protected:
  void showLayoutTab() {
    // Index 2 is the Layout tab, the same order that saveTabScreenshots uses.
    panel()->tabControl()->setCurrentIndex(2);
    ASSERT_TRUE(waitUntil([&] { return panel()->outlet(QStringLiteral("verticalOffsetField"))->isVisible(); }));
  }
  // Chooses the pop-up's item of `data` as a click on it would.
  static void choose(QComboBox* popUp, const QVariant& data) {
    // findData gives -1 for an entry that is not in the pop-up, which fails here with the data in
    // the message.
    const int index = popUp->findData(data);
    ASSERT_GE(index, 0) << data.toString().toStdString();
    popUp->setCurrentIndex(index);
    // Setting the index from code does not send `activated`, which Qt keeps for choices by the
    // user, so it is emitted here to reach the handler.
    emit popUp->activated(index);
  }
  QString undoTitle() {
    app_->validateMenus();
    return app_->windowMenus()->action(menus::Action::undo)->text();
  }
};

TEST_F(OpenCaptionLayoutWiring, ChoosingCustomInTheAreaPopUpShowsTheOverlay) {
  openCaptionedFile(false);
  QBCaptionsManager& manager = *app_->state().captionsManager();
  showLayoutTab();
  auto* popUp = panel()->outlet<QComboBox>(QStringLiteral("captionAreaPopUpButton"));
  // The file starts with the custom area, so another area is chosen first; only then is picking
  // Custom a real change. Landscape must not bring up the overlay.
  choose(popUp, openCaptionArea::kLandscapeUUID);
  EXPECT_EQ(manager.captionArea()->presetUUID(), openCaptionArea::kLandscapeUUID);
  EXPECT_FALSE(overlay()->isVisible());
  EXPECT_EQ(undoTitle(), QStringLiteral("Undo Caption Area"));

  choose(popUp, QBOpenCaptionArea::customUUID());
  ASSERT_TRUE(waitUntil([&] { return overlay()->isVisible(); }));
  EXPECT_TRUE(manager.captionArea()->isCustom());
  EXPECT_TRUE(overlay()->isEditable());
  EXPECT_TRUE(panel()->outlet<QAbstractButton>(QStringLiteral("showOverlayCheckbox"))->isChecked());
  EXPECT_EQ(popUp->currentData().toString(), QBOpenCaptionArea::customUUID());
}

// The drag changes the page in memory and the picture at each move, while undo stack and store
// wait for the release, so one drag makes one step.
TEST_F(OpenCaptionLayoutWiring, AnOffsetDragMovesTheCaptionAndStoresOnceOnRelease) {
  openCaptionedFile(false);
  QBCaptionsManager& manager = *app_->state().captionsManager();
  showLayoutTab();
  auto* field = panel()->outlet<QBScrubbableValueField>(QStringLiteral("verticalOffsetField"));
  ASSERT_TRUE(waitUntil([&] { return field->isEnabled(); }));
  ASSERT_TRUE(waitUntil([&] { return lowestInkedRow() > 0; }));
  const int lowBefore = lowestInkedRow();

  // One unit for every 3 points dragged to the right: 60 points up by 20 %.
  const QPoint start = field->rect().center();
  QTest::mousePress(field, Qt::LeftButton, {}, start);
  QTest::mouseMove(field, start + QPoint(30, 0));
  QTest::mouseMove(field, start + QPoint(60, 0));
  // The page already has the new offset while the button is held: 60 points / 3 = 20.
  EXPECT_EQ(manager.currentCaptionPage()->verticalOffset(), 20);
  EXPECT_FALSE(app_->state().undoManager()->canUndo()) << "nothing is stored while the button is held";
  EXPECT_TRUE(waitUntil([&] { const int low = lowestInkedRow(); return low > 0 && low < lowBefore - 20; }))
      << lowBefore << " " << lowestInkedRow();
  QTest::mouseRelease(field, Qt::LeftButton, {}, start + QPoint(60, 0));
  EXPECT_EQ(storedPageValue(QStringLiteral("vertical_offset")), Value(int64_t(20)));
  EXPECT_EQ(undoTitle(), QStringLiteral("Undo Caption Vertical Offset"));

  app_->windowMenus()->action(menus::Action::undo)->trigger();
  EXPECT_EQ(manager.currentCaptionPage()->verticalOffset(), 0);
  // The page had no offset in its record at first, so undo has to remove the key; a stored 0 would
  // not equal the empty value.
  EXPECT_EQ(storedPageValue(QStringLiteral("vertical_offset")), Value());
  EXPECT_DOUBLE_EQ(field->doubleValue(), 0);
  EXPECT_TRUE(waitUntil([&] { return std::abs(lowestInkedRow() - lowBefore) <= 1; }));
  // No step remains after a single undo, so the two moves of the drag were not registered
  // separately.
  EXPECT_FALSE(app_->state().undoManager()->canUndo());
}

// The offset belongs to the page at the playhead, which changes while the file plays, so the
// controls are switched off for that time. The test also sees that a refresh of the panel does not
// switch them on again.
TEST_F(OpenCaptionLayoutWiring, TheOffsetControlsRestWhileTheFilePlays) {
  openCaptionedFile(false);
  showLayoutTab();
  QWidget* field = panel()->outlet(QStringLiteral("verticalOffsetField"));
  QWidget* copy = panel()->outlet(QStringLiteral("offsetCopyButton"));
  QWidget* paste = panel()->outlet(QStringLiteral("offsetPasteButton"));
  ASSERT_TRUE(waitUntil([&] { return field->isEnabled(); }));
  EXPECT_TRUE(copy->isEnabled());
  EXPECT_FALSE(paste->isEnabled()) << "nothing copied yet";
  // Copying, even of an offset of 0, is what makes Paste available; later, Paste must come back
  // together with the field.
  QTest::mouseClick(static_cast<QAbstractButton*>(copy), Qt::LeftButton);
  EXPECT_TRUE(paste->isEnabled());

  app_->playback()->playPauseToggleScrollToGrid(false);
  ASSERT_TRUE(waitUntil([&] { return !field->isEnabled(); }));
  EXPECT_FALSE(copy->isEnabled());
  EXPECT_FALSE(paste->isEnabled());
  panel()->refresh();
  EXPECT_FALSE(field->isEnabled()) << "the panel's refresh leaves them to the page";
  EXPECT_FALSE(testsupport::saveScreenshot(panel(), QStringLiteral("open_caption_offset_controls_playing")).isEmpty());
  // Paused again on the page (the playing may have carried the playhead past it), the toolbar's
  // refresh gives them back.
  app_->playback()->playPauseToggleScrollToGrid(false);
  // Waits for the player to stand still before the seek back to the page, so that playback does
  // not carry it off again.
  ASSERT_TRUE(waitUntil([&] { return app_->state().player()->rate() == 0; }));
  pauseOnThePage();
  app_->state().captionsManager()->captionEditing()->refreshCaptionButtons();
  EXPECT_TRUE(field->isEnabled());
  EXPECT_TRUE(paste->isEnabled());
}

TEST_F(OpenCaptionLayoutWiring, SaveAsNewAreaNamesTheCustomAreaFromItsActionsMenu) {
  openCaptionedFile(false);
  AppState& state = app_->state();
  state.setUserCaptionAreasRef(app_->database()->reference(QStringLiteral("users/PANEL/caption_areas")));
  showLayoutTab();
  auto* pullDown = panel()->outlet<QToolButton>(QStringLiteral("captionAreaActionsPullDown"));
  ASSERT_TRUE(pullDown->isEnabled());
  QMenu* menu = pullDown->menu();
  // An unsaved custom area offers just the one entry. Once it is saved under a name, the same menu
  // must offer renaming and deleting instead, which the end of the test compares.
  ASSERT_EQ(menu->actions().size(), 1);
  EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("Save as New Area…"));
  // popup returns at once, unlike exec, so the test can go on to take the picture and close the
  // menu itself.
  menu->popup(pullDown->mapToGlobal(QPoint(0, pullDown->height())));
  ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
  EXPECT_FALSE(testsupport::saveScreenshot(menu, QStringLiteral("open_caption_area_actions_menu")).isEmpty());
  menu->hide();

  menu->actions().front()->trigger();
  QDialog* prompt = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    prompt = window().findChild<QDialog*>(QStringLiteral("namePrompt"));
    return prompt && prompt->isVisible();
  }));
  auto* name = prompt->findChild<QLineEdit*>(QStringLiteral("namePromptField"));
  EXPECT_EQ(name->text(), QStringLiteral("Custom Area"));
  EXPECT_FALSE(testsupport::saveScreenshot(prompt, QStringLiteral("open_caption_save_as_new_area_prompt")).isEmpty());
  name->setText(QStringLiteral("Studio"));
  prompt->accept();
  ASSERT_TRUE(waitUntil([&] { return !state.captionAreasUser().empty(); }));
  const QString uuid = state.captionAreasUser().front()->presetUUID();
  // The file has to use the saved area under its new id, and the pop-up has to show its name.
  EXPECT_EQ(state.captionsManager()->captionArea()->presetUUID(), uuid);
  EXPECT_EQ(storedAt(state.userCaptionAreasRef().child(uuid + "/name")), Value(QStringLiteral("Studio")));
  EXPECT_EQ(panel()->outlet<QComboBox>(QStringLiteral("captionAreaPopUpButton"))->currentText(), QStringLiteral("Studio"));
  QStringList actions;
  for (QAction* a : menu->actions()) actions << a->text();
  EXPECT_EQ(actions, (QStringList{QStringLiteral("Rename Area…"), QStringLiteral("Delete Area…")}));
}

TEST_F(OpenCaptionLayoutWiring, TheSnapshotButtonsRecallTheStyleBeforeADisplayChange) {
  openCaptionedFile(false);
  QBCaptionsManager& manager = *app_->state().captionsManager();
  auto* take = panel()->findChild<QAbstractButton*>(QStringLiteral("takeSnapshotButton"));
  auto* previous = panel()->findChild<QAbstractButton*>(QStringLiteral("previousSnapshotButton"));
  ASSERT_TRUE(take && previous);
  // Brings the buttons up to date first, so that Previous is judged by the current, empty list of
  // snapshots.
  panel()->refresh();
  EXPECT_FALSE(previous->isEnabled()) << "no snapshot yet";
  QTest::mouseClick(take, Qt::LeftButton);
  EXPECT_EQ(manager.openCaptionSnapshots().size(), 1u);

  const int64_t display = manager.openCaptionTemplate()->displayType();
  // The display type is 0 or 1, so 1 - display picks the other one whichever the template starts
  // with.
  choose(panel()->outlet<QComboBox>(QStringLiteral("displayPopUpButton")), qint64(1 - display));
  EXPECT_EQ(manager.openCaptionTemplate()->displayType(), 1 - display);
  EXPECT_EQ(undoTitle(), QStringLiteral("Undo Display"));
  ASSERT_TRUE(previous->isEnabled());
  QTest::mouseClick(previous, Qt::LeftButton);
  EXPECT_EQ(manager.openCaptionTemplate()->displayType(), display);
  // Recalling a snapshot is an edit of its own, with its own undo title, and does not simply take
  // back the display change.
  EXPECT_EQ(undoTitle(), QStringLiteral("Undo Recall Snapshot"));
}

TEST_F(OpenCaptionLayoutWiring, ThePositionPopoverStoresTheClosedCaptionsPositionWithUndo) {
  openCaptionedFile(false, QStringLiteral("closed"));
  QBCaptionsManager& manager = *app_->state().captionsManager();
  auto* button = part<QToolButton>(window(), "captionPositionButton");
  ASSERT_TRUE(waitUntil([&] { return button->isVisible() && button->isEnabled(); }));
  QTest::mouseClick(button, Qt::LeftButton);
  // The popover may be deleted when it closes. The QPointer then becomes null instead of dangling,
  // which is why the waits below accept either null or hidden as closed.
  QPointer<QWidget> popover;
  ASSERT_TRUE(waitUntil([&] {
    // The popover is a window of its own, so it is searched among the application's top-level
    // widgets and not below the main window.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QLatin1String("captionPositionPopover") && w->isVisible()) popover = w;
    return popover != nullptr;
  }));
  auto* view = popover->findChild<QWidget*>(QStringLiteral("captionPositionPopoverView"));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->size(), QSize(190, 115));
  EXPECT_EQ(popover->findChildren<QToolButton*>().size(), 9);
  // The number at the end of an option's name is the position it stores: 1 is the bottom centre
  // the page starts with, 20 the top left chosen below.
  auto* bottomCenter = popover->findChild<QToolButton*>(QStringLiteral("captionPositionOption1"));
  EXPECT_EQ(bottomCenter->property("captionPositionImage").toString(), QStringLiteral("caption-large-bottom-center-on"));
  EXPECT_FALSE(testsupport::saveScreenshot(popover, QStringLiteral("caption_position_popover")).isEmpty());

  auto* topLeft = popover->findChild<QToolButton*>(QStringLiteral("captionPositionOption20"));
  QTest::mouseClick(topLeft, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !popover || !popover->isVisible(); }));
  EXPECT_EQ(manager.currentCaptionPage()->position(), 20);
  EXPECT_EQ(storedPageValue(QStringLiteral("position")), Value(int64_t(20)));
  EXPECT_EQ(button->property("captionPositionImage").toString(), QStringLiteral("caption-small-top-left"));
  EXPECT_EQ(undoTitle(), QStringLiteral("Undo Change Caption Position"));
  app_->windowMenus()->action(menus::Action::undo)->trigger();
  EXPECT_EQ(manager.currentCaptionPage()->position(), 1);
  EXPECT_EQ(storedPageValue(QStringLiteral("position")), Value(int64_t(1)));
  EXPECT_EQ(button->property("captionPositionImage").toString(), QStringLiteral("caption-small-bottom-center"));

  // The button's second press closes the popover; it also goes with its button (the toolbar hides
  // it for open captions).
  const auto openPopover = [&] {
    QPointer<QWidget> shown;
    // Uses EXPECT because the lambda returns the popover, so its callers check the result for null
    // themselves.
    EXPECT_TRUE(waitUntil([&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("captionPositionPopover") && w->isVisible()) shown = w;
      return shown != nullptr;
    }));
    return shown;
  };
  QTest::mouseClick(button, Qt::LeftButton);
  QPointer<QWidget> reopened = openPopover();
  ASSERT_TRUE(reopened);
  QTest::mouseClick(button, Qt::LeftButton);
  // Checked right after the click without waiting, so a popover that closed and came straight back
  // would be seen here.
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_FALSE(w->objectName() == QLatin1String("captionPositionPopover") && w->isVisible()) << "closed, not opened again";
  QTest::mouseClick(button, Qt::LeftButton);
  reopened = openPopover();
  ASSERT_TRUE(reopened);
  // Hides the button directly, which stands for the toolbar removing it; the popover must not stay
  // open without it.
  button->hide();
  EXPECT_TRUE(waitUntil([&] { return !reopened || !reopened->isVisible(); }));
}

}  // namespace
