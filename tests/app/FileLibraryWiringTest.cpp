#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "app/shell/ViewingModeController.h"
#include "cloud/CloudController.h"
#include "widgets/SharedViews.h"
#include "cloud/DatabaseReference.h"
#include "cloud/FileRecordsController.h"
#include "cloud/FilesListController.h"
#include "cloud/MediaFileHelpers.h"
#include "cloud/QBFilesTableModel.h"
#include "cloud/QBFilesViewController.h"
#include "intake/IntakeController.h"
#include "intake/QBFileProcessor.h"
#include "model/QBFilePending.h"
#include "model/QBFile.h"
#include "model/QBMediaFile.h"
#include "platform/system/AppPaths.h"
#include "platform/system/UserDefaults.h"
#include "playback/QBWaveformManager.h"

#include "LaunchedApp.h"
#include "WindowParts.h"
#include "platform/system/MainQueue.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QImage>
#include <QMessageBox>
#include <QSet>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

namespace {

// The application as it stands after launch (the same start as the launch tests), with the file
// library's signals reaching the window.
class FileLibraryWiring : public ::testing::Test {
 protected:
  void SetUp() override {
    defaults_ = std::make_unique<UserDefaults>(dir_.filePath("settings.ini"));
    app_ = launchApplication(*defaults_);
    // The launch ends with the first sign-in report, whose signed-out steps clear the open file and
    // the lists: the tests start after it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return app_->state().hasCheckedAuthOnLaunch(); }));
  }

  void TearDown() override {
    // Alerts still open close with the window.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(w)) box->close();
    app_.reset();
  }

  // The alert of that name on the main window, once it is showing.
  QMessageBox* waitForAlert(const QString& name, int timeoutMs = 3000) {
    QMessageBox* found = nullptr;
    testsupport::waitUntil(
        [&] {
          found = app_->mainWindow()->findChild<QMessageBox*>(name);
          return found && found->isVisible();
        },
        timeoutMs);
    return found && found->isVisible() ? found : nullptr;
  }

  int alertCount(const QString& name) const { return app_->mainWindow()->findChildren<QMessageBox*>(name).size(); }

  static QBFilePtr makeFile(const QString& uuid) {
    auto file = std::make_shared<QBFile>();
    file->setUuid(uuid);
    file->setName(uuid + QStringLiteral(".mov"));
    file->setStatus(20);
    return file;
  }

  static void clickOk(QMessageBox* box) {
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    ASSERT_TRUE(ok);
    ok->click();
  }

