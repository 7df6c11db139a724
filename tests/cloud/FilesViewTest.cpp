// The files list view filled from a fixture, in the window's files area in both layouts, with
// screenshots for review in build/screenshots.

#include "app/MainWindow.h"
#include "widgets/PanelViews.h"
#include "state/AppState.h"
#include "cloud/FileRecordsController.h"
#include "cloud/FilesListController.h"
#include "cloud/FilesListRules.h"
#include "cloud/LocalFileData.h"
#include "cloud/MediaFileHelpers.h"
#include "cloud/QBFilesTableModel.h"
#include "cloud/QBFilesViewController.h"
#include "cloud/QBVideoThumbnailManager.h"
#include "cloud/SyncedTranscripts.h"
#include "model/QBFile.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/system/MainQueue.h"
#include "platform/system/UserDefaults.h"
#include "support/TestSupport.h"
#include "RowSlideChecks.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QToolTip>
#include <QHelpEvent>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>

using clouddb::Path;
using clouddb::Value;
using testsupport::waitUntil;

namespace {

// A made-up video frame: a graded sky, a horizon and a figure, in the given hue.
ImagePtr frame(int hue) {
  // The image is shared and filled through a painter declared after it. The painter therefore ends
  // before the image can go away, and the caller gets a finished picture.
  auto image = std::make_shared<QImage>(320, 180, QImage::Format_RGB32);
  QPainter p(image.get());
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, 180);
  sky.setColorAt(0, QColor::fromHsv(hue, 120, 200));
  // The hue is taken modulo 360 after each shift because fromHsv accepts hues up to 359. With hue
  // 200 the sky ends at 230; with 320 the ground below would otherwise ask for 500 and gets 140.
  sky.setColorAt(1, QColor::fromHsv((hue + 30) % 360, 160, 70));
  p.fillRect(image->rect(), sky);
  p.setBrush(QColor::fromHsv((hue + 180) % 360, 90, 60));
  p.setPen(Qt::NoPen);
  p.drawRect(0, 120, 320, 60);
  p.setBrush(QColor(20, 20, 24));
  p.drawEllipse(QPointF(160, 78), 18, 18);
  p.drawRoundedRect(QRectF(134, 98, 52, 70), 18, 18);
  return image;
}

// One fixture file in plain values, which addFixture turns into a database record. A zero in
// deleted and an empty captionType mean that the field is left out of the record, not that it is
// written as zero or empty. The hue matters just for rows with fileType 1, which get a thumbnail.
struct Row {
  const char* uuid;
  const char* name;
  qint64 status;
  qint64 lastOpened;
  qint64 appVersion;
  qint64 deleted;
  qint64 fileType;
  const char* captionType;
  qint64 duration;
  int hue;
};

