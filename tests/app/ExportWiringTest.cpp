// The exports in the launched application: the File menu's items, the save panel over the window
// with the options the export asks for, the file written under the name the panel shows, the
// timing error that starts the export again, and a transcript export with its shared options.
#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "app/WindowMenus.h"
#include "exchange/ExchangeController.h"
#include "exchange/QBRelinkComplexClipsWC.h"
#include "app/shell/MenuCommands.h"
#include "state/AppState.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBFile.h"
#include "intake/QBFilesPendingViewController.h"
#include "model/QBMediaFile.h"
#include "platform/media/MediaFixtures.h"
#include "platform/system/AppPaths.h"

#include "CaptionFixture.h"
#include "PlaybackApp.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QTableWidget>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLocalSocket>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace {

using menus::Action;
using testsupport::waitUntil;

// The panel's Save button, as the user presses it.
void save(QFileDialog* panel) {
  auto* buttons = panel->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  if (buttons && buttons->button(QDialogButtonBox::Save)) buttons->button(QDialogButtonBox::Save)->click();
}

// Two closed-caption pages, the second at the top right.
const QByteArray kFixture = R"({"file": {"caption_type": "closed", "frame_rate": 25},
    "word_ms": 300, "gap_ms": 100, "text": "Harbour lights glow over the quiet bay tonight.",
    "pages": [{"lines": [[0, 3]], "start_frame": 0, "end_frame": 40, "uuid": "p1"},
              {"lines": [[4, 7]], "start_frame": 50, "end_frame": 90, "position": 22, "uuid": "p2"}]})";

// One speaker's sentence, for the transcript exports.
const QByteArray kTranscriptFixture = R"({"file": {"caption_type": "closed", "frame_rate": 25},
    "speakers": [{"uuid": "ann", "name": "Ann"}], "ranges": [{"speaker": "ann", "start": 0}],
    "word_ms": 300, "gap_ms": 100, "text": "Harbour lights glow over the quiet bay tonight."})";

class ExportWiring : public PlaybackAppTest {
 protected:
  // Makes the fixture the open file, shown in captions mode.
  QBFilePtr openCaptions(const QByteArray& json = kFixture) {
    AppState& state = app_->state();
    QString error;
    const auto fixture = captionfixture::parseFixture(json, &error);
    EXPECT_TRUE(fixture) << error.toStdString();
    if (!fixture) return nullptr;
    QBCaptionsManager& manager = *state.captionsManager();
    captionfixture::installFixture(state, *fixture, manager.captionContext());
    const QBFilePtr file = fixture->file;
    manager.setFile(file);
    // The words' caption texts, which the pages' lines are made of.
    manager.updateNameCaptionForWords(std::span<const QBWordPtr>(fixture->words.data(), size_t(fixture->words.size())));
    file->setUuid(QStringLiteral("F1"));
    file->setName(QStringLiteral("Interview: \"Q&A\" 1/2"));
    file->setHasTranscript(true);
    file->setHasLoadedTranscript(true);
    state.setCurrentMode(QBViewingModeCaptions);
    return file;
  }

  QAction* item(Action action) const { return app_->windowMenus()->action(action, 0); }

  // Chooses the menu item and waits for its save panel.
  QFileDialog* exportWith(Action action) {
    app_->validateMenus();
    if (!item(action)->isEnabled()) return nullptr;
    item(action)->trigger();
    QFileDialog* panel = nullptr;
    const bool shown = waitUntil([&] {
      panel = app_->mainWindow()->findChild<QFileDialog*>(QStringLiteral("exportSavePanel"));
      return panel && panel->isVisible();
    });
    if (!shown) return nullptr;
    panel->setDirectory(out_.path());
    return panel;
  }

  QTemporaryDir out_;
};

}  // namespace

