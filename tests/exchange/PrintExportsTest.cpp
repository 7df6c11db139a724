// The transcript as printed pages: the PDF read back with the field's tools (pdfinfo, qpdf,
// pdftotext), the PDF export through the frame, and printing through a recording stand-in for
// its windows.

#include "ExportTestSupport.h"

#include "state/DefaultsKeys.h"
#include "state/TextMetrics.h"
#include "exchange/PrintSettings.h"
#include "exchange/print/PdfWriter.h"
#include "exchange/print/PrintPanels.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/system/MainQueue.h"
#include "cloud/DatabaseReference.h"
#include "model/QBFile.h"
#include "support/TestSupport.h"

#include <optional>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace exporttest;

namespace {

QString key(const char* name) { return QString::fromLatin1(name); }

const QString kPinnedFamily = QStringLiteral("DejaVu Sans");

QFont pinnedFont() {
  QFont font = TextMetrics::systemFontOfSize(12);
  font.setFamilies({kPinnedFamily});
  return font;
}

ExportPaper letter() { return PrintSettings::defaultPaper(QLocale::ImperialUSSystem); }
ExportPaper a4() { return PrintSettings::defaultPaper(QLocale::MetricSystem); }

// Words of one range, one a second; "p" before a word starts a paragraph.
ExportSpeakerRange range(const QString& name, const QStringList& words) {
  ExportSpeakerRange r;
  r.speakerName = name;
  r.speakerColor = QBColor{0.1, 0.5, 0.9, 1};
  int64_t t = 0;
  for (QString word : words) {
    const bool paragraph = word.startsWith(QStringLiteral("¶"));
    if (paragraph) word.remove(0, 1);
    r.words << ExportWord{word, t, t + 500, paragraph, false, false, false};
    t += 1000;
  }
  return r;
}

// A document long enough to continue on later pages, with right-to-left and emoji lines.
ExportDocument longDocument() {
  ExportDocument document;
  document.fileName = QStringLiteral("Interview");
  document.transcript.paper = letter();
  document.transcript.textSize = 12;
  document.transcript.lineFragmentPadding = 4;
  QStringList ann;
  for (int i = 0; i < 900; ++i) ann << (i % 60 == 0 && i > 0 ? QStringLiteral("¶") : QString()) +
                                           (i % 9 == 8 ? QStringLiteral("word%1.").arg(i) : QStringLiteral("word%1").arg(i));
  document.transcript.ranges << range(QStringLiteral("Ann"), ann);
  document.transcript.ranges.last().words[3].favorite = true;
  document.transcript.ranges.last().words[4].favorite = true;
  document.transcript.ranges.last().words[6].bold = true;
  document.transcript.ranges << range(QStringLiteral("Dana"), {QStringLiteral("שלום"), QStringLiteral("עולם.")});
  document.transcript.ranges << range(QStringLiteral("Omar"), {QStringLiteral("مرحبا"), QStringLiteral("بالعالم.")});
  document.transcript.ranges << range(QStringLiteral("Eve"), {QStringLiteral("before"), QStringLiteral("😀"),
                                                               QStringLiteral("after.")});
  return document;
}

struct Pdf {
  QTemporaryDir dir;
  QString path;
  QString text;  // pdftotext -layout
  QString info;  // pdfinfo
};

// Writes `bytes` and reads it back with the tools.
std::unique_ptr<Pdf> readBack(const QByteArray& bytes) {
  auto pdf = std::make_unique<Pdf>();
  pdf->path = pdf->dir.filePath(QStringLiteral("out.pdf"));
  if (!ExportFrame::writeExportFile(pdf->path, bytes).isEmpty()) return nullptr;
  pdf->info = QString::fromUtf8(runTool(QStringLiteral("pdfinfo"), {pdf->path}).out);
  pdf->text = QString::fromUtf8(runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf->path,
                                                                        QStringLiteral("-")}).out);
  return pdf;
}

int pageCount(const QString& info) {
  const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QString pageSize(const QString& info) {
  const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+ x [0-9.]+) pts")).match(info);
  return m.captured(1);
}

// Records the print alert and the print jobs; answers as scripted.
class RecordingPrintPanels : public PrintPanels {
 public:
  bool continueAlert = true;
  std::function<void(const QList<ExportOptionRow>&)> beforeAlertAnswer;
  bool acceptDialog = true;
  std::optional<ExportPaper> chosenPaper;  // the dialog's paper; the job's when not set
  QString printError;
  int alerts = 0;
  QList<PrintJob> jobs;
  QList<QList<ExportOptionRow>> alertOptions;

