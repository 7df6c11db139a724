// The "Print Transcript" alert over a window: its texts and buttons, the words pop-up under the
// message at its size, the user's choice stored, and its screenshot; the printer set up for a job.

#include "state/AppState.h"
#include "state/DefaultsKeys.h"
#include "exchange/ExportFrame.h"
#include "exchange/ExportSheets.h"
#include "exchange/PrintSettings.h"
#include "exchange/print/PrintDialogs.h"
#include "model/QBFile.h"
#include "platform/system/UserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QMessageBox>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

using testsupport::waitUntil;

// Finds a button by its exact text. Null when there is none, so a caller can assert on the result.
QPushButton* button(QMessageBox* box, const char* text) {
  for (QAbstractButton* b : box->buttons())
    if (b->text() == QLatin1String(text)) return qobject_cast<QPushButton*>(b);
  return nullptr;
}

}  // namespace

TEST(PrintDialogs, ThePrintAlertCarriesTheWordsPopUpAndStoresTheChoice) {
  QWidget window;
  window.setWindowTitle(QStringLiteral("Nivora"));
  window.resize(1000, 700);
  window.show();
  QTemporaryDir folder;
  AppState state;
  auto file = std::make_shared<QBFile>();
  file->setName(QStringLiteral("Interview"));
  state.setCurrentFile(file);
  // Kept in the temporary folder, so the test starts with no stored choice and leaves the user's
  // own settings alone.
  UserDefaults defaults(folder.filePath(QStringLiteral("defaults.ini")));
  ExportSheets sheets(&window);
  PrintDialogs dialogs(&window);
  // Holds plain pointers to the objects above, which are declared first so that they outlive the
  // frame using them.
  ExportServices services;
  services.state = &state;
  services.defaults = &defaults;
  services.panels = &sheets;
  services.printPanels = &dialogs;
  ExportFrame frame(services);

  // Returns while the alert is still open, which lets the test inspect it and press its buttons.
  frame.printTranscript();
  QMessageBox* box = dialogs.alert();
  ASSERT_TRUE(box);
  ASSERT_TRUE(waitUntil([&] { return box->isVisible(); }));
  EXPECT_EQ(box->text(), "Print Transcript");
  EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
  ASSERT_TRUE(button(box, "Continue") && button(box, "Cancel"));
  auto* options = box->findChild<ExportOptionsView*>(QStringLiteral("exportPDFAndPrintOptions"));
  ASSERT_TRUE(options);
  EXPECT_EQ(options->height(), PrintDialogs::kOptionsHeight);
  EXPECT_GE(options->width(), PrintDialogs::kOptionsMinimumWidth);
  auto* words = options->findChild<QComboBox*>(QStringLiteral("exportPDFAndPrintWords"));
  ASSERT_TRUE(words);
  // With nothing stored yet the pop-up starts on its first entry.
  EXPECT_EQ(words->currentText(), "Clean");
  EXPECT_EQ(words->count(), 2);
  EXPECT_FALSE(testsupport::saveScreenshot(&window, {box}, QStringLiteral("print_transcript_alert")).isEmpty());

  // The user's choice is stored; "Cancel" then goes no further.
  words->setCurrentIndex(1);
  // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex, so the
  // test emits it itself to have the choice stored.
  emit words->activated(1);
  EXPECT_EQ(defaults.stringForKey(QString::fromLatin1(DefaultsKeys::QBExportPDFAndPrintWords)), "verbatim");
  button(box, "Cancel")->click();
  // The alert may go away later than the click, so the test waits until the dialogs hold none.
  EXPECT_TRUE(waitUntil([&] { return !dialogs.alert(); }));
}

TEST(PrintDialogs, APrinterIsSetUpOnTheJobsPaperWithItsMargins) {
  PrintJob job;
  job.paper = PrintSettings::defaultPaper(QLocale::MetricSystem);
  job.documentName = QStringLiteral("Interview");
  QPrinter printer(QPrinter::HighResolution);
  PrintDialogs::preparePrinter(printer, job);
  EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::A4);
  // 54 points are three quarters of an inch, as a point is 1/72 inch.
  EXPECT_EQ(printer.pageLayout().margins(QPageLayout::Point), QMarginsF(54, 54, 54, 54));
  EXPECT_EQ(printer.docName(), "Interview");
  const ExportPaper paper = PrintDialogs::paperOf(printer);
  // A4 is 210 by 297 mm, and 210 / 25.4 * 72 gives 595.276. The tolerance is tight enough to
  // reject a size rounded to whole points, such as 595 by 842.
  EXPECT_NEAR(paper.width, 595.276, 0.001);
  EXPECT_NEAR(paper.height, 841.89, 0.001);
}
