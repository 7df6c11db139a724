// The alerts of a library drop on a window: the summary with its four buttons, the conflict, the
// nothing-found sheet, each mapped back to its action, with their screenshots.

#include "LibraryFixture.h"

#include "exchange/ExchangeController.h"
#include "exchange/ExportSheets.h"
#include "exchange/QBRelinkComplexClipsWC.h"
#include "model/QBFile.h"
#include "state/AppState.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QTableWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

using namespace libraryfixture;

namespace {

// Drives the real sheets over a shown window, with the controller between the dropped XML and the
// alert. Importing is replaced by a counter, so a test presses a button and then looks at the
// count and at what the state still holds.
class LibraryDropSheetsTest : public ::testing::Test {
 protected:
  LibraryDropSheetsTest() {
    window_.setWindowTitle(QStringLiteral("Nivora"));
    window_.resize(1000, 700);
    window_.show();
    state_.setCurrentMode(QBViewingModeFiles);
    ExchangeController::LibraryDropServices services;
    services.panels = &sheets_;
    services.importClips = [this](const std::vector<XmlElementPtr>& clips) { imported_ += int(clips.size()); };
    controller_.setLibraryDropServices(services);
  }

  // Reports a missing alert and returns null, because ASSERT cannot be used in a function that
  // returns a value; the tests assert on the result before using it. The wait lets the event loop
  // show the box.
  QMessageBox* shownAlert() {
    QMessageBox* box = sheets_.libraryAlert();
    EXPECT_TRUE(box);
    if (box) {
      EXPECT_TRUE(testsupport::waitUntil([&] { return box->isVisible(); }));
    }
    return box;
  }

  // Reads the buttons by their numbered object names and stops at the first gap, so the texts come
  // in the alert's own order and not in the order the platform lays them out.
  QStringList buttonTexts(QMessageBox* box) {
    QStringList out;
    for (int i = 0;; ++i) {
      auto* button = box->findChild<QPushButton*>(QStringLiteral("libraryAlertButton%1").arg(i));
      if (!button) break;
      out << button->text();
    }
    return out;
  }

  void press(QMessageBox* box, int index) {
    auto* button = box->findChild<QPushButton*>(QStringLiteral("libraryAlertButton%1").arg(index));
    ASSERT_TRUE(button);
    button->click();
  }

  // The order of these members matters: the sheets are built on the window and the controller on
  // the state, so each must be declared after what it uses.
  QTemporaryDir dir_;
  QWidget window_;
  ExportSheets sheets_{&window_};
  AppState state_;
  ExchangeController controller_{state_};
  int imported_ = 0;
};

// The uid ties the file to a dropped clip's asset, and the name is what the alert lists for
// export.
QBFilePtr verified(const QString& name, const QString& uid) {
  auto file = std::make_shared<QBFile>();
  file->setName(name);
  file->setStatus(40);
  file->setFcpxUID(uid);
  return file;
}

}  // namespace

