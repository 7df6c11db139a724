#pragma once

#include "exchange/library/FcpxDocument.h"
#include "model/QBModelFwd.h"
#include "state/LaunchRules.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The reading of a library the video editor sends: what the pasteboard holds, the document, the
// marked clips sorted into import, export and relink, and the one alert that tells the user. Pure
// functions of the document, the files and the service state; the controller shows the alerts and
// carries out the choice.
namespace librarydrop {

inline constexpr char kEditorType[] = "com.apple.finalcutpro.xml";
inline constexpr char kPendingKeyword[] = "QB Pending";
inline constexpr char kProcessingKeyword[] = "QB Processing";
// The largest library taken, through the endpoint or a drop.
inline constexpr qint64 kMaximumLibraryBytes = 64 * 1024 * 1024;

// What a drop carries: the editor's own type, and the two plain-text types tried when it holds no
// text. The exchange endpoint's bytes are the editor type.
struct Pasteboard {
  std::optional<QByteArray> editorData;
  std::optional<QByteArray> plainText;   // "public.utf8-plain-text"
  std::optional<QByteArray> stringText;  // the standard string type
  // True when no part is larger than kMaximumLibraryBytes.
  bool withinLimit() const;
};

enum class AlertStyle { Warning, Critical, Informational };

// What the user presses in an alert; the controller maps each button to one.
enum class Action { Ok, Both, Export, Import, Cancel, RelinkClips };

struct Alert {
  QString objectName;  // the window's name, for tests and screenshots
  AlertStyle style = AlertStyle::Warning;
  bool sheet = true;  // false: application-modal
  QString message;
  QString informativeText;
  QStringList buttons;           // first is the default
  std::vector<Action> actions;   // one per button
};

Alert pendingNotEmptyAlert();
Alert importErrorAlert();
Alert noResourcesAlert();
Alert noLibraryAlert();

// The diagnostic log of a failed read: the header with the versions, then `lines`.
QString diagnosticLog(const QString& appVersion, const LaunchRules::OSVersion& os, const QString& lines);

// No editor type: the log lines of that failure.
QString missingEditorTypeLog(const Pasteboard& pasteboard);

// The text, the document and its shape. `log` holds the lines to upload (empty: nothing to upload);
// with an alert the drop ends, otherwise `document` holds the library.
struct ReadResult {
  XmlDocumentPtr document;
  QString log;
  std::optional<Alert> alert;
};
ReadResult readLibrary(const Pasteboard& pasteboard);

// The marked clips, in document order.
struct Sorting {
  std::vector<XmlElementPtr> toImport;
  std::vector<XmlElementPtr> toExport;
  std::vector<XmlElementPtr> toRelink;
  QStringList importNames;
  QStringList exportNames;    // names of the matched files
  QStringList missingMedia;   // paths of offline media
  QStringList withoutAudio;   // names of clips with no usable audio source
};
Sorting sortClips(XmlDocument& document, const std::vector<QBFilePtr>& files);

// The file a "QB Processing" clip is sent back to: by the asset's uid for a simple clip, by event and
// clip name (exactly one file) for the others; verified and not deleted in both cases.
QBFilePtr fileForExportClip(XmlDocument& document, pugi::xml_node clip, const std::vector<QBFilePtr>& files);

// What the drop does once sorted.
struct Decision {
  enum class Kind { Conflict, ImportDirectly, Summary, NothingFound };
  Kind kind = Kind::NothingFound;
  std::optional<Alert> alert;             // none for a direct import
  std::vector<XmlElementPtr> toImport;    // the import set after the service test
  std::vector<QBFilePtr> filesToRelink;   // offered by "Relink Clips"
};
Decision decide(const Sorting& sorting, qint64 serviceStatus, const std::vector<QBFilePtr>& files);

}  // namespace librarydrop