  QTemporaryDir dir_;
  std::unique_ptr<UserDefaults> defaults_;
  std::unique_ptr<AppDelegate> app_;
};

// Every alert is a sheet on the main window with one OK button, opened without blocking: the
// call that asked for it returns while the alert is up and the event loop goes on.
void expectSheet(QMessageBox* box, QMessageBox::Icon icon, const QString& text, const QString& informative,
                 QWidget* window) {
  ASSERT_TRUE(box);
  EXPECT_EQ(box->icon(), icon);
  EXPECT_EQ(box->text(), text);
  EXPECT_EQ(box->informativeText(), informative);
  EXPECT_EQ(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
  EXPECT_EQ(box->windowModality(), Qt::WindowModal);
  EXPECT_EQ(box->parentWidget(), window);
  EXPECT_TRUE(box->testAttribute(Qt::WA_DeleteOnClose));
  EXPECT_EQ(box->textFormat(), Qt::PlainText);
  if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
  }
}

TEST_F(FileLibraryWiring, ExternalUpdateAlertOpensOnceWithoutBlockingAndReloadsTheOpenFileOnOk) {
  const QBFilePtr open = makeFile(QStringLiteral("OPEN"));
  app_->state().setCurrentFile(open);
  QSignalSpy loads(app_->filesList(), &FilesListController::loadFileRequested);

  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(10);

  const QString message = QStringLiteral("File has been updated");
  const QString informative = QStringLiteral("This file has been updated externally and will now reload.");
  emit app_->fileRecords()->externalUpdateAlertRequested(open, message, informative);
  QMessageBox* box = waitForAlert(QStringLiteral("externalUpdateAlert"));
  ASSERT_TRUE(box);
  expectSheet(box, QMessageBox::Information, message, informative, app_->mainWindow());
  const int ticksAtOpen = ticks;
  EXPECT_TRUE(testsupport::waitUntil([&] { return ticks > ticksAtOpen; }))
      << "the event loop must keep running while the alert is up";
  EXPECT_EQ(loads.count(), 0);

  // A second change while the alert is up: the one confirmation reloads both. Whatever the request
  // posts or schedules has run once the clock has moved on.
  {
    VirtualClock clock;
    emit app_->fileRecords()->externalUpdateAlertRequested(open, message, informative);
    clock.advance(50);
    EXPECT_EQ(alertCount(QStringLiteral("externalUpdateAlert")), 1);
  }

  const QString shot = testsupport::saveScreenshot(box, QStringLiteral("file_has_been_updated_alert"));
  EXPECT_FALSE(shot.isEmpty());

  clickOk(box);
  ASSERT_EQ(loads.count(), 1);
  EXPECT_EQ(loads.at(0).at(0).value<QBFilePtr>(), open);
  EXPECT_TRUE(testsupport::waitUntil([&] { return alertCount(QStringLiteral("externalUpdateAlert")) == 0; }));

  // After it closed, the next change raises a new alert.
  emit app_->fileRecords()->externalUpdateAlertRequested(open, message, informative);
  ASSERT_TRUE(waitForAlert(QStringLiteral("externalUpdateAlert")));
}

// From the database to the window: a stamp written elsewhere on the open file's record, more than a
// minute newer, brings the alert up; confirming it asks for that file to be loaded again.
TEST_F(FileLibraryWiring, AStampWrittenElsewhereOnTheOpenFileBringsUpTheAlert) {
  clouddb::Database* database = app_->database();
  ASSERT_TRUE(database);
  database->setPrincipal(clouddb::Principal::service());
  const QString uuid = QStringLiteral("EXTERNAL1");
  const qint64 updated = 1710000000000;
  const clouddb::Reference fileRef = app_->state().filesMetadataRef().child(uuid);
  fileRef.setValue(clouddb::Value(clouddb::Value::Object{{QStringLiteral("name"), clouddb::Value(QStringLiteral("x"))},
                                                         {QStringLiteral("updated"), clouddb::Value(updated)}}));
  clouddb::Snapshot snapshot;
  bool read = false;
  fileRef.readOnce([&](const clouddb::Snapshot& s) {
    snapshot = s;
    read = true;
  });
  ASSERT_TRUE(testsupport::waitUntil([&] { return read; }));
  const QBFilePtr file =
      app_->fileRecords()->createFileFromSnapshot(snapshot, uuid, makeDatabaseReference(fileRef));
  ASSERT_TRUE(testsupport::waitUntil([&] { return file->updated() == updated; }));
  app_->state().setCurrentFile(file);
  app_->state().setCurrentMode(QBViewingModeTranscript);
  QSignalSpy loads(app_->filesList(), &FilesListController::loadFileRequested);

  fileRef.child(QStringLiteral("updated")).setValue(clouddb::Value(updated + 60001));
  QMessageBox* box = waitForAlert(QStringLiteral("externalUpdateAlert"));
  ASSERT_TRUE(box);
  expectSheet(box, QMessageBox::Information, QStringLiteral("File has been updated"),
              QStringLiteral("This file has been updated externally and will now reload."), app_->mainWindow());
  clickOk(box);
  ASSERT_EQ(loads.count(), 1);
  EXPECT_EQ(loads.at(0).at(0).value<QBFilePtr>(), file);
  fileRef.removeValue();
}

TEST_F(FileLibraryWiring, ExternalUpdateAlertReloadsNothingWhenNoFileIsOpenAnyMore) {
  const QBFilePtr file = makeFile(QStringLiteral("GONE"));
  app_->state().setCurrentFile(file);
  QSignalSpy loads(app_->filesList(), &FilesListController::loadFileRequested);
  emit app_->fileRecords()->externalUpdateAlertRequested(file, QStringLiteral("File has been updated"),
                                                         QStringLiteral("x"));
  QMessageBox* box = waitForAlert(QStringLiteral("externalUpdateAlert"));
  ASSERT_TRUE(box);
  app_->state().setCurrentFile(nullptr);
  clickOk(box);
  EXPECT_EQ(loads.count(), 0);
}

TEST_F(FileLibraryWiring, MediaAlertsAreCriticalSheetsWithTheirTextsShownAsPlainText) {
  // A URL without an extension: the import alert, with the path (markup and all) shown literally.
  const QString path = QStringLiteral("/media/<b>interview</b>");
  EXPECT_FALSE(app_->mediaFileHelpers()->fileURLIsAudio(QUrl::fromLocalFile(path)));
  QMessageBox* importAlert = waitForAlert(QStringLiteral("fileImportErrorAlert"));
  ASSERT_TRUE(importAlert);
  expectSheet(importAlert, QMessageBox::Critical, QStringLiteral("File import error"),
              QStringLiteral("File at the following location does not have an extension which may result in "
                             "incorrect data. Add the necessary extension to the file and re-import.\n\n") +
                  path,
              app_->mainWindow());
  clickOk(importAlert);
  EXPECT_TRUE(testsupport::waitUntil([&] { return alertCount(QStringLiteral("fileImportErrorAlert")) == 0; }));

  // The waveform error comes half a second after it is asked for.
  const QString message = QStringLiteral("Waveform generation failed for file:\n/media/a.wav\n\ndecoder\n\n<i>x</i>");
  VirtualClock clock;
  app_->mediaFileHelpers()->showWaveformGenerationErrorMessage(message);
  clock.advance(499);
  EXPECT_EQ(alertCount(QStringLiteral("waveformErrorAlert")), 0);
  clock.advance(1);
  QMessageBox* waveformAlert = waitForAlert(QStringLiteral("waveformErrorAlert"));
  ASSERT_TRUE(waveformAlert);
  expectSheet(waveformAlert, QMessageBox::Critical, QStringLiteral("Error"), message, app_->mainWindow());
}

// The waveform manager's reports reach the delayed error alert and the pending files' audio check.
TEST_F(FileLibraryWiring, WaveformRunsReachTheErrorAlertAndThePendingList) {
  QBWaveformManager* manager = app_->state().waveformManager();
  ASSERT_TRUE(manager);
  QSignalSpy busy(app_->intake(), &IntakeController::busyErrorStatusRefreshRequested);
  emit manager->pendingFilesBusyStatusRefreshRequested();
  EXPECT_EQ(busy.count(), 1);
  VirtualClock clock;
  emit manager->waveformGenerationFailed(QStringLiteral("Waveform generation failed for file:\nb.wav\n\nx\n\ny"));
  clock.advance(499);
  EXPECT_EQ(alertCount(QStringLiteral("waveformErrorAlert")), 0);
  clock.advance(1);
  QMessageBox* alert = waitForAlert(QStringLiteral("waveformErrorAlert"));
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->text(), QStringLiteral("Error"));
}