  void runPrintAlert(const QList<ExportOptionRow>& options, std::function<void(bool)> done) override {
    ++alerts;
    alertOptions << options;
    if (beforeAlertAnswer) beforeAlertAnswer(options);
    done(continueAlert);
  }
  void print(const PrintJob& job, std::function<void(const PrintOutcome&)> done) override {
    jobs << job;
    PrintOutcome outcome;
    outcome.accepted = acceptDialog;
    outcome.paper = chosenPaper.value_or(job.paper);
    outcome.error = printError;
    done(outcome);
  }
};

// The transcript fixture as the open file, its counts in an in-memory store, printed in the
// pinned family.
struct PrintState : CountingExportState {
  PrintState() : CountingExportState(QStringLiteral("transcript.json")) { print.setPaper(letter()); }
  ExportServices printServices() {
    ExportServices s = services();
    s.printSettings = &print;
    s.printPanels = &printPanels;
    s.printFontFamily = kPinnedFamily;
    return s;
  }
  PrintSettings print;
  RecordingPrintPanels printPanels;
};

QString allText(const PrintLayout& layout) {
  QString text;
  for (const PrintPage& page : layout.pages())
    for (const PrintChunk& chunk : page.chunks)
      for (const PrintLine& line : chunk.lines) text += line.text + QLatin1Char('\n');
  return text;
}

}  // namespace