// Builds the files list on an in-memory store, so a test can act as the user through the view and
// as the service by writing to the store directly. Both ways meet in the list controller, which
// takes its answers from the same database.
class FilesViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fixed time in milliseconds, so that times the store gives out do not depend on when the
    // test runs.
    store->setClock([] { return qint64(1'765'000'000'000); });
    db = std::make_unique<clouddb::Database>(store, QStringLiteral("files-view-test"));
    db->setPrincipal(clouddb::Principal::user(QStringLiteral("u1")));
    // The root reference comes first because the three references below are derived from it
    // through fbRef().
    ad.setFbRef(db->rootReference());
    ad.setFilesMetadataRef(ad.fbRef().child(QStringLiteral("files")));
    ad.setUsersMetadataRef(ad.fbRef().child(QStringLiteral("users")));
    ad.setTranscriptsMetadataRef(ad.fbRef().child(QStringLiteral("transcripts")));
    ad.setCurrentMode(QBViewingModeFiles);
    ad.setIsConnected(true);
    // The settings live in the temporary directory, which is removed with the fixture, so a run
    // neither reads nor changes the settings of the person running it.
    defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.ini")));
    localData = std::make_unique<LocalFileData>(*defaults);
    helpers = std::make_unique<MediaFileHelpers>(&ad);
    // From here on each object is handed ones made above it: the records need the local data and
    // the helpers, and the list needs the records and the synced transcripts. Changing the order
    // would dereference an empty pointer.
    records = std::make_unique<FileRecordsController>(ad, *localData, thumbnails, *helpers);
    synced = std::make_unique<SyncedTranscripts>(ad);
    list = std::make_unique<FilesListController>(ad, *defaults, *records, *localData, thumbnails, *synced);
  }
  void TearDown() override {
    // The list goes first and the pending events are then run while the state, records and
    // database still exist, so whatever is still queued finds them alive. The window is local to
    // each test and is already gone by now.
    list.reset();
    QCoreApplication::processEvents();
  }

  void addFixture() {
    // Seven files with falling lastOpened values, 9000 down to 3000, so F1 heads the list and F2
    // follows it. F6 is the one deleted file, F5 the one without a thumbnail, and F4 has a name
    // too long for its row. The markup in F6's name is there to be drawn as text.
    const Row rows[] = {
        {"F1", "Interview with the director — take 4", 30, 9000, 5, 0, 1, "open", 1'935'000, 20},
        {"F2", "Café scene, B-roll", 50, 8000, 5, 0, 1, "closed", 312'000, 200},
        {"F3", "Keynote rehearsal", 20, 7000, 5, 0, 1, "", 5'421'000, 120},
        {"F4",
         "Documentary episode 3 — long form interview with the harbour master about the winter storms, full "
         "unedited recording from both cameras",
         30, 6000, 5, 0, 1, "", 7'260'000, 260},
        {"F5", "Podcast episode 12", 30, 5000, 3, 0, 0, "", 2'745'000, 0},
        {"F6", "Old promo <b>cut</b>", 40, 4000, 5, 1'700'000'000'000, 1, "", 95'000, 320},
        {"F7", "Panel discussion", 30, 3000, 5, 0, 1, "", 3'600'000, 45},
    };
    for (const Row& row : rows) {
      Value::Object record;
      record[QStringLiteral("owner")] = QStringLiteral("u1");
      record[QStringLiteral("name")] = QString::fromUtf8(row.name);
      record[QStringLiteral("status")] = row.status;
      // The lastOpened value is stored as the creation time; the fixture writes no separate time
      // of opening.
      record[QStringLiteral("created")] = row.lastOpened;
      record[QStringLiteral("app_version")] = row.appVersion;
      record[QStringLiteral("file_type")] = row.fileType;
      record[QStringLiteral("duration")] = row.duration;
      record[QStringLiteral("completed")] = 1;
      if (row.deleted) record[QStringLiteral("deleted")] = row.deleted;
      // Tests the first character, so the empty string of most rows leaves the field out.
      if (*row.captionType) record[QStringLiteral("caption_type")] = QString::fromLatin1(row.captionType);
      store->setValueAt(Path{QStringLiteral("files"), QString::fromLatin1(row.uuid)}, Value(record));
      // A file belongs to a user's list through this entry, while its details sit in the record
      // above. Removing the entry alone takes the file out of the list, as the slide test does
      // with F1.
      store->setValueAt(Path{QStringLiteral("users"), QStringLiteral("u1"), QStringLiteral("files"),
                             QString::fromLatin1(row.uuid)},
                        Value(true));
      if (row.fileType == 1) thumbnails.saveThumbnail(frame(row.hue), QString::fromLatin1(row.uuid));
    }
  }

  // The files view in the window's files tab, shown.
  QBFilesViewController* showFilesView(MainWindow& window) {
    auto* view = new QBFilesViewController(ad, *list);
    window.setFilesView(view);
    window.selectTab(1);
    window.resize(1500, 900);
    window.show();
    return view;
  }

  QTemporaryDir dir;
  // Held as a shared pointer because the database gets it too. A value set here by a test reaches
  // the list as a change from the service would.
  std::shared_ptr<clouddb::MemoryStore> store = std::make_shared<clouddb::MemoryStore>();
  std::unique_ptr<clouddb::Database> db;
  // Declared ahead of the objects that are built on it, and so destroyed after them, since members
  // go in reverse order.
  AppState ad;
  std::unique_ptr<UserDefaults> defaults;
  std::unique_ptr<LocalFileData> localData;
  QBVideoThumbnailManager thumbnails;
  std::unique_ptr<MediaFileHelpers> helpers;
  std::unique_ptr<FileRecordsController> records;
  std::unique_ptr<SyncedTranscripts> synced;
  std::unique_ptr<FilesListController> list;
};

// Follows one view through its whole life: loading, listed, deleted filter, restore, empty search,
// added file and accent-free search. Each step starts from the rows the step before left, so the
// counts 6, 1, 0, 7, 8 and 1 depend on the order.
TEST_F(FilesViewTest, TheListFromAFixtureInBothLayoutsAndUnderTheDeletedFilter) {
  addFixture();
  MainWindow window(*defaults);
  QBFilesViewController* view = showFilesView(window);
  EXPECT_TRUE(waitUntil([&] { return view->loadingMessage()->isVisible(); }));

  // The spy is made before loadFiles, so a signal sent during the call is counted as well.
  QSignalSpy loaded(list.get(), &FilesListController::filesLoaded);
  list->loadFiles(QStringLiteral("u1"));
  ASSERT_TRUE(waitUntil([&] { return loaded.count() > 0; }));
  ASSERT_TRUE(waitUntil([&] { return view->tableView()->model()->rowCount() > 0; }));
  EXPECT_FALSE(view->noFilesContainer()->isVisible());
  ASSERT_EQ(view->tableView()->model()->rowCount(), 6);  // the deleted file only under its filter
  view->tableView()->selectRow(1);
  view->setFocusOnTableView();

  struct Layout {
    int width, height;
    const char* name;
  };
  for (const Layout& layout : {Layout{1500, 900, "files-list-small"}, Layout{1800, 1000, "files-list-large"}}) {
    window.resize(layout.width, layout.height);
    // The tabs take their new width when the window's layout runs.
    const auto* tabView = window.findChild<QStackedWidget*>("tabView");
    const bool wantLarge = layout.width >= 1800;
    // The rule is asked about the width of the tabs, not of the window, and that width lags behind
    // the resize. Without the wait the check could still see the previous layout's width.
    EXPECT_TRUE(waitUntil([&] { return filesList::filesLayoutIsLarge(tabView->width()) == wantLarge; }));
    const bool large = filesList::filesLayoutIsLarge(tabView->width());
    EXPECT_EQ(large, layout.width >= 1800);
    // The test passes the layout on to the window itself, then runs the pending events so that the
    // screenshot shows the new arrangement.
    window.setFilesLayoutLarge(large);
    QCoreApplication::processEvents();
    EXPECT_FALSE(testsupport::saveScreenshot(&window, QString::fromLatin1(layout.name)).isEmpty());
  }

  // The Deleted filter shows the deleted file with its restore button.
  view->searchStatusPopUpButton()->setCurrentIndex(view->searchStatusPopUpButton()->count() - 1);
  // Setting the index from code does not send activated, which Qt keeps for a choice made by the
  // user, so the test sends it by hand.
  emit view->searchStatusPopUpButton()->activated(view->searchStatusPopUpButton()->count() - 1);
  ASSERT_TRUE(waitUntil([&] { return view->tableView()->model()->rowCount() == 1; }));
  EXPECT_FALSE(testsupport::saveScreenshot(view, QStringLiteral("files-list-deleted")).isEmpty());

  // Its restore button restores it, and the row leaves the Deleted list.
  QTableView* table = view->tableView();
  // visualRect is in viewport coordinates, which is why the click below goes to the viewport and
  // not to the table. The button is drawn by the delegate and is no widget of its own, so its
  // place has to be worked out from the row.
  const QRect restore = QBFilesItemDelegate::partsForRow(table->visualRect(table->model()->index(0, 0))).control;
  QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, restore.center());
  ASSERT_TRUE(waitUntil([&] { return table->model()->rowCount() == 0; }));
  // Restoring clears the field in the store; it does not leave a zero behind.
  EXPECT_EQ(store->valueAt(Path{QStringLiteral("files"), QStringLiteral("F6"), QStringLiteral("deleted")}).isNull(), true);

  // A search that matches nothing says so.
  view->searchStatusPopUpButton()->setCurrentIndex(0);
  emit view->searchStatusPopUpButton()->activated(0);
  view->searchField()->setText(QStringLiteral("zzz"));
  EXPECT_TRUE(waitUntil([&] { return view->noFilesMessage()->isVisible(); }));
  EXPECT_EQ(view->noFilesMessage()->text(), QStringLiteral("No matching files"));
  EXPECT_FALSE(testsupport::saveScreenshot(view, QStringLiteral("files-list-no-match")).isEmpty());
  view->searchField()->setText(QString());
  // Seven rows and not six, because F6 was restored above and now passes the default filter.
  ASSERT_TRUE(waitUntil([&] { return view->tableView()->model()->rowCount() == 7; }));

  // A file added to the list slides in at the top at its full height.
  Value::Object record;
  record[QStringLiteral("owner")] = QStringLiteral("u1");
  record[QStringLiteral("name")] = QStringLiteral("Just added");
  record[QStringLiteral("status")] = 30;
  // Later than the fixture's highest value, 9000, which is what puts the new file in row 0.
  record[QStringLiteral("created")] = 20000;
  record[QStringLiteral("file_type")] = 1;
  store->setValueAt(Path{QStringLiteral("files"), QStringLiteral("F8")}, Value(record));
  store->setValueAt(Path{QStringLiteral("users"), QStringLiteral("u1"), QStringLiteral("files"), QStringLiteral("F8")},
                    Value(true));
  QTableView* rows = view->tableView();
  // The count is read before any events run, so it is still the old one; the wait for 8 below then
  // proves that the new entry made the change.
  ASSERT_EQ(rows->model()->rowCount(), 7);  // the restored file is back
  ASSERT_TRUE(waitUntil([&] { return rows->model()->rowCount() == 8; }));
  EXPECT_EQ(rows->model()->index(0, 0).data().toString(), QStringLiteral("Just added"));
  EXPECT_TRUE(waitUntil([&] { return rows->rowHeight(0) == QBFilesItemDelegate::kRowHeight; }));

  // Typed without the accent and in lower case, and still expected to find "Café".
  view->searchField()->setText(QStringLiteral("cafe"));
  ASSERT_TRUE(waitUntil([&] { return view->tableView()->model()->rowCount() == 1; }));
  ASSERT_EQ(view->tableView()->model()->rowCount(), 1);
  EXPECT_EQ(view->tableView()->model()->index(0, 0).data().toString(), QStringLiteral("Café scene, B-roll"));
}

