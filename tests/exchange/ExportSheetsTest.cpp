// The export save panel and alerts over a window: the name as typed, the options built from their
// rows and reporting only the user's changes, cancelling, replacing, the transcript exports'
// options and the send command's alerts, the progress sheet, and their screenshots.

#include "ScriptedPanels.h"

#include "state/AppState.h"
#include "state/DefaultsKeys.h"
#include "exchange/ExchangeController.h"
#include "exchange/ExportFrame.h"
#include "exchange/ExportSheets.h"
#include "model/QBFile.h"
#include "platform/system/EditorLauncher.h"
#include "platform/system/UserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

namespace {

using testsupport::waitUntil;

// The panel's Save button, as the user presses it.
void save(QFileDialog* panel) {
  // The lookup by object name works on Qt's own widget dialog; a native dialog would have no such
  // child. If the box or its button is missing nothing is pressed, and the caller's check of the
  // results fails instead.
  auto* buttons = panel->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  if (buttons && buttons->button(QDialogButtonBox::Save)) buttons->button(QDialogButtonBox::Save)->click();
}

// Holds quotes, a colon, wildcards, a pipe and a final backslash, but no slash, so on a Unix path
// it stays one file name and not a folder plus a name.
const QString kTrickyName = QStringLiteral("Interview: \"Q&A\" 1-2 <draft>?*|\\");
const QString kWarning = QStringLiteral(
    "Caption positions are not supported by this format.\nAll captions will be exported at bottom/center.");

// Collects, in order, the values each row reports. The rows keep a reference to it, so it must
// outlive the panel built from them.
struct Changes {
  QList<QVariant> timestampSource;
  QList<QVariant> styling;
};

// Builds three rows: a pop-up, a check box and a label. The flag affects the pop-up alone, which
// lets a test compare a panel with and without that row while the other two stay the same.
QList<ExportOptionRow> subRipRows(Changes& changes, bool timecodeShown) {
  ExportOptionRow source;
  source.kind = ExportOptionRow::Kind::PopUp;
  source.name = QStringLiteral("exportSubRipTimestampSource");
  source.text = QStringLiteral("Timestamps:");
  // Each item pairs the text shown with the value reported, so choosing "Absolute Time" reports
  // "absolute".
  source.items = {{QStringLiteral("Absolute Time"), QStringLiteral("absolute")},
                  {QStringLiteral("Timecode"), QStringLiteral("timecode")}};
  // Starting on the second item shows that the panel applies the row's index, since a combo box
  // filled with items would otherwise stand on the first.
  source.selectedIndex = 1;
  source.visible = timecodeShown;
  source.changed = [&changes](const QVariant& v) { changes.timestampSource.push_back(v); };
  ExportOptionRow styling;
  styling.kind = ExportOptionRow::Kind::CheckBox;
  styling.name = QStringLiteral("exportSubRipIncludeStyling");
  styling.text = QStringLiteral("Include Styling");
  styling.changed = [&changes](const QVariant& v) { changes.styling.push_back(v); };
  ExportOptionRow warning;
  warning.kind = ExportOptionRow::Kind::Label;
  warning.name = QStringLiteral("exportSubRipPositionWarning");
  warning.text = kWarning;
  warning.topPadding = 12;
  return {source, styling, warning};
}

// Gives each test its own window, temporary folder and sheets, and a list of what the save panels
// reported. Panels run without blocking, so a test opens one, works its widgets directly and then
// reads the results.
class ExportSheetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.setWindowTitle(QStringLiteral("Nivora"));
    window_.resize(1000, 700);
    window_.show();
    // A fatal failure here keeps the test body from running without a folder to save in.
    ASSERT_TRUE(folder_.isValid());
  }

  // Opens a save panel in the temporary folder and records what it reports.
  QFileDialog* open(const ExportSavePanelRequest& request) {
    // Adds one entry for each panel that finishes: the chosen path, or an empty optional when the
    // user cancels.
    sheets_.runSavePanel(request, [this](std::optional<QString> path) { results_.push_back(path); });
    QFileDialog* panel = sheets_.savePanel();
    if (!panel) return nullptr;
    // Moves the panel to the temporary folder whatever folder it opened in, so that saved paths
    // can be compared with it and nothing is written elsewhere.
    panel->setDirectory(folder_.path());
    // Showing needs the event loop to turn, which the wait does. A panel that never appears gives
    // null, which callers assert on before using it.
    if (!waitUntil([&] { return panel->isVisible(); })) return nullptr;
    return panel;
  }
  // Finds the name field by the object name Qt gives it in its widget dialog.
  static QLineEdit* nameEdit(QFileDialog* panel) { return panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }

  QWidget window_;
  QTemporaryDir folder_;
  // Declared after the window it points to, so it is destroyed first, while the window still
  // exists.
  ExportSheets sheets_{&window_};
  std::vector<std::optional<QString>> results_;
};

}  // namespace