TEST_F(ExportWiring, SubRipFromTheFileMenuWritesTheFileUnderTheProposedName) {
  // Without caption pages the items are shown and disabled.
  app_->validateMenus();
  EXPECT_TRUE(item(Action::exportToSubRip)->isVisible());
  EXPECT_FALSE(item(Action::exportToSubRip)->isEnabled());

  const QBFilePtr file = openCaptions();
  ASSERT_TRUE(file);
  file->setTimecodeStart(MediaTime::make(3600, 1));
  QFileDialog* panel = exportWith(Action::exportToSubRip);
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->parentWidget(), app_->mainWindow());
  EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
  // All three rows: the start timecode is valid and a page is off bottom centre.
  auto* source = panel->findChild<QComboBox*>(QStringLiteral("exportSubRipTimestampSource"));
  auto* styling = panel->findChild<QCheckBox*>(QStringLiteral("exportSubRipIncludeStyling"));
  auto* warning = panel->findChild<QLabel*>(QStringLiteral("exportSubRipPositionWarning"));
  ASSERT_TRUE(source && styling && warning);
  EXPECT_EQ(source->currentText(), "Absolute Time");
  EXPECT_TRUE(warning->text().startsWith("Caption positions are not supported by this format."));
  EXPECT_FALSE(testsupport::saveScreenshot(app_->mainWindow(), {panel}, QStringLiteral("export_subrip_panel")).isEmpty());

  // The timecode choice is kept for the write.
  source->setCurrentIndex(1);
  emit source->activated(1);
  auto* nameEdit = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_TRUE(nameEdit);
  const QString name = QStringLiteral("Interview: \"Q&A\" 1-2.srt");
  EXPECT_EQ(nameEdit->text(), name);
  save(panel);

  const QString path = QDir(out_.path()).filePath(name);
  ASSERT_TRUE(waitUntil([&] { return QFile::exists(path); }));
  QFile written(path);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  const QByteArray first = "1\n01:00:00,000 --> 01:00:01,600\nHarbour lights glow over\n";
  EXPECT_EQ(written.readAll().left(first.size()).toStdString(), first.toStdString());
  EXPECT_EQ(file->status(), 50);
}

TEST_F(ExportWiring, TimedTextWithoutAChosenTimingShowsTheErrorAndStartsAgain) {
  const QBFilePtr file = openCaptions();
  ASSERT_TRUE(file);
  // 29.97 frames a second and no timecode: drop frame or not is the user's choice.
  file->setVideoFrameDuration(MediaTime::make(1001, 30000));
  QFileDialog* panel = exportWith(Action::exportToiTunesTimedText);
  ASSERT_TRUE(panel);
  auto* timecode = panel->findChild<QComboBox*>(QStringLiteral("exportiTunesTimedTextTimecode"));
  ASSERT_TRUE(timecode);
  EXPECT_EQ(timecode->count(), 11);
  EXPECT_EQ(timecode->currentText(), "29.97DF");
  EXPECT_FALSE(
      testsupport::saveScreenshot(app_->mainWindow(), {panel}, QStringLiteral("export_timed_text_panel")).isEmpty());

  timecode->setCurrentIndex(0);
  emit timecode->activated(0);
  save(panel);
  QMessageBox* alert = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    alert = app_->mainWindow()->findChild<QMessageBox*>(QStringLiteral("exportAlert"));
    return alert && alert->isVisible();
  }));
  EXPECT_EQ(alert->text(), "Export error");
  EXPECT_EQ(alert->informativeText(),
            "Source file does not contain full timecode information so you must manually set the timecode type for "
            "export to iTunes Timed Text.");
  EXPECT_EQ(alert->icon(), QMessageBox::Critical);
  EXPECT_FALSE(testsupport::saveScreenshot(app_->mainWindow(), {alert}, QStringLiteral("export_error")).isEmpty());
  EXPECT_TRUE(QDir(out_.path()).isEmpty());
  EXPECT_NE(file->status(), 50);

  // Dismissed, the export starts again with a new panel.
  const QPointer<QFileDialog> first(panel);
  alert->button(QMessageBox::Ok)->click();
  QFileDialog* again = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    if (!first.isNull()) return false;
    again = app_->mainWindow()->findChild<QFileDialog*>(QStringLiteral("exportSavePanel"));
    return again && again->isVisible();
  }));
  again->reject();
  EXPECT_TRUE(QDir(out_.path()).isEmpty());
}

