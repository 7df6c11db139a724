// Captions mode in the launched application: a file whose store holds caption pages opens straight
// into captions mode from the files list, with the page at the playhead over the video, the
// statistics under it, the caption type badge and the shot changes detected and stored; removing
// all speaker ranges lays the pages out anew and stores them as shown; turning Captions off asks,
// and Delete Captions returns to the transcript with the caption data gone. A word edited in
// captions mode lays its page out again, with undo and redo, over the video and in the store. The
// navigation buttons step through pages and lines; the caption toolbar edits pages from its
// buttons and keys, its issues list takes the playhead to the pages with issues, and the settings
// button opens the sheet over the pages. A words override is typed in the caption page editor over
// the timeline, undone, redone, reopened and deleted.

#include "OpenFileApp.h"
#include "WindowParts.h"

#include "app/shell/MenuCommands.h"
#include "app/WindowMenus.h"
#include "app/areas/CaptionEditorWindow.h"
#include "captions/CaptionDisplayStyle.h"
#include "captions/CaptionEditingController.h"
#include "intake/QBAudioConfigurationViewController.h"
#include "intake/ui/AudioPanelCells.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/MediaPlayer.h"
#include "cloud/LocalFileData.h"
#include "model/QBMediaFile.h"
#include "captions/QBCaptionPageEditingTextView.h"
#include "captions/QBCaptionPageEditingViewController.h"
#include "captions/QBOverrideWordsControls.h"
#include "model/QBCaptionWordsOverride.h"
#include "timeline/QBTimeline.h"
#include "captions/CaptionPageStore.h"
#include "captions/CaptionSettingsPanelModel.h"
#include "captions/QBCaptionSettingsControls.h"
#include "captions/QBCaptionSettingsViewController.h"
#include "captions/QBCaptionLayer.h"
#include "captions/QBCaptionsManager.h"
#include "cloud/MetadataTree.h"
#include "model/QBCaptionPage.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "opencaptions/QBOpenCaptionStyleControls.h"
#include "opencaptions/QBOpenCaptionTemplate.h"
#include "opencaptions/QBOpenCaptionTemplateBrowserViewController.h"
#include "opencaptions/QBScrubbableValueField.h"
#include "platform/media/MediaFixtures.h"
#include "platform/system/UndoManager.h"
#include "state/DefaultsKeys.h"
#include "transcript/QBTableViewTranscript.h"
#include "transcript/KeyHandler.h"
#include "transcript/QBTextView.h"
#include "transcript/QBSpeakersViewController.h"
#include "transcript/QBTranscriptCells.h"
#include "transcript/SpeakersController.h"
#include "widgets/SharedViews.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QStackedWidget>
#include <QImage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QMenuBar>
#include <QPushButton>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

namespace {

class CaptionsModeWiring : public OpenFileApp {
 protected:
  static constexpr const char* kFile = "CAPTIONED";

  // Six words over the first three seconds ("Word0" to "Word5."), three of Ada's and three of
  // Bob's, two to a caption page: p0 (frames 0-24), p1 (25-49), p2 (50-74) at 25 fps. No shot
  // changes yet. The file record holds the caption keys a file in captions mode has. With
  // `twoLinePages`, each page shows its two words on two lines. The options give the speaker mode,
  // the second speaker's name and where the second range starts, and the file's caption limits of
  // lines a page and characters a second.
  struct FileOptions {
    QString speakerMode = QStringLiteral("none");
    QString name = QStringLiteral("Bob");
    int start = 1500;
    int maxLinesPerPage = 2;
    int maxCharactersPerSecond = 17;
    QString captionType = QStringLiteral("closed");
  };
  QBFilePtr captionedVideo(bool twoLinePages = false) { return captionedVideo(twoLinePages, FileOptions()); }
  QBFilePtr captionedVideo(bool twoLinePages, const FileOptions& options) {
    Value::Object words, pages;
    for (int i = 0; i < 6; ++i) {
      words.emplace(QStringLiteral("w%1").arg(i),
                    Value(Value::Object{{"name", Value(QStringLiteral("Word%1%2").arg(i).arg(i == 5 ? "." : ""))},
                                        {"start", Value(i * 500)},
                                        {"end", Value(i * 500 + 400)}}));
    }
    for (int p = 0; p < 3; ++p) {
      const QString first = QStringLiteral("w%1").arg(2 * p);
      const QString second = QStringLiteral("w%1").arg(2 * p + 1);
      Value::Object lines;
      if (twoLinePages) {
        lines.emplace("l1", Value(Value::Object{{"order", Value(0)}, {"word_uuids", Value(Value::Object{{first, Value(0)}})}}));
        lines.emplace("l2", Value(Value::Object{{"order", Value(1)}, {"word_uuids", Value(Value::Object{{second, Value(0)}})}}));
      } else {
        lines.emplace("l1", Value(Value::Object{{"order", Value(0)},
                                                {"word_uuids", Value(Value::Object{{first, Value(0)}, {second, Value(1)}})}}));
      }
      pages.emplace(QStringLiteral("p%1").arg(p), Value(Value::Object{{"start_frame", Value(p * 25)},
                                                                      {"end_frame", Value(p * 25 + 24)},
                                                                      {"position", Value(1)},
                                                                      {"lines", Value(lines)}}));
    }
    const Value settings(Value::Object{{"max_characters_per_line", Value(42)},
                                       {"max_lines_per_page", Value(options.maxLinesPerPage)},
                                       {"max_characters_per_second", Value(options.maxCharactersPerSecond)},
                                       {"min_caption_duration_seconds", Value(1.0)},
                                       {"max_caption_duration_seconds", Value(6.0)},
                                       {"min_gap_frames", Value(2)}});
    write(QStringLiteral("files/%1").arg(kFile),
          Value(Value::Object{{"duration", Value(4000)},
                              {"caption_type", Value(options.captionType)},
                              {"caption_words_mode", Value("verbatim")},
                              {"caption_speaker_mode", Value(options.speakerMode)},
                              {"caption_lyrics_format", Value("single")},
                              {"caption_template_uuid", Value("T1")},
                              {"caption_frame_duration", Value("1/25s")},
                              {"caption_settings", settings}}));
    const QBFilePtr file = videoFile(
        kFile, mediafixtures::pattern25(),
        Value(Value::Object{
            {"words", Value(words)},
            {"speakers", Value(Value::Object{{"s1", Value(Value::Object{{"name", Value("Ada")}, {"color", Value("blue")}})},
                                             {"s2", Value(Value::Object{{"name", Value(options.name)}, {"color", Value("red")}})}})},
            {"speaker_ranges", Value(Value::Object{{"r1", Value(Value::Object{{"speaker", Value("s1")}, {"start", Value(0)}})},
                                                   {"r2", Value(Value::Object{{"speaker", Value("s2")}, {"start", Value(options.start)}})}})},
            {"captions", Value(Value::Object{{"pages", Value(pages)}})}}));
    // As the files list has read them from the file record.
    file->setDuration(4000);
    file->setCaptionType(options.captionType);
    file->setWordsMode(QStringLiteral("verbatim"));
    file->setCaptionsSpeakerMode(options.speakerMode);
    file->setCaptionSettings(metadata::captionSettingsFromRecord(settings));
    return file;
  }

  // Twelve words of one speaker over the first four seconds of the clip, with no caption data
  // and no shot changes: a transcribed video that has never been in captions mode.
  static constexpr const char* kUncaptioned = "UNCAPTIONED";
  QBFilePtr uncaptionedVideo() {
    const QStringList text = QStringLiteral(
        "Harbour lights glow softly over the quiet northern bay while fishermen mend their nets").split(' ');
    Value::Object words;
    for (int i = 0; i < text.size(); ++i) {
      words.emplace(QStringLiteral("w%1").arg(i, 2, 10, QLatin1Char('0')),
                    Value(Value::Object{{"name", Value(text[i])}, {"start", Value(i * 260)}, {"end", Value(i * 260 + 220)}}));
    }
    write(QStringLiteral("files/%1").arg(kUncaptioned), Value(Value::Object{{"duration", Value(4000)}}));
    const QBFilePtr file = videoFile(
        kUncaptioned, mediafixtures::pattern25(),
        Value(Value::Object{
            {"words", Value(words)},
            {"speakers", Value(Value::Object{{"s1", Value(Value::Object{{"name", Value("Ada")}, {"color", Value("blue")}})}})},
            {"speaker_ranges", Value(Value::Object{{"r1", Value(Value::Object{{"speaker", Value("s1")}, {"start", Value(0)}})}})}}));
    file->setDuration(4000);
    return file;
  }
  QBCaptionSettingsViewController* captionSettingsSheet() const {
    auto* sheet = window().findChild<QBCaptionSettingsViewController*>(QStringLiteral("captionSettingsSheet"));
    return sheet && sheet->isVisible() ? sheet : nullptr;
  }
  // Opens the file in the transcript and presses Captions: the sheet comes up.
  QBCaptionSettingsViewController* pressCaptionsForNewFile(const QBFilePtr& file) {
    defaults_->setInteger(QStringLiteral("QBDefaultViewingMode"), QBViewingModeTranscript);
    if (!openAndReachTranscript(file)) return nullptr;
    QTest::mouseClick(part<QToolButton>(window(), "captionsButton"), Qt::LeftButton);
    QBCaptionSettingsViewController* sheet = nullptr;
    testsupport::waitUntil([&] { return (sheet = captionSettingsSheet()) != nullptr; });
    return sheet;
  }
  // The menu item, validated as its menu would be on opening.
  QAction* menuItem(menus::Action action) {
    app_->validateMenus();
    return app_->windowMenus()->action(action, 0);
  }

  QString node(const QString& path) const { return QStringLiteral("%1/%2").arg(path, kFile); }
  QBCaptionsManager& captions() const { return *app_->state().captionsManager(); }
  MainWindow& window() const { return *app_->mainWindow(); }

  // The first entry of the file reached captions mode with its pages and finished: the page at
  // the playhead is drawn.
  bool captionsModeShowsPage(const QString& uuid) {
    return testsupport::waitUntil([&] {
      const QBCaptionPagePtr& page = captions().currentCaptionPage();
      return app_->state().currentMode() == QBViewingModeCaptions && page && page->uuid() == uuid &&
             !captions().captionLayer()->isHidden() && !captions().captionLayer()->contents().isNull();
    });
  }

  Value storedPages() { return storedCaptionPages(kFile); }

  // The lines of the page the caption layer shows, as drawn; empty when it shows none.
  QStringList shownLines() const {
    const QBCaptionPagePtr& page = captions().captionLayer()->captionPage();
    return page && !captions().captionLayer()->isHidden() ? page->assembledLines() : QStringList{};
  }

  // Seeks the paused player to that media time and waits until the seek has finished.
  bool seekTo(int64_t milliseconds) {
    bool sought = false;
    app_->state().player()->seekToTime(MediaTime::make(milliseconds, 1000), MediaTime::zero(), MediaTime::zero(),
                                       [&](bool) { sought = true; });
    return testsupport::waitUntil([&] { return sought; });
  }

  // Chooses the item of that title in the menu bar's menu of that title, as the user does: the menu
  // opened under its title (its items validated as it shows), the item clicked. False when the item
  // is missing or disabled.
  bool chooseMenuItem(const QString& menuTitle, const QString& itemTitle) {
    return chooseMenuBarItem(window(), menuTitle, itemTitle);
  }

