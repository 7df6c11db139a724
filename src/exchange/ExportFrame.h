#pragma once

#include "exchange/ExportDocument.h"
#include "exchange/ExportPanels.h"
#include "model/QBModelFwd.h"
#include "platform/clouddb/Database.h"

#include <QByteArray>
#include <QFont>
#include <QList>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>

class AppState;
class EditorLauncher;
class FormatWriter;
class MediaAsset;
class Notifier;
class PrintPanels;
class PrintSettings;
struct Notification;
class UserDefaults;

// What is counted, by its key under export_count.
enum QBExportType : int32_t {
  QBExportTypeAvidDS = 0,
  QBExportTypeAvidScript = 1,
  QBExportTypeFCPXXML = 2,
  QBExportTypeFCPXRoundtrip = 3,
  QBExportTypeiTunesTimedText = 4,
  QBExportTypePDF = 5,
  QBExportTypePlainText = 6,
  QBExportTypePrint = 7,
  QBExportTypeSubRip = 8,
  QBExportTypeWord = 9,
  QBExportTypeWebVTT = 10,
  QBExportTypeOpenH264 = 11,
  QBExportTypeOpenProRes4444 = 12,
  QBExportTypeOpenPNGSequence = 13,
};

// One row of a timecode pop-up: the title is stored and looked up by text, the row index decides.
struct ExportTimecodeChoice {
  QString title;
  MediaTime frameDuration = MediaTime::invalid();  // invalid for "Not Set"
  bool dropFrame = false;
};

// The services an export reaches; handed over at launch.
struct ExportServices {
  AppState* state = nullptr;                    // open file, caption pages, stats reference
  // Sets the file's status with the file list updated (FilesListController::changeFile with YES).
  std::function<void(const QBFilePtr& file, qint64 status)> changeFileStatus;
  UserDefaults* defaults = nullptr;             // option values
  ExportPanels* panels = nullptr;               // save panel and alerts
  QString websiteHost;                          // Avid DS header
  // The open file's first media file, the document FCPXML points at; empty without one.
  std::function<QUrl()> firstMediaFileURL;
  // The shared paper of the Word and PDF exports and of printing (Letter without it); a paper
  // chosen in the print dialog becomes the shared one.
  PrintSettings* printSettings = nullptr;
  // Printing's alert, print dialog and progress dialog; none disables printing.
  PrintPanels* printPanels = nullptr;
  // The family printed and PDF text is set in; empty for the system font.
  QString printFontFamily;
  // Sending to the editor: the launcher (none hides the command) and the folder the document is
  // written to before the editor opens it (empty when there is no data folder).
  EditorLauncher* editorLauncher = nullptr;
  QString editorTempFolder;
  // Where "Export Complete" is posted; none posts nothing.
  Notifier* notifier = nullptr;
};

// The frame every export shares: the save panel with its options, the write, the status and the
// counters. Main thread only.
class ExportFrame {
 public:
  explicit ExportFrame(ExportServices services);
  ~ExportFrame();

  // --- Pure helpers ---
  // The key a type is counted under; "unknown" outside the table.
  static QString keyForExportType(int32_t type);
  // The frame duration the timecode exports count in, from the video's. Returns true for a rate
  // near 29.97 or 59.94, where drop-frame and non-drop timecode are both possible. A zero, negative
  // or invalid video frame duration derives nothing: `frameDuration` becomes invalid, false.
  static bool deriveExportFrameDuration(MediaTime* frameDuration, const MediaTime& videoFrameDuration);
  // The file name a save panel proposes: "/" and NUL become "-", every other character is kept.
  static QString proposedName(const QString& name);
  // Writes `bytes` to `path` through a temporary file in the destination folder renamed on commit;
  // an earlier file there stays whole on failure. Returns the reason of a failure, empty on success.
  static QString writeExportFile(const QString& path, const QByteArray& bytes);
  // The timecode pop-up rows of the Timed Text (11 rows) and Avid DS (13 rows) exports.
  static const QList<ExportTimecodeChoice>& iTunesTimedTextTimecodeChoices();
  static const QList<ExportTimecodeChoice>& avidDSTimecodeChoices();
  // Whether a frame duration is one whose timecode is 29.97 or 59.94-like (n x 1000/1001 within 0.01).
  static bool isNTSCFrameDuration(const MediaTime& frameDuration);