TEST_F(FileLibraryWiring, MissingMediaShowsTheButtonAndTheMediaTabAndOnlineMediaHidesTheButton) {
  MainWindow* window = app_->mainWindow();
  window->selectRightPanelTab(2);  // the search tab
  ASSERT_EQ(part<QStackedWidget>(*window, "wordsSearchMediaTabView")->currentIndex(), 2);
  ASSERT_TRUE(part<QToolButton>(*window, "missingMediaButton")->isHidden());

  const QBFilePtr open = makeFile(QStringLiteral("MISSING"));
  auto online = std::make_shared<QBMediaFile>();
  online->setMediaOnline(true);
  auto offline = std::make_shared<QBMediaFile>();
  open->setMediaFiles({online, offline});
  app_->state().setCurrentFile(open);

  app_->mediaFileHelpers()->checkForMissingMediaFiles();
  ASSERT_TRUE(testsupport::waitUntil([&] { return !part<QToolButton>(*window, "missingMediaButton")->isHidden(); }));
  EXPECT_TRUE(part<QToolButton>(*window, "missingMediaButton")->isVisible());
  EXPECT_FALSE(part<QStackedWidget>(*window, "wordsSearchMediaTabView")->isHidden());
  EXPECT_EQ(part<QStackedWidget>(*window, "wordsSearchMediaTabView")->currentIndex(), 0);
  EXPECT_EQ(window->selectedSegment(), 0);

  // The media comes back: the button goes; the tab the user has stays.
  window->selectRightPanelTab(1);
  offline->setMediaOnline(true);
  app_->mediaFileHelpers()->checkForMissingMediaFiles();
  ASSERT_TRUE(testsupport::waitUntil([&] { return part<QToolButton>(*window, "missingMediaButton")->isHidden(); }));
  EXPECT_EQ(part<QStackedWidget>(*window, "wordsSearchMediaTabView")->currentIndex(), 1);
}