  // The speaker menu of the second range's row, opened as the user clicks its pop-up; null when the
  // row or the menu does not show.
  QMenu* openSecondRangeSpeakerMenu() {
    auto* table = part<QBTableViewTranscript>(window(), "tableView");
    QBTableCellViewSpeakerRange* cell = nullptr;
    if (!table || !testsupport::waitUntil([&] { return (cell = table->speakerCellAtRow(2)) != nullptr; })) return nullptr;
    QTest::mouseClick(cell->popup(), Qt::LeftButton);
    QMenu* menu = cell->speakerMenu();
    return testsupport::waitUntil([&] { return menu->isVisible(); }) ? menu : nullptr;
  }
  static QAction* menuAction(QMenu* menu, const QString& title) {
    for (QAction* action : menu->actions())
      if (action->text() == title) return action;
    return nullptr;
  }
  // Clicks the item of that title in the open menu; false when it has none.
  static bool clickMenuItem(QMenu* menu, const QString& title) {
    QAction* action = menu ? menuAction(menu, title) : nullptr;
    if (!action) return false;
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    return true;
  }

  // The detection run on entering has stored the file's shot changes and closed its sheet.
  bool shotChangesStored() {
    return testsupport::waitUntil([&] {
      auto* sheet = window().findChild<QMessageBox*>(QStringLiteral("shotChangeDetectionSheet"));
      return (!sheet || !sheet->isVisible()) && app_->state().shotChangeFrames() &&
             !app_->state().shotChangeFrames()->empty() && !app_->state().shotChangeDetector();
    }) && !stored(node("transcripts") + "/shot_changes").isNull();
  }
};

// An open-caption file opened from the files list: the style pane shows its template (with no
// style stored, the default, Social Bro) and the template button slides the browser in and out.
TEST_F(CaptionsModeWiring, AnOpenCaptionFileShowsItsStyleAndItsTemplateBrowser) {
  FileOptions options;
  options.captionType = QStringLiteral("open");
  const QBFilePtr file = captionedVideo(false, options);
  ASSERT_TRUE(openAndReach(file, QBViewingModeCaptions));
  auto* panel = part<QBOpenCaptionStyleControls>(window(), "openCaptionStyleControls");
  ASSERT_TRUE(testsupport::waitUntil([&] { return panel->isVisible(); }));
  EXPECT_EQ(panel->templateButton()->toolTip(), QStringLiteral("Social Bro"));
  const auto socialBro = QBOpenCaptionTemplate::builtInTemplateWithUUID(QStringLiteral("open-social-bro"));
  EXPECT_DOUBLE_EQ(panel->outlet<QBScrubbableValueField>(QStringLiteral("textSizeField"))->doubleValue(), socialBro->textSize());
  EXPECT_EQ(panel->outlet<QComboBox>(QStringLiteral("textCasePopUpButton"))->currentData().toLongLong(), socialBro->textCase());
  EXPECT_EQ(panel->outlet<QComboBox>(QStringLiteral("displayPopUpButton"))->currentData().toLongLong(), 0);

  panel->setReducedMotionSource([] { return false; });
  panel->templateButton()->click();
  EXPECT_TRUE(panel->templateBrowserVisible());
  ASSERT_TRUE(testsupport::waitUntil([&] { return panel->tabView()->isHidden() && panel->templateBrowserTopOffset() == 0; }));
  ASSERT_NE(panel->templateBrowser(), nullptr);
  EXPECT_EQ(panel->templateBrowser()->templates().size(), 24);
  panel->templateButton()->click();
  ASSERT_TRUE(testsupport::waitUntil([&] { return !panel->templateBrowserVisible(); }));
  EXPECT_FALSE(panel->tabView()->isHidden());
}

TEST_F(CaptionsModeWiring, AFileWithPagesOpensInCaptionsModeAndDeleteCaptionsLeavesIt) {
  const QBFilePtr file = captionedVideo();
  ASSERT_TRUE(openAndReach(file, QBViewingModeCaptions));
  auto* captionsButton = part<QToolButton>(window(), "captionsButton");
  ASSERT_TRUE(captionsButton);
  EXPECT_TRUE(captionsButton->isChecked());
  ASSERT_TRUE(captionsModeShowsPage("p0"));
  EXPECT_EQ(app_->state().captionPages()->size(), 3u);
  EXPECT_EQ(captions().file(), file);
  EXPECT_FALSE(app_->state().undoManager()->canUndo());

  // Over the video the page, under it the statistics; the timeline below; the badge in the toolbar.
  ASSERT_TRUE(testsupport::waitUntil([&] { return part<QStackedWidget>(window(), "tabView")->currentIndex() == 2; }));
  EXPECT_TRUE(testsupport::waitUntil([&] { return part<QWidget>(window(), "captionLayer")->isVisible(); }));
  auto* controls = part<QWidget>(window(), "containerCaptionControls");
  EXPECT_TRUE(controls->isVisible());
  EXPECT_EQ(controls->height(), 50);
  EXPECT_TRUE(part<QWidget>(window(), "captionControlsView")->isVisible());
  EXPECT_TRUE(part<QWidget>(window(), "containerTimeline")->isVisible());
  auto* badge = part<QLabel>(window(), "currentFileCaptionTypeDisplay");
  EXPECT_TRUE(testsupport::waitUntil([&] { return badge->isVisible(); }));
  EXPECT_EQ(badge->toolTip(), QStringLiteral("Closed captions"));
  EXPECT_FALSE(badge->pixmap().isNull());
  EXPECT_TRUE(part<QToolButton>(window(), "captionSettingsButton")->isVisible());

  // The file had no shot changes: they are detected on entering and stored.
  ASSERT_TRUE(shotChangesStored());
  EXPECT_FALSE(testsupport::saveScreenshot(&window(), "captions_mode_existing_pages").isEmpty());

  // Edit > Remove All Speaker Ranges... > Remove: the pages are laid out anew for one speaker, and
  // the store holds the new pages, record for record, and none of the old ones.
  const Value loaded = shownCaptionPages();
  ASSERT_EQ(storedPages(), loaded);
  ASSERT_TRUE(chooseMenuItem(QStringLiteral("Edit"), QStringLiteral("Remove All Speaker Ranges…")));
  QMessageBox* removeRanges = shownAlert(window(), QStringLiteral("removeSpeakerRangesAlert"));
  ASSERT_TRUE(removeRanges);
  QAbstractButton* remove = nullptr;
  for (QAbstractButton* button : removeRanges->buttons())
    if (button->text() == QStringLiteral("Remove")) remove = button;
  ASSERT_TRUE(remove);
  QTest::mouseClick(remove, Qt::LeftButton);
  ASSERT_TRUE(testsupport::waitUntil([&] { return shownCaptionPages() != loaded; }));
  const Value rebuilt = shownCaptionPages();
  EXPECT_EQ(app_->state().speakerRanges()->size(), 1u);
  EXPECT_EQ(storedPages(), rebuilt);
  for (const QString& old : {"p0", "p1", "p2"}) EXPECT_TRUE(rebuilt.child(old).isNull()) << old.toStdString();
  // Every word is on one of the new pages.
  for (const QBWordPtr& word : *app_->state().words()) EXPECT_TRUE(word->captionPage()) << word->uuid().toStdString();
  EXPECT_EQ(app_->state().currentMode(), QBViewingModeCaptions);
  EXPECT_FALSE(app_->state().undoManager()->canUndo());

  // Turning Captions off asks first; the captions stay until the answer.
  QTest::mouseClick(captionsButton, Qt::LeftButton);
  QMessageBox* question = shownAlert(window(), QStringLiteral("leaveCaptionsModeAlert"));
  ASSERT_TRUE(question);
  EXPECT_EQ(question->icon(), QMessageBox::Warning);
  EXPECT_EQ(question->text(), QStringLiteral("Disable Captions mode and delete caption pages?"));
  EXPECT_EQ(question->informativeText(),
            QStringLiteral("All caption pages saved for this file will be permanently deleted. This cannot be undone. "
                           "You can recreate them from the transcript later by re-enabling Captions mode."));
  EXPECT_EQ(question->defaultButton()->text(), QStringLiteral("Cancel"));
  EXPECT_EQ(app_->state().currentMode(), QBViewingModeCaptions);
  EXPECT_FALSE(testsupport::saveScreenshot(&window(), {question}, "captions_leave_alert").isEmpty());

  QAbstractButton* deleteCaptions = nullptr;
  for (QAbstractButton* button : question->buttons())
    if (button->text() == QStringLiteral("Delete Captions")) deleteCaptions = button;
  ASSERT_TRUE(deleteCaptions);
  deleteCaptions->click();
  EXPECT_EQ(app_->state().currentMode(), QBViewingModeTranscript);
  EXPECT_FALSE(captionsButton->isChecked());
  EXPECT_FALSE(app_->state().captionPages());
  EXPECT_FALSE(app_->state().undoManager()->canUndo());
  EXPECT_TRUE(captions().captionLayer()->isHidden());
  EXPECT_TRUE(testsupport::waitUntil([&] {
    return !part<QWidget>(window(), "containerTimeline")->isVisible() && !controls->isVisible() && !badge->isVisible();
  }));
  EXPECT_TRUE(stored(node("transcripts") + "/captions").isNull());
  for (const QString& key : CaptionPageStore::fileCaptionKeys()) {
    SCOPED_TRACE(key.toStdString());
    EXPECT_TRUE(stored(node("files") + "/" + key).isNull());
  }
  EXPECT_FALSE(stored(node("transcripts") + "/words/w0").isNull());

  // Opened again, the default viewing mode (captions) finds no pages: the caption settings sheet
  // comes up for new ones, and its Cancel leaves the file in the transcript with the button off.
  QTest::mouseClick(part<QToolButton>(window(), "viewFilesButton"), Qt::LeftButton);
  ASSERT_TRUE(testsupport::waitUntil([&] { return app_->state().currentMode() == QBViewingModeFiles; }));
  QSignalSpy toggles(captionsButton, &QAbstractButton::toggled);
  ASSERT_TRUE(openAndReachTranscript(file));
  QBCaptionSettingsViewController* sheet = nullptr;
  ASSERT_TRUE(testsupport::waitUntil([&] { return (sheet = captionSettingsSheet()) != nullptr; }));
  QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
  ASSERT_TRUE(testsupport::waitUntil([&] { return toggles.count() >= 2 && !captionSettingsSheet(); }));
  EXPECT_EQ(toggles.last().value(0).toBool(), false);
  EXPECT_EQ(app_->state().currentMode(), QBViewingModeTranscript);
  EXPECT_FALSE(captionsButton->isChecked());
  EXPECT_FALSE(app_->state().captionPages() && !app_->state().captionPages()->empty());
}

// Words edited in captions mode lay their page out again: the layer over the video and the store
// follow, and Edit > Undo and Redo bring the pages back in both. Deleting every word of a page
// removes it.
TEST_F(CaptionsModeWiring, AWordEditedInCaptionsModeLaysItsPageOutAgainWithUndo) {
  // The playhead stays on the edited page: playback resumed after the edit (Return does so by
  // default) would carry it on to the next pages while the test looks at the one it shows.
  defaults_->setBool(QString::fromLatin1(DefaultsKeys::QBAutoPlayAfterEditing), false);
  const QBFilePtr file = captionedVideo(true);
  ASSERT_TRUE(openAndReach(file, QBViewingModeCaptions));
  ASSERT_TRUE(captionsModeShowsPage("p0"));
  ASSERT_TRUE(shotChangesStored());
  const QBCaptionPagePtr page = captions().currentCaptionPage();
  ASSERT_EQ(page->assembledLines(), (QStringList{"Word0", "Word1"}));
  const Value before = shownCaptionPages();
  ASSERT_EQ(storedPages(), before);
  const QImage shownBefore = captions().captionLayer()->contents();

  // A double click on "Word1" in its transcript row, a longer word typed, Return.
  auto* table = part<QBTableViewTranscript>(window(), "tableView");
  ASSERT_TRUE(table);
  const QBWordPtr word = app_->state().words()->at(1);
  QBTextView* row = nullptr;
  ASSERT_TRUE(testsupport::waitUntil([&] {
    row = table->textViewAtRow(1, false);
    return row && row->isVisible() && row->rowText();
  }));
  const std::vector<QRectF> rects = row->rowText()->lineRectsOfRun(
      {word->characterStart(), word->characterEnd() - word->characterStart()});
  ASSERT_FALSE(rects.empty());
  const QPoint at = rects.front().center().toPoint();
  // The test's double click ends on the second press; the release that reports it follows.
  QTest::mouseDClick(row, Qt::LeftButton, {}, at);
  QTest::mouseRelease(row, Qt::LeftButton, {}, at);
  ASSERT_TRUE(testsupport::waitUntil([&] { return app_->state().isEditing() && row->editor(); }));
  // The word's text selected in the open row, then typed over.
  QTextCursor cursor = row->editor()->textCursor();
  const qsizetype at1 = row->editor()->toPlainText().indexOf(QStringLiteral("Word1"));
  ASSERT_GE(at1, 0);
  cursor.setPosition(int(at1));
  cursor.setPosition(int(at1 + 5), QTextCursor::KeepAnchor);
  row->editor()->setTextCursor(cursor);
  QTest::keyClicks(row->editor(), QStringLiteral("Extraordinarily"));
  QTest::keyClick(row->editor(), Qt::Key_Return);
  ASSERT_TRUE(testsupport::waitUntil([&] { return !app_->state().isEditing(); }));
  ASSERT_EQ(word->name(), QStringLiteral("Extraordinarily"));
  ASSERT_EQ(captions().playerRate(), 0.0);

  // The page is laid out anew over the video and stored as shown.
  ASSERT_TRUE(testsupport::waitUntil([&] {
    return page->assembledLines() == QStringList{"Word0 Extraordinarily"} &&
           captions().captionLayer()->contents() != shownBefore;
  }));
  const Value after = shownCaptionPages();
  EXPECT_NE(after, before);
  EXPECT_EQ(storedPages(), after);
  EXPECT_FALSE(testsupport::saveScreenshot(&window(), "captions_relayout_after_edit").isEmpty());

  // Edit > Undo: the words and the page as before, in the layer and in the store.
  ASSERT_TRUE(chooseMenuItem(QStringLiteral("Edit"), QStringLiteral("Undo Edit Words")));
  ASSERT_TRUE(testsupport::waitUntil([&] { return word->name() == QStringLiteral("Word1"); }));
  ASSERT_TRUE(testsupport::waitUntil([&] { return shownCaptionPages() == before; }));
  EXPECT_EQ(storedPages(), before);
  ASSERT_TRUE(testsupport::waitUntil([&] {
    const QBCaptionPagePtr& shown = captions().currentCaptionPage();
    return shown && shown->assembledLines() == QStringList{"Word0", "Word1"};
  }));
  EXPECT_FALSE(testsupport::saveScreenshot(&window(), "captions_relayout_undone").isEmpty());

  // Edit > Redo: after again (the redone edit lays the page out once more, so its line is a new
  // one with the same words), stored as shown.
  ASSERT_TRUE(chooseMenuItem(QStringLiteral("Edit"), QStringLiteral("Redo Edit Words")));
  ASSERT_TRUE(testsupport::waitUntil([&] {
    const QBCaptionPagePtr& shown = captions().currentCaptionPage();
    return word->name() == QStringLiteral("Extraordinarily") && shown &&
           shown->assembledLines() == QStringList{"Word0 Extraordinarily"};
  }));
  EXPECT_EQ(shownCaptionPages().child("p0").child("end_frame"), after.child("p0").child("end_frame"));
  EXPECT_EQ(storedPages(), shownCaptionPages());

  // Every word of the second page selected and deleted (Ctrl+Backspace): the page, which holds a
  // word of each speaker, goes from the pages, the store and the layer.
  AppState& state = app_->state();
  state.setSelectionWordStart(state.words()->at(2));
  state.setSelectionWordEnd(state.words()->at(3));
  state.setCurrentWord(state.words()->at(2));
  EXPECT_EQ(app_->keyHandler()->keyDown({Qt::Key_Backspace, Qt::ControlModifier, false, {}}), KeyDisposition::Taken);
  ASSERT_TRUE(testsupport::waitUntil([&] { return shownCaptionPages().child("p1").isNull(); }));
  EXPECT_TRUE(storedPages().child("p1").isNull());
  EXPECT_FALSE(storedPages().child("p0").isNull());
  for (const QBCaptionPagePtr& shown : *state.captionPages()) EXPECT_NE(shown->uuid(), QStringLiteral("p1"));

  // Edit > Undo gives the words and their page back, shown and stored alike.
  ASSERT_TRUE(chooseMenuItem(QStringLiteral("Edit"), QStringLiteral("Undo Delete Word(s)")));
  ASSERT_TRUE(testsupport::waitUntil([&] { return !shownCaptionPages().child("p1").isNull(); }));
  EXPECT_EQ(state.words()->at(2)->captionPage()->uuid(), QStringLiteral("p1"));
  EXPECT_EQ(storedPages(), shownCaptionPages());
}

// A transcribed video without caption pages enters captions mode through the caption settings
// sheet: the shot changes are detected while it is up, Apply builds the pages under the chosen
// limits and stores them with the file's caption keys, the SubRip export writes them, and the
// file opens in captions mode from then on.
// A captioned 25 fps file relinked to a 30 fps copy of its media from the media tab: the question
// about its captions comes first; "Cancel" leaves the media, the captions and the store as they
// were, and "Delete Captions and Relink" deletes the captions, leaves captions mode and plays the
// copy.
TEST_F(CaptionsModeWiring, RelinkingToAnotherFrameRateAsksFirstAndRelinksOnlyWithoutTheCaptions) {
  const QString copy30 = mediafixtures::generate(
      "pattern30.mp4", {"-i", mediafixtures::pattern25(), "-r", "30", "-c:v", "libx264", "-qp", "0", "-c:a", "copy"});
  ASSERT_FALSE(copy30.isEmpty());
  const QBFilePtr file = captionedVideo();
  const QBMediaFilePtr media = file->mediaFiles().first();
  media->setDuration(MediaAsset::assetWithPath(mediafixtures::pattern25())->duration());
  // As the files list reads it from the record's "caption_frame_duration".
  file->setCaptionFrameDuration(MediaTime::make(1, 25));
  ASSERT_TRUE(openAndReach(file, QBViewingModeCaptions));
  ASSERT_TRUE(captionsModeShowsPage("p0"));
  ASSERT_TRUE(shotChangesStored());
  const QUrl url = media->url();
  const MediaAssetPtr asset = file->asset();
  const Value pages = storedPages();
  const Value shots = stored(node("transcripts") + "/shot_changes");
  const QVariantMap local = app_->localFileData()->entryForFileUUID(kFile);

  auto* mediaTab = part<QToolButton>(window(), "segment0");
  if (!mediaTab->isChecked()) QTest::mouseClick(mediaTab, Qt::LeftButton);
  QBAudioConfigurationViewController* panel = window().audioConfigurationPanel();
  ASSERT_TRUE(testsupport::waitUntil([&] { return panel->fileRowCell(0) && panel->fileRowCell(0)->isVisible(); }));
  // "Relink…", the 30 fps copy chosen: the question.
  const auto ask = [&]() -> QMessageBox* {
    QTest::mouseClick(panel->fileRowCell(0)->relinkButton, Qt::LeftButton);
    QFileDialog* open = nullptr;
    if (!testsupport::waitUntil([&] {
          open = window().findChild<QFileDialog*>(QStringLiteral("relinkOpenPanel"));
          return open && open->isVisible();
        }))
      return nullptr;
    auto* message = open->findChild<QLabel*>(QStringLiteral("relinkOpenPanelMessage"));
    EXPECT_TRUE(message);
    if (message) {
      EXPECT_EQ(message->text(),
                QStringLiteral("Relink the following media file:\n%1").arg(QFileInfo(media->filePath()).fileName()));
    }
    open->setDirectory(QFileInfo(copy30).absolutePath());
    open->selectFile(copy30);
    QMetaObject::invokeMethod(open, "accept");
    return shownAlert(window(), QStringLiteral("relinkDeleteCaptions"));
  };
  QMessageBox* question = ask();
  ASSERT_TRUE(question);
  EXPECT_EQ(question->icon(), QMessageBox::Warning);
  EXPECT_EQ(question->text(), QStringLiteral("Delete captions and relink?"));
  EXPECT_EQ(question->informativeText(),
            QStringLiteral("The chosen file has a different frame rate, so the saved captions would no longer match. "
                           "They will be deleted and can be recreated later."));
  QStringList titles;
  for (QAbstractButton* button : question->buttons()) titles << button->text();
  titles.sort();
  EXPECT_EQ(titles, (QStringList{"Cancel", "Delete Captions and Relink"}));
  EXPECT_EQ(question->defaultButton()->text(), QStringLiteral("Cancel"));
  EXPECT_FALSE(testsupport::saveScreenshot(&window(), {question}, "relink_delete_captions_question").isEmpty());
  const QPointer<QMessageBox> asked = question;
  question->defaultButton()->click();
  EXPECT_TRUE(testsupport::waitUntil([&] { return !asked || !asked->isVisible(); }));

  EXPECT_EQ(media->url(), url);
  EXPECT_EQ(file->asset(), asset);
  EXPECT_EQ(app_->state().player()->currentItem()->asset(), asset);
  EXPECT_EQ(app_->state().currentMode(), QBViewingModeCaptions);
  EXPECT_EQ(file->captionType(), QStringLiteral("closed"));
  ASSERT_TRUE(app_->state().captionPages());
  EXPECT_EQ(app_->state().captionPages()->size(), 3u);
  EXPECT_EQ(storedPages(), pages);
  EXPECT_EQ(stored(node("transcripts") + "/shot_changes"), shots);
  EXPECT_EQ(app_->localFileData()->entryForFileUUID(kFile), local);

  // Asked again, "Delete Captions and Relink": the transcript without captions, playing the copy.
  question = ask();
  ASSERT_TRUE(question);
  QAbstractButton* relink = nullptr;
  for (QAbstractButton* button : question->buttons())
    if (button->text() == QStringLiteral("Delete Captions and Relink")) relink = button;
  ASSERT_TRUE(relink);
  relink->click();
  ASSERT_TRUE(testsupport::waitUntil([&] {
    MediaPlayer* player = app_->state().player();
    return media->url() == QUrl::fromLocalFile(copy30) && file->asset() != asset && player->currentItem() &&
           player->currentItem()->asset() == file->asset() &&
           player->currentItem()->status() == MediaPlayerItem::Status::ReadyToPlay;
  }));
  EXPECT_EQ(app_->state().currentMode(), QBViewingModeTranscript);
  EXPECT_TRUE(file->captionType().isEmpty());
  EXPECT_FALSE(app_->state().captionPages());
  EXPECT_TRUE(storedPages().isNull());
  EXPECT_EQ(app_->localFileData()->entryForFileUUID(kFile).value(localData::kMediaFiles).toList().value(0).toMap().value(
                localData::kFilePath),
            copy30);
}

TEST_F(CaptionsModeWiring, TheFirstEntryGoesThroughTheCaptionSettingsSheet) {
  const QBFilePtr file = uncaptionedVideo();
  QBCaptionSettingsViewController* sheet = pressCaptionsForNewFile(file);
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->parentWidget(), &window());
  EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
  EXPECT_TRUE(sheet->model()->isInitialPass());
  auto* progress = sheet->findChild<QProgressBar*>(QStringLiteral("shotChangeProgressIndicator"));
  auto* status = sheet->findChild<QLabel*>(QStringLiteral("shotChangeStatusLabel"));
  ASSERT_TRUE(progress && status);
  EXPECT_TRUE(progress->isVisible()) << "the detection runs while the sheet is up";
  EXPECT_FALSE(testsupport::saveScreenshot(&window(), {sheet}, "caption_settings_sheet_detecting").isEmpty());
  EXPECT_EQ(app_->state().currentMode(), QBViewingModeTranscript);