TEST_F(ExportWiring, PlainTextFromTheFileMenuWritesTheTranscriptWithItsOptions) {
  const QBFilePtr file = openCaptions(kTranscriptFixture);
  ASSERT_TRUE(file);
  QFileDialog* panel = exportWith(Action::exportToPlainText);
  ASSERT_TRUE(panel);
  auto* words = panel->findChild<QComboBox*>(QStringLiteral("exportTextWords"));
  auto* stamps = panel->findChild<QComboBox*>(QStringLiteral("exportTextTimeStamps"));
  ASSERT_TRUE(words && stamps);
  // The registered defaults: clean words, a stamp at each change of speaker.
  EXPECT_EQ(words->currentData().toString(), "clean");
  EXPECT_EQ(stamps->currentData().toString(), "changeOfSpeaker");
  stamps->setCurrentIndex(0);
  emit stamps->activated(0);
  save(panel);
  const QString path = QDir(out_.path()).filePath(QStringLiteral("Interview: \"Q&A\" 1-2.txt"));
  ASSERT_TRUE(waitUntil([&] { return QFile::exists(path); }));
  QFile written(path);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), QByteArray("Ann\nHarbour lights glow over the quiet bay tonight."));
  EXPECT_EQ(file->status(), 50);
}

// A destination that cannot be written (a folder of the kernel's, which takes no new files even
// from root): the launched application shows "Export failed" over the window with the reason, and
// the file is neither marked Exported nor counted.
TEST_F(ExportWiring, ADestinationThatCannotBeWrittenShowsExportFailed) {
  const QBFilePtr file = openCaptions();
  ASSERT_TRUE(file);
  file->setStatus(30);
  QFileDialog* panel = exportWith(Action::exportToSubRip);
  ASSERT_TRUE(panel);
  panel->setDirectory(QStringLiteral("/sys/kernel"));
  auto* nameEdit = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_TRUE(nameEdit);
  nameEdit->setText(QStringLiteral("captions.srt"));
  save(panel);

  QMessageBox* alert = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (QMessageBox* box : app_->mainWindow()->findChildren<QMessageBox*>())
      if (box->isVisible() && box->text() == QStringLiteral("Export failed")) alert = box;
    return alert != nullptr;
  }));
  EXPECT_FALSE(alert->informativeText().isEmpty());  // the system's reason
  EXPECT_FALSE(QFile::exists(QStringLiteral("/sys/kernel/captions.srt")));
  EXPECT_EQ(file->status(), 30);
  EXPECT_FALSE(testsupport::saveScreenshot(app_->mainWindow(), {alert}, QStringLiteral("export_failed_alert")).isEmpty());
  alert->close();
}