TEST_F(LibraryDropSheetsTest, SummaryWithFourButtons) {
  LibraryFixture fixture(dir_.path());
  fixture.beginEvent(QStringLiteral("Interviews"));
  for (const char* name : {"Anna at the bench", "Ben in the garden"}) {
    const QString asset = fixture.addAsset(QString::fromUtf8(name));
    fixture.addClip(assetClip(QString::fromUtf8(name), asset, QStringLiteral("0s"), QStringLiteral("10s"),
                              {keyword(QStringLiteral("QB Pending"))}));
  }
  const QString exported = fixture.addAsset(QStringLiteral("Clara"), options([](AssetOptions& o) { o.uid = QStringLiteral("UID-C"); }));
  fixture.addClip(assetClip(QStringLiteral("Clara"), exported, QStringLiteral("0s"), QStringLiteral("10s"),
                            {keyword(QStringLiteral("QB Processing"))}));
  const QString gone = fixture.addAsset(QStringLiteral("Drone shot"), options([](AssetOptions& o) { o.offline = true; }));
  fixture.addClip(assetClip(QStringLiteral("Drone shot"), gone, QStringLiteral("0s"), QStringLiteral("10s"),
                            {keyword(QStringLiteral("QB Pending"))}));
  // The files must be in the state before the drop, which sorts the clips against them: Clara's
  // UID-C finds its file here and becomes the one clip to export.
  state_.setFiles({verified(QStringLiteral("Clara interview"), QStringLiteral("UID-C"))});

  controller_.dropFromFCPX(fixture.xml());
  QMessageBox* box = shownAlert();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->icon(), QMessageBox::Warning);
  EXPECT_EQ(box->windowModality(), Qt::WindowModal);
  EXPECT_EQ(box->text(), QStringLiteral("Final Cut Pro Integration"));
  EXPECT_EQ(buttonTexts(box), (QStringList{QStringLiteral("Both"), QStringLiteral("Export"), QStringLiteral("Import"),
                                           QStringLiteral("Cancel")}));
  EXPECT_TRUE(box->informativeText().contains(QStringLiteral("1 file is missing or unreadable")));
  EXPECT_FALSE(testsupport::saveScreenshot(&window_, {box}, QStringLiteral("library-drop-summary")).isEmpty());
  press(box, 2);  // Import
  // Anna and Ben are counted; the offline drone shot was marked as pending too but is not handed
  // to the import.
  EXPECT_EQ(imported_, 2);
  // Import keeps the document for the clips on their way in, but gives up the export list although
  // Clara could have been exported.
  EXPECT_TRUE(state_.droppedXMLDoc());
  EXPECT_TRUE(state_.droppedClipsToExport().empty());
}

TEST_F(LibraryDropSheetsTest, ConflictAndNothingFound) {
  LibraryFixture fixture(dir_.path());
  fixture.beginEvent(QStringLiteral("Interviews"));
  const QString asset = fixture.addAsset(QStringLiteral("Anna"), options([](AssetOptions& o) { o.uid = QStringLiteral("UID-A"); }));
  // Both keywords sit on one clip whose asset also matches a verified file, which makes it a clip
  // to import and to export at once.
  fixture.addClip(assetClip(QStringLiteral("Anna at the bench"), asset, QStringLiteral("0s"), QStringLiteral("10s"),
                            {keyword(QStringLiteral("QB Pending")), keyword(QStringLiteral("QB Processing"))}));
  state_.setFiles({verified(QStringLiteral("Anna"), QStringLiteral("UID-A"))});
  controller_.dropFromFCPX(fixture.xml());
  QMessageBox* conflict = shownAlert();
  ASSERT_TRUE(conflict);
  EXPECT_EQ(conflict->icon(), QMessageBox::Critical);
  EXPECT_EQ(buttonTexts(conflict), QStringList{QStringLiteral("OK")});
  EXPECT_FALSE(testsupport::saveScreenshot(&window_, {conflict}, QStringLiteral("library-drop-conflict")).isEmpty());
  press(conflict, 0);
  // Closing the conflict lets go of the document, so the same controller can take the next library
  // below.
  EXPECT_FALSE(state_.droppedXMLDoc());
  EXPECT_EQ(imported_, 0);

  LibraryFixture empty(dir_.path());
  empty.beginEvent(QStringLiteral("Nothing marked"));
  controller_.dropFromFCPX(empty.xml());
  QMessageBox* nothing = shownAlert();
  ASSERT_TRUE(nothing);
  // Makes sure the second drop put up a box of its own and that the first one is not being read
  // again.
  ASSERT_NE(nothing, conflict);
  EXPECT_EQ(buttonTexts(nothing), QStringList{QStringLiteral("OK")});
  EXPECT_TRUE(nothing->informativeText().startsWith(QStringLiteral("No clips were identified")));
  EXPECT_FALSE(testsupport::saveScreenshot(&window_, {nothing}, QStringLiteral("library-drop-nothing-found")).isEmpty());
  press(nothing, 0);
  EXPECT_FALSE(state_.droppedXMLDoc());
}