  // Closed captions (the registered default type is open), 32 characters a line, then Apply.
  EXPECT_TRUE(sheet->model()->isOpenSelected());
  QTest::mouseClick(sheet->findChild<QBCaptionChoiceButtonType*>(QStringLiteral("captionTypeClosedButton")),
                    Qt::LeftButton);
  ASSERT_TRUE(testsupport::waitUntil([&] { return sheet->midBackgroundView()->height() > 100; }));
  QBSelectAllTextField* characters = sheet->field(captionsettings::Field::MaxCharactersPerLine);
  // The sheet is the active window, as it is when it comes down over the main window.
  sheet->activateWindow();
  QApplication::setActiveWindow(sheet);
  QTest::mouseClick(characters, Qt::LeftButton, {}, QPoint(5, characters->height() / 2));
  ASSERT_TRUE(testsupport::waitUntil([&] { return characters->hasFocus() && characters->selectedText() == "42"; }));
  QTest::keyClicks(characters, "32");
  QTest::keyClick(characters, Qt::Key_Tab);
  ASSERT_EQ(sheet->model()->fieldValue(captionsettings::Field::MaxCharactersPerLine), 32);
  // The playhead a second in, where the first page will be.
  app_->state().player()->seekToTime(MediaTime::make(1000, 1000), MediaTime::zero(), MediaTime::zero());
  ASSERT_TRUE(testsupport::waitUntil([&] { return app_->state().player()->currentTime().seconds() == 1.0; }));
  QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("applyButton")), Qt::LeftButton);

  // Captions mode with the page at the playhead over the video.
  ASSERT_TRUE(testsupport::waitUntil([&] {
    return app_->state().currentMode() == QBViewingModeCaptions && captions().currentCaptionPage() &&
           !captions().captionLayer()->isHidden() && !captions().captionLayer()->contents().isNull();
  }));
  EXPECT_FALSE(captionSettingsSheet());
  EXPECT_TRUE(part<QToolButton>(window(), "captionsButton")->isChecked());
  ASSERT_TRUE(app_->state().captionPages() && !app_->state().captionPages()->empty());
  for (const QBCaptionPagePtr& page : *app_->state().captionPages()) {
    for (const QString& line : page->assembledLines()) EXPECT_LE(line.size(), 32) << line.toStdString();
  }
  auto* badge = part<QLabel>(window(), "currentFileCaptionTypeDisplay");
  EXPECT_TRUE(testsupport::waitUntil([&] { return badge->isVisible(); }));
  EXPECT_EQ(badge->toolTip(), QStringLiteral("Closed captions"));
  EXPECT_FALSE(app_->state().shotChangeDetector());
  EXPECT_TRUE(app_->state().shotChangeFrames() && !app_->state().shotChangeFrames()->empty());

  // The store holds the pages as shown and the file's caption keys.
  const QString files = QStringLiteral("files/%1/").arg(kUncaptioned);
  ASSERT_TRUE(testsupport::waitUntil([&] { return storedCaptionPages(kUncaptioned) == shownCaptionPages(); }));
  EXPECT_EQ(stored(files + "caption_type"), Value("closed"));
  EXPECT_EQ(stored(files + "caption_speaker_mode"), Value("none"));
  EXPECT_EQ(stored(files + "caption_lyrics_format"), Value("singleItalic"));
  EXPECT_EQ(stored(files + "caption_words_mode"), Value("clean"));
  EXPECT_EQ(stored(files + "caption_settings/max_characters_per_line").toVariant().toInt(), 32);
  EXPECT_EQ(stored(files + "caption_frame_duration"), Value("1/25s"));
  EXPECT_FALSE(testsupport::saveScreenshot(&window(), "captions_mode_after_first_apply").isEmpty());

  // File > Export SubRip... writes a cue per page with the page's times and text.
  QAction* subRip = menuItem(menus::Action::exportToSubRip);
  ASSERT_TRUE(subRip->isEnabled());
  subRip->trigger();
  QFileDialog* panel = nullptr;
  ASSERT_TRUE(testsupport::waitUntil([&] {
    panel = window().findChild<QFileDialog*>(QStringLiteral("exportSavePanel"));
    return panel && panel->isVisible();
  }));
  QTemporaryDir out;
  panel->setDirectory(out.path());
  auto* nameEdit = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_TRUE(nameEdit);
  const QString path = QDir(out.path()).filePath(nameEdit->text());
  panel->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Save)->click();
  ASSERT_TRUE(testsupport::waitUntil([&] { return QFile::exists(path) && QFileInfo(path).size() > 0; }));
  QFile written(path);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  const QStringList cues = QString::fromUtf8(written.readAll()).trimmed().split(QStringLiteral("\n\n"));
  const std::vector<QBCaptionPagePtr>& pages = *app_->state().captionPages();
  ASSERT_EQ(cues.size(), qsizetype(pages.size()));
  const auto milliseconds = [](const QString& stamp) {
    const QStringList parts = stamp.split(QRegularExpression("[:,]"));
    return ((parts[0].toLongLong() * 60 + parts[1].toLongLong()) * 60 + parts[2].toLongLong()) * 1000 +
           parts[3].toLongLong();
  };
  for (size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(i);
    const QStringList lines = cues[qsizetype(i)].split('\n');
    ASSERT_GE(lines.size(), 3);
    const QStringList times = lines[1].split(QStringLiteral(" --> "));
    ASSERT_EQ(times.size(), 2);
    EXPECT_EQ(milliseconds(times[0]), pages[i]->start());
    EXPECT_EQ(milliseconds(times[1]), pages[i]->end());
    EXPECT_EQ(lines.mid(2), pages[i]->assembledLines());
  }

  // Opened again from the files list, the file enters captions mode by itself.
  QTest::mouseClick(part<QToolButton>(window(), "viewFilesButton"), Qt::LeftButton);
  ASSERT_TRUE(testsupport::waitUntil([&] { return app_->state().currentMode() == QBViewingModeFiles; }));
  ASSERT_TRUE(openAndReach(file, QBViewingModeCaptions));
  EXPECT_FALSE(captionSettingsSheet());
  ASSERT_TRUE(testsupport::waitUntil([&] { return captions().currentCaptionPage() != nullptr; }));
}

