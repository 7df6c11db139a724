// The files list in the launched application, signed in on a data folder of its own: thumbnails
// grabbed for video files never opened here, the folded name search, and rows that slide away.

#include "AppOnTemporaryData.h"
#include "cloud/FilesListController.h"
#include "cloud/FilesListRules.h"
#include "cloud/LocalFileData.h"
#include "cloud/QBFilesTableModel.h"
#include "cloud/QBFilesViewController.h"
#include "cloud/CloudResources.h"
#include "model/QBFile.h"
#include "platform/media/MediaFixtures.h"
#include "platform/system/MainQueue.h"
#include "support/TestSupport.h"
#include "cloud/RowSlideChecks.h"

#include <QLineEdit>
#include <algorithm>
#include <QTableView>
#include <QTest>

namespace {

class FilesListWindow : public AppOnTemporaryData {
 protected:
  void SetUp() override {
    AppOnTemporaryData::SetUp();
    app_ = launchSignedIn(namedRecord());
    ASSERT_TRUE(app_ && app_->state().currentUser());
    uid_ = app_->state().currentUser()->uid();
    view_ = app_->filesViewController();
    ASSERT_TRUE(view_);
  }
  void TearDown() override {
    app_.reset();
    AppOnTemporaryData::TearDown();
  }

  // A transcribed file of the user, as the service lists it.
  void addFile(const QString& uuid, const QString& name, qint64 created, clouddb::Value::Object extra = {}) {
    clouddb::Value::Object record = std::move(extra);
    record[QStringLiteral("owner")] = uid_;
    record[QStringLiteral("name")] = name;
    record[QStringLiteral("status")] = 30;
    record[QStringLiteral("created")] = created;
    record[QStringLiteral("completed")] = created + 1000;
    record[QStringLiteral("duration")] = 60000;
    if (!record.count(QStringLiteral("file_type"))) record[QStringLiteral("file_type")] = 0;
    write("files/" + uuid, clouddb::Value(record));
    write("users/" + uid_ + "/files/" + uuid, clouddb::Value(true));
  }
  void write(const QString& path, const clouddb::Value& value) {
    bool done = false;
    app_->database()->reference(path).setValue(value, [&](const clouddb::Error& error, const clouddb::Reference&) {
      EXPECT_EQ(error.code, clouddb::Error::Code::None) << error.message.toStdString();
      done = true;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return done; }));
  }
  QAbstractItemModel* rows() const { return view_->tableView()->model(); }
  QBFilePtr fileAt(int row) const { return rows()->index(row, 0).data(QBFilesTableModel::FileRole).value<QBFilePtr>(); }
  int rowNamed(const QString& name) const {
    for (int r = 0; r < rows()->rowCount(); ++r)
      if (fileAt(r) && fileAt(r)->name() == name) return r;
    return -1;
  }

  std::unique_ptr<AppDelegate> app_;
  QString uid_;
  QBFilesViewController* view_ = nullptr;
};

// A video file listed without a stored thumbnail and never opened on this computer: the list shows
// the placeholder, then the frame grabbed from the media its record names.
TEST_F(FilesListWindow, AVideoNeverOpenedHereShowsAGrabbedThumbnail) {
  const QString clip = mediafixtures::wideClip();
  ASSERT_FALSE(clip.isEmpty());
  clouddb::Value::Object media{{QStringLiteral("file_00"),
                                clouddb::Value(clouddb::Value::Object{{QStringLiteral("file_path"), clouddb::Value(clip)},
                                                                      {QStringLiteral("show_video"), clouddb::Value(true)},
                                                                      {QStringLiteral("has_video"), clouddb::Value(true)}})}};
  addFile(QStringLiteral("VIDEO1"), QStringLiteral("Harbour interview.mov"), 1765000000000,
          {{QStringLiteral("file_type"), clouddb::Value(1)}, {QStringLiteral("media_files"), clouddb::Value(media)}});
  ASSERT_TRUE(testsupport::waitUntil([&] { return rowNamed(QStringLiteral("Harbour interview.mov")) >= 0; }));
  const ImagePtr placeholder = cloudResources::imageNamed(QStringLiteral("files-thumbnail-placeholder"));
  ASSERT_TRUE(testsupport::waitUntil([&] {
    const int row = rowNamed(QStringLiteral("Harbour interview.mov"));
    return row >= 0 && fileAt(row)->thumbnail() && fileAt(row)->thumbnail() != placeholder;
  }));
  const ImagePtr grabbed = fileAt(rowNamed(QStringLiteral("Harbour interview.mov")))->thumbnail();
  EXPECT_LE(grabbed->width(), 320);
  EXPECT_LE(grabbed->height(), 184);
  EXPECT_GT(grabbed->width(), grabbed->height());
  EXPECT_TRUE(app_->localFileData()->entryForFileUUID(QStringLiteral("VIDEO1")).isEmpty());  // never opened here
  QCoreApplication::processEvents();
  EXPECT_FALSE(testsupport::saveScreenshot(view_, QStringLiteral("files_list_grabbed_thumbnail")).isEmpty());
}

// The name search folds the sharp s: "strasse" finds "Straße".
TEST_F(FilesListWindow, TypingStrasseFindsAFileNamedStrasseWithTheSharpS) {
  addFile(QStringLiteral("SHARP1"), QStringLiteral("Interview Straße des 17. Juni"), 1765000000000);
  addFile(QStringLiteral("OTHER1"), QStringLiteral("Harbour master"), 1765000001000);
  ASSERT_TRUE(testsupport::waitUntil([&] { return rows()->rowCount() == 2; }));
  view_->searchField()->setFocus();
  QTest::keyClicks(view_->searchField(), QStringLiteral("strasse"));
  ASSERT_TRUE(testsupport::waitUntil([&] { return rows()->rowCount() == 1; }));
  EXPECT_EQ(fileAt(0)->name(), QStringLiteral("Interview Straße des 17. Juni"));
}

// A deleted file's row slides up out of the shown list on the clock, and the list is rebuilt once
// the slide is over.
TEST_F(FilesListWindow, ADeletedFilesRowSlidesUpOnTheClock) {
  addFile(QStringLiteral("KEEP1"), QStringLiteral("Kept"), 1765000002000);
  addFile(QStringLiteral("GONE1"), QStringLiteral("Leaving"), 1765000001000);
  addFile(QStringLiteral("KEEP2"), QStringLiteral("Also kept"), 1765000000000);
  ASSERT_TRUE(testsupport::waitUntil([&] { return rows()->rowCount() == 3; }));
  QTableView* table = view_->tableView();
  ASSERT_TRUE(testsupport::waitUntil([&] { return table->rowHeight(2) == QBFilesItemDelegate::kRowHeight; }));
  const int row = rowNamed(QStringLiteral("Leaving"));
  ASSERT_GE(row, 0);
  const int top = table->rowViewportPosition(row);

  VirtualClock clock;
  clock.driveAnimations();
  app_->filesList()->deleteFile(fileAt(row));
  clock.advance(FilesListController::kRowRemovalDelayMs);
  ASSERT_EQ(rows()->rowCount(), 2);
  EXPECT_EQ(rowNamed(QStringLiteral("Leaving")), -1);
  rowslide::expectSlideUpOnTheClock(clock, table, top);
  EXPECT_EQ(rows()->rowCount(), 2);
}

}  // namespace