// The extension is compared without regard to case and is added unless the name already ends in
// it: "Interview.SRT" stays, while "Interview.vtt" saved as srt becomes "Interview.vtt.srt". A
// final dot is kept, so "Take 2." gives "Take 2..itt". A relative name is joined to the folder,
// and an absolute one ignores it.
TEST(ExportSavePanelName, TheTypedNameIsTakenAsItIsWithTheExtensionAddedWhenMissing) {
  struct Case {
    QString typed;
    QString extension;
    QString expected;
  } cases[] = {
      {"Interview", "srt", "/f/Interview.srt"},
      {"Interview.srt", "srt", "/f/Interview.srt"},
      {"Interview.SRT", "srt", "/f/Interview.SRT"},
      {"Interview.vtt", "srt", "/f/Interview.vtt.srt"},
      {"Take 2.", "itt", "/f/Take 2..itt"},
      {kTrickyName, "txt", "/f/" + kTrickyName + ".txt"},
      {"\"a\" \"b\"", "vtt", "/f/\"a\" \"b\".vtt"},
      {"sub/Interview", "srt", "/f/sub/Interview.srt"},
      {"/elsewhere/Interview", "srt", "/elsewhere/Interview.srt"},
  };
  // All cases share this one expectation, so the typed name is printed to tell which of them
  // failed.
  for (const Case& c : cases)
    EXPECT_EQ(ExportSheets::chosenPath(QStringLiteral("/f"), c.typed, c.extension), c.expected) << c.typed.toStdString();
}

TEST_F(ExportSheetsTest, TheSavePanelIsAWindowModalDialogWithItsOptionsUnderTheFileControls) {
  Changes changes;
  // The last value is the least width of an option column; with two columns the view must be at
  // least 360 wide, as checked below.
  QFileDialog* panel = open({QStringLiteral("Interview"), QStringLiteral("srt"), subRipRows(changes, true), 180});
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
  // The widget dialog is required: the options are placed among its children, and these tests find
  // its controls by name.
  EXPECT_TRUE(panel->testOption(QFileDialog::DontUseNativeDialog));
  EXPECT_EQ(panel->acceptMode(), QFileDialog::AcceptSave);
  EXPECT_EQ(panel->parentWidget(), &window_);
  EXPECT_EQ(nameEdit(panel)->text(), "Interview.srt");

  auto* options = panel->findChild<ExportOptionsView*>();
  ASSERT_TRUE(options);
  auto* source = options->findChild<QComboBox*>(QStringLiteral("exportSubRipTimestampSource"));
  auto* styling = options->findChild<QCheckBox*>(QStringLiteral("exportSubRipIncludeStyling"));
  auto* warning = options->findChild<QLabel*>(QStringLiteral("exportSubRipPositionWarning"));
  ASSERT_TRUE(source && styling && warning);
  // Under the file name, centred across the panel; each column at least the given width.
  EXPECT_GT(options->mapTo(panel, QPoint()).y(), nameEdit(panel)->mapTo(panel, QPoint()).y());
  // Two pixels of slack allow for the rounding of integer centres when widths are odd or even.
  EXPECT_LE(std::abs(options->geometry().center().x() - panel->rect().center().x()), 2);
  EXPECT_GE(options->width(), 2 * 180);
  // The rows as their data gives them; the warning below the check box, with its padding.
  ASSERT_EQ(source->count(), 2);
  EXPECT_EQ(source->itemText(0), "Absolute Time");
  EXPECT_EQ(source->currentText(), "Timecode");
  EXPECT_EQ(source->currentData().toString(), "timecode");
  EXPECT_FALSE(styling->isChecked());
  EXPECT_EQ(warning->text(), kWarning);
  // Measures the gap from the bottom edge of the check box to the top of the label, which must
  // hold the row's padding of 12.
  EXPECT_GE(warning->y() - (styling->y() + styling->height()), 12);
  EXPECT_FALSE(testsupport::saveScreenshot(&window_, {panel}, QStringLiteral("export_options_rows")).isEmpty());
  // Building the panel reported nothing.
  EXPECT_TRUE(changes.timestampSource.isEmpty());
  EXPECT_TRUE(changes.styling.isEmpty());

  // The user's changes are reported with the control's value.
  source->setCurrentIndex(0);  // not the user: nothing
  EXPECT_TRUE(changes.timestampSource.isEmpty());
  // Qt emits this signal for a choice made by the user, not for setCurrentIndex, so the test emits
  // it by hand. The index is already 0, so the value reported is "absolute".
  emit source->activated(0);
  // A programmatic click counts as a press by the user, unlike setChecked. The box starts
  // unchecked, so two clicks report true and then false.
  styling->click();
  styling->click();
  ASSERT_EQ(changes.timestampSource.size(), 1);
  EXPECT_EQ(changes.timestampSource[0].toString(), "absolute");
  EXPECT_EQ(changes.styling, (QList<QVariant>{true, false}));

  // Cancelled: nothing chosen.
  panel->reject();
  // Read without waiting: the result must be reported before reject() returns.
  ASSERT_EQ(results_.size(), 1u);
  EXPECT_FALSE(results_[0].has_value());
}

