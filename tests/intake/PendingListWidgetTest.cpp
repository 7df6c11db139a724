// The pending-files list's widgets over a real intake controller: the custom-words field and its
// pills, the row cell, drops and row moves through the table, selection, the action bar's two looks
// and the error popover; with screenshots for review in build/screenshots.

#include "widgets/Popover.h"
#include "state/AppState.h"
#include "intake/IntakeController.h"
#include "intake/PendingFilesModel.h"
#include "intake/QBFilesPendingViewController.h"
#include "intake/ui/PendingAudioPanel.h"
#include "intake/ui/CustomWordsTokenField.h"
#include "intake/ui/PendingFileCell.h"
#include "intake/ui/QBFilesPendingTableView.h"
#include "ProcessorFixtures.h"
#include "model/QBAudioChannel.h"
#include "model/QBAudioTrack.h"
#include "model/QBFilePending.h"
#include "model/QBMediaFile.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using testsupport::waitUntil;

QBFilePendingPtr pendingFile(const QString& name, const QStringList& words = {}, qint64 durationMs = 61'000) {
  auto file = std::make_shared<QBFilePending>();
  file->setName(name);
  file->setUuid(QUuid::createUuid().toString(QUuid::Id128).toUpper());
  file->setDuration(durationMs);
  file->setLanguage(QStringLiteral("en-US"));
  file->setCustomWords(words);
  return file;
}

// One media file of one track whose one channel peaks at `peakDb`.
QBFilePendingPtr withAudio(QBFilePendingPtr file, float peakDb) {
  auto channel = std::make_shared<QBAudioChannel>();
  channel->setWaveformMax(peakDb);
  auto track = std::make_shared<QBAudioTrack>();
  track->setAudioChannels({channel});
  auto media = std::make_shared<QBMediaFile>();
  media->setAudioTracks({track});
  file->setMediaFiles({media});
  return file;
}

class PendingListWidgets : public ::testing::Test {
 protected:
  void SetUp() override {
    ad.setUserStatus(30);
    ad.setExternalServiceStatus(1);
    ad.setIsConnected(true);
    view.resize(420, 560);
    view.setIntake(intake);
    view.show();
    QApplication::setActiveWindow(&view);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
  }

  // The list becomes `names` (with their custom words) and the view shows it.
  void setFiles(const std::vector<QBFilePendingPtr>& files) {
    ad.setFilesPending(files);
    // The refresh reloads the rows and then shows the list's state, in one turn.
    intake.refreshPendingView();
    ASSERT_TRUE(waitUntil([&] {
      return view.tableView()->model()->rowCount() == int(files.size()) &&
             (files.empty() || view.tableView()->cellAt(int(files.size()) - 1));
    }));
  }
  QStringList names() const {
    QStringList list;
    for (const auto& file : ad.filesPending()) list.append(file->name());
    return list;
  }
  void select(const QList<int>& rows) {
    QItemSelectionModel* selection = view.tableView()->selectionModel();
    selection->clearSelection();
    for (int row : rows) selection->select(view.tableView()->model()->index(row, 0), QItemSelectionModel::Select);
  }
  // A drag of `mime` entering the table over row `row`'s upper half (the end of the list past it).
  bool dragEnter(QMimeData* mime, int row) {
    QBFilesPendingTableView* table = view.tableView();
    const int rows = table->model()->rowCount();
    const QPoint at = row < rows ? table->visualRect(table->model()->index(row, 0)).topLeft() + QPoint(10, 4)
                                 : QPoint(10, table->viewport()->height() - 2);
    QDragEnterEvent event(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table->viewport(), &event);
    return event.isAccepted();
  }
  void drop(QMimeData* mime, int row) {
    QBFilesPendingTableView* table = view.tableView();
    const QPoint at = table->visualRect(table->model()->index(row, 0)).topLeft() + QPoint(10, 4);
    QDropEvent event(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table->viewport(), &event);
  }

  AppState ad;
  IntakeController intake{ad};
  QBFilesPendingViewController view;
};

