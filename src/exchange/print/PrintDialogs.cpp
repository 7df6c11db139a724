/*
 * Asks the user about printing and sends laid-out pages to a printer. The alert is asynchronous:
 * `runPrintAlert` returns once the box is shown, and the answer comes through its callback.
 * `print` instead blocks in the print dialog and while painting, and calls back before it returns.
 * The printer is set up from the job before the dialog opens and its paper is read back
 * afterwards, since the user may change it.
 */
#include "exchange/print/PrintDialogs.h"

#include "exchange/ExportSheets.h"
#include "exchange/print/PrintPainter.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>

#include <algorithm>

namespace {

QString tr(const char* text) { return QCoreApplication::translate("AppDelegate", text); }

}  // namespace

PrintDialogs::PrintDialogs(QWidget* window, QObject* parent) : QObject(parent), window_(window) {}

QMessageBox* PrintDialogs::alert() const { return alert_; }

void PrintDialogs::runPrintAlert(const QList<ExportOptionRow>& options, std::function<void(bool)> done) {
  // The three texts are the same in every language.
  auto* box = new QMessageBox(QMessageBox::NoIcon, QString(), QStringLiteral("Print Transcript"), QMessageBox::NoButton,
                              window_);
  box->setObjectName(QStringLiteral("printTranscriptAlert"));
  box->setTextFormat(Qt::PlainText);
  QPushButton* proceed = box->addButton(QStringLiteral("Continue"), QMessageBox::AcceptRole);
  box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
  box->setDefaultButton(proceed);

  auto* view = new ExportOptionsView(options, 0, box);
  view->setObjectName(QStringLiteral("exportPDFAndPrintOptions"));
  // Sized by its own constraints, not by what the alert would make of it.
  view->setMinimumSize(std::max(kOptionsMinimumWidth, view->width()), kOptionsHeight);
  view->setMaximumSize(QWIDGETSIZE_MAX, kOptionsHeight);
  // Under the message, above the buttons.
  if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
    // The button box leaves its cell but stays a child of the alert. Rows count from 0, so
    // `rowCount()` is the first free one: with 3 rows the options go in row 3 and the buttons
    // return in row 4.
    auto* buttons = box->findChild<QDialogButtonBox*>();
    if (buttons) grid->removeWidget(buttons);
    const int row = grid->rowCount();
    grid->addWidget(view, row, 0, 1, grid->columnCount(), Qt::AlignHCenter);
    if (buttons) grid->addWidget(buttons, row + 1, 0, 1, grid->columnCount());
  }
  box->layout()->activate();

  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::ApplicationModal);
  alert_ = box;
  // Cancel and Escape both give false, as only a click on Continue matches `proceed`. With `this`
  // as context, the callback is dropped if this object is destroyed first.
  connect(box, &QMessageBox::finished, this, [box, proceed, done = std::move(done)](int) {
    if (done) done(box->clickedButton() == proceed);
  });
  box->show();
}

void PrintDialogs::preparePrinter(QPrinter& printer, const PrintJob& job) {
  printer.setPageLayout(QPageLayout(QPageSize(QSizeF(job.paper.width, job.paper.height), QPageSize::Point),
                                    QPageLayout::Portrait,
                                    QMarginsF(PrintMetrics::kMargin, PrintMetrics::kMargin, PrintMetrics::kMargin,
                                              PrintMetrics::kMargin),
                                    QPageLayout::Point));
  printer.setDocName(job.documentName);
}

// A4's 210 mm x 72 / 25.4 gives about 595.28 points, where the size in points would give 595.
ExportPaper PrintDialogs::paperOf(const QPrinter& printer) {
  // Millimetres keep A4's fraction of a point, which the page size's own points round away.
  const QSizeF size = printer.pageLayout().pageSize().size(QPageSize::Millimeter) * (72 / 25.4);
  return {size.width(), size.height()};
}

// `done`, if set, is called once on every path. A missing layout or a cancelled dialog passes the
// outcome on as constructed, with no error text added.
void PrintDialogs::print(const PrintJob& job, std::function<void(const PrintOutcome&)> done) {
  PrintOutcome outcome;
  if (!job.layout) {
    if (done) done(outcome);
    return;
  }
  QPrinter printer(QPrinter::HighResolution);
  preparePrinter(printer, job);
  QPrintDialog dialog(&printer, window_);
  if (dialog.exec() != QDialog::Accepted) {
    if (done) done(outcome);
    return;
  }
  outcome.accepted = true;
  outcome.paper = paperOf(printer);

  QProgressDialog progress(job.documentName, tr("Cancel"), 0, job.layout->pageCount(), window_);
  // A modal progress dialog handles events inside `setValue`, which is how a click on Cancel is
  // noticed between pages.
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(0);
  QPainter painter;
  if (!painter.begin(&printer)) {
    outcome.error = tr("The printer could not be started.");
  } else {
    // Returning false stops after the current page; the cancellation then arrives as `error` text,
    // with `accepted` still true.
    outcome.error = PrintPainter(*job.layout, job.font).paintPages(painter, printer, [&progress](int pagesDone) {
      progress.setValue(pagesDone);
      return !progress.wasCanceled();
    });
    // `end()` comes first in the condition so that it runs even after a painting error, whose text
    // is kept.
    if (!painter.end() && outcome.error.isEmpty()) outcome.error = tr("The printer could not finish the pages.");
  }
  progress.reset();
  if (done) done(outcome);
}
