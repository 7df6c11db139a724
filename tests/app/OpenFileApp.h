#pragma once

// The launched application in a 1440 x 900 window, signed in, on the files list, with the store
// written as the transcription service would: where the tests that open files from the files list
// start. The transcripts are written by the tests, the media are generated.

#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "captions/CaptionEditingController.h"
#include "cloud/DatabaseReference.h"
#include "cloud/FilesListController.h"
#include "cloud/LocalFileData.h"
#include "cloud/SecurityBookmark.h"
#include "model/QBFile.h"
#include "model/QBMediaFile.h"
#include "platform/auth/AuthClient.h"
#include "platform/media/MediaPlayer.h"
#include "platform/system/AppPaths.h"
#include "platform/system/UserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>

#include <memory>
#include <optional>

class OpenFileApp : public ::testing::Test {
 protected:
  using Value = clouddb::Value;

  void SetUp() override {
    defaults_ = std::make_unique<UserDefaults>(dir_.filePath("settings.ini"));
    app_ = std::make_unique<AppDelegate>(*defaults_, AppDelegate::Options{QStringLiteral("/root"),
                                                                          AppPaths::resourceFolder()});
    app_->applicationWillFinishLaunching();
    app_->applicationDidFinishLaunching();
    app_->mainWindow()->resize(1440, 900);
    app_->mainWindow()->show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return app_->state().hasCheckedAuthOnLaunch(); }));
    // The tests stand in for the service that wrote the transcript and for a signed-in user.
    app_->database()->setPrincipal(clouddb::Principal::service());
    // Signed in, a computer writes its presence for the file it opens and, alone, edits it.
    app_->state().setCurrentUser(std::make_shared<auth::AuthUser>("U1", "u1@example.com", QStringList{"password"}));
    app_->setCurrentMode(QBViewingModeFiles);
  }

  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(w)) box->close();
    app_.reset();
  }

  // Writes `value` at `path` of the store and waits for the store to take it.
  void write(const QString& path, const Value& value) {
    bool written = false;
    app_->database()->reference(path).setValue(value, [&](const clouddb::Error&, const clouddb::Reference&) {
      written = true;
    });
    EXPECT_TRUE(testsupport::waitUntil([&] { return written; }));
  }

  // The stored value at `path`, read once (null where nothing is stored).
  Value stored(const QString& path) {
    std::optional<Value> value;
    app_->database()->reference(path).readOnce([&](const clouddb::Snapshot& snapshot) { value = snapshot.value(); });
    EXPECT_TRUE(testsupport::waitUntil([&] { return value.has_value(); }));
    return value.value_or(Value());
  }

  // Every caption page's record as the open file shows it, as one value (page uuid: record).
  Value shownCaptionPages() const {
    const QBCaptionPageSnapshots snapshots = app_->captionEditing()->snapshotsForAllCaptionPages();
    Value::Object object;
    for (auto it = snapshots.cbegin(); it != snapshots.cend(); ++it) object.emplace(it.key(), it.value());
    return Value(std::move(object));
  }
  // The file's caption pages node as the store holds it once every write is acknowledged: equal
  // to shownCaptionPages() when the pages are stored as shown.
  Value storedCaptionPages(const QString& fileUUID) {
    EXPECT_TRUE(testsupport::waitUntil([&] { return app_->database()->pendingWriteCount() == 0; }));
    return stored("transcripts/" + fileUUID + "/captions/pages");
  }

  // A transcribed video file (type 1) whose transcript the store holds and whose media this
  // computer last found at `mediaPath`.
  QBFilePtr videoFile(const QString& uuid, const QString& mediaPath, const Value& transcript) {
    write("transcripts/" + uuid, transcript);
    if (const auto bookmark = securityBookmark::bookmarkDataWithURL(QUrl::fromLocalFile(mediaPath))) {
      app_->localFileData()->replaceEntryForFileUUID(
          uuid, {{localData::kMediaFiles, QVariantList{QVariantMap{{localData::kFileBookmark, *bookmark}}}}});
    }
    auto file = std::make_shared<QBFile>();
    file->setUuid(uuid);
    file->setName(uuid + ".mp4");
    file->setStatus(30);
    file->setFileType(1);
    file->setFileMetadataRef(makeDatabaseReference(app_->state().filesMetadataRef().child(uuid)));
    auto media = std::make_shared<QBMediaFile>();
    media->setFilePath(mediaPath);
    file->setMediaFiles({media});
    return file;
  }

  // Asks the files list to open `file` and waits until `mode` shows it with its player ready.
  bool openAndReach(const QBFilePtr& file, QBViewingMode mode) {
    emit app_->filesList()->loadFileRequested(file);
    return testsupport::waitUntil([&] {
      return app_->state().currentFile() == file && app_->state().currentMode() == mode && app_->state().player() &&
             app_->state().player()->currentItem();
    });
  }
  bool openAndReachTranscript(const QBFilePtr& file) { return openAndReach(file, QBViewingModeTranscript); }

  QTemporaryDir dir_;
  std::unique_ptr<UserDefaults> defaults_;
  std::unique_ptr<AppDelegate> app_;
};
