// A word retyped in the launched application while the disk under the database is full: the
// database refuses the write, the row shows the stored word again, nothing is left to undo, and
// one alert tells the user why.

#include "AppOnTemporaryData.h"

#include "cloud/DatabaseReference.h"
#include "cloud/FilesListController.h"
#include "cloud/LocalFileData.h"
#include "cloud/SecurityBookmark.h"
#include "model/QBFile.h"
#include "model/QBMediaFile.h"
#include "model/QBWord.h"
#include "platform/clouddb/SqliteStore.h"
#include "platform/media/MediaFixtures.h"
#include "platform/media/MediaPlayer.h"
#include "platform/system/UndoManager.h"
#include "support/FullDisk.h"
#include "transcript/QBTableViewTranscript.h"
#include "transcript/QBTextView.h"
#include "transcript/TextViewEditing.h"
#include "transcript/WordEditingController.h"

#include <QApplication>
#include <QMessageBox>
#include <QStackedWidget>

namespace {

using clouddb::Value;

// Runs one refused edit through the launched application and checks it in three places: the row on
// screen, the words in the state, and the database file. The fixture installs the full-disk switch
// before launch; transcribedFile writes a small transcript through a store of its own, and the
// test then opens it by emitting the files list's load request. The disk is filled only once the
// words are on screen, because the setup writes to the same file. It is freed before the file is
// read back and compared with the value taken before the edit.
Value object(std::initializer_list<std::pair<const QString, Value>> items) { return Value(Value::Object(items)); }

class SaveFailureWiring : public AppOnTemporaryData {
 protected:
  void SetUp() override {
    AppOnTemporaryData::SetUp();
    testsupport::FullDisk::install();  // before the application opens the database
  }
  void TearDown() override {
    // Freed here as well as at the end of the test, because a failed ASSERT leaves the test early
    // and the switch is static, so the next test would start with a full disk.
    testsupport::FullDisk::free();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(w)) box->close();
    AppOnTemporaryData::TearDown();
  }

  QString storeFile() const { return dataDir_.filePath("database.sqlite"); }

  // A transcribed file of the signed-in user, "Hello world today" in one speaker range, written as
  // the transcription service writes it; its media is the generated test pattern.
  QBFilePtr transcribedFile(AppDelegate& app) {
    const QString uid = app.state().currentUser()->uid();
    // A second store on the file the application already has open, so these rows arrive as another
    // writer's and not through the application's own database object.
    clouddb::SqliteStore service(storeFile());
    EXPECT_TRUE(service.setValueAt({"files", "SAVE1"}, object({{"owner", uid}, {"name", "Interview.mp4"}, {"status", 30}})));
    Value::Object words;
    int i = 0;
    for (const char* name : {"Hello", "world", "today"}) {
      // Gives w0 100 to 500, w1 600 to 1000 and w2 1100 to 1500: in order, with a gap of 100
      // between words.
      words.emplace(QStringLiteral("w%1").arg(i),
                    object({{"name", name}, {"start", 100 + 500 * i}, {"end", 500 + 500 * i}, {"status", 1}}));
      ++i;
    }
    EXPECT_TRUE(service.setValueAt({"transcripts", "SAVE1"},
                                   object({{"words", Value(words)},
                                           {"speakers", object({{"s1", object({{"name", "Ada"}, {"color", "blue"}})}})},
                                           {"speaker_ranges", object({{"r1", object({{"speaker", "s1"}, {"start", 0}})}})}})));
    const QString media = mediafixtures::pattern25();
    if (const auto bookmark = securityBookmark::bookmarkDataWithURL(QUrl::fromLocalFile(media))) {
      app.localFileData()->replaceEntryForFileUUID(
          "SAVE1", {{localData::kMediaFiles, QVariantList{QVariantMap{{localData::kFileBookmark, *bookmark}}}}});
    }
    // Built by hand with the uuid, name and status stored above; the uuid must stay SAVE1, since
    // the transcript and the local file entry are keyed by it.
    auto file = std::make_shared<QBFile>();
    file->setUuid("SAVE1");
    file->setName("Interview.mp4");
    file->setStatus(30);
    file->setFileType(1);
    file->setFileMetadataRef(makeDatabaseReference(app.state().filesMetadataRef().child("SAVE1")));
    auto mediaFile = std::make_shared<QBMediaFile>();
    mediaFile->setFilePath(media);
    file->setMediaFiles({mediaFile});
    return file;
  }