// The default printer's paper is asked for the first time the paper is needed, once; nothing from
// the printer keeps the default, and a paper chosen before wins without asking.
TEST(PrintSettings, ThePrintersPaperIsAskedForOnceWhenFirstNeeded) {
  const ExportPaper a3{842, 1191};
  struct Case {
    const char* name;
    std::optional<ExportPaper> printer;
    std::optional<ExportPaper> chosenFirst;
    ExportPaper expected;
    int asks;
  } cases[] = {
      {"the printer's paper", a3, std::nullopt, a3, 1},
      {"no printer: the default", std::nullopt, std::nullopt, PrintSettings::defaultPaper(QLocale().measurementSystem()), 1},
      {"a paper chosen first", a3, letter(), letter(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrintSettings settings;
    int asks = 0;
    settings.setPaperSource([&] {
      ++asks;
      return c.printer;
    });
    EXPECT_EQ(asks, 0);  // nothing asked until the paper is needed
    if (c.chosenFirst) settings.setPaper(*c.chosenFirst);
    for (int read = 0; read < 2; ++read) {
      EXPECT_EQ(settings.paper().width, c.expected.width);
      EXPECT_EQ(settings.paper().height, c.expected.height);
    }
    EXPECT_EQ(asks, c.asks);
  }
}

// A long transcript on Letter: the page count and size, a sound document, and the names,
// continuations, time stamps, file name and page numbers read back from its pages; screenshots
// of the first page and of a continuation page.
TEST(PdfExport, PagesReadBackWithTheFieldsTools) {
  const ExportDocument document = longDocument();
  const PdfWriter writer(pinnedFont());
  const PrintLayout layout = writer.layout(document);
  ASSERT_GE(layout.pageCount(), 3);
  const ExportBytes bytes = writer.write(document);
  ASSERT_TRUE(bytes.ok()) << bytes.error.toStdString();
  const auto pdf = readBack(bytes.bytes);
  ASSERT_TRUE(pdf);
  EXPECT_EQ(pageCount(pdf->info), layout.pageCount()) << pdf->info.toStdString();
  EXPECT_EQ(pageSize(pdf->info), "612 x 792");
  const ToolResult check = runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf->path});
  EXPECT_EQ(check.exitCode, 0) << check.out.constData() << check.err.constData();

  const QString& text = pdf->text;
  for (const char* expected : {"Ann", "Ann (continued)", "Dana", "Omar", "Eve", "00:00:00", "word0 word1"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
  // Every time stamp of the layout is on its page.
  for (const PrintPage& page : layout.pages())
    for (const PrintChunk& chunk : page.chunks)
      for (const QString& time : chunk.times)
        if (!time.isEmpty()) {
          EXPECT_TRUE(text.contains(time)) << time.toStdString();
        }
  // Every page's footer: the file name and its number.
  const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
  ASSERT_EQ(pages.size(), layout.pageCount());
  for (int n = 1; n <= layout.pageCount(); ++n) {
    const QRegularExpression footer(QStringLiteral("Interview\\s+%1\\s*$").arg(n));
    EXPECT_TRUE(footer.match(pages.at(n - 1)).hasMatch()) << "page " << n << ":\n" << pages.at(n - 1).toStdString();
  }
  // Right-to-left text: Hebrew as written once the embedding marks are gone, Arabic in its
  // presentation forms, which compatibility normalisation folds back.
  QString plain = text;
  plain.remove(QRegularExpression(QStringLiteral("[\\x{202A}-\\x{202E}]")));
  EXPECT_TRUE(plain.contains(QStringLiteral("שלום"))) << plain.right(400).toStdString();
  EXPECT_TRUE(plain.normalized(QString::NormalizationForm_KC).contains(QStringLiteral("مرحبا")));
  // The emoji's line keeps its other words.
  bool emojiLine = false;
  for (const QString& line : plain.split(QLatin1Char('\n')))
    if (line.contains(QLatin1String("before"))) emojiLine = line.contains(QLatin1String("after."));
  EXPECT_TRUE(emojiLine);

  // Screenshots of page 1 and of the first continuation page.
  const int continued = [&] {
    for (const PrintPage& page : layout.pages())
      for (const PrintTag& tag : page.tags)
        if (tag.continued) return page.number;
    return 0;
  }();
  ASSERT_GT(continued, 1);
  QDir().mkpath(QStringLiteral(NIVORA_SCREENSHOT_DIR));
  for (const auto& [page, name] : {std::pair{1, "pdf_transcript_page1"}, std::pair{continued, "pdf_transcript_continued"}}) {
    const QString prefix = QDir(QStringLiteral(NIVORA_SCREENSHOT_DIR)).filePath(QString::fromLatin1(name));
    const ToolResult render = runTool(QStringLiteral("pdftoppm"),
                                      {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("100"),
                                       QStringLiteral("-singlefile"), QStringLiteral("-f"), QString::number(page),
                                       QStringLiteral("-l"), QString::number(page), pdf->path, prefix});
    EXPECT_EQ(render.exitCode, 0) << render.err.constData();
    EXPECT_TRUE(QFile::exists(prefix + QStringLiteral(".png")));
  }
}

// A4 keeps its fraction of a point in the page box; an empty transcript still has one page.
TEST(PdfExport, PaperAndAnEmptyTranscript) {
  ExportDocument document;
  document.fileName = QStringLiteral("Empty");
  for (const auto& [paper, size] : {std::pair{letter(), "612 x 792"}, std::pair{a4(), "595.276 x 841.89"}}) {
    document.transcript.paper = paper;
    const ExportBytes bytes = PdfWriter(pinnedFont()).write(document);
    ASSERT_TRUE(bytes.ok());
    const auto pdf = readBack(bytes.bytes);
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pageCount(pdf->info), 1);
    EXPECT_EQ(pageSize(pdf->info), size);
    EXPECT_EQ(runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf->path}).exitCode, 0);
    EXPECT_TRUE(pdf->text.contains(QLatin1String("Empty")));
  }
  // A page box Qt writes otherwise is left alone.
  EXPECT_EQ(PdfWriter::withExactMediaBox("/MediaBox [0 0 612.000000 792.000000]", letter()),
            "/MediaBox [0 0 612.000000 792.000000]");
  EXPECT_EQ(PdfWriter::withExactMediaBox("/MediaBox [0 0 595.000000 842.000000] x", a4()),
            "/MediaBox [0 0 595.275591 841.889764] x");
}

// Through the frame: the options (60 points, the stored choice), clean or verbatim words, then
// status 50 and the count once the file is written.
TEST(PdfExport, CleanAndVerbatimThroughTheFrame) {
  for (const char* words : {"clean", "verbatim"}) {
    PrintState fixture;
    ASSERT_TRUE(fixture.connected);
    fixture.defaults->setString(key(DefaultsKeys::QBExportPDFAndPrintWords), key(words));
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("Interview.pdf"));
    fixture.panels.answers.push_back(path);
    ExportFrame frame(fixture.printServices());
    frame.exportToPDF();
    ASSERT_EQ(fixture.panels.requests.size(), 1);
    const ExportSavePanelRequest& request = fixture.panels.requests.front();
    EXPECT_EQ(request.extension, "pdf");
    EXPECT_EQ(request.proposedName, "Interview");
    EXPECT_EQ(request.height, 60);
    ASSERT_EQ(request.options.size(), 1);
    const ExportOptionRow& popUp = request.options.front();
    EXPECT_EQ(popUp.name, "exportPDFAndPrintWords");
    ASSERT_EQ(popUp.items.size(), 2);
    EXPECT_EQ(popUp.items.at(popUp.selectedIndex).value.toString(), key(words));

    const auto pdf = readBack(readFile(path));
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pageCount(pdf->info), 1);
    EXPECT_TRUE(pdf->text.contains(QLatin1String("How are you?"))) << pdf->text.toStdString();
    // "Um," is a verbatim-only word: only the verbatim words keep it.
    EXPECT_EQ(pdf->text.contains(QLatin1String("Um,")), key(words) == QLatin1String("verbatim")) << words;
    EXPECT_EQ(fixture.statusChanges, QList<qint64>{50});
    EXPECT_EQ(fixture.count("pdf"), 1);
  }
}

