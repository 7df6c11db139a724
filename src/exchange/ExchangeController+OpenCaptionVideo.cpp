// The open-caption video exports: the proposed names, the save panel, the progress sheet with its
// Cancel button, and what success, cancel and failure do.
#include "exchange/ExchangeController.h"

#include "state/AppState.h"
#include "exchange/ExportFrame.h"
#include "model/QBFile.h"
#include "platform/system/MainQueue.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>

#include <cmath>

namespace {

constexpr qint64 kStatusExported = 50;

bool isKnownKind(int kind) { return kind >= 0 && kind <= 2; }

int32_t exportTypeForKind(int kind) {
  if (kind == 1) return QBExportTypeOpenProRes4444;
  if (kind == 2) return QBExportTypeOpenPNGSequence;
  return QBExportTypeOpenH264;
}

// The exporter of the caption engine: its progress and completion already come on the main thread.
class ExporterExport : public OpenCaptionVideoExport {
 public:
  explicit ExporterExport(QBCaptionsManager& manager) : exporter_(manager) {}
  void exportKind(QBOpenCaptionExportKind kind, const QString& path, Progress progress, Completion completion) override {
    exporter_.exportKind(kind, path, std::move(progress), std::move(completion));
  }
  void cancel() override { exporter_.cancel(); }

 private:
  QBOpenCaptionVideoExporter exporter_;
};

}  // namespace

std::shared_ptr<OpenCaptionVideoExport> makeOpenCaptionVideoExport(QBCaptionsManager& manager) {
  return std::make_shared<ExporterExport>(manager);
}

QString ExchangeController::openCaptionVideoProposedName(const QString& fileName, int kind,
                                                         const MediaTime& generatedFrameDuration) {
  if (kind == 0) return tr("%1 with captions").arg(fileName);
  const QString captions = tr("%1 captions").arg(fileName);
  if (kind != 2 || !generatedFrameDuration.isNumeric() || generatedFrameDuration.seconds() <= 0) return captions;
  const double rate = 1.0 / generatedFrameDuration.seconds();
  const double n = std::round(rate);  // halves away from zero
  const QString rateText =
      std::abs(rate - n) < 0.01 ? QString::asprintf("%.0f", n) : QString::asprintf("%.2f", rate);
  return tr("%1 (%2 fps)").arg(captions, rateText);
}

void ExchangeController::exportOpenCaptionVideoOfKind(int kind) {
  if (!canExportOpenCaptionVideo() || !panels_ || !isKnownKind(kind)) return;
  const QBFilePtr file = ad_.currentFile();
  MediaTime frameDuration = MediaTime::invalid();
  if (kind == 2) {
    // Without an asset there is no rate of its own: the exporter's 25 a second.
    frameDuration = file->asset() ? QBOpenCaptionVideoExporter::generatedFrameDurationForAsset(*file->asset())
                                  : QBOpenCaptionVideoExporter::generatedFrameDurationForRate(0);
  }
  ExportSavePanelRequest request;
  request.proposedName = ExportFrame::proposedName(openCaptionVideoProposedName(file->name(), kind, frameDuration));
  if (kind == 0) request.extension = QStringLiteral("mp4");
  if (kind == 1) request.extension = QStringLiteral("mov");
  request.folderOutput = kind == 2;
  QPointer<ExchangeController> self(this);
  panels_->runSavePanel(request, [self, kind](std::optional<QString> path) {
    if (!self || !path) return;
    // Once the save panel has gone, so that the progress sheet takes its place on the window.
    MainQueue::post(self, [self, kind, chosen = *path] {
      if (self) self->runOpenCaptionVideoExportOfKind(kind, chosen, kind != 0);
    });
  });
}

void ExchangeController::runOpenCaptionVideoExportOfKind(int kind, const QString& path, bool captionsOnly) {
  if (!panels_ || !isKnownKind(kind)) return;
  if (!exportFactory_ && !captionsManager_) return;
  if (openCaptionVideoExporter_) openCaptionVideoExporter_->cancel();
  std::shared_ptr<OpenCaptionVideoExport> exporter =
      exportFactory_ ? exportFactory_() : makeOpenCaptionVideoExport(*captionsManager_);
  if (!exporter) return;
  openCaptionVideoExporter_ = exporter;

  ExportProgressRequest request;
  request.message = captionsOnly ? tr("Exporting captions…") : tr("Exporting video with captions…");
  request.buttonTitle = tr("Cancel");
  std::weak_ptr<OpenCaptionVideoExport> weakExporter = exporter;
  const std::shared_ptr<ExportProgressSheet> sheet = panels_->runProgressSheet(request, [weakExporter] {
    if (auto running = weakExporter.lock()) running->cancel();
  });

  // Counted and marked for the file open now, whatever is open when the export ends.
  const QBFilePtr file = ad_.currentFile();
  QPointer<ExchangeController> self(this);
  exporter->exportKind(
      static_cast<QBOpenCaptionExportKind>(kind), path,
      [sheet](double fraction) {
        if (sheet) sheet->setValue(fraction * 100);
      },
      [self, kind, exporter, sheet, file, path](bool success, const QBOpenCaptionExportError& error) {
        if (self) self->finishOpenCaptionVideoExport(kind, exporter, sheet, file, path, success, error);
      });
}

void ExchangeController::finishOpenCaptionVideoExport(int kind, const std::shared_ptr<OpenCaptionVideoExport>& exporter,
                                                      const std::shared_ptr<ExportProgressSheet>& sheet,
                                                      const QBFilePtr& file, const QString& path, bool success,
                                                      const QBOpenCaptionExportError& error) {
  if (sheet && sheet->isShown()) sheet->end(kExportSheetStop);
  if (success) {
    // Marked Exported only now: a failed or cancelled export leaves the file as it was.
    if (file && changeFileStatus_) changeFileStatus_(file, kStatusExported);
    if (exportFrame_) {
      exportFrame_->incrementExportCountForType(exportTypeForKind(kind), file);
      exportFrame_->postExportCompleteNotification(path);
    }
  } else if (error.isError() && !error.is(1)) {
    // Only the exporter's own code 1 is a cancel; a file system error may carry code 1 as well.
    qWarning().noquote() << QStringLiteral("open caption video export failed: %1").arg(error.description);
    if (panels_) panels_->runAlert({tr("Export failed"), error.description}, {});
  }
  if (openCaptionVideoExporter_ == exporter) openCaptionVideoExporter_.reset();
}