TEST_F(CaptionsModeWiring, CancellingTheFirstEntryLeavesTheTranscriptAndOpenCaptionsExportVideo) {
  const QBFilePtr file = uncaptionedVideo();
  QBCaptionSettingsViewController* sheet = pressCaptionsForNewFile(file);
  ASSERT_TRUE(sheet);
  QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
  ASSERT_TRUE(testsupport::waitUntil([&] { return !captionSettingsSheet(); }));
  auto* captionsButton = part<QToolButton>(window(), "captionsButton");
  EXPECT_FALSE(captionsButton->isChecked());
  EXPECT_EQ(app_->state().currentMode(), QBViewingModeTranscript);
  EXPECT_FALSE(app_->state().shotChangeDetector());
  EXPECT_TRUE(stored(QStringLiteral("files/%1/caption_type").arg(kUncaptioned)).isNull());
  EXPECT_TRUE(stored(QStringLiteral("transcripts/%1/captions").arg(kUncaptioned)).isNull());

  // Again, with the open type: the caption video exports are offered.
  QTest::mouseClick(captionsButton, Qt::LeftButton);
  ASSERT_TRUE(testsupport::waitUntil([&] { return (sheet = captionSettingsSheet()) != nullptr; }));
  QTest::mouseClick(sheet->findChild<QBCaptionChoiceButtonType*>(QStringLiteral("captionTypeOpenButton")),
                    Qt::LeftButton);
  ASSERT_TRUE(sheet->model()->isOpenSelected());
  QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("applyButton")), Qt::LeftButton);
  ASSERT_TRUE(testsupport::waitUntil([&] { return app_->state().currentMode() == QBViewingModeCaptions; }));
  EXPECT_EQ(stored(QStringLiteral("files/%1/caption_type").arg(kUncaptioned)), Value("open"));
  EXPECT_TRUE(menuItem(menus::Action::exportCaptionsWithVideoH264)->isEnabled());
  EXPECT_FALSE(menuItem(menus::Action::exportToSubRip)->isEnabled());
}

TEST_F(CaptionsModeWiring, GivingARangeTheLyricsSpeakerLaysItsPagesOutAsSungLines) {
  const QBFilePtr file = captionedVideo();
  ASSERT_TRUE(openAndReach(file, QBViewingModeCaptions));
  ASSERT_TRUE(captionsModeShowsPage("p0"));
  ASSERT_TRUE(shotChangesStored());
  const Value loaded = shownCaptionPages();
  ASSERT_EQ(storedPages(), loaded);

  // Bob's speaker pop-up (the second range's row), then Lyrics, as the user picks it.
  ASSERT_TRUE(clickMenuItem(openSecondRangeSpeakerMenu(), QStringLiteral("Lyrics")));

  // p2 starts with Bob's word: it is laid out again as a sung line, keeping its uuid; p1 starts
  // with Ada's word and keeps Bob's first word. The store holds the pages as shown.
  ASSERT_TRUE(testsupport::waitUntil([&] { return shownCaptionPages() != loaded; }));
  const std::vector<QBCaptionPagePtr>& pages = *app_->state().captionPages();
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[2]->uuid(), QStringLiteral("p2"));
  EXPECT_EQ(pages[2]->assembledLines(), QStringList{QStringLiteral("♪ Word4 Word5 ♪")});
  EXPECT_EQ(pages[1]->assembledLines(), QStringList{QStringLiteral("Word2 Word3")});
  EXPECT_EQ(storedPages(), shownCaptionPages());
  EXPECT_EQ(loaded.child("p0"), shownCaptionPages().child("p0"));
  EXPECT_EQ(loaded.child("p1"), shownCaptionPages().child("p1"));
  EXPECT_FALSE(testsupport::saveScreenshot(&window(), "captions_lyrics_range").isEmpty());

  // Undo gives the range its speaker and the pages their lines back, in the store too, and the
  // spoken text its full stop.
  ASSERT_TRUE(app_->state().undoManager()->canUndo());
  app_->state().undoManager()->undo();
  ASSERT_TRUE(testsupport::waitUntil([&] { return shownCaptionPages() == loaded; }));
  EXPECT_EQ(storedPages(), loaded);
  EXPECT_FALSE(app_->state().speakerRanges()->at(1)->speaker()->isLyrics());
  EXPECT_TRUE(testsupport::waitUntil([&] {
    return app_->state().captionPages()->at(2)->assembledLines() == QStringList{QStringLiteral("Word4 Word5.")};
  }));
}