QMimeData* uriList(const QStringList& paths) {
  auto* mime = new QMimeData;
  QList<QUrl> urls;
  for (const QString& path : paths) urls.append(QUrl::fromLocalFile(path));
  mime->setUrls(urls);
  return mime;
}

TEST(CustomWordsTokenField, PillsTypedTextAndPasting) {
  QBCustomWordsTokenField field;
  field.resize(300, 80);
  field.setTokenText(QString(2, QChar(0xFFFC)) + "Gam", {"Alpha", "Beta"});
  EXPECT_EQ(field.words(), QStringList({"Alpha", "Beta"}));
  EXPECT_EQ(field.tokenText(), QString(2, QChar(0xFFFC)) + "Gam");
  // A pill is as wide as its word plus the padding and the gap, and 16 high.
  const QSizeF wide = QBCustomWordsTokenCell::cellSize("Alphabetical");
  EXPECT_GT(wide.width(), QBCustomWordsTokenCell::cellSize("Al").width());
  EXPECT_EQ(wide.height(), 16);
  EXPECT_EQ(QBCustomWordsTokenCell::cellSize("").width(), 15);

  // Pasting rich text or pills inserts their plain text only.
  QTextCursor end = field.textCursor();
  end.movePosition(QTextCursor::End);
  field.setTextCursor(end);
  auto* pasted = new QMimeData;
  pasted->setHtml("<b>ma</b>");
  pasted->setText(QString("ma") + QChar(0xFFFC));
  QApplication::clipboard()->setMimeData(pasted);
  field.paste();
  EXPECT_EQ(field.tokenText(), QString(2, QChar(0xFFFC)) + "Gamma");
  EXPECT_EQ(field.words().size(), 2);
}

TEST(CustomWordsTokenField, OneClickSelectsAWholePill) {
  QBCustomWordsTokenField field;
  field.resize(300, 80);
  field.setTokenText(QString(2, QChar(0xFFFC)), {"Alpha", "Beta"});
  field.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
  // The second pill starts after the first one's width, 5 points in.
  const double first = QBCustomWordsTokenCell::cellSize("Alpha").width();
  const QPoint second(int(field.document()->documentMargin() + first + 8), int(field.document()->documentMargin() + 6));
  QTest::mouseClick(field.viewport(), Qt::LeftButton, {}, second);
  EXPECT_EQ(field.textCursor().selectionStart(), 1);
  EXPECT_EQ(field.textCursor().selectionEnd(), 2);
}

TEST(PendingFileCell, NameFieldRefusesUnsafeTextAndTextGreys) {
  // The name field carries the formatter: a refused insertion leaves its text as it was.
  QBTableCellViewFilePending cell;
  cell.textField->setText("Take");
  for (const char* unsafe : {":1", "\\1", "/1"}) {
    cell.textField->setCursorPosition(4);
    cell.textField->insert(unsafe);
    EXPECT_EQ(cell.textField->text(), "Take") << unsafe;
  }
  cell.textField->insert(" 1");
  EXPECT_EQ(cell.textField->text(), "Take 1");

  const auto grey = [&] { return cell.durationDisplay->palette().color(QPalette::WindowText); };
  cell.updateTextFieldAppearance(1);
  EXPECT_NEAR(grey().redF(), 0.9, 0.01);
  EXPECT_NEAR(cell.timeAndProcessingStatus->palette().color(QPalette::WindowText).redF(), 0.9, 0.01);
  cell.updateTextFieldAppearance(3);
  EXPECT_NEAR(grey().redF(), 0.9, 0.01);
  cell.updateTextFieldAppearance(2);
  EXPECT_NEAR(grey().redF(), 0.372, 0.01);
  EXPECT_NEAR(cell.detailsDisplay->palette().color(QPalette::WindowText).redF(), 0.372, 0.01);

  // A reused cell shows its options again and hides its bar.
  cell.languagePopup->hide();
  cell.durationDisplay->hide();
  cell.processingProgressBar->show();
  cell.prepareForReuse();
  EXPECT_FALSE(cell.languagePopup->isHidden());
  EXPECT_FALSE(cell.durationDisplay->isHidden());
  EXPECT_TRUE(cell.processingProgressBar->isHidden());
  EXPECT_EQ(cell.filePending(), nullptr);
}

