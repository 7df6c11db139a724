#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <memory>

class AppState;
class ExportFrame;
class QBCaptionsManager;
struct ExportServices;

// The editor exchange and the exports of the open file.
class ExchangeController : public QObject {
  Q_OBJECT

 public:
  explicit ExchangeController(AppState& ad, QObject* parent = nullptr);
  ~ExchangeController() override;
  // The caption engine, once the launch has made it.
  void setCaptionsManager(QBCaptionsManager* captionsManager) { captionsManager_ = captionsManager; }
  // What the exports reach (the files list, the defaults, the panels, the settings), once the
  // launch has made them; until then an export does nothing.
  void setExportServices(const ExportServices& services);
  ExportFrame* exportFrame() const { return exportFrame_.get(); }

  // The editor's XML arriving through the local exchange endpoint. Returns an error text, empty
  // when the drop was taken.
  QString dropFromFCPX(const QByteArray& xml);
  void sendBackDroppedXML();
  bool canExportOpenCaptionVideo() const;

  void exportToAvidDS();
  void exportToiTunesTimedText();
  void exportToSubRip();
  void exportToWebVTT();
  void exportCaptionsWithVideoH264();
  void exportCaptionsProRes();
  void exportCaptionsPNGSequence();
  void exportToAvidScript();
  void exportToPDF();
  void exportToPlainText();
  void exportToWord();
  void printTranscript();
  void exportToFinalCutProXXML();
  void sendToFinalCutProX();

  // Recomputes the export text metrics from textSizeExport.
  void updateTextSizeExport();

  // A notification was answered: for "ExportComplete" the exported file is shown in the file manager.
  void userNotificationResponse(const QString& category, const QString& action, const QVariantMap& userInfo);

 signals:
  void revealFileRequested(const QString& path);

 private:
  AppState& ad_;
  QBCaptionsManager* captionsManager_ = nullptr;
  std::unique_ptr<ExportFrame> exportFrame_;
};