TEST_F(CaptionsModeWiring, InsertingARangeFromTheKeyboardOpensItsMenuAndOneUndoRevertsIt) {
  const QBFilePtr file = captionedVideo(false, {QStringLiteral("name")});
  ASSERT_TRUE(openAndReach(file, QBViewingModeCaptions));
  ASSERT_TRUE(captionsModeShowsPage("p0"));
  ASSERT_TRUE(shotChangesStored());
  const Value loaded = shownCaptionPages();
  AppState& state = app_->state();
  EXPECT_EQ(shownLines(), QStringList{QStringLiteral("Ada: Word0 Word1")});

  // The playhead on Word1, the middle of Ada's three words, which is the current word;
  // Ctrl+Shift+Return inserts.
  ASSERT_TRUE(seekTo(600));
  state.setCurrentWord(state.words()->at(1));
  state.setCurrentWordIndex(1);
  QWidget* keys = window().centralWidget()->focusProxy();
  ASSERT_TRUE(keys);
  keys->setFocus();
  QTest::keyClick(keys, Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(testsupport::waitUntil([&] { return state.speakerRanges()->size() == 4; }));
  const QBSpeakerRangePtr head = state.speakerRanges()->at(1);
  EXPECT_TRUE(testsupport::waitUntil([&] { return state.pendingNewSpeakerRange() == head; }));

  // The head's row opens its speaker menu; Bob is picked there.
  auto* table = part<QBTableViewTranscript>(window(), "tableView");
  ASSERT_TRUE(table);
  QBTableCellViewSpeakerRange* cell = nullptr;
  ASSERT_TRUE(testsupport::waitUntil([&] {
    cell = table->speakerCellAtRow(2);
    return cell && cell->speakerMenu() && cell->speakerMenu()->isVisible();
  }));
  QMenu* menu = cell->speakerMenu();
  EXPECT_FALSE(testsupport::saveScreenshot(&window(), {menu}, "speakers_insert_pending_menu").isEmpty());
  QAction* bob = nullptr;
  for (QAction* action : menu->actions())
    if (action->text() == QStringLiteral("Bob")) bob = action;
  ASSERT_TRUE(bob);
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(bob).center());
  ASSERT_TRUE(testsupport::waitUntil([&] { return head->speaker()->name() == QStringLiteral("Bob"); }));
  EXPECT_FALSE(state.pendingNewSpeakerRange());
  QStringList speakerNames;
  for (const QBSpeakerRangePtr& range : *state.speakerRanges()) speakerNames << range->speaker()->name();
  EXPECT_EQ(speakerNames, (QStringList{"Ada", "Bob", "Ada", "Bob"}));
  const QString ranges = node("transcripts") + "/speaker_ranges/";
  EXPECT_EQ(stored(ranges + head->uuid()), Value(Value::Object{{"speaker", Value("s2")}, {"start", Value(500)}}));
  EXPECT_EQ(stored(ranges + state.speakerRanges()->at(2)->uuid()),
            Value(Value::Object{{"speaker", Value("s1")}, {"start", Value(1000)}}));

  // Word1 is now Bob's whole turn, closed with a full stop: the page at the playhead carries his
  // name, Ada keeps hers on the page before, and the store holds the pages as shown.
  ASSERT_TRUE(testsupport::waitUntil([&] { return shownLines() == QStringList{QStringLiteral("Bob: Word1.")}; }))
      << shownLines().join('|').toStdString();
  const std::vector<QBCaptionPagePtr>& pages = *state.captionPages();
  ASSERT_GE(pages.size(), 2u);
  EXPECT_EQ(pages[0]->assembledLines(), QStringList{QStringLiteral("Ada: Word0.")});
  EXPECT_EQ(storedPages(), shownCaptionPages());
  EXPECT_FALSE(testsupport::saveScreenshot(&window(), "speakers_insert_captions").isEmpty());

  // Edit ▸ Undo takes both ranges back, with the pages, their names and the layer as they were, in
  // one step.
  ASSERT_TRUE(chooseMenuItem(QStringLiteral("Edit"), QStringLiteral("Undo Insert Speaker Range")));
  ASSERT_TRUE(testsupport::waitUntil([&] { return state.speakerRanges()->size() == 2; }));
  EXPECT_TRUE(testsupport::waitUntil([&] { return shownCaptionPages() == loaded; }));
  EXPECT_TRUE(testsupport::waitUntil([&] { return shownLines() == QStringList{QStringLiteral("Ada: Word0 Word1")}; }))
      << shownLines().join('|').toStdString();
  EXPECT_EQ(storedPages(), loaded);
  EXPECT_EQ(stored(ranges + head->uuid() + "/deleted"), Value(true));
  EXPECT_EQ(state.words()->at(1)->name(), QStringLiteral("Word1"));
}

TEST_F(CaptionsModeWiring, TheRowMenuGivesARangeANewSpeakerAndMergesItAway) {
  const QBFilePtr file = captionedVideo(false, {QStringLiteral("name")});
  ASSERT_TRUE(openAndReach(file, QBViewingModeCaptions));
  ASSERT_TRUE(captionsModeShowsPage("p0"));
  ASSERT_TRUE(shotChangesStored());
  AppState& state = app_->state();
  // The playhead on Word4, on the last page, which begins with Bob's name.
  ASSERT_TRUE(seekTo(2100));
  ASSERT_TRUE(testsupport::waitUntil([&] { return shownLines() == QStringList{QStringLiteral("Bob: Word4 Word5.")}; }))
      << shownLines().join('|').toStdString();
  ASSERT_TRUE(clickMenuItem(openSecondRangeSpeakerMenu(), QStringLiteral("New Speaker")));
  const QBSpeakerRangePtr range = state.speakerRanges()->at(1);
  ASSERT_TRUE(testsupport::waitUntil([&] { return range->speaker()->name() != QStringLiteral("Bob"); }));
  const QBSpeakerPtr added = range->speaker();
  EXPECT_EQ(added->name(), app_->speakersController()->defaultNewSpeakerName());
  const QString ranges = node("transcripts") + "/speaker_ranges/";
  EXPECT_EQ(stored(ranges + "r2/speaker"), Value(added->uuid()));
  // The page at the playhead now names the new speaker, and the range's pages are laid out again
  // from its first word: Word3 leaves Ada's page for the new speaker's.
  const QString addedLine = QStringLiteral("%1: Word3 Word4 Word5.").arg(added->name());
  EXPECT_TRUE(testsupport::waitUntil([&] { return shownLines() == QStringList{addedLine}; }))
      << shownLines().join('|').toStdString();

  // The new speaker merged into Ada leaves one range of Ada, and the page at the playhead, laid
  // out again, carries no name: the turn is Ada's and continues from the page before.
  ASSERT_TRUE(testsupport::waitUntil([&] { return app_->speakersController()->speakersList().size() == 2; }));
  QMenu* menu = openSecondRangeSpeakerMenu();
  ASSERT_TRUE(menu);
  QAction* merge = menuAction(menu, QStringLiteral("Merge %1 into…").arg(added->name()));
  ASSERT_TRUE(merge && merge->menu());
  QAction* ada = menuAction(merge->menu(), QStringLiteral("Ada"));
  ASSERT_TRUE(ada);
  ada->trigger();
  menu->hide();
  ASSERT_TRUE(testsupport::waitUntil([&] { return state.speakerRanges()->size() == 1; }));
  EXPECT_EQ(state.speakerRanges()->front()->speaker()->name(), QStringLiteral("Ada"));
  EXPECT_EQ(stored(ranges + "r2/deleted"), Value(true));
  EXPECT_TRUE(testsupport::waitUntil([&] { return added->deleted(); }));
  EXPECT_EQ(state.undoManager()->undoActionName(), QStringLiteral("Merge Speaker"));
  EXPECT_TRUE(testsupport::waitUntil([&] { return shownLines() == QStringList{QStringLiteral("Word3 Word4 Word5.")}; }))
      << shownLines().join('|').toStdString();
  EXPECT_EQ(storedPages(), shownCaptionPages());
  EXPECT_FALSE(testsupport::saveScreenshot(&window(), "speakers_merge_captions").isEmpty());
}

// A file in the speaker mode "name": the second range's first page shows "Bob: " over the video.
// Its row menu's "Hide Speaker Name for This Range" takes the name off the page and stores the
// range's flag; Edit > Undo brings the name back in the layer and the store, and Redo hides it.
TEST_F(CaptionsModeWiring, TheRowMenuHidesARangesNameInCaptionsWithUndo) {
  const QBFilePtr file = captionedVideo(false, {QStringLiteral("name"), QStringLiteral("Bob"), 2000});
  ASSERT_TRUE(openAndReach(file, QBViewingModeCaptions));
  ASSERT_TRUE(captionsModeShowsPage("p0"));
  ASSERT_TRUE(shotChangesStored());
  AppState& state = app_->state();
  const QBSpeakerRangePtr bob = state.speakerRanges()->at(1);
  const QString flag = node("transcripts") + "/speaker_ranges/r2/hide_in_captions";

  // The playhead on Bob's first page.
  state.player()->seekToTime(MediaTime::make(2200, 1000), MediaTime::zero(), MediaTime::zero());
  ASSERT_TRUE(captionsModeShowsPage("p2"));
  // The layer shows the page it draws as its lines say; its drawing changes with them.
  auto layerShows = [&](const QStringList& lines) {
    return testsupport::waitUntil([&] {
      const QBCaptionPagePtr page = captions().captionLayer()->singleCaptionPageToDraw();
      return page && page->uuid() == QStringLiteral("p2") && page->assembledLines() == lines &&
             !captions().captionLayer()->contents().isNull();
    });
  };
  const QStringList named{QStringLiteral("Bob: Word4 Word5.")};
  const QStringList plain{QStringLiteral("Word4 Word5.")};
  ASSERT_TRUE(layerShows(named));
  const QImage shownNamed = captions().captionLayer()->contents();
  const Value loaded = shownCaptionPages();
  ASSERT_EQ(storedPages(), loaded);
  EXPECT_FALSE(testsupport::saveScreenshot(&window(), "captions_speaker_name_shown").isEmpty());

  // Bob's row menu, then its last item.
  ASSERT_TRUE(clickMenuItem(openSecondRangeSpeakerMenu(), QStringLiteral("Hide Speaker Name for This Range")));

  ASSERT_TRUE(layerShows(plain));
  EXPECT_NE(captions().captionLayer()->contents(), shownNamed);
  EXPECT_TRUE(bob->hideInCaptions());
  EXPECT_EQ(stored(flag), Value(true));
  EXPECT_EQ(storedPages(), shownCaptionPages());
  EXPECT_EQ(state.undoManager()->undoActionName(), QStringLiteral("Hide Speaker Name for This Range"));
  EXPECT_FALSE(testsupport::saveScreenshot(&window(), "captions_speaker_name_hidden").isEmpty());

  ASSERT_TRUE(chooseMenuItem(QStringLiteral("Edit"), QStringLiteral("Undo Hide Speaker Name for This Range")));
  ASSERT_TRUE(layerShows(named));
  EXPECT_FALSE(bob->hideInCaptions());
  EXPECT_EQ(stored(flag), Value(false));
  EXPECT_EQ(shownCaptionPages(), loaded);
  EXPECT_EQ(storedPages(), loaded);

  ASSERT_TRUE(chooseMenuItem(QStringLiteral("Edit"), QStringLiteral("Redo Hide Speaker Name for This Range")));
  ASSERT_TRUE(layerShows(plain));
  EXPECT_TRUE(bob->hideInCaptions());
  EXPECT_EQ(stored(flag), Value(true));
  EXPECT_EQ(storedPages(), shownCaptionPages());
}

}  // namespace