TEST_F(FileLibraryWiring, RowReloadRedrawsOnlyThatFilesRowInTheShownList) {
  const QBFilePtr first = makeFile(QStringLiteral("ROW1"));
  const QBFilePtr second = makeFile(QStringLiteral("ROW2"));
  first->setLastOpened(2000);
  second->setLastOpened(1000);
  app_->state().setFiles({first, second});
  QBFilesTableModel& model = app_->filesList()->filesView();
  model.searchForFile();
  ASSERT_TRUE(testsupport::waitUntil([&] { return model.rowOfFile(second) == 1; }));
  ASSERT_EQ(app_->filesViewController()->tableView()->model(), &model);

  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  second->setStatus(30);
  emit app_->fileRecords()->fileRowReloadRequested(second);
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 1);
  EXPECT_EQ(changed.at(0).at(1).toModelIndex().row(), 1);
  EXPECT_EQ(model.data(model.index(1, 0), QBFilesTableModel::StatusRole).toLongLong(), 30);

  // A file that is not shown redraws nothing.
  emit app_->fileRecords()->fileRowReloadRequested(makeFile(QStringLiteral("ELSEWHERE")));
  EXPECT_EQ(changed.count(), 1);
}

}  // namespace

// The file processor's failures are critical sheets; closing one lets the run go on.
TEST_F(FileLibraryWiring, FileProcessorAlertsAreSheetsWhoseClosingContinuesTheRun) {
  QBFileProcessor* processor = app_->state().fileProcessor();
  ASSERT_TRUE(processor);
  auto pending = std::make_shared<QBFilePending>();
  pending->setName(QStringLiteral("<b>take</b>"));
  pending->setUuid(QStringLiteral("not a file uuid"));
  app_->state().setFilesPending({pending});
  app_->state().setFilesToProcess({pending});
  processor->startProcessing();
  QMessageBox* alert = waitForAlert(QStringLiteral("fileProcessorAlert"));
  ASSERT_TRUE(alert);
  expectSheet(alert, QMessageBox::Critical, QStringLiteral("“<b>take</b>” could not be converted."),
              QStringLiteral("The file's identifier is not valid. Remove it and add it again."), app_->mainWindow());
  EXPECT_TRUE(processor->isProcessing());
  clickOk(alert);
  // The queue is empty: the run ends, and the file is still pending.
  EXPECT_TRUE(testsupport::waitUntil([&] { return !processor->isProcessing(); }));
  EXPECT_EQ(app_->state().filesPending().size(), 1u);
}

namespace {

int tonesAlongRow(const QImage& image, int y, int from, int to) {
  QSet<QRgb> tones;
  for (int x = from; x < to; ++x) tones.insert(image.pixel(x, y));
  return static_cast<int>(tones.size());
}

}  // namespace

// The toolbar's middle and its captions panel wear the diagonal stripes while the open file is only
// viewed, and lose them when this computer edits again; both follow each decision of the state.
TEST_F(FileLibraryWiring, TheToolbarIsStripedWhileTheOpenFileIsOnlyViewed) {
  openLoadedVideoInTranscript(*app_, QStringLiteral("VIEWED"));
  ASSERT_TRUE(testsupport::waitUntil([&] { return app_->state().currentMode() == QBViewingModeTranscript; }));
  MainWindow& window = *app_->mainWindow();
  QWidget* middle = part(window, "toolbarMiddle");
  QWidget* captions = part(window, "toolbarCaptions");
  ASSERT_TRUE(testsupport::waitUntil([&] { return middle->isVisible() && middle->width() > 100; }));
  const auto striped = [](QWidget* panel) {
    const QBBackgroundView* stripes = viewingOnlyStripesOf(panel);
    return stripes && stripes->isVisible();
  };
  app_->cloud()->updateViewingOnlyStatus();
  EXPECT_FALSE(app_->state().isViewingOnly());
  EXPECT_FALSE(striped(middle));
  EXPECT_FALSE(striped(captions));

  // Another computer edits: viewing only.
  app_->state().setHasFullAccess(false);
  app_->cloud()->updateViewingOnlyStatus();
  ASSERT_TRUE(app_->state().isViewingOnly());
  EXPECT_TRUE(striped(middle));
  EXPECT_TRUE(striped(captions));
  const QImage picture = middle->grab().toImage();
  const int y = picture.height() - 4;  // below the buttons
  EXPECT_GE(tonesAlongRow(picture, y, 0, 60), 2);
  EXPECT_GE(tonesAlongRow(picture, y, picture.width() - 60, picture.width()), 2);
  EXPECT_FALSE(
      testsupport::saveScreenshot(part(window, "toolbarContainerSingle"), QStringLiteral("toolbar_viewing_only")).isEmpty());

  // Edit access again: the plain toolbar.
  app_->state().setHasFullAccess(true);
  app_->cloud()->updateViewingOnlyStatus();
  EXPECT_FALSE(striped(middle));
  EXPECT_FALSE(striped(captions));
  EXPECT_EQ(tonesAlongRow(middle->grab().toImage(), y, 0, 60), 1);
}