TEST_F(ExportSheetsTest, HiddenRowsAndAPanelWithoutOptionsShowNothingOfThem) {
  Changes changes;
  QFileDialog* panel = open({QStringLiteral("Interview"), QStringLiteral("srt"), subRipRows(changes, false), 150});
  ASSERT_TRUE(panel);
  auto* options = panel->findChild<ExportOptionsView*>();
  ASSERT_TRUE(options);
  // A hidden row must not be built at all. findChild also finds invisible widgets, so merely
  // hiding the combo box would fail here.
  EXPECT_FALSE(options->findChild<QComboBox*>());
  EXPECT_TRUE(options->findChild<QCheckBox*>());
  panel->reject();

  // The same sheets object must be able to open another panel once the first is closed. With no
  // rows, the options view itself is left out.
  panel = open({QStringLiteral("Interview"), QStringLiteral("vtt"), {}, 0});
  ASSERT_TRUE(panel);
  EXPECT_FALSE(panel->findChild<ExportOptionsView*>());
  EXPECT_EQ(nameEdit(panel)->text(), "Interview.vtt");
  panel->reject();
}

TEST_F(ExportSheetsTest, ANameWithQuotesAndWildcardsIsSavedUnderThatName) {
  QFileDialog* panel = open({kTrickyName, QStringLiteral("txt"), {}, 0});
  ASSERT_TRUE(panel);
  EXPECT_EQ(nameEdit(panel)->text(), kTrickyName + ".txt");
  // No file of this name exists, so no question about replacing comes up and the panel closes
  // within the call.
  save(panel);
  ASSERT_EQ(results_.size(), 1u);
  ASSERT_TRUE(results_[0].has_value());
  // Compared as standard strings so that a failure prints the awkward name in readable form.
  EXPECT_EQ(results_[0]->toStdString(), QDir(folder_.path()).filePath(kTrickyName + ".txt").toStdString());

  // A name without the extension gets it.
  panel = open({QStringLiteral("Interview"), QStringLiteral("vtt"), {}, 0});
  ASSERT_TRUE(panel);
  // Replaces the whole proposed name, extension included, so "Other" has to get its ".vtt" back
  // from the panel.
  nameEdit(panel)->setText(QStringLiteral("Other"));
  save(panel);
  ASSERT_EQ(results_.size(), 2u);
  EXPECT_EQ(results_[1], QDir(folder_.path()).filePath(QStringLiteral("Other.vtt")));
}