namespace {

// The transport's navigation buttons step through the captions in captions mode: the next and
// previous caption land on a page's first word, the line buttons on a line's first word, and a
// step back from inside a page returns to its start first.
TEST_F(CaptionsModeWiring, TheNavigationButtonsStepThroughCaptionPagesAndLines) {
  const QBFilePtr file = captionedVideo(true);  // p0 w0|w1, p1 w2|w3, p2 w4|w5; a word each 500 ms
  ASSERT_TRUE(openAndReach(file, QBViewingModeCaptions));
  ASSERT_TRUE(captionsModeShowsPage("p0"));
  ASSERT_TRUE(shotChangesStored());
  MediaPlayer* player = app_->state().player();
  const auto press = [&](const char* button, qint64 expectedMs, const QString& page, const QString& word) {
    SCOPED_TRACE(button);
    QTest::mouseClick(part<QToolButton>(window(), button), Qt::LeftButton);
    EXPECT_TRUE(testsupport::waitUntil([&] {
      const QBWordPtr& current = app_->state().currentWord();
      return player->currentTime() == MediaTime::make(expectedMs, 1000) && captionsModeShowsPage(page) && current &&
             current->uuid() == word;
    })) << "at " << player->currentTime().seconds();
  };
  press("navigationButton9", 1000, "p1", "w2");  // next caption
  press("navigationButton8", 1500, "p1", "w3");  // next line: p1's second line
  press("navigationButton8", 2000, "p2", "w4");  // next line: across to p2's first line
  press("navigationButton1", 1000, "p1", "w2");  // previous caption from p2's start
  press("navigationButton9", 2000, "p2", "w4");
  press("navigationButton9", 2000, "p2", "w4");  // the last caption: nowhere further
  press("navigationButton2", 1500, "p1", "w3");  // previous line: p1's last line
}

// The caption toolbar edits the page under a paused playhead: a merge from its button, undone from
// the Edit menu, the same merge from its keys, the split from Alt+S and a word move from
// Shift+Right with the counts following; the issues button counts the pages that break a rule and
// its list takes the playhead to them; the settings button opens the sheet over the pages.
TEST_F(CaptionsModeWiring, TheCaptionToolbarEditsPagesAndTheIssuesListFindsThem) {
  // One line a page at most and at most 8 characters a second: every page reads too fast.
  const QBFilePtr file = captionedVideo(false, {.maxLinesPerPage = 1, .maxCharactersPerSecond = 8});  // p0 "Word0 Word1", p1 "Word2 Word3", p2 "Word4 Word5."
  ASSERT_TRUE(openAndReach(file, QBViewingModeCaptions));
  ASSERT_TRUE(captionsModeShowsPage("p0"));
  ASSERT_TRUE(shotChangesStored());
  AppState& state = app_->state();
  // A file this computer edits: neither toolbar panel is striped, the caption toolbar shown or not.
  const auto noStripes = [&] {
    EXPECT_FALSE(state.isViewingOnly());
    for (const char* panel : {"toolbarMiddle", "toolbarCaptions"}) {
      const QBBackgroundView* stripes = viewingOnlyStripesOf(part<QWidget>(window(), panel));
      EXPECT_TRUE(!stripes || !stripes->isVisible()) << panel;
    }
  };
  noStripes();
  MediaPlayer* player = state.player();
  const auto currentWordIs = [&](const char* uuid) {
    return testsupport::waitUntil([&] { return state.currentWord() && state.currentWord()->uuid() == uuid; });
  };
  ASSERT_TRUE(currentWordIs("w0"));
  const Value before = shownCaptionPages();
  ASSERT_EQ(storedPages(), before);

  auto* toolbar = part<QWidget>(window(), "toolbarCaptions");
  auto* mergeNext = part<QToolButton>(window(), "mergePageNextButton");
  auto* nextCount = part<QLabel>(window(), "moveWordNextLineCountLabel");
  auto* issues = part<QToolButton>(window(), "captionIssuesButton");
  ASSERT_TRUE(toolbar && mergeNext && nextCount && issues);
  EXPECT_TRUE(testsupport::waitUntil([&] { return mergeNext->isVisible() && mergeNext->isEnabled(); }));
  // Merging would pass the one line a page allows: the button warns.
  EXPECT_EQ(mergeNext->property("captionToolbarTint").toString(), "warning");
  EXPECT_FALSE(part<QToolButton>(window(), "mergePagePreviousButton")->isEnabled());
  // The issues button counts the three pages that read too fast.
  EXPECT_TRUE(testsupport::waitUntil([&] { return issues->text() == "3"; })) << issues->text().toStdString();
  EXPECT_EQ(issues->toolTip(), "View caption issues");
  // The warning colour shows while the window is the active one (else the faded normal tint).
  window().activateWindow();
  if (QTest::qWaitForWindowActive(&window())) {
    app_->captionEditing()->refreshCaptionButtons();
    EXPECT_EQ(mergeNext->property("captionToolbarDrawn").toString(),
              "cpn-tb-merge-next|" + captionstyle::warningTintColor().name(QColor::HexArgb));
  }
  EXPECT_FALSE(testsupport::saveScreenshot(toolbar, "caption_toolbar_enabled").isEmpty());

  // The button merges p0 into p1: both lines on p1, over the video and in the store.
  const auto mergedShown = [&] {
    const QBCaptionPagePtr& shown = captions().currentCaptionPage();
    return shown && shown->uuid() == "p1" && shown->assembledLines() == QStringList{"Word0 Word1", "Word2 Word3"};
  };
  QTest::mouseClick(mergeNext, Qt::LeftButton);
  ASSERT_TRUE(testsupport::waitUntil(mergedShown));
  EXPECT_TRUE(shownCaptionPages().child("p0").isNull());
  EXPECT_EQ(storedPages(), shownCaptionPages());
  noStripes();
  EXPECT_FALSE(testsupport::saveScreenshot(&window(), "caption_toolbar_after_merge").isEmpty());

  // Edit > Undo shows and stores both pages again.
  ASSERT_TRUE(chooseMenuItem(QStringLiteral("Edit"), QStringLiteral("Undo Merge Caption Pages")));
  ASSERT_TRUE(testsupport::waitUntil([&] { return shownCaptionPages() == before; }));
  EXPECT_EQ(storedPages(), before);
  ASSERT_TRUE(captionsModeShowsPage("p0"));

  // Shift+Ctrl+Right does what the button does.
  ASSERT_TRUE(testsupport::waitUntil([&] { return mergeNext->isEnabled(); }));
  EXPECT_EQ(app_->keyHandler()->keyDown({Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier, false, {}}),
            KeyDisposition::Taken);
  ASSERT_TRUE(testsupport::waitUntil(mergedShown));
  EXPECT_EQ(storedPages(), shownCaptionPages());
  ASSERT_TRUE(chooseMenuItem(QStringLiteral("Edit"), QStringLiteral("Undo Merge Caption Pages")));
  ASSERT_TRUE(testsupport::waitUntil([&] { return shownCaptionPages() == before; }));

  // "Next caption" lands on p1's first word, and the layer shows p1.
  QTest::mouseClick(part<QToolButton>(window(), "navigationButton9"), Qt::LeftButton);
  ASSERT_TRUE(testsupport::waitUntil([&] { return player->currentTime() == MediaTime::make(1000, 1000); }));
  ASSERT_TRUE(captionsModeShowsPage("p1"));
  ASSERT_TRUE(currentWordIs("w2"));

  // On "Word3", Alt+S splits p1's line there; the page keeps its times.
  player->seekToTime(MediaTime::make(1600, 1000), MediaTime::zero(), MediaTime::zero(), nullptr);
  ASSERT_TRUE(currentWordIs("w3"));
  auto* split = part<QToolButton>(window(), "splitPageButton");
  ASSERT_TRUE(testsupport::waitUntil([&] { return split->isEnabled(); }));
  EXPECT_EQ(split->toolTip(), "Split line   Alt+S");
  EXPECT_EQ(app_->keyHandler()->keyDown({Qt::Key_S, Qt::AltModifier, false, QStringLiteral("s")}), KeyDisposition::Taken);
  ASSERT_TRUE(testsupport::waitUntil([&] {
    const QBCaptionPagePtr& shown = captions().currentCaptionPage();
    return shown && shown->uuid() == "p1" && shown->assembledLines() == QStringList{"Word2", "Word3"};
  }));
  EXPECT_EQ(storedPages(), shownCaptionPages());
  EXPECT_EQ(shownCaptionPages().child("p1").child("start_frame"), before.child("p1").child("start_frame"));
  // Now "Word3" begins a line: the button splits the page there.
  EXPECT_TRUE(testsupport::waitUntil([&] { return split->toolTip() == "Split caption   Alt+S"; }));

  // Shift+Right moves "Word3" on to p2's line of the same speaker; the count follows.
  ASSERT_TRUE(testsupport::waitUntil([&] { return nextCount->text() == "1"; })) << nextCount->text().toStdString();
  EXPECT_EQ(app_->keyHandler()->keyDown({Qt::Key_Right, Qt::ShiftModifier, false, {}}), KeyDisposition::Taken);
  ASSERT_TRUE(testsupport::waitUntil([&] {
    const QBCaptionPagePtr p2 = app_->captionEditing()->captionPageForUUID("p2");
    return p2 && p2->assembledLines() == QStringList{"Word3 Word4 Word5."};
  }));
  EXPECT_EQ(app_->captionEditing()->captionPageForUUID("p1")->assembledLines(), QStringList{"Word2"});
  EXPECT_EQ(storedPages(), shownCaptionPages());
  EXPECT_EQ(state.undoManager()->undoActionName(), "Move Words Between Lines");
  EXPECT_TRUE(testsupport::waitUntil([&] { return nextCount->text() != "1"; }));

  // While an editor popover is open nothing on the toolbar may be pressed.
  state.setCaptionEditorPopoverOpen(true);
  EXPECT_FALSE(split->isEnabled());
  EXPECT_FALSE(mergeNext->isEnabled());
  EXPECT_FALSE(testsupport::saveScreenshot(toolbar, "caption_toolbar_disabled").isEmpty());
  state.setCaptionEditorPopoverOpen(false);

  // The issues list: one row a page with issues, each with its time, its first line and its chip;
  // the button counts them; a click on the last row lands on that page.
  const std::vector<QBCaptionPagePtr> withIssues = captions().pagesWithIssues();
  ASSERT_GE(withIssues.size(), 2u);
  EXPECT_EQ(withIssues.front()->uuid(), "p0");
  EXPECT_TRUE(testsupport::waitUntil([&] { return issues->text() == QString::number(withIssues.size()); }));
  QTest::mouseClick(issues, Qt::LeftButton);
  QWidget* popover = nullptr;
  ASSERT_TRUE(testsupport::waitUntil([&] {
    popover = window().findChild<QWidget*>("captionIssuesView");
    return popover && popover->isVisible();
  }));
  QWidget* popoverWindow = popover->window();
  const auto rowButtons = popover->findChildren<QPushButton*>(QRegularExpression("^captionIssueRowButton"));
  ASSERT_EQ(rowButtons.size(), qsizetype(withIssues.size()));
  const QList<QLabel*> labels = popover->findChildren<QLabel*>();
  const auto hasLabel = [&](const QString& text) {
    return std::any_of(labels.begin(), labels.end(), [&](QLabel* l) { return l->text() == text; });
  };
  EXPECT_TRUE(hasLabel("Caption Issues"));
  EXPECT_TRUE(hasLabel("00:00:00:00"));
  EXPECT_TRUE(hasLabel("Word0 Word1"));
  EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* l) { return l->text().endsWith(" CPS"); }));
  EXPECT_FALSE(testsupport::saveScreenshot(popoverWindow, "caption_issues_popover").isEmpty());
  const QBCaptionPagePtr last = withIssues.back();
  const MediaTime landing = app_->captionEditing()->navigationLandingTimeForCaptionPage(last);
  QTest::mouseClick(rowButtons.back(), Qt::LeftButton);
  ASSERT_TRUE(testsupport::waitUntil([&] { return player->currentTime() == landing; }));
  ASSERT_TRUE(captionsModeShowsPage(last->uuid()));
  EXPECT_TRUE(popoverWindow->isVisible()) << "the list stays open";

  // Without issues the button shows its checkmark, and the open list says so.
  captions().setPagesWithIssues({});
  app_->captionEditing()->refreshCaptionIssuesButton();
  EXPECT_TRUE(issues->text().isEmpty());
  EXPECT_FALSE(issues->icon().isNull());
  EXPECT_EQ(issues->accessibleDescription(), "No caption issues");
  QWidget* none = nullptr;
  ASSERT_TRUE(testsupport::waitUntil([&] {
    auto* label = window().findChild<QWidget*>("noIssuesLabel");
    none = label ? label->window() : nullptr;
    return none && none->isVisible();
  }));
  EXPECT_FALSE(testsupport::saveScreenshot(none, "caption_issues_popover_none").isEmpty());
  EXPECT_FALSE(testsupport::saveScreenshot(toolbar, "caption_toolbar_no_issues").isEmpty());
  none->close();

  // The settings button opens the sheet over the pages the file has; Cancel changes nothing.
  const Value pagesBeforeSheet = shownCaptionPages();
  QTest::mouseClick(part<QToolButton>(window(), "captionSettingsButton"), Qt::LeftButton);
  QBCaptionSettingsViewController* sheet = nullptr;
  ASSERT_TRUE(testsupport::waitUntil([&] { return (sheet = captionSettingsSheet()) != nullptr; }));
  ASSERT_TRUE(sheet->model());
  EXPECT_FALSE(sheet->model()->isInitialPass());
  QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
  ASSERT_TRUE(testsupport::waitUntil([&] { return captionSettingsSheet() == nullptr; }));
  EXPECT_EQ(shownCaptionPages(), pagesBeforeSheet);
}

}  // namespace