  // Gives an empty string while the table or row is missing or an edit is open, so a wait on this
  // text cannot be met by what an open editor holds.
  static QString rowText(AppDelegate& app) {
    auto* table = part<QBTableViewTranscript>(*app.mainWindow(), "tableView");
    QBTextView* words = table ? table->textViewAtRow(1, false) : nullptr;
    return words && !words->isEditOpen() ? words->text() : QString();
  }
};

TEST_F(SaveFailureWiring, ARetypedWordTheFullDiskRefusesComesBackWithOneAlertSayingWhy) {
  auto app = launchSignedIn(namedRecord());
  ASSERT_TRUE(app->state().currentUser());
  app->mainWindow()->resize(1440, 900);
  const QBFilePtr file = transcribedFile(*app);
  emit app->filesList()->loadFileRequested(file);
  AppState& state = app->state();
  auto* tabs = part<QStackedWidget>(*app->mainWindow(), "tabView");
  ASSERT_TRUE(tabs);
  ASSERT_TRUE(testsupport::waitUntil([&] {
    return state.currentFile() == file && state.currentMode() == QBViewingModeTranscript && tabs->currentIndex() == 2 &&
           state.hasSetInitialFileAccess() && !state.isViewingOnly() && rowText(*app) == "Hello world today";
  }));
  // Read before the disk fills, through a temporary store that is gone again at the end of the
  // statement.
  const Value stored = clouddb::SqliteStore(storeFile()).valueAt({"transcripts", "SAVE1"});

  // The disk fills up; the user retypes "world".
  testsupport::FullDisk::fill(storeFile());
  // Not checked for null: the wait above has already read the row's text through this table.
  auto* table = part<QBTableViewTranscript>(*app->mainWindow(), "tableView");
  QBTextView* view = table->textViewAtRow(1, true);
  ASSERT_TRUE(view);
  // The view and word are set directly instead of by a click; index 1 is "world".
  state.setCurrentTextView(view);
  state.setCurrentWord(state.words()->at(1));
  app->wordEditing()->editWordsStartWithMode(0, QStringLiteral("x"));
  ASSERT_TRUE(state.isEditing());
  app->textViewEditing()->keyDown({Qt::Key_Return, Qt::NoModifier, false, {}});
  EXPECT_EQ(state.words()->at(1)->name(), "x");  // shown at once

  QMessageBox* box = visibleAlert(*app, "saveFailedAlert", 30000);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->icon(), QMessageBox::Critical);
  EXPECT_EQ(box->windowModality(), Qt::WindowModal);
  EXPECT_EQ(box->text(), "Your changes could not be saved.");
  EXPECT_EQ(box->informativeText(), "The disk is full.");
  ASSERT_TRUE(testsupport::waitUntil([&] { return rowText(*app) == "Hello world today"; }));
  EXPECT_EQ(state.words()->at(1)->name(), "world");
  // An undo step left behind would offer to reverse a change that was never stored.
  EXPECT_FALSE(state.undoManager()->canUndo());
  // The file's stamp, refused too, is part of the same burst: still one alert.
  ASSERT_TRUE(testsupport::waitUntil([&] { return app->database()->pendingWriteCount() == 0; }));
  // Counted only when no write is pending, so a later refusal cannot open a second alert after the
  // count.
  int shown = 0;
  for (QMessageBox* alert : app->mainWindow()->findChildren<QMessageBox*>())
    if (alert->isVisible()) ++shown;
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(box->informativeText(), "The disk is full.");
  EXPECT_FALSE(testsupport::saveScreenshot(app->mainWindow(), {box}, "save_failed_alert").isEmpty());

  testsupport::FullDisk::free();
  EXPECT_EQ(clouddb::SqliteStore(storeFile()).valueAt({"transcripts", "SAVE1"}), stored);
  box->close();
}

}  // namespace