TEST_F(PendingListWidgets, EmptyListTextsFollowTheAccountAndRowsFillTheirCells) {
  const struct {
    qint64 userStatus;
    bool resendShown;
    const char* shot;
  } cases[] = {{30, false, "pending-list-empty"}, {15, true, "pending-list-unverified"}, {0, false, nullptr}};
  for (const auto& c : cases) {
    ad.setUserStatus(c.userStatus);
    intake.refreshPendingView();
    ASSERT_TRUE(waitUntil([&] { return view.resendWelcomeEmailButton()->isVisible() == c.resendShown; })) << c.userStatus;
    EXPECT_EQ(view.tableViewInstructions()->text().startsWith("The email address"), c.userStatus == 15);
    EXPECT_EQ(view.addFilesButton()->isEnabled(), c.userStatus >= 30);
    EXPECT_FALSE(view.transcribeButton()->isEnabled());
    if (c.shot) EXPECT_FALSE(testsupport::saveScreenshot(&view, c.shot).isEmpty());
  }

  ad.setUserStatus(30);
  auto french = pendingFile("Entretien");
  french->setLanguage("fr");
  setFiles({pendingFile("Interview"), french});
  QBTableCellViewFilePending* first = view.tableView()->cellAt(0);
  QBTableCellViewFilePending* second = view.tableView()->cellAt(1);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->textField->text(), "Interview");
  EXPECT_EQ(first->durationDisplay->text(), view.tableView()->model()->index(0, 0).data(PendingFilesModel::DurationTextRole).toString());
  EXPECT_EQ(first->filePending(), ad.filesPending()[0]);
  // Removing profanities is for English only.
  EXPECT_TRUE(first->removeProfanitiesButton->isEnabled());
  EXPECT_FALSE(second->removeProfanitiesButton->isEnabled());
  EXPECT_EQ(second->removeProfanitiesButton->toolTip(), "English only");
  EXPECT_TRUE(view.tableViewInstructions()->isHidden());
}

TEST_F(PendingListWidgets, RowOptionsReachTheFilesAndOptionAppliesToAll) {
  setFiles({pendingFile("A"), pendingFile("B"), pendingFile("C")});
  QBTableCellViewFilePending* cell = view.tableView()->cellAt(1);
  ASSERT_TRUE(cell);
  // Speaker detection on row 1 only; then, with Alt held, for every row.
  emit cell->diarizationChosen(cell->filePending(), true, false);
  EXPECT_TRUE(ad.filesPending()[1]->diarisation());
  EXPECT_FALSE(ad.filesPending()[0]->diarisation());
  // The language pop-up of row 1 alone, then German for every row (Alt held).
  const int german = cell->languagePopup->findData("de");
  ASSERT_GE(german, 0);
  cell->languagePopup->setCurrentIndex(german);
  emit cell->languagePopup->activated(german);
  EXPECT_EQ(ad.filesPending()[1]->language(), "de");
  EXPECT_EQ(ad.filesPending()[0]->language(), "en-US");
  emit cell->languageChosen(cell->filePending(), "de", true);
  for (const auto& file : ad.filesPending()) EXPECT_EQ(file->language(), "de");
  // A name typed in a row becomes the file's name; Escape leaves it.
  QLineEdit* name = cell->textField;
  name->setFocus();
  name->selectAll();
  QTest::keyClicks(name, "Bee");
  QTest::keyClick(name, Qt::Key_Return);
  EXPECT_EQ(ad.filesPending()[1]->name(), "Bee");
  QTest::keyClicks(name, "zzz");
  QTest::keyClick(name, Qt::Key_Escape);
  EXPECT_EQ(ad.filesPending()[1]->name(), "Bee");
  EXPECT_EQ(name->text(), "Bee");
}