// The speakers panel and the speaker rows in the window, on a file of Ada and Bob in the mode
// "name": a rename typed in the panel reaches the transcript's rows and the caption layer, and
// Edit ▸ Undo and Redo take it back and forth (store included); the mode pop-up's "NAME:" and the
// visibility pull-down change the layer; the controls beside the current word and Ctrl+Down move
// the next turn's start; a speaker row's delete button, shown under the mouse, deletes the turn
// with its words, and Undo brings them back.
TEST_F(CaptionsModeWiring, TheSpeakersPanelAndTheSpeakerRowsEditSpeakersInTheWindow) {
  const QBFilePtr file = captionedVideo(false, {QStringLiteral("name")});
  ASSERT_TRUE(openAndReach(file, QBViewingModeCaptions));
  ASSERT_TRUE(captionsModeShowsPage("p0"));
  ASSERT_TRUE(shotChangesStored());
  AppState& state = app_->state();
  QBSpeakersViewController* panel = window().speakersPanel();
  ASSERT_TRUE(panel);
  auto rowTexts = [&] {
    QStringList rows;
    for (int r = 0; r < panel->tableView()->rowCount(); ++r) {
      QBTableCellViewSpeaker* cell = panel->tableView()->cellAtRow(r);
      rows << cell->nameField()->text() + " " + cell->rangeCountDisplay()->text();
    }
    return rows;
  };
  ASSERT_TRUE(testsupport::waitUntil([&] { return rowTexts() == QStringList{"Ada 1", "Bob 1"}; }))
      << rowTexts().join('|').toStdString();
  EXPECT_EQ(panel->containerCaptionsHeight(), 116);
  EXPECT_EQ(panel->captionsSpeakerModePopUp()->currentData().toString(), "name");
  EXPECT_EQ(panel->captionsVisibilityPopUp()->text(), "All Speakers");
  auto* table = part<QBTableViewTranscript>(window(), "tableView");
  ASSERT_TRUE(table);
  auto rowName = [&](qint64 row) {
    QBTableCellViewSpeakerRange* cell = table->speakerCellAtRow(row);
    return cell ? cell->popup()->currentText() : QString();
  };
  const QBSpeakerPtr ada = state.speakerRanges()->at(0)->speaker();
  const QString adaName = node("transcripts") + "/speakers/s1/name";

  // Ada renamed to Anna in her row: the transcript's row and the layer's prefix follow.
  QBSpeakerNameField* field = panel->tableView()->cellAtRow(0)->nameField();
  QTest::mouseClick(field, Qt::LeftButton);
  field->selectAll();
  QTest::keyClicks(field, QStringLiteral("Anna"));
  QTest::keyClick(field, Qt::Key_Return);
  ASSERT_TRUE(testsupport::waitUntil([&] { return ada->name() == QStringLiteral("Anna"); }));
  EXPECT_TRUE(testsupport::waitUntil([&] { return rowName(0) == QStringLiteral("Anna"); }));
  EXPECT_TRUE(testsupport::waitUntil([&] { return shownLines() == QStringList{QStringLiteral("Anna: Word0 Word1")}; }))
      << shownLines().join('|').toStdString();
  EXPECT_EQ(stored(adaName), Value("Anna"));
  EXPECT_FALSE(testsupport::saveScreenshot(&window(), "speakers_window_after_rename").isEmpty());
  ASSERT_TRUE(chooseMenuItem(QStringLiteral("Edit"), QStringLiteral("Undo Edit Speaker Name")));
  ASSERT_TRUE(testsupport::waitUntil([&] { return ada->name() == QStringLiteral("Ada"); }));
  EXPECT_TRUE(testsupport::waitUntil([&] { return shownLines() == QStringList{QStringLiteral("Ada: Word0 Word1")}; }))
      << shownLines().join('|').toStdString();
  EXPECT_TRUE(testsupport::waitUntil([&] { return rowName(0) == QStringLiteral("Ada") && rowTexts().front() == "Ada 1"; }));
  EXPECT_EQ(stored(adaName), Value("Ada"));
  ASSERT_TRUE(chooseMenuItem(QStringLiteral("Edit"), QStringLiteral("Redo Edit Speaker Name")));
  ASSERT_TRUE(testsupport::waitUntil([&] { return ada->name() == QStringLiteral("Anna"); }));

  // The mode pop-up's "NAME:" puts the name in capitals.
  QComboBox* mode = panel->captionsSpeakerModePopUp();
  mode->setCurrentIndex(mode->findText(QStringLiteral("NAME:")));
  emit mode->activated(mode->currentIndex());
  EXPECT_TRUE(testsupport::waitUntil([&] { return shownLines() == QStringList{QStringLiteral("ANNA: Word0 Word1")}; }))
      << shownLines().join('|').toStdString();
  EXPECT_EQ(file->captionsSpeakerMode(), "nameUpper");

  // Bob hidden from the visibility pull-down: his page loses its prefix.
  ASSERT_TRUE(seekTo(2100));
  ASSERT_TRUE(testsupport::waitUntil([&] { return shownLines() == QStringList{QStringLiteral("BOB: Word4 Word5.")}; }))
      << shownLines().join('|').toStdString();
  QAction* bobItem = nullptr;
  for (QAction* action : panel->visibilityMenu()->actions())
    if (action->text() == QStringLiteral("Bob")) bobItem = action;
  ASSERT_TRUE(bobItem);
  EXPECT_TRUE(bobItem->isChecked());
  bobItem->trigger();
  EXPECT_TRUE(testsupport::waitUntil([&] {
    const QStringList lines = shownLines();
    return !lines.isEmpty() && lines.front().startsWith(QStringLiteral("Word"));
  })) << shownLines().join('|').toStdString();
  EXPECT_TRUE(testsupport::waitUntil([&] { return panel->captionsVisibilityPopUp()->text() == "1 of 2 Speakers"; }));
  EXPECT_FALSE(testsupport::saveScreenshot(&window(), "speakers_window_visibility").isEmpty());

  // The controls beside Word1 (Anna's second word): the next-range button moves Bob's turn to
  // start there, and Undo puts it back; then Ctrl+Down does the same.
  const QBSpeakerRangePtr bob = state.speakerRanges()->at(1);
  const QString bobStart = node("transcripts") + "/speaker_ranges/r2/start";
  ASSERT_TRUE(seekTo(600));
  state.setCurrentWord(state.words()->at(1));
  state.setCurrentWordIndex(1);
  app_->speakersController()->refreshSpeakerRangeChangesAllowed();
  QAbstractButton* next = state.speakerRangeNextButton();
  ASSERT_TRUE(next);
  ASSERT_TRUE(testsupport::waitUntil([&] { return next->isVisible(); }));
  EXPECT_FALSE(testsupport::saveScreenshot(&window(), "speakers_window_range_controls").isEmpty());
  const QStringList before = shownLines();
  next->click();
  ASSERT_TRUE(testsupport::waitUntil([&] { return bob->start() == 500; }));
  EXPECT_EQ(stored(bobStart), Value(500));
  // Anna's turn now ends at Word0: the page at the playhead is laid out again.
  EXPECT_TRUE(testsupport::waitUntil([&] { return shownLines() != before; })) << before.join('|').toStdString();
  EXPECT_EQ(storedPages(), shownCaptionPages());
  ASSERT_TRUE(chooseMenuItem(QStringLiteral("Edit"), QStringLiteral("Undo Speaker Range Start Time")));
  ASSERT_TRUE(testsupport::waitUntil([&] { return bob->start() == 1500; }));
  EXPECT_EQ(stored(bobStart), Value(1500));
  ASSERT_TRUE(seekTo(600));
  state.setCurrentWord(state.words()->at(1));
  state.setCurrentWordIndex(1);
  QWidget* keys = window().centralWidget()->focusProxy();
  ASSERT_TRUE(keys);
  keys->setFocus();
  QTest::keyClick(keys, Qt::Key_Down, Qt::ControlModifier);
  ASSERT_TRUE(testsupport::waitUntil([&] { return bob->start() == 500; }));
  ASSERT_TRUE(chooseMenuItem(QStringLiteral("Edit"), QStringLiteral("Undo Speaker Range Start Time")));
  ASSERT_TRUE(testsupport::waitUntil([&] { return bob->start() == 1500; }));

  // The mouse over Bob's speaker row shows its delete button; a click deletes his turn and its
  // words; Undo brings both back.
  QBTableCellViewSpeakerRange* bobRow = nullptr;
  ASSERT_TRUE(testsupport::waitUntil([&] { return (bobRow = table->speakerCellAtRow(2)) != nullptr; }));
  const QPoint inRow = bobRow->rect().center() + QPoint(120, 0);
  int nudge = 0;
  // Moved over again while the button does not show: a reload of the rows still to come from the
  // undo hides every button until the mouse next moves.
  ASSERT_TRUE(testsupport::waitUntil([&] {
    bobRow = table->speakerCellAtRow(2);
    if (!bobRow) return false;
    // (A move to where the mouse already is reaches nobody.)
    if (!bobRow->deleteButton()->isVisible()) QTest::mouseMove(bobRow, inRow + QPoint(nudge = 1 - nudge, 0));
    return bobRow->deleteButton()->isVisible() && bobRow->deleteButtonOpacity() == 1;
  }));
  EXPECT_FALSE(table->speakerCellAtRow(0)->deleteButton()->isVisible());
  EXPECT_FALSE(testsupport::saveScreenshot(&window(), "speakers_window_delete_button").isEmpty());
  const size_t words = state.words()->size();
  QTest::mouseClick(bobRow->deleteButton(), Qt::LeftButton);
  ASSERT_TRUE(testsupport::waitUntil([&] { return state.speakerRanges()->size() == 1; }));
  EXPECT_EQ(state.words()->size(), words - 3);
  EXPECT_EQ(stored(node("transcripts") + "/speaker_ranges/r2/deleted"), Value(true));
  ASSERT_TRUE(chooseMenuItem(QStringLiteral("Edit"), QStringLiteral("Undo Delete Speaker Range")));
  ASSERT_TRUE(testsupport::waitUntil([&] { return state.speakerRanges()->size() == 2; }));
  EXPECT_EQ(state.words()->size(), words);
  EXPECT_TRUE(testsupport::waitUntil([&] { return rowTexts() == QStringList{"Anna 1", "Bob 1"}; }))
      << rowTexts().join('|').toStdString();
}

