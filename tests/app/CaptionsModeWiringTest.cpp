// Captions mode in the launched application: a file whose store holds caption pages opens straight
// into captions mode from the files list, with the page at the playhead over the video, the
// statistics under it, the caption type badge and the shot changes detected and stored; removing
// all speaker ranges lays the pages out anew and stores them as shown; turning Captions off asks,
// and Delete Captions returns to the transcript with the caption data gone. A word edited in
// captions mode lays its page out again, with undo and redo, over the video and in the store.

#include "OpenFileApp.h"
#include "WindowParts.h"

#include "captions/CaptionPageStore.h"
#include "captions/QBCaptionLayer.h"
#include "captions/QBCaptionsManager.h"
#include "cloud/MetadataTree.h"
#include "model/QBCaptionPage.h"
#include "model/QBWord.h"
#include "platform/media/MediaFixtures.h"
#include "platform/system/UndoManager.h"
#include "transcript/QBTableViewTranscript.h"
#include "transcript/KeyHandler.h"
#include "transcript/QBTextView.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

namespace {

class CaptionsModeWiring : public OpenFileApp {
 protected:
  static constexpr const char* kFile = "CAPTIONED";

  // Six words over the first three seconds, three of Ada's and three of Bo's, two to a caption
  // page: p0 (frames 0-24), p1 (25-49), p2 (50-74) at 25 fps. No shot changes yet. The file record
  // holds the caption keys a file in captions mode has.
  // With `twoLinePages`, each page shows its two words on two lines.
  QBFilePtr captionedVideo(bool twoLinePages = false) {
    Value::Object words, pages;
    for (int i = 0; i < 6; ++i) {
      words.emplace(QStringLiteral("w%1").arg(i),
                    Value(Value::Object{{"name", Value(QStringLiteral("Word%1").arg(i))},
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
                                       {"max_lines_per_page", Value(2)},
                                       {"max_characters_per_second", Value(17)},
                                       {"min_caption_duration_seconds", Value(1.0)},
                                       {"max_caption_duration_seconds", Value(6.0)},
                                       {"min_gap_frames", Value(2)}});
    write(QStringLiteral("files/%1").arg(kFile),
          Value(Value::Object{{"duration", Value(4000)},
                              {"caption_type", Value("closed")},
                              {"caption_words_mode", Value("verbatim")},
                              {"caption_speaker_mode", Value("none")},
                              {"caption_lyrics_format", Value("single")},
                              {"caption_template_uuid", Value("T1")},
                              {"caption_frame_duration", Value("1/25s")},
                              {"caption_settings", settings}}));
    const QBFilePtr file = videoFile(
        kFile, mediafixtures::pattern25(),
        Value(Value::Object{
            {"words", Value(words)},
            {"speakers", Value(Value::Object{{"s1", Value(Value::Object{{"name", Value("Ada")}, {"color", Value("blue")}})},
                                             {"s2", Value(Value::Object{{"name", Value("Bo")}, {"color", Value("red")}})}})},
            {"speaker_ranges", Value(Value::Object{{"r1", Value(Value::Object{{"speaker", Value("s1")}, {"start", Value(0)}})},
                                                   {"r2", Value(Value::Object{{"speaker", Value("s2")}, {"start", Value(1500)}})}})},
            {"captions", Value(Value::Object{{"pages", Value(pages)}})}}));
    // As the files list has read them from the file record.
    file->setDuration(4000);
    file->setCaptionType(QStringLiteral("closed"));
    file->setWordsMode(QStringLiteral("verbatim"));
    file->setCaptionSettings(metadata::captionSettingsFromRecord(settings));
    return file;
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

  // Chooses the item of that title in the menu bar's menu of that title, as the user does: the menu
  // opened under its title (its items validated as it shows), the item clicked. False when the item
  // is missing or disabled.
  bool chooseMenuItem(const QString& menuTitle, const QString& itemTitle) {
    QMenu* menu = nullptr;
    for (QAction* title : window().menuBar()->actions())
      if (title->text() == menuTitle) menu = title->menu();
    if (!menu) return false;
    menu->popup(window().menuBar()->mapToGlobal(window().menuBar()->actionGeometry(menu->menuAction()).bottomLeft()));
    if (!testsupport::waitUntil([&] { return menu->isVisible(); })) return false;
    QAction* item = nullptr;
    for (QAction* action : menu->actions())
      if (action->text() == itemTitle && action->isVisible()) item = action;
    if (!item || !item->isEnabled()) {
      menu->hide();
      return false;
    }
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    return testsupport::waitUntil([&] { return !menu->isVisible(); });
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

  // Opened again, the file stays in the transcript: the default viewing mode (captions) finds no
  // pages to show, and the button it turns on goes back off.
  QTest::mouseClick(part<QToolButton>(window(), "viewFilesButton"), Qt::LeftButton);
  ASSERT_TRUE(testsupport::waitUntil([&] { return app_->state().currentMode() == QBViewingModeFiles; }));
  QSignalSpy toggles(captionsButton, &QAbstractButton::toggled);
  ASSERT_TRUE(openAndReachTranscript(file));
  ASSERT_TRUE(testsupport::waitUntil([&] { return toggles.count() >= 2; }));
  EXPECT_EQ(toggles.last().value(0).toBool(), false);
  EXPECT_EQ(app_->state().currentMode(), QBViewingModeTranscript);
  EXPECT_FALSE(captionsButton->isChecked());
  EXPECT_FALSE(app_->state().captionPages() && !app_->state().captionPages()->empty());
}

// Words edited in captions mode lay their page out again: the layer over the video and the store
// follow, and Edit > Undo and Redo bring the pages back in both. Deleting every word of a page
// removes it.
TEST_F(CaptionsModeWiring, AWordEditedInCaptionsModeLaysItsPageOutAgainWithUndo) {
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

}  // namespace