  // --- Counters ---
  // One transaction on files/<uuid>/export_count/<key> when `file` is given, one on
  // stats/export_count/<key> always; a missing count is 0.
  void incrementExportCountForType(int32_t type, const QBFilePtr& file);

  // --- "Export Complete" ---
  // The notification that reveals an exported file when clicked.
  static Notification exportCompleteNotification(const QString& path);
  // Posts it a tenth of a second from now when the user allows notifications as alerts; a failure
  // to post is logged.
  void postExportCompleteNotification(const QString& path);

  // --- Option actions: store the control's choice under its key ---
  void changeExportTextWords(const QString& value);
  void changeExportTextTimestamps(const QString& value);
  void changeExportPDFAndPrintWords(const QString& value);
  void changeExportSubRipTimestampSource(const QString& value);
  void changeExportSubRipIncludeStyling(bool on);

  // --- The snapshot the writers get: the open file and its caption pages ---
  ExportDocument snapshot(bool withPages = true) const;
  // The open file's speaker ranges with their words: the clean words (their `nameClean`) or all
  // words (their `name`); the time stamp mode, timecode, text size and paper.
  ExportTranscript transcriptSnapshot(bool clean) const;
  // What the FCPXML document says of its media: the URL, the clip name, the duration and first
  // video track of `asset` (the player's).
  static ExportMedia mediaOf(const QUrl& url, const std::shared_ptr<MediaAsset>& asset, bool hasVideo);

  // --- The four caption exports (save panel, write, status 50, counters) ---
  void exportToSubRip();
  void exportToWebVTT();
  void exportToiTunesTimedText();
  void exportToAvidDS();

  // --- The transcript exports and sending to the editor ---
  void exportToPlainText();
  void exportToWord();
  void exportToAvidScript();
  void exportToFinalCutProXXML();
  void sendToFinalCutProX();

  // --- The transcript as printed pages: a PDF file, or a printer ---
  void exportToPDF();
  void printTranscript();
  // The font printed text is set in (its size is set per use).
  QFont printFont() const;

  // Whether an editor is set up to send to; the command stays hidden otherwise.
  bool canSendToEditor() const;
  // The document sent to the editor, in the temporary folder.
  QString editorTempFilePath() const;

 private:
  struct Pending;
  // Settles the timing of a timecode export; true when the user must see the timecode pop-up.
  bool settleTiming(const std::shared_ptr<Pending>& pending, bool timecodeComplete);
  QList<ExportOptionRow> timecodeRows(const std::shared_ptr<Pending>& pending, bool showTimecode,
                                      const QString& warningText, bool warn, const QString& prefix);
  void runExport(const std::shared_ptr<Pending>& pending, const QList<ExportOptionRow>& options,
                 const QString& labelText);
  void finishExport(const std::shared_ptr<Pending>& pending, const QString& path);
  void exportTranscriptText(int32_t type, std::unique_ptr<FormatWriter> writer);
  // Adds what the FCPXML document reads; `media` must name the open file's first media file.
  void addFcpxml(ExportDocument* document, const QUrl& media) const;
  void alertMissingMedia();
  // The "Clean"/"Verbatim" pop-up of the PDF export and printing, at the stored choice.
  ExportOptionRow pdfAndPrintWordsRow();
  // The words the stored choice asks for: the clean words unless "verbatim".
  bool pdfAndPrintWordsAreClean() const;

  ExportServices services_;
};