namespace {

// The shipped resources with an editor program set up in backend.json: every other file is a link
// to the shipped one.
QString resourcesWithEditor(const QTemporaryDir& dir, const QString& program) {
  const QString folder = dir.filePath(QStringLiteral("resources"));
  QDir().mkpath(folder);
  const QDir shipped(AppPaths::resourceFolder());
  for (const QString& name : shipped.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
    if (name == QLatin1String("backend.json")) continue;
    QFile::link(shipped.filePath(name), QDir(folder).filePath(name));
  }
  QFile in(shipped.filePath(QStringLiteral("backend.json")));
  if (!in.open(QIODevice::ReadOnly)) return {};
  QJsonObject settings = QJsonDocument::fromJson(in.readAll()).object();
  settings.insert(QStringLiteral("editors"), QJsonObject{{QStringLiteral("com.apple.FinalCut"), program}});
  QFile out(QDir(folder).filePath(QStringLiteral("backend.json")));
  if (!out.open(QIODevice::WriteOnly)) return {};
  out.write(QJsonDocument(settings).toJson());
  return folder;
}

// The editor: a program that keeps a copy of the document it is asked to open at `received`.
QString recordingEditor(const QTemporaryDir& dir, const QString& received) {
  const QString program = dir.filePath(QStringLiteral("editor.sh"));
  QFile script(program);
  if (!script.open(QIODevice::WriteOnly)) return {};
  script.write(QStringLiteral("#!/bin/sh\ncp \"$1\" '%1'\n").arg(received).toUtf8());
  script.close();
  script.setPermissions(script.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
  return program;
}

// The application launched with the recording editor set up, its window shown.
void launchWithRecordingEditor(const QTemporaryDir& dir, UserDefaults& defaults, const QString& received,
                               std::unique_ptr<AppDelegate>* app) {
  const QString resources = resourcesWithEditor(dir, recordingEditor(dir, received));
  ASSERT_FALSE(resources.isEmpty());
  AppDelegate::Options options{QStringLiteral("/root"), resources};
  options.passwordHashCost = auth::crypto::PasswordHashCost::lowest();
  *app = std::make_unique<AppDelegate>(defaults, std::move(options));
  (*app)->applicationWillFinishLaunching();
  (*app)->applicationDidFinishLaunching();
  (*app)->mainWindow()->show();
  ASSERT_TRUE(waitUntil([&] { return (*app)->state().hasCheckedAuthOnLaunch(); }));
}

}  // namespace

// "Send to Editor" shows only once an editor program is set up; sending a file whose transcript has
// no words hands the editor a document with the clip and no keyword, and marks the file Exported.
TEST(SendToEditorWiring, ShownOnceAnEditorIsSetUpAndAnEmptyTranscriptIsSent) {
  QTemporaryDir dir;
  UserDefaults defaults(dir.filePath(QStringLiteral("settings.ini")));
  {
    auto plain = launchApplication(defaults);
    plain->validateMenus();
    EXPECT_FALSE(plain->windowMenus()->action(Action::sendToFinalCutProX, 0)->isVisible());
  }

  const QString received = dir.filePath(QStringLiteral("received.fcpxml"));
  std::unique_ptr<AppDelegate> app;
  ASSERT_NO_FATAL_FAILURE(launchWithRecordingEditor(dir, defaults, received, &app));

  const QBFilePtr file = openLoadedFile(app->state(), true);
  auto media = std::make_shared<QBMediaFile>();
  media->setUrl(QUrl::fromLocalFile(mediafixtures::wideClip()));
  media->setFilePath(mediafixtures::wideClip());
  file->setMediaFiles({media});
  file->setStatus(30);
  // What the service writes for a file in which it heard no speech: no words and no speaker turns.
  app->state().setSpeakerRanges(std::vector<QBSpeakerRangePtr>{});
  app->state().setWords(WordList{});
  app->state().setCurrentMode(QBViewingModeTranscript);
  ASSERT_TRUE(app->state().words());
  EXPECT_TRUE(app->state().words()->empty());
  app->validateMenus();
  QAction* send = app->windowMenus()->action(Action::sendToFinalCutProX, 0);
  ASSERT_TRUE(send->isVisible());
  ASSERT_TRUE(send->isEnabled());
  send->trigger();

  ASSERT_TRUE(waitUntil([&] { return QFile::exists(received) && QFileInfo(received).size() > 0; }));
  QFile document(received);
  ASSERT_TRUE(document.open(QIODevice::ReadOnly));
  const QByteArray xml = document.readAll();
  EXPECT_TRUE(xml.contains("<fcpxml version=\"1.6\">")) << xml.toStdString();
  EXPECT_FALSE(xml.contains("<keyword")) << xml.toStdString();
  EXPECT_EQ(file->status(), 50);
  for (QMessageBox* box : app->mainWindow()->findChildren<QMessageBox*>()) EXPECT_FALSE(box->isVisible()) << box->text().toStdString();
}

// Each kind of panel keeps its own folder: after files were imported from one folder, the next save
// panel opens where the last export was saved, not where the import was made.
TEST_F(ExportWiring, SavePanelsOpenInTheLastExportFolderNotTheLastImportOne) {
  ASSERT_TRUE(openCaptions());
  QFileDialog* panel = exportWith(Action::exportToSubRip);  // saved into out_
  ASSERT_TRUE(panel);
  save(panel);
  ASSERT_TRUE(waitUntil([&] { return !QDir(out_.path()).entryList(QDir::Files).isEmpty(); }));

  // Media imported from another folder through the import panel, which offers the media types.
  const QString media = mediafixtures::sineWav();
  bool chosen = false;
  app_->mainWindow()->filesPendingPanel()->chooseFilesToAdd([&](const QList<QUrl>&) { chosen = true; });
  QFileDialog* import = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    import = app_->mainWindow()->findChild<QFileDialog*>(QStringLiteral("addFilesPanel"));
    return import && import->isVisible();
  }));
  ASSERT_GE(import->nameFilters().size(), 2);
  EXPECT_TRUE(import->nameFilters().first().contains(QStringLiteral("*.wav")));
  import->setDirectory(QFileInfo(media).absolutePath());
  EXPECT_FALSE(testsupport::saveScreenshot(import, QStringLiteral("import_panel_files_of_type")).isEmpty());
  import->selectFile(media);
  QMetaObject::invokeMethod(import, "accept");
  ASSERT_TRUE(waitUntil([&] { return chosen; }));

  app_->validateMenus();
  item(Action::exportToWebVTT)->trigger();
  QFileDialog* next = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    next = app_->mainWindow()->findChild<QFileDialog*>(QStringLiteral("exportSavePanel"));
    return next && next->isVisible();
  }));
  EXPECT_EQ(QDir(next->directory()).canonicalPath(), QDir(out_.path()).canonicalPath());
  next->reject();
}