// A deleted file's row, and a file that leaves the user's list, slide up on the clock: the rows
// under it move up over its place, and the list is rebuilt when the slide is over.
TEST_F(FilesViewTest, RemovedRowsSlideUpOnTheClock) {
  addFixture();
  MainWindow window(*defaults);
  QBFilesViewController* view = showFilesView(window);
  QSignalSpy loaded(list.get(), &FilesListController::filesLoaded);
  list->loadFiles(QStringLiteral("u1"));
  ASSERT_TRUE(waitUntil([&] { return loaded.count() > 0; }));
  QTableView* table = view->tableView();
  ASSERT_TRUE(waitUntil([&] { return table->model()->rowCount() == 6; }));
  // The rows must have their full height in real time before the virtual clock takes over, or the
  // positions measured below would belong to a slide still running.
  ASSERT_TRUE(waitUntil([&] { return table->rowHeight(0) == QBFilesItemDelegate::kRowHeight; }));
  // Looked up afresh at each use, because the ghost comes and goes with each slide and a kept
  // pointer could outlive it.
  const auto ghost = [&] { return rowslide::ghost(table); };

  VirtualClock clock;
  // From here the animations move when the test advances the clock, so the moments checked below
  // do not depend on the speed of the machine.
  clock.driveAnimations();
  const QBFilePtr second = filesList::listedFileWithUUID(ad.files(), QStringLiteral("F2"));
  ASSERT_TRUE(second);
  // Taken before the deletion, since afterwards row 1 is a different file.
  const int top = table->rowViewportPosition(1);
  QSignalSpy resets(&list->filesView(), &QAbstractItemModel::modelReset);
  list->deleteFile(second);
  clock.advance(FilesListController::kRowRemovalDelayMs);
  ASSERT_EQ(table->model()->rowCount(), 5);  // gone from the shown list at once
  ASSERT_TRUE(ghost());
  // Less than a full row, so the slide is caught while it is still under way.
  EXPECT_LT(ghost()->property("slideOffset").toInt(), QBFilesItemDelegate::kRowHeight);
  EXPECT_FALSE(testsupport::saveScreenshot(view, QStringLiteral("files-list-row-sliding-up")).isEmpty());
  rowslide::expectSlideUpOnTheClock(clock, table, top);
  EXPECT_GE(resets.count(), 1);  // rebuilt once the slide was over
  EXPECT_EQ(table->model()->rowCount(), 5);

  // A file the service takes out of the user's list slides away the same way.
  store->setValueAt(Path{QStringLiteral("users"), QStringLiteral("u1"), QStringLiteral("files"), QStringLiteral("F1")},
                    Value());
  ASSERT_TRUE(testsupport::advanceUntil(clock, [&] { return table->model()->rowCount() == 4; }));
  ASSERT_TRUE(ghost());
  // F1 was the top row, so its ghost starts at the top of the viewport.
  EXPECT_EQ(ghost()->y(), 0);
  clock.advance(filesList::kRowSlideMs + 10);
  // Objects passed to deleteLater are not freed by ordinary event processing here, so the deferred
  // deletions are sent explicitly before checking that the ghost is gone.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(ghost());
}

}  // namespace