namespace {

// Words overrides in the launched window: Alt+O over two selected words opens the caption page
// editor over the timeline at the playhead with the page's text; Ctrl+Return overrides the page,
// shown over the video and stored; Edit > Undo and Redo; typing into an overridden word reopens its
// editor; the button's edit form reopens it with "Delete Override", which gives the words their
// pages back.
TEST_F(CaptionsModeWiring, AWordsOverrideIsTypedInTheEditorUndoneRedoneAndDeleted) {
  defaults_->setBool(QString::fromLatin1(DefaultsKeys::QBAutoPlayAfterEditing), false);
  const QBFilePtr file = captionedVideo();
  ASSERT_TRUE(openAndReach(file, QBViewingModeCaptions));
  ASSERT_TRUE(captionsModeShowsPage("p0"));
  ASSERT_TRUE(shotChangesStored());
  const Value before = storedPages();
  AppState& state = app_->state();
  CaptionEditingController* editing = app_->captionEditing();
  auto* button = window().overrideWordsControlsView();
  auto* table = part<QBTableViewTranscript>(window(), "tableView");

  // The two words of p0 selected: the button shows its add form beside them.
  state.setSelectionWordStart(state.words()->at(0));
  state.setSelectionWordEnd(state.words()->at(1));
  editing->refreshOverrideControls();
  // Seen once it has faded in.
  ASSERT_TRUE(testsupport::waitUntil([&] { return button->isVisible() && button->opacity() == 1; }));
  EXPECT_EQ(button->form(), overridecontrols::Form::Add);
  EXPECT_FALSE(testsupport::saveScreenshot(&window(), "override_button_add").isEmpty());

  // Alt+O: the editor over the timeline at the playhead, one card holding the page's text.
  QWidget* keys = window().centralWidget()->focusProxy();
  ASSERT_TRUE(keys);
  keys->setFocus();
  QTest::keyClick(keys, Qt::Key_O, Qt::AltModifier);
  CaptionEditorWindow* editorWindow = app_->captionEditorWindow();
  ASSERT_TRUE(testsupport::waitUntil([&] { return editorWindow->popover() && editorWindow->popover()->isVisible(); }));
  QBCaptionPageEditingViewController* editor = editorWindow->editor();
  ASSERT_TRUE(editor);
  EXPECT_TRUE(state.captionEditorPopoverOpen());
  EXPECT_EQ(editor->currentPageTexts(), QStringList{"Word0 Word1"});
  QWidget* timeline = window().timeline();
  const int playheadX = timeline->mapToGlobal(QPoint(timeline->width() / 2, 0)).x();
  EXPECT_NEAR(editorWindow->popover()->geometry().center().x(), playheadX, 2);
  EXPECT_LT(editorWindow->popover()->geometry().bottom(), timeline->mapToGlobal(QPoint(0, timeline->height())).y());

  // The card's text replaced: the preview shows it over the video as it is typed.
  QBCaptionPageEditingTextView* field = editor->field(0);
  ASSERT_TRUE(testsupport::waitUntil([&] { return field->hasFocus() || QApplication::focusWidget() == field; }));
  field->selectAll();
  QTest::keyClicks(field, QStringLiteral("Hello there"));
  ASSERT_TRUE(testsupport::waitUntil([&] { return shownLines() == QStringList{"Hello there"}; }));
  EXPECT_FALSE(testsupport::saveScreenshot(&window(), {editorWindow->popover()}, "override_editor_preview").isEmpty());
  QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);

  // Done: the popover closes, the layer shows the override's page, the button its edit form, and
  // the store holds the override and its page.
  ASSERT_TRUE(testsupport::waitUntil([&] { return !editorWindow->popover() && !state.captionEditorPopoverOpen(); }));
  ASSERT_TRUE(state.captionWordsOverrides() && state.captionWordsOverrides()->size() == 1u);
  const QBCaptionWordsOverridePtr wordsOverride = state.captionWordsOverrides()->front();
  ASSERT_EQ(wordsOverride->captionPages().size(), 1);
  const QString pageUUID = wordsOverride->captionPages().first()->uuid();
  ASSERT_TRUE(seekTo(0));
  ASSERT_TRUE(testsupport::waitUntil([&] { return shownLines() == QStringList{"Hello there"}; }));
  ASSERT_TRUE(testsupport::waitUntil([&] { return button->isVisible() && button->form() == overridecontrols::Form::Edit; }));
  EXPECT_FALSE(testsupport::saveScreenshot(&window(), "override_after_done").isEmpty());
  ASSERT_TRUE(testsupport::waitUntil([&] { return !storedPages().child(pageUUID).isNull(); }));
  EXPECT_TRUE(storedPages().child("p0").isNull());
  const Value storedOverride = stored(node("transcripts") + "/captions/words_overrides/" + wordsOverride->uuid());
  EXPECT_EQ(storedOverride.child("page_uuids").child(pageUUID).toInt(-1), 0);
  const Value overridden = storedPages();

  // Edit > Undo: the page as before, in the layer and the store; Edit > Redo: overridden again.
  ASSERT_TRUE(chooseMenuItem(QStringLiteral("Edit"), QStringLiteral("Undo Override Words")));
  ASSERT_TRUE(testsupport::waitUntil([&] { return storedPages() == before; }));
  ASSERT_TRUE(testsupport::waitUntil([&] { return shownLines() == QStringList{"Word0 Word1"}; }));
  ASSERT_TRUE(chooseMenuItem(QStringLiteral("Edit"), QStringLiteral("Redo Override Words")));
  ASSERT_TRUE(testsupport::waitUntil([&] { return storedPages() == overridden; }));
  ASSERT_TRUE(testsupport::waitUntil([&] { return shownLines() == QStringList{"Hello there"}; }));

  // Typing into an overridden word reopens its editor; Escape closes it.
  QBTextView* row = nullptr;
  ASSERT_TRUE(testsupport::waitUntil([&] {
    row = table->textViewAtRow(1, false);
    return row && row->isVisible() && row->rowText();
  }));
  const QBWordPtr word = state.words()->at(1);
  const std::vector<QRectF> rects =
      row->rowText()->lineRectsOfRun({word->characterStart(), word->characterEnd() - word->characterStart()});
  ASSERT_FALSE(rects.empty());
  QTest::mouseDClick(row, Qt::LeftButton, {}, rects.front().center().toPoint());
  QTest::mouseRelease(row, Qt::LeftButton, {}, rects.front().center().toPoint());
  ASSERT_TRUE(testsupport::waitUntil([&] { return editorWindow->popover() && editorWindow->popover()->isVisible(); }));
  EXPECT_EQ(editorWindow->editor()->currentPageTexts(), QStringList{"Hello there"});
  editorWindow->editor()->cancel();
  ASSERT_TRUE(testsupport::waitUntil([&] { return !editorWindow->popover() && !state.isEditing(); }));

  // The button's edit form reopens the editor with "Delete Override"; Delete gives the words their
  // pages back.
  state.setSelectionWordStart(state.words()->at(0));
  state.setSelectionWordEnd(state.words()->at(1));
  editing->refreshOverrideControls();
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return button->isVisible() && button->opacity() == 1 && button->form() == overridecontrols::Form::Edit; }));
  EXPECT_FALSE(testsupport::saveScreenshot(&window(), "override_button_edit").isEmpty());
  QTest::mouseClick(button->overrideButton(), Qt::LeftButton);
  ASSERT_TRUE(testsupport::waitUntil([&] { return editorWindow->popover() && editorWindow->popover()->isVisible(); }));
  QPushButton* remove = editorWindow->editor()->deleteButton();
  ASSERT_TRUE(remove);
  EXPECT_EQ(remove->text(), QStringLiteral("Delete Override"));
  QTest::mouseClick(remove, Qt::LeftButton);
  ASSERT_TRUE(testsupport::waitUntil([&] { return !editorWindow->popover(); }));
  EXPECT_TRUE(state.captionWordsOverrides()->empty());
  ASSERT_TRUE(testsupport::waitUntil([&] { return shownLines() == QStringList{"Word0 Word1"}; }));
  EXPECT_FALSE(word->isOverridden());
  ASSERT_TRUE(word->captionPage());
  EXPECT_EQ(word->captionPage()->words().size(), 2);
  EXPECT_TRUE(testsupport::waitUntil([&] { return storedPages().child(pageUUID).isNull(); }));
  EXPECT_TRUE(stored(node("transcripts") + "/captions/words_overrides/" + wordsOverride->uuid()).isNull());
}

}  // namespace