// A PDF that cannot be written: "Export failed" with the reason, no status, no count.
TEST(PdfExport, AFailedWriteChangesNothing) {
  PrintState fixture;
  QTemporaryDir out;
  QFile blocker(out.filePath(QStringLiteral("plain")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  fixture.panels.answers.push_back(out.filePath(QStringLiteral("plain/Interview.pdf")));
  ExportFrame frame(fixture.printServices());
  frame.exportToPDF();
  ASSERT_EQ(fixture.panels.alerts.size(), 1);
  EXPECT_EQ(fixture.panels.alerts.front().message, "Export failed");
  EXPECT_FALSE(fixture.panels.alerts.front().informativeText.isEmpty());
  EXPECT_TRUE(fixture.statusChanges.isEmpty());
  EXPECT_EQ(fixture.count("pdf"), 0);
}

// Cancelling the alert or the print dialog prints and counts nothing.
TEST(Printing, CancelPrintsAndCountsNothing) {
  {
    PrintState fixture;
    fixture.printPanels.continueAlert = false;
    ExportFrame frame(fixture.printServices());
    frame.printTranscript();
    EXPECT_EQ(fixture.printPanels.alerts, 1);
    EXPECT_TRUE(fixture.printPanels.jobs.isEmpty());
    EXPECT_EQ(fixture.count("print"), 0);
  }
  {
    PrintState fixture;
    fixture.printPanels.acceptDialog = false;
    fixture.printPanels.chosenPaper = a4();
    ExportFrame frame(fixture.printServices());
    frame.printTranscript();
    EXPECT_EQ(fixture.printPanels.jobs.size(), 1);
    EXPECT_EQ(fixture.count("print"), 0);
    EXPECT_EQ(fixture.print.paper().width, 612);
  }
}

// "Continue" after changing the pop-up prints the new choice, which is stored; the accepted print
// is counted without touching the status, and its paper becomes the next PDF's.
TEST(Printing, ContinuePrintsTheChoiceAndTheDialogsPaperIsShared) {
  PrintState fixture;
  ASSERT_TRUE(fixture.connected);
  fixture.printPanels.beforeAlertAnswer = [](const QList<ExportOptionRow>& options) {
    ASSERT_EQ(options.size(), 1);
    EXPECT_EQ(options.front().items.at(options.front().selectedIndex).value.toString(), "clean");
    options.front().changed(QStringLiteral("verbatim"));
  };
  fixture.printPanels.chosenPaper = a4();
  ExportFrame frame(fixture.printServices());
  frame.printTranscript();
  ASSERT_EQ(fixture.printPanels.jobs.size(), 1);
  const PrintJob& job = fixture.printPanels.jobs.front();
  EXPECT_EQ(job.documentName, "Interview");
  EXPECT_EQ(job.paper.width, 612);  // laid out on the paper known before the dialog
  EXPECT_EQ(job.layout->metrics().pageWidth, 504);
  EXPECT_TRUE(allText(*job.layout).contains(QLatin1String("Um, hello there."))) << allText(*job.layout).toStdString();
  EXPECT_EQ(fixture.defaults->stringForKey(key(DefaultsKeys::QBExportPDFAndPrintWords)), "verbatim");
  EXPECT_EQ(fixture.count("print"), 1);
  EXPECT_TRUE(fixture.statusChanges.isEmpty());

  // A print that failed after the dialog is not counted.
  fixture.printPanels.beforeAlertAnswer = {};
  fixture.printPanels.printError = QStringLiteral("printer gone");
  frame.printTranscript();
  EXPECT_EQ(fixture.count("print"), 1);

  // The next PDF is laid out on the paper chosen in the print dialog.
  QTemporaryDir out;
  const QString path = out.filePath(QStringLiteral("Interview.pdf"));
  fixture.panels.answers.push_back(path);
  frame.exportToPDF();
  const auto pdf = readBack(readFile(path));
  ASSERT_TRUE(pdf);
  EXPECT_EQ(pageSize(pdf->info), "595.276 x 841.89");
}