// The relink sheet: one row per file, "Not Set" and the clips in every pop-up, a clip chosen in a
// second row leaving the first; Export answers the rows' choices, Cancel nothing.
TEST_F(LibraryDropSheetsTest, RelinkSheetPairsEachClipOnce) {
  // Three files share two clips, so at least one row has to stay unset when each clip may be used
  // once.
  const relinkclips::Request request{{QStringLiteral("Interview multicam"), QStringLiteral("Panel sync"),
                                      QStringLiteral("Walk and talk")},
                                     {QStringLiteral("Day 1 Multicam"), QStringLiteral("Panel Sync Clip")}};
  for (const bool exporting : {true, false}) {
    SCOPED_TRACE(exporting ? "export" : "cancel");
    // The outer optional tells whether the sheet has answered at all, the inner one whether it
    // answered with choices or was cancelled.
    std::optional<std::optional<std::vector<int>>> answer;
    QBRelinkComplexClipsWC* held = nullptr;
    // The holder is called with the sheet when it opens and with null when it ends, which the
    // check after the buttons relies on.
    sheets_.setRelinkSheetHolder([&](QBRelinkComplexClipsWC* sheet) { held = sheet; });
    sheets_.runRelinkClipsSheet(request, [&](std::optional<std::vector<int>> choices) { answer = choices; });
    ASSERT_TRUE(held);
    QPointer<QBRelinkComplexClipsWC> sheet(held);
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheet->isVisible(); }));
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    ASSERT_EQ(sheet->tableView()->rowCount(), 3);
    EXPECT_EQ(sheet->tableView()->item(1, 0)->text(), QStringLiteral("Panel sync"));
    QComboBox* first = sheet->popup(0);
    ASSERT_TRUE(first);
    // "Not Set" comes first, followed by the two clips, so a clip's place in the pop-up is its
    // index in the request plus one.
    EXPECT_EQ(first->count(), 3);
    EXPECT_EQ(first->currentText(), QStringLiteral("Not Set"));
    EXPECT_EQ(first->itemText(2), QStringLiteral("Panel Sync Clip"));

    // Qt sends activated for a user's choice but not for setCurrentIndex, so the test sends the
    // signal itself along with each change of index.
    first->activated(2);  // as the user picks it
    first->setCurrentIndex(2);
    sheet->popup(1)->setCurrentIndex(1);
    sheet->popup(1)->activated(1);
    sheet->popup(2)->setCurrentIndex(2);
    sheet->popup(2)->activated(2);  // the clip of row 0 moves to row 2
    EXPECT_EQ(first->currentText(), QStringLiteral("Not Set"));
    EXPECT_EQ(sheet->popup(2)->currentText(), QStringLiteral("Panel Sync Clip"));
    if (exporting) {
      EXPECT_FALSE(testsupport::saveScreenshot(&window_, {sheet.data()}, QStringLiteral("relink-clips-sheet")).isEmpty());
      sheet->exportButton()->click();
      ASSERT_TRUE(answer && *answer);
      // The answer has one entry per row with the clip's index in the request, one less than its
      // place in the pop-up: items 1 and 2 become 0 and 1, and row 0, which lost its clip, is
      // kNotSet.
      EXPECT_EQ(**answer, (std::vector<int>{relinkclips::kNotSet, 0, 1}));
    } else {
      sheet->cancelButton()->click();
      ASSERT_TRUE(answer);
      EXPECT_FALSE(*answer);
    }
    EXPECT_FALSE(held);
    // The sheet is deleted through the event loop after its answer, so the QPointer is waited on
    // until it turns null.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !sheet; }));
  }
}