// One row of the files list as its delegate draws it, in a shown table.
class FilesItemDelegateRow : public ::testing::Test {
 protected:
  void SetUp() override {
    view.setModel(&model);
    view.resize(900, 120);
    view.show();
    file->setName(QStringLiteral("Interview"));
    // The model holds the shared pointer, so a later setStatus on file is seen through the index
    // without setting the role again.
    model.setData(index, QVariant::fromValue(file), QBFilesTableModel::FileRole);
    option.rect = QRect(0, 0, 900, QBFilesItemDelegate::kRowHeight);
    option.font = view.font();
    option.widget = view.viewport();
  }

  AppState ad;
  QBFilesItemDelegate delegate{ad};
  // The model comes before the view and the index: the index is made from it during construction,
  // and the view is destroyed while its model still exists. The single cell is never moved, so the
  // index stays valid.
  QStandardItemModel model{1, 1};
  QTableView view;
  QBFilePtr file = std::make_shared<QBFile>();
  QModelIndex index = model.index(0, 0);
  QStyleOptionViewItem option;
};

TEST_F(FilesItemDelegateRow, TheStatusCellShowsWhyTheServiceKeepsAFileWaiting) {
  const QBFilesItemDelegate::Parts parts = QBFilesItemDelegate::partsForRow(option.rect);
  const auto tipAt = [&](const QPoint& at) { return QBFilesItemDelegate::toolTipAt(option, index, at); };

  const QString message = QStringLiteral("Transcription in French <fr> is not available.");
  const struct {
    const char* name;
    bool deleted;
    QString message;
    bool shown;
  } cases[] = {
      {"waiting with a message", false, message, true},
      {"back at 10 after a failure", false, QStringLiteral("The audio could not be decoded."), true},
      {"waiting without one", false, QString(), false},
      {"deleted: the cell is the restore button", true, message, false},
  };
  file->setStatus(10);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both roles are set for each case because the model keeps the values of the case before.
    model.setData(index, c.message, QBFilesTableModel::StatusToolTipRole);
    model.setData(index, c.deleted, QBFilesTableModel::DeletedRole);
    // Two opposite corners and the spinner's centre, to show that the tip belongs to the whole
    // cell and not just to the drawn part.
    for (const QPoint& at : {parts.control.topLeft(), parts.control.bottomRight(), parts.spinner.center()})
      EXPECT_EQ(tipAt(at), c.shown ? c.message : QString());
    // The name and the rest of the row keep their own tool tips (a name that fits has none).
    EXPECT_TRUE(tipAt(parts.name.center()).isEmpty());
    EXPECT_TRUE(tipAt(parts.thumbnail.center()).isEmpty());
  }

  // Shown as the literal text, markup characters and all.
  model.setData(index, message, QBFilesTableModel::StatusToolTipRole);
  // The last case left the row marked as deleted, which would hide the message.
  model.setData(index, false, QBFilesTableModel::DeletedRole);
  const QPoint at = parts.control.center();
  QHelpEvent event(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
  delegate.helpEvent(&event, &view, option, index);
  ASSERT_TRUE(QToolTip::isVisible());
  // The tip is rich text, so the message is looked for in escaped form, with "<fr>" as
  // "&lt;fr&gt;". Unescaped, it would be read as a tag and vanish.
  EXPECT_TRUE(QToolTip::text().contains(message.toHtmlEscaped()));
  QToolTip::hideText();
}

