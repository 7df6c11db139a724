#pragma once

#include "exchange/ExportPanels.h"
#include "exchange/library/LibraryDrop.h"
#include "exchange/OpenCaptionVideoExport.h"
#include "model/MediaTime.h"
#include "model/QBModelFwd.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <memory>

class AppState;
class EditorLauncher;
class UserDefaults;
struct ExportSpeakerRange;
class LibraryDropPanels;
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

  // What a library drop reaches: its alerts, the main window, the files list and the pending list
  // the clips to import are appended to.
  struct LibraryDropServices {
    LibraryDropPanels* panels = nullptr;
    std::function<void()> raiseMainWindow;
    std::function<void()> transitionToFiles;
    std::function<void(const std::vector<XmlElementPtr>& clips)> importClips;
    // The files list reloads once a drop that sent its library back has ended.
    std::function<void()> reloadFilesList;
  };
  void setLibraryDropServices(LibraryDropServices services) { dropServices_ = std::move(services); }

  // A library sent by the editor: through the local exchange endpoint (the bytes are the editor's
  // type) or dropped on the pending list. Returns an error text when the library was not taken
  // (the user has been told, except for a library arriving while another one's drop is under way,
  // which is refused before anything of the first is touched); empty when the drop went on.
  QString dropFromFCPX(const QByteArray& xml);
  QString dropFromFCPX(const librarydrop::Pasteboard& pasteboard);
  // Sends the dropped library back: submitted clips read "QB Processing", export clips lose it and
  // get their transcripts as keywords (read from the store, one chain per clip), then the trimmed
  // document is written to the editor folder and opened in the editor. Each export clip's file is
  // marked Exported and counted only after the editor took the document. The drop ends.
  void sendBackDroppedXML();
  // The last step of a send back: trims, writes and sends the document, and ends the drop.
  void sendBackDroppedXMLFinish();
  // Pairs "QB Processing" clips the drop could not match with the verified complex files by hand:
  // the sheet's Export stores each pair's event and clip names in the file's record (dropping its
  // clip uid) and sends the library back with those clips; Cancel, or Export with no pair, ends the
  // drop.
  void showRelinkSynchronizedClipsWindow();
  // Ends a library drop: the document and the sorted clips are let go.
  void endLibraryDrop();
  bool canExportOpenCaptionVideo() const;

  // The open captions as a movie (0 burned into the video, 1 alone with alpha) or PNG pictures (2):
  // asks for the destination, then runs the export with its progress sheet. Nothing when
  // canExportOpenCaptionVideo() is false.
  void exportOpenCaptionVideoOfKind(int kind);
  // Runs one export to `path`; a running one is cancelled first.
  void runOpenCaptionVideoExportOfKind(int kind, const QString& path, bool captionsOnly);
  // The name the save panel proposes: "<name> with captions", "<name> captions", and for the
  // pictures "<name> captions (<rate> fps)" at the rate of one generated frame (no rate when the
  // duration is not positive).
  static QString openCaptionVideoProposedName(const QString& fileName, int kind, const MediaTime& generatedFrameDuration);
  // The running export, none when none runs.
  const std::shared_ptr<OpenCaptionVideoExport>& openCaptionVideoExporter() const { return openCaptionVideoExporter_; }
  // Tests: how exports are made (the open-caption exporter by default).
  void setOpenCaptionVideoExportFactory(OpenCaptionVideoExportFactory factory) { exportFactory_ = std::move(factory); }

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
  void finishOpenCaptionVideoExport(int kind, const std::shared_ptr<OpenCaptionVideoExport>& exporter,
                                    const std::shared_ptr<ExportProgressSheet>& sheet, const QBFilePtr& file,
                                    const QString& path, bool success, const QBOpenCaptionExportError& error);

  struct SendBack;
  void relinkClips(const std::vector<QBFilePtr>& files, const std::vector<XmlElementPtr>& clips,
                   const std::vector<int>& choices);
  void exportKeywordsForFile(const QBFilePtr& file, const XmlElementPtr& clip);
  void writeClipKeywords(const QBFilePtr& file, const XmlElementPtr& clip, const QList<ExportSpeakerRange>& ranges);
  void clipKeywordsDone(const std::weak_ptr<SendBack>& run);
  void sendDocumentToEditor(const XmlDocument& document, const std::vector<QBFilePtr>& exportedFiles);

  void uploadDiagnosticLog(const QString& lines);
  void runDropAlert(const librarydrop::Alert& alert, std::function<void(librarydrop::Action)> done);
  void carryOutDropAction(librarydrop::Action action, std::vector<XmlElementPtr> toImport);

  AppState& ad_;
  LibraryDropServices dropServices_;
  QBCaptionsManager* captionsManager_ = nullptr;
  std::unique_ptr<ExportFrame> exportFrame_;
  ExportPanels* panels_ = nullptr;
  std::function<void(const QBFilePtr& file, qint64 status)> changeFileStatus_;
  UserDefaults* defaults_ = nullptr;
  EditorLauncher* editorLauncher_ = nullptr;
  QString editorTempFolder_;
  std::shared_ptr<SendBack> sendBack_;
  OpenCaptionVideoExportFactory exportFactory_;
  std::shared_ptr<OpenCaptionVideoExport> openCaptionVideoExporter_;
};