// A library whose clip is marked "QB Processing" arrives at the exchange endpoint while its
// transcribed file is in the list: the summary's "Export" has the editor program open the library
// with the clip's transcript as keywords and "QB Processing" gone, and the file becomes Exported.
TEST(SendBackWiring, ExportFromTheSummarySendsTheLibraryToTheEditor) {
  QTemporaryDir dir;
  UserDefaults defaults(dir.filePath(QStringLiteral("settings.ini")));
  const QString received = dir.filePath(QStringLiteral("received.fcpxml"));
  std::unique_ptr<AppDelegate> app;
  ASSERT_NO_FATAL_FAILURE(launchWithRecordingEditor(dir, defaults, received, &app));
  // The menu command of the same editor set-up shows too.
  app->validateMenus();
  EXPECT_TRUE(app->windowMenus()->action(Action::sendToFinalCutProX, 0)->isVisible());

  auto file = std::make_shared<QBFile>();
  file->setUuid(QStringLiteral("FX"));
  file->setName(QStringLiteral("Harbour interview"));
  file->setStatus(40);
  file->setFcpxUID(QStringLiteral("UID-X"));
  app->state().setFiles({file});

  const QByteArray xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE fcpxml>\n<fcpxml version=\"1.10\"><resources>"
      "<format id=\"r1\" frameDuration=\"100/2500s\"/>"
      "<asset id=\"r2\" uid=\"UID-X\" start=\"0s\" duration=\"10s\" format=\"r1\"/>"
      "<asset id=\"r3\" uid=\"UID-Y\" start=\"0s\" duration=\"10s\" format=\"r1\"/></resources>"
      "<library location=\"file:///Movies/Harbour.fcpbundle/\"><event name=\"Day 1\" uid=\"E1\">"
      "<asset-clip name=\"Harbour\" ref=\"r2\" start=\"0s\" duration=\"10s\">"
      "<keyword start=\"0s\" duration=\"1s\" value=\"QB Processing\"/></asset-clip>"
      "<asset-clip name=\"Other\" ref=\"r3\" start=\"0s\" duration=\"10s\"/>"
      "</event></library></fcpxml>";
  QLocalSocket socket;
  socket.connectToServer(app->exchangeServerName());
  ASSERT_TRUE(socket.waitForConnected(5000));
  socket.write(xml);
  ASSERT_TRUE(socket.waitForBytesWritten(5000));
  socket.disconnectFromServer();

  QMessageBox* summary = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (auto* box : app->mainWindow()->findChildren<QMessageBox*>(QStringLiteral("libraryDropSummary")))
      if (box->isVisible()) summary = box;
    return summary != nullptr;
  }));
  QPushButton* exportButton = nullptr;
  for (auto* button : summary->findChildren<QPushButton*>())
    if (button->text() == QStringLiteral("Export")) exportButton = button;
  ASSERT_TRUE(exportButton);
  exportButton->click();

  ASSERT_TRUE(waitUntil([&] { return QFile::exists(received) && QFileInfo(received).size() > 0; }));
  QFile document(received);
  ASSERT_TRUE(document.open(QIODevice::ReadOnly));
  const QByteArray sent = document.readAll();
  EXPECT_TRUE(sent.contains("<import-options>")) << sent.toStdString();
  EXPECT_TRUE(sent.contains("name=\"Harbour\"")) << sent.toStdString();
  EXPECT_FALSE(sent.contains("QB Processing")) << sent.toStdString();
  EXPECT_FALSE(sent.contains("name=\"Other\"")) << sent.toStdString();
  EXPECT_FALSE(sent.contains("UID-Y")) << sent.toStdString();
  ASSERT_TRUE(waitUntil([&] { return file->status() == 50; }));
  EXPECT_FALSE(app->state().droppedXMLDoc());
  for (QMessageBox* box : app->mainWindow()->findChildren<QMessageBox*>()) EXPECT_FALSE(box->isVisible()) << box->text().toStdString();
}