TEST_F(ExportSheetsTest, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo) {
  // An empty file is enough to bring up the question, as it depends on the name being taken and
  // not on the contents.
  QFile existing(QDir(folder_.path()).filePath(QStringLiteral("Interview.srt")));
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.close();
  QFileDialog* panel = open({QStringLiteral("Interview"), QStringLiteral("srt"), {}, 0});
  ASSERT_TRUE(panel);
  // The question runs its own loop; the answer is given from inside it.
  QString asked;
  // Has to be called before save(), which does not return until the question is answered. The zero
  // timer fires inside the question's own loop. The button is captured by value because this
  // function has returned by then, and the panel as context cancels the timer if it is destroyed.
  auto answer = [&](QMessageBox::StandardButton button) {
    QTimer::singleShot(0, panel, [&, button] {
      auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // Without a question the active modal widget is something else, such as the panel, and the
      // cast gives null. The text then stays as it was and the check after save() fails.
      if (!question) return;
      asked = question->text();
      question->button(button)->click();
    });
  };
  answer(QMessageBox::No);
  save(panel);
  // Answering No leaves the panel open with nothing reported, so the user can pick another name.
  EXPECT_EQ(asked, "Interview.srt already exists.\nDo you want to replace it?");
  EXPECT_TRUE(results_.empty());
  EXPECT_TRUE(panel->isVisible());

  answer(QMessageBox::Yes);
  save(panel);
  // One entry in total: the refused attempt added none, and the accepted one is reported once.
  ASSERT_EQ(results_.size(), 1u);
  EXPECT_EQ(results_[0], existing.fileName());
}

TEST_F(ExportSheetsTest, TheAlertIsACriticalSheetThatReportsItsDismissal) {
  int dismissed = 0;
  sheets_.runAlert({QStringLiteral("Export error"),
                    QStringLiteral("Source file does not contain full timecode information so you must manually set "
                                   "the timecode type for export to iTunes Timed Text.")},
                   [&] { ++dismissed; });
  QMessageBox* box = sheets_.alert();
  ASSERT_TRUE(box);
  ASSERT_TRUE(waitUntil([&] { return box->isVisible(); }));
  EXPECT_EQ(box->icon(), QMessageBox::Critical);
  EXPECT_EQ(box->windowModality(), Qt::WindowModal);
  EXPECT_EQ(box->text(), "Export error");
  EXPECT_TRUE(box->informativeText().startsWith("Source file does not contain full timecode information"));
  EXPECT_FALSE(testsupport::saveScreenshot(&window_, {box}, QStringLiteral("export_error_alert")).isEmpty());
  // Showing the alert must not count as dismissing it; the callback waits for the button.
  EXPECT_EQ(dismissed, 0);
  box->button(QMessageBox::Ok)->click();
  EXPECT_EQ(dismissed, 1);

  // A reason holding markup is shown as text.
  sheets_.runAlert({QStringLiteral("Export failed"), QStringLiteral("<b>/tmp/x</b>: No space left on device")}, {});
  box = sheets_.alert();
  ASSERT_TRUE(box);
  // This is the object name Qt's message box gives its informative label, which has no public
  // accessor.
  auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
  ASSERT_TRUE(informative);
  // With Qt's automatic format, text holding tags such as <b> would be rendered as rich text and
  // the tags would vanish from the message.
  EXPECT_EQ(informative->textFormat(), Qt::PlainText);
  box->button(QMessageBox::Ok)->click();
}

TEST_F(ExportSheetsTest, ALabelsNaturalWidthIsItsWidestLine) {
  // Measures the two-line text whole, then each line alone. The whole must equal the wider line,
  // not the sum of both. Exact comparison of doubles is fine here, as the same line is measured
  // the same way.
  const double both = sheets_.naturalLabelWidth(kWarning);
  const double first = sheets_.naturalLabelWidth(kWarning.section('\n', 0, 0));
  const double second = sheets_.naturalLabelWidth(kWarning.section('\n', 1, 1));
  EXPECT_GT(first, 100);
  EXPECT_EQ(both, std::max(first, second));
  // A null string has no line to measure and must give zero, not a minimum width.
  EXPECT_EQ(sheets_.naturalLabelWidth(QString()), 0);
}

namespace {

// An editor launcher that is set up and never asked: the tests below stop before launching.
class IdleLauncher : public EditorLauncher {
 public:
  bool isConfigured() const override { return true; }
  Result open(const QString&, const QString&) override { return {false, kApplicationNotFound, QString()}; }
};

}  // namespace