TEST_F(PendingListWidgets, DropsAreValidatedCountedAndRowsMove) {
  // An empty list: audio and movie files count, a text file alone is refused.
  const struct {
    QStringList paths;
    bool accepted;
    const char* count;
  } cases[] = {{{"/tmp/notes.txt"}, false, ""},
               {{"/tmp/a.wav", "/tmp/notes.txt"}, true, "Import 1 file"},
               {{"/tmp/a.wav", "/tmp/b.mp4"}, true, "Import 2 files"}};
  for (const auto& c : cases) {
    std::unique_ptr<QMimeData> mime(uriList(c.paths));
    EXPECT_EQ(dragEnter(mime.get(), 0), c.accepted) << c.count;
    EXPECT_EQ(view.dropCountLabel()->isVisible(), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(view.dropCountLabel()->text(), c.count);
      EXPECT_FALSE(view.transcribeButton()->isVisible());
    }
    if (QString(c.count) == "Import 2 files") EXPECT_FALSE(testsupport::saveScreenshot(&view, "pending-list-drop-count").isEmpty());
    // Leaving without a drop brings the buttons back.
    QDragLeaveEvent leave;
    QApplication::sendEvent(view.tableView()->viewport(), &leave);
    EXPECT_FALSE(view.dropCountLabel()->isVisible());
    EXPECT_TRUE(view.transcribeButton()->isVisible());
  }
  // The service unavailable refuses files.
  ad.setExternalServiceStatus(-1);
  std::unique_ptr<QMimeData> wav(uriList({"/tmp/a.wav"}));
  EXPECT_FALSE(dragEnter(wav.get(), 0));
  ad.setExternalServiceStatus(1);

  // Row drags inside the table: the rows move in the list and on screen alike.
  const struct {
    QList<int> dragged;
    int row;
    bool accepted;
    QStringList after;
  } moves[] = {{{2}, 3, false, {"A", "B", "C", "D", "E"}},
               {{2}, 0, true, {"C", "A", "B", "D", "E"}},
               {{0, 1}, 3, true, {"C", "A", "B", "D", "E"}},
               {{3, 4}, 1, true, {"A", "D", "E", "B", "C"}}};
  for (const auto& m : moves) {
    setFiles({pendingFile("A"), pendingFile("B"), pendingFile("C"), pendingFile("D"), pendingFile("E")});
    QBFilesPendingTableView* table = view.tableView();
    table->beginRowDrag(m.dragged);
    auto rows = std::make_unique<QMimeData>();
    rows->setData("QBFileURL", pendinglist::encodeRowIndexes(m.dragged));
    EXPECT_EQ(dragEnter(rows.get(), m.row), m.accepted) << m.row;
    drop(rows.get(), m.row);
    table->endRowDrag();
    EXPECT_EQ(names(), m.after);
    ASSERT_TRUE(waitUntil([&] {
      for (int r = 0; r < 5; ++r)
        if (!table->cellAt(r) || table->cellAt(r)->textField->text() != m.after[r]) return false;
      return true;
    })) << m.after.join(',').toStdString();
  }
}