// A multicam clip whose names match no transcribed file: the nothing-found sheet's "Relink Clips"
// opens the relink sheet; pairing the clip with the file and Export give the file the clip's names,
// drop its clip uid, and send the library back with the clip.
TEST(SendBackWiring, RelinkClipsPairsAndSendsBack) {
  QTemporaryDir dir;
  UserDefaults defaults(dir.filePath(QStringLiteral("settings.ini")));
  const QString received = dir.filePath(QStringLiteral("received.fcpxml"));
  std::unique_ptr<AppDelegate> app;
  ASSERT_NO_FATAL_FAILURE(launchWithRecordingEditor(dir, defaults, received, &app));

  auto file = std::make_shared<QBFile>();
  file->setUuid(QStringLiteral("FM"));
  file->setName(QStringLiteral("Panel multicam"));
  file->setStatus(40);
  file->setFileType(3);
  file->setFcpxUID(QStringLiteral("OLD"));
  file->setFcpxEventName(QStringLiteral("Old day"));
  file->setFcpxClipName(QStringLiteral("Old name"));
  app->state().setFiles({file});

  const QByteArray xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE fcpxml>\n<fcpxml version=\"1.10\"><resources>"
      "<format id=\"r1\" frameDuration=\"100/2500s\"/>"
      "<asset id=\"r2\" start=\"0s\" duration=\"10s\" format=\"r1\"/>"
      "<media id=\"r3\" name=\"Panel\"><multicam format=\"r1\"><mc-angle name=\"A\" angleID=\"a1\">"
      "<asset-clip ref=\"r2\" offset=\"0s\" duration=\"10s\"/></mc-angle></multicam></media></resources>"
      "<library location=\"file:///Movies/Panel.fcpbundle/\"><event name=\"Day 2\" uid=\"E2\">"
      "<mc-clip name=\"Panel renamed\" ref=\"r3\" duration=\"10s\">"
      "<keyword start=\"0s\" duration=\"1s\" value=\"QB Processing\"/></mc-clip>"
      "</event></library></fcpxml>";
  ASSERT_TRUE(app->exchange()->dropFromFCPX(xml).isEmpty());

  QMessageBox* nothing = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (auto* box : app->mainWindow()->findChildren<QMessageBox*>(QStringLiteral("libraryDropNothingFound")))
      if (box->isVisible()) nothing = box;
    return nothing != nullptr;
  }));
  QPushButton* relink = nullptr;
  for (auto* button : nothing->findChildren<QPushButton*>())
    if (button->text() == QStringLiteral("Relink Clips")) relink = button;
  ASSERT_TRUE(relink);
  relink->click();

  QPointer<QBRelinkComplexClipsWC> sheet;
  ASSERT_TRUE(waitUntil([&] {
    sheet = app->state().relinkComplexClipsWC();
    return sheet && sheet->isVisible();
  }));
  ASSERT_EQ(sheet->tableView()->rowCount(), 1);
  EXPECT_EQ(sheet->tableView()->item(0, 0)->text(), QStringLiteral("Panel multicam"));
  QComboBox* popup = sheet->popup(0);
  ASSERT_TRUE(popup);
  ASSERT_EQ(popup->count(), 2);
  popup->setCurrentIndex(1);
  popup->activated(1);
  sheet->exportButton()->click();
  ASSERT_TRUE(waitUntil([&] { return QFile::exists(received) && QFileInfo(received).size() > 0; }));
  EXPECT_EQ(file->fcpxEventName(), QStringLiteral("Day 2"));
  EXPECT_EQ(file->fcpxClipName(), QStringLiteral("Panel renamed"));
  EXPECT_TRUE(file->fcpxUID().isEmpty());
  EXPECT_FALSE(app->state().relinkComplexClipsWC());
  QFile document(received);
  ASSERT_TRUE(document.open(QIODevice::ReadOnly));
  const QByteArray sent = document.readAll();
  EXPECT_TRUE(sent.contains("name=\"Panel renamed\"")) << sent.toStdString();
  EXPECT_FALSE(sent.contains("QB Processing")) << sent.toStdString();
  ASSERT_TRUE(waitUntil([&] { return file->status() == 50; }));
}