// The transcript exports' options and the send command's alerts, as the frame asks for them.
TEST_F(ExportSheetsTest, TranscriptOptionsAndTheSendAlerts) {
  AppState state;
  auto file = std::make_shared<QBFile>();
  file->setName(QStringLiteral("Interview"));
  // A clip identifier marks the file as imported from the editor, which is what the first send
  // below is refused for.
  file->setFcpxUID(QStringLiteral("clip-1"));
  state.setCurrentFile(file);
  UserDefaults defaults(folder_.filePath(QStringLiteral("defaults.ini")));
  // Stored before the panel opens, so that its time stamps pop-up starts on "Start of Sentence".
  // Nothing is stored for the words, which start on "Clean".
  defaults.setString(QString::fromLatin1(DefaultsKeys::QBExportPlainTextTimestamps), QStringLiteral("startOfSentence"));
  IdleLauncher launcher;
  ExportServices services;
  services.state = &state;
  services.defaults = &defaults;
  services.panels = &sheets_;
  services.editorLauncher = &launcher;
  // Names a folder that is not created here, so its absence after the send shows that the command
  // stopped before writing.
  services.editorTempFolder = folder_.filePath(QStringLiteral("FCPX Temp Files"));
  ExportFrame frame(services);

  frame.exportToPlainText();
  QFileDialog* panel = sheets_.savePanel();
  ASSERT_TRUE(panel);
  ASSERT_TRUE(waitUntil([&] { return panel->isVisible(); }));
  auto* options = panel->findChild<ExportOptionsView*>();
  ASSERT_TRUE(options);
  EXPECT_EQ(options->height(), 90);
  auto* words = options->findChild<QComboBox*>(QStringLiteral("exportTextWords"));
  auto* stamps = options->findChild<QComboBox*>(QStringLiteral("exportTextTimeStamps"));
  ASSERT_TRUE(words && stamps);
  EXPECT_EQ(words->currentText(), "Clean");
  EXPECT_EQ(stamps->currentText(), "Start of Sentence");
  EXPECT_EQ(nameEdit(panel)->text(), "Interview.txt");
  EXPECT_FALSE(testsupport::saveScreenshot(&window_, {panel}, QStringLiteral("export_text_options")).isEmpty());
  // The panel is closed before the send command, so that its alert comes up on a free window.
  panel->reject();

  // A file from the editor: a sheet on the window, and nothing written.
  frame.sendToFinalCutProX();
  QMessageBox* box = sheets_.alert();
  ASSERT_TRUE(box);
  ASSERT_TRUE(waitUntil([&] { return box->isVisible(); }));
  EXPECT_EQ(box->windowModality(), Qt::WindowModal);
  EXPECT_EQ(box->text(), "This file was imported from Final Cut Pro and can't be sent back directly.");
  EXPECT_FALSE(testsupport::saveScreenshot(&window_, {box}, QStringLiteral("send_imported_file_alert")).isEmpty());
  box->button(QMessageBox::Ok)->click();
  EXPECT_FALSE(QFileInfo::exists(services.editorTempFolder));

  // Without media: an application-modal alert.
  file->setFcpxUID(QString());
  frame.sendToFinalCutProX();
  box = sheets_.alert();
  ASSERT_TRUE(box);
  // Unlike the sheet before it, this alert blocks the whole application and not just its window.
  EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
  EXPECT_EQ(box->text(), "Final Cut Pro XML file could not be generated because the media file is missing");
  box->button(QMessageBox::Ok)->click();
}

TEST_F(ExportSheetsTest, AFolderExportAsksBeforeReplacingAFolderOfTheChosenName) {
  const QString existing = QDir(folder_.path()).filePath(QStringLiteral("Clip captions (25 fps)"));
  ASSERT_TRUE(QDir().mkpath(existing));
  // The empty extension and the final true ask for a folder: the name is offered and returned as
  // typed, and a folder already there brings up the question about replacing.
  QFileDialog* panel = open({QStringLiteral("Clip captions (25 fps)"), QString(), {}, 0, 0, true});
  ASSERT_TRUE(panel);
  // Any name: no extension is proposed or added.
  EXPECT_EQ(nameEdit(panel)->text(), "Clip captions (25 fps)");
  QString asked;
  // Queued before save() for the same reason as with files: the question blocks inside the press
  // of the button.
  QTimer::singleShot(0, panel, [&] {
    auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!question) return;
    asked = question->text();
    question->button(QMessageBox::Yes)->click();
  });
  save(panel);
  EXPECT_EQ(asked, "Clip captions (25 fps) already exists.\nDo you want to replace it?");
  ASSERT_EQ(results_.size(), 1u);
  EXPECT_EQ(results_[0], existing);
}

namespace {

const QString kVideoMessage = QStringLiteral("Exporting video with captions…");

}  // namespace

