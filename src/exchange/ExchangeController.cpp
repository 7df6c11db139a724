/*
 * Routes the export and print commands of the open file to an ExportFrame, and starts the
 * open-caption video exports by kind number. The frame does not exist until setExportServices()
 * has run, so a forwarded command before that returns without doing anything. The video exports
 * depend instead on the captions manager and the current state, which canExportOpenCaptionVideo()
 * checks together. An answered export notification comes back through userNotificationResponse(),
 * which turns its URL into a path and emits a signal.
 */
#include "ExchangeController.h"

#include "state/AppState.h"
#include "state/TextMetrics.h"
#include "captions/QBCaptionsManager.h"
#include "exchange/ExportFrame.h"
#include "model/QBFile.h"
#include "platform/system/Notifier.h"

#include <QCoreApplication>
#include <QUrl>

ExchangeController::ExchangeController(AppState& ad, QObject* parent) : QObject(parent), ad_(ad) {}
ExchangeController::~ExchangeController() {
  // A running export stops; its completion finds no controller and does nothing.
  if (openCaptionVideoExporter_) openCaptionVideoExporter_->cancel();
}

// The frame takes its own copy of the services, while the members set below serve the controller's
// own work. A second call replaces the frame, so its exportFrame() pointer must not be kept across
// calls.
void ExchangeController::setExportServices(const ExportServices& services) {
  exportFrame_ = std::make_unique<ExportFrame>(services);
  panels_ = services.panels;
  changeFileStatus_ = services.changeFileStatus;
  defaults_ = services.defaults;
  editorLauncher_ = services.editorLauncher;
  editorTempFolder_ = services.editorTempFolder;
}


bool ExchangeController::canExportOpenCaptionVideo() const {
  // The order matters: the file, the captions manager and the page list are each tested before
  // they are used. An empty page list counts as nothing to export.
  return ad_.currentFile() && !ad_.currentFile()->hasMissingMediaFiles() && ad_.currentMode() == QBViewingModeCaptions && captionsManager_ && captionsManager_->isCaptionTypeOpen() &&
         ad_.captionPages() && !ad_.captionPages()->empty();
}

void ExchangeController::exportToAvidDS() {
  if (exportFrame_) exportFrame_->exportToAvidDS();
}
void ExchangeController::exportToiTunesTimedText() {
  if (exportFrame_) exportFrame_->exportToiTunesTimedText();
}
void ExchangeController::exportToSubRip() {
  if (exportFrame_) exportFrame_->exportToSubRip();
}
void ExchangeController::exportToWebVTT() {
  if (exportFrame_) exportFrame_->exportToWebVTT();
}

void ExchangeController::exportToAvidScript() {
  if (exportFrame_) exportFrame_->exportToAvidScript();
}
void ExchangeController::exportToPlainText() {
  if (exportFrame_) exportFrame_->exportToPlainText();
}
void ExchangeController::exportToWord() {
  if (exportFrame_) exportFrame_->exportToWord();
}
void ExchangeController::exportToFinalCutProXXML() {
  if (exportFrame_) exportFrame_->exportToFinalCutProXXML();
}
void ExchangeController::sendToFinalCutProX() {
  if (exportFrame_) exportFrame_->sendToFinalCutProX();
}
void ExchangeController::exportToPDF() {
  if (exportFrame_) exportFrame_->exportToPDF();
}
void ExchangeController::printTranscript() {
  if (exportFrame_) exportFrame_->printTranscript();
}

void ExchangeController::exportCaptionsWithVideoH264() { exportOpenCaptionVideoOfKind(0); }
void ExchangeController::exportCaptionsProRes() { exportOpenCaptionVideoOfKind(1); }
void ExchangeController::exportCaptionsPNGSequence() { exportOpenCaptionVideoOfKind(2); }

void ExchangeController::updateTextSizeExport() { TextMetrics::applyExport(ad_); }

void ExchangeController::userNotificationResponse(const QString& category, const QString&,
                                                  const QVariantMap& userInfo) {
  if (category != QLatin1String(Notifier::kExportCompleteCategory)) return;
  // ExportFrame::exportCompleteNotification() stores the URL fully encoded under this same key. A
  // notification without it gives an empty URL, which is not a local file and is dropped below.
  const QUrl url(userInfo.value(QStringLiteral("url")).toString());
  // Only a local file is shown; anything else in a notification is not ours to open.
  if (!url.isLocalFile()) return;
  emit revealFileRequested(url.toLocalFile());
}

#include "moc_ExchangeController.cpp"