TEST_F(PendingListWidgets, SelectionSharesCustomWordsAndSizesTheAreaUnderTheTable) {
  setFiles({pendingFile("One", {"Alpha", "Beta"}), pendingFile("Two", {"Beta", "Alpha", "Gamma"}), pendingFile("Three")});
  const double h = view.customWordsSectionHeight();
  ASSERT_GT(h, 0);
  EXPECT_EQ(view.audioPanelHeight(), 40);  // nothing selected: the no-selection label
  EXPECT_EQ(view.customWordsHeight(), 0);

  // The area under the table moves there over 0.3 s, starting where it stood.
  select({0, 1});
  EXPECT_EQ(view.customWordsTitle()->text(), "Shared Custom Words");
  EXPECT_EQ(view.customWordsTokenField()->words(), QStringList({"Alpha", "Beta"}));
  EXPECT_TRUE(view.selectionAnimationRunning());
  EXPECT_EQ(view.customWordsHeight(), 0);
  ASSERT_TRUE(waitUntil([&] { return !view.selectionAnimationRunning(); }));
  EXPECT_EQ(view.customWordsHeight(), int(h));
  EXPECT_EQ(view.audioPanelHeight(), int(h));  // several: the custom words only
  EXPECT_TRUE(view.removeFilesButton()->isEnabled());
  EXPECT_FALSE(testsupport::saveScreenshot(&view, "pending-list-shared-custom-words").isEmpty());

  select({1});
  EXPECT_EQ(view.customWordsTitle()->text(), "Custom Words");
  EXPECT_EQ(view.customWordsTokenField()->words(), QStringList({"Beta", "Alpha", "Gamma"}));
  ASSERT_TRUE(waitUntil([&] { return !view.selectionAnimationRunning(); }));
  EXPECT_EQ(view.audioPanelHeight(), int(h) + 40);  // one: the panel's 40 under the words
  auto* panel = view.findChild<PendingAudioPanel*>(QStringLiteral("pendingAudioPanel"));
  auto* noFileLabel = view.findChild<QLabel*>(QStringLiteral("noFilesSelectedLabel"));
  ASSERT_TRUE(panel && noFileLabel);
  EXPECT_TRUE(panel->isShowing());
  EXPECT_TRUE(noFileLabel->isHidden());

  // A change while another still moves starts from where that one stood and ends at its own place.
  select({});
  select({0});
  select({});
  ASSERT_TRUE(waitUntil([&] { return !view.selectionAnimationRunning(); }));
  EXPECT_EQ(view.customWordsHeight(), 0);
  EXPECT_FALSE(panel->isShowing());
  EXPECT_FALSE(noFileLabel->isHidden());
  EXPECT_EQ(view.audioPanelHeight(), 40);
  EXPECT_FALSE(view.removeFilesButton()->isEnabled());
}

TEST_F(PendingListWidgets, TypedWordsBecomePillsAndAClickElsewhereSavesThem) {
  setFiles({pendingFile("One", {"Alpha"}), pendingFile("Two", {"Alpha", "Beta"})});
  select({0});
  QBCustomWordsTokenField* field = view.customWordsTokenField();
  field->setFocus();
  ASSERT_TRUE(waitUntil([&] { return field->hasFocus() || !QApplication::focusWidget(); }));
  QTextCursor end = field->textCursor();
  end.movePosition(QTextCursor::End);
  field->setTextCursor(end);
  // A comma closes a run; the rest stays typed text until the editing ends.
  QTest::keyClicks(field, "Jane Doe, Nivo");
  EXPECT_EQ(field->words(), QStringList({"Alpha", "Jane Doe"}));
  EXPECT_TRUE(field->tokenText().endsWith("Nivo"));
  // Return takes the rest as a word too.
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(field->words(), QStringList({"Alpha", "Jane Doe", "Nivo"}));
  // A click in the table, outside the field, ends the editing: the words reach the file.
  field->setFocus();
  QTest::mouseClick(view.tableView()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_TRUE(waitUntil([&] { return ad.filesPending()[0]->customWords() == QStringList({"Alpha", "Jane Doe", "Nivo"}); }));
  EXPECT_EQ(ad.filesPending()[1]->customWords(), QStringList({"Alpha", "Beta"}));
}

TEST_F(PendingListWidgets, ErrorButtonShowsAndTogglesItsPopover) {
  // Three rows, the second silent: its row shows the warning and Transcribe waits.
  setFiles({withAudio(pendingFile("Interview"), -12), withAudio(pendingFile("Silent"), -60), withAudio(pendingFile("Music"), -3)});
  ASSERT_TRUE(waitUntil([&] { return view.errorButton()->isVisible(); }));
  const auto warned = [&](int row) { return !view.tableView()->cellAt(row)->audioErrorDisplay->isHidden(); };
  EXPECT_FALSE(warned(0));
  EXPECT_TRUE(warned(1));
  EXPECT_FALSE(warned(2));
  EXPECT_FALSE(view.transcribeButton()->isEnabled());
  EXPECT_FALSE(testsupport::saveScreenshot(&view, "pending-list-audio-error").isEmpty());
  ad.setIsConnected(false);
  intake.refreshBusyErrorStatus();
  ASSERT_TRUE(waitUntil([&] { return view.errorButton()->isVisible(); }));
  EXPECT_EQ(view.errorButton()->accessibleName(), "red warning triangle");
  EXPECT_FALSE(view.transcribeButton()->isEnabled());
  QTest::mouseClick(view.errorButton(), Qt::LeftButton);
  ASSERT_TRUE(view.errorPopover());
  EXPECT_TRUE(view.errorPopover()->isVisible());
  EXPECT_FALSE(testsupport::saveScreenshot(view.window(), {view.errorPopover()}, "pending-list-error-popover").isEmpty());
  QTest::mouseClick(view.errorButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !view.errorPopover(); }));
  // An empty list never shows it, whatever the connection.
  setFiles({});
  ASSERT_TRUE(waitUntil([&] { return !view.errorButton()->isVisible(); }));
}