TEST_F(ExportSheetsTest, TheProgressSheetMovesItsBarAndReportsOnlyItsButton) {
  int pressed = 0;
  // The returned handle moves and ends the sheet, while the callback reports the press of its
  // button. The dialog itself is fetched separately, just to inspect it.
  std::shared_ptr<ExportProgressSheet> sheet =
      sheets_.runProgressSheet({kVideoMessage, QStringLiteral("Cancel")}, [&] { ++pressed; });
  // A guarded pointer, because the dialog may be deleted once its sheet closes.
  QPointer<QDialog> dialog = sheets_.progressSheet();
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(waitUntil([&] { return dialog->isVisible(); }));
  EXPECT_TRUE(sheet->isShown());
  EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
  EXPECT_EQ(dialog->parentWidget(), &window_);
  auto* message = dialog->findChild<QLabel*>(QStringLiteral("exportProgressMessage"));
  auto* bar = dialog->findChild<QProgressBar*>(QStringLiteral("exportProgressBar"));
  auto* button = dialog->findChild<QPushButton*>(QStringLiteral("exportProgressButton"));
  ASSERT_TRUE(message && bar && button);
  EXPECT_EQ(message->text(), kVideoMessage);
  EXPECT_EQ(bar->size(), QSize(300, 20));
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_EQ(bar->maximum(), 100);
  EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(button->text(), "Cancel");
  sheet->setValue(42);
  EXPECT_EQ(bar->value(), 42);

  // One press both reports and closes the sheet, with no call to end() needed.
  button->click();
  EXPECT_EQ(pressed, 1);
  EXPECT_FALSE(sheet->isShown());
  // Ending a closed sheet, or moving its bar, does nothing.
  sheet->end(kExportSheetStop);
  sheet->setValue(90);
  EXPECT_EQ(pressed, 1);

  // Ended by the program: not a press.
  sheet = sheets_.runProgressSheet({kVideoMessage, QStringLiteral("Cancel")}, [&] { ++pressed; });
  dialog = sheets_.progressSheet();
  ASSERT_TRUE(waitUntil([&] { return dialog && dialog->isVisible(); }));
  sheet->end(kExportSheetStop);
  EXPECT_FALSE(sheet->isShown());
  EXPECT_EQ(pressed, 1);
}

// The command's sheets as the window shows them: the progress at 40 %, then the failure.
TEST_F(ExportSheetsTest, OpenCaptionExportProgressAndFailure) {
  AppState state;
  ExportServices services;
  services.state = &state;
  services.panels = &sheets_;
  ExchangeController exchange(state);
  exchange.setExportServices(services);
  // Stands in for the real video export: it keeps what it makes, and the test plays the progress
  // and the outcome by hand without encoding anything.
  exporttest::ScriptedExportFactory exports;
  // Must be set before the command runs, as the command makes its export through it.
  exchange.setOpenCaptionVideoExportFactory(exports.factory());
  exchange.runOpenCaptionVideoExportOfKind(0, folder_.filePath(QStringLiteral("Interview with captions.mp4")), false);
  ASSERT_EQ(exports.made.size(), 1);
  QPointer<QDialog> dialog = sheets_.progressSheet();
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(waitUntil([&] { return dialog->isVisible(); }));
  // Progress arrives as a fraction and the bar runs from 0 to 100, so 0.4 must show as 40.
  exports.made.front()->progress(0.4);
  EXPECT_EQ(dialog->findChild<QProgressBar*>(QStringLiteral("exportProgressBar"))->value(), 40);
  EXPECT_FALSE(testsupport::saveScreenshot(&window_, {dialog}, QStringLiteral("open_caption_export_progress")).isEmpty());

  exports.made.front()->complete(
      false, {kQBOpenCaptionVideoExporterErrorDomain, 4, QStringLiteral("This file has no frames to export.")});
  // The dialog may be already deleted or just hidden; either counts as closed. It must be gone
  // before the failure alert takes its place on the window.
  EXPECT_TRUE(!dialog || !dialog->isVisible());
  QMessageBox* box = sheets_.alert();
  ASSERT_TRUE(box);
  ASSERT_TRUE(waitUntil([&] { return box->isVisible(); }));
  EXPECT_EQ(box->icon(), QMessageBox::Critical);
  EXPECT_EQ(box->text(), "Export failed");
  // The error's message is passed on to the user unchanged, under the general title.
  EXPECT_EQ(box->informativeText(), "This file has no frames to export.");
  EXPECT_FALSE(testsupport::saveScreenshot(&window_, {box}, QStringLiteral("open_caption_export_failed")).isEmpty());
  box->button(QMessageBox::Ok)->click();
}