TEST_F(FilesItemDelegateRow, EachBadgesToolTipCoversTheBadgeAsDrawnForBothCaptionTypes) {
  file->setStatus(30);
  model.setData(index, QStringLiteral("Caption tip"), QBFilesTableModel::CaptionBadgeToolTipRole);
  model.setData(index, true, QBFilesTableModel::VersionBadgeRole);
  model.setData(index, QStringLiteral("Type tip"), QBFilesTableModel::TypeToolTipRole);

  // Goes through the delegate's own help event and reads back the tip on screen, so it checks what
  // the user would see.
  const auto tipAt = [&](const QPoint& at) {
    QHelpEvent event(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
    delegate.helpEvent(&event, &view, option, index);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  for (const char* captionType : {"open", "closed"}) {
    SCOPED_TRACE(captionType);
    model.setData(index, QString::fromLatin1(captionType), QBFilesTableModel::CaptionBadgeRole);
    // The places are worked out from the same rectangle, font and caption text as the row has. The
    // two caption types give different texts, so the badges after the caption may shift, and the
    // tips must shift with them.
    const QBFilesItemDelegate::BadgeRects badges = QBFilesItemDelegate::badgeRects(
        QBFilesItemDelegate::partsForRow(option.rect).badges, QBFilesItemDelegate::badgeFont(option.font),
        QBFilesItemDelegate::captionBadgeText(QString::fromLatin1(captionType)), true);
    const int y = badges.caption.center().y();
    // Both edges of each badge, as drawn.
    EXPECT_TRUE(tipAt({badges.caption.left(), y}).contains(QStringLiteral("Caption tip")));
    // QRect's right() is the last column inside the badge, so this point still belongs to it.
    EXPECT_TRUE(tipAt({badges.caption.right(), y}).contains(QStringLiteral("Caption tip")));
    EXPECT_TRUE(tipAt({badges.version.left(), y}).contains(QStringLiteral("Transcribed with v3 or earlier")));
    // The test sets just a flag for this badge; the wording comes from the delegate.
    EXPECT_TRUE(tipAt({badges.version.right(), y}).contains(QStringLiteral("Transcribed with v3 or earlier")));
    EXPECT_TRUE(tipAt({badges.details.left() + 4, y}).contains(QStringLiteral("Type tip")));
  }
  // The tool tip is shared by the whole application, so it is hidden before the next test looks at
  // it.
  QToolTip::hideText();
}
