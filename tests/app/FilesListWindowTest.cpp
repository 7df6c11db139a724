// The files list in the launched application, signed in on a data folder of its own: thumbnails
// grabbed for video files never opened here, the folded name search, and rows that slide away.

#include "AppOnTemporaryData.h"
#include "cloud/FilesListController.h"
#include "cloud/FilesListRules.h"
#include "cloud/LocalFileData.h"
#include "cloud/QBFilesTableModel.h"
#include "cloud/QBFilesViewController.h"
#include "cloud/CloudResources.h"
#include "intake/QBFilesPendingViewController.h"
#include "model/QBFilePending.h"
#include "model/QBFile.h"
#include "platform/media/MediaFixtures.h"
#include "platform/system/MainQueue.h"
#include "support/TestSupport.h"
#include "cloud/RowSlideChecks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <cmath>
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
  // Every row at its height, so the rows above the one leaving no longer move.
  ASSERT_TRUE(testsupport::waitUntil([&] {
    for (int r = 0; r < 3; ++r)
      if (table->rowHeight(r) != QBFilesItemDelegate::kRowHeight) return false;
    return true;
  }));
  const int row = rowNamed(QStringLiteral("Leaving"));
  ASSERT_GE(row, 0);

  VirtualClock clock;
  clock.driveAnimations();
  // Where the row is when it is deleted.
  const int top = table->rowViewportPosition(row);
  app_->filesList()->deleteFile(fileAt(row));
  clock.advance(FilesListController::kRowRemovalDelayMs);
  ASSERT_EQ(rows()->rowCount(), 2);
  EXPECT_EQ(rowNamed(QStringLiteral("Leaving")), -1);
  rowslide::expectSlideUpOnTheClock(clock, table, top);
  EXPECT_EQ(rows()->rowCount(), 2);
}

}  // namespace

namespace {

// WCAG's contrast ratio of two colours (1 to 21).
double contrast(const QColor& a, const QColor& b) {
  const auto luminance = [](const QColor& c) {
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

// Imported files in the window as the user sees them: each pop-up shows its whole choice, and the
// row's second line reads against the row.
TEST_F(FilesListWindow, PendingRowsShowTheirWholeChoicesAndAReadableSecondLine) {
  const QString media = mediafixtures::sineWav();
  ASSERT_FALSE(media.isEmpty());
  // Files join the list once the account may transcribe.
  ASSERT_TRUE(testsupport::waitUntil([&] { return app_->state().userStatus() > 29; }));
  app_->openFiles({media});
  ASSERT_TRUE(testsupport::waitUntil([&] { return app_->state().filesPending().size() == 1; }));
  QCoreApplication::processEvents();
  auto* panel = app_->mainWindow()->filesPendingPanel();
  ASSERT_TRUE(panel);
  QComboBox* language = panel->findChild<QComboBox*>(QStringLiteral("languagePopup"));
  QComboBox* speakers = panel->findChild<QComboBox*>(QStringLiteral("diarizationPopup"));
  QLabel* details = panel->findChild<QLabel*>(QStringLiteral("detailsDisplay"));
  ASSERT_TRUE(language && speakers && details);
  ASSERT_TRUE(testsupport::waitUntil([&] { return language->isVisible() && !details->text().isEmpty(); }));
  for (QComboBox* popup : {language, speakers}) {
    QStyleOptionComboBox option;
    option.initFrom(popup);
    const QRect text = popup->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, popup);
    EXPECT_GE(text.width(), popup->fontMetrics().horizontalAdvance(popup->currentText()))
        << popup->objectName().toStdString() << ": \"" << popup->currentText().toStdString() << "\" clipped";
  }
  // The second line against what lies under it in the window.
  const QImage row = details->window()->grab(QRect(details->mapTo(details->window(), QPoint(0, 0)), details->size())).toImage();
  const QColor under = row.pixelColor(1, 0);  // above the glyphs
  EXPECT_GE(contrast(details->palette().color(QPalette::WindowText), under), 4.5)
      << details->palette().color(QPalette::WindowText).name().toStdString() << " on " << under.name().toStdString();
  QCheckBox* profanities = panel->findChild<QCheckBox*>();
  ASSERT_TRUE(profanities);
  EXPECT_GE(contrast(profanities->palette().color(profanities->isEnabled() ? QPalette::Active : QPalette::Disabled,
                                                  QPalette::WindowText),
                     under),
            profanities->isEnabled() ? 4.5 : 2.5);
  EXPECT_FALSE(testsupport::saveScreenshot(app_->mainWindow(), QStringLiteral("pending_row_in_window")).isEmpty());
}