TEST_F(PendingListWidgets, TranscribeAsksInAWindowSheet) {
  setFiles({pendingFile("One", {}, 1001), pendingFile("Two", {}, 200)});
  intake.refreshBusyErrorStatus();
  intake.preflightCheckPendingFiles();
  QMessageBox* sheet = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (sheet = view.window()->findChild<QMessageBox*>("transcribeConfirmation")) && sheet->isVisible(); }));
  EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
  EXPECT_EQ(sheet->text(), "Transcribe 2 files?");
  // Informational, with its icon: the column beside the text is never left empty.
  EXPECT_EQ(sheet->icon(), QMessageBox::Information);
  EXPECT_FALSE(sheet->iconPixmap().isNull());
  EXPECT_FALSE(testsupport::saveScreenshot(view.window(), {sheet}, "pending-list-confirmation").isEmpty());
  // Cancel sends nothing.
  sheet->reject();
  EXPECT_FALSE(intake.isSubmitting());

  // Removing imported files asks in the critical style.
  view.askToRemove(pendinglist::RemoveAction::AskRemoveAll, [](bool) {});
  QMessageBox* removal = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    return (removal = view.window()->findChild<QMessageBox*>("removePendingFilesAlert")) && removal->isVisible();
  }));
  EXPECT_EQ(removal->icon(), QMessageBox::Critical);
  removal->reject();
}

// A run under way: the first row converts with its bar, the others wait, the button cancels.
class PendingListRun : public processorfixtures::Processor {
 protected:
  void SetUp() override {
    processorfixtures::Processor::SetUp();
    ad.setUserStatus(30);
    ad.setExternalServiceStatus(1);
    ad.setIsConnected(true);
    ad.setFileProcessor(processor.get());
    intake.connectFileProcessor(processor.get());
    view.resize(420, 560);
    view.setIntake(intake);
    view.show();
  }
  void TearDown() override {
    processor->cancelProcessing();
    ad.setFileProcessor(nullptr);
    processorfixtures::Processor::TearDown();
  }
  IntakeController intake{ad};
  QBFilesPendingViewController view;
};

TEST_F(PendingListRun, TheSentRowConvertsWhileTheOthersWait) {
  for (const char* name : {"Interview", "Panel", "Outro"}) withAudio(addPending(name), -6);
  intake.refreshPendingView();
  ASSERT_TRUE(waitUntil([&] { return view.tableView()->cellAt(2) && view.transcribeButton()->isEnabled(); }));
  converter.hold = true;
  transcribe();
  QBFilesPendingTableView* table = view.tableView();
  ASSERT_TRUE(waitUntil([&] {
    QBTableCellViewFilePending* first = table->cellAt(0);
    return first && first->timeAndProcessingStatus->text() == "Converting" && first->processingProgressBar->isVisible() &&
           view.transcribeButton()->text() == "Cancel";
  }));
  for (int row : {1, 2}) {
    EXPECT_EQ(table->cellAt(row)->timeAndProcessingStatus->text(), "Pending") << row;
    EXPECT_FALSE(table->cellAt(row)->languagePopup->isEnabled());
    EXPECT_TRUE(table->cellAt(row)->textField->isReadOnly());
  }
  // The sent row's options give way to its bar.
  EXPECT_TRUE(table->cellAt(0)->languagePopup->isHidden());
  EXPECT_FALSE(testsupport::saveScreenshot(&view, "pending-list-in-progress").isEmpty());
}

}  // namespace
