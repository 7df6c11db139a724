/*
 * Takes a library dropped from the editor through to an import, a send back or a cancel.
 * dropFromFCPX reads the document, puts it and its sorted clips into AppState and lets the
 * decision pick the alert or action; carryOutDropAction and the relink sheet then work from that
 * shared state. The stored document marks a drop as under way: answers that arrive after it has
 * gone are ignored, and endLibraryDrop clears it with the clip lists.
 */
#include "exchange/ExchangeController.h"

#include "exchange/library/FcpxLookups.h"
#include "exchange/library/LibraryDropPanels.h"
#include "cloud/DatabaseReference.h"
#include "model/QBFile.h"
#include "platform/auth/AuthClient.h"
#include "platform/clouddb/Database.h"
#include "state/AppState.h"

#include <QCoreApplication>
#include <QDebug>

#include <algorithm>

using librarydrop::Action;

QString ExchangeController::dropFromFCPX(const QByteArray& xml) {
  librarydrop::Pasteboard pasteboard;
  pasteboard.editorData = xml;
  return dropFromFCPX(pasteboard);
}

// Returns the message of a drop refused before its library was stored, and an empty string once it
// was, even when the outcome is a conflict alert.
QString ExchangeController::dropFromFCPX(const librarydrop::Pasteboard& pasteboard) {
  // The first library waits to be sent back: a second one would discard its state.
  if (ad_.droppedXMLDoc())
    return QCoreApplication::translate("LibraryDrop", "A library from Final Cut Pro is already being handled.");

  if (dropServices_.raiseMainWindow) dropServices_.raiseMainWindow();
  // A send back holds its own document, so one may still be reading transcripts although AppState
  // has none; this ends it and clears leftover lists.
  endLibraryDrop();

  if (!pasteboard.editorData) {
    uploadDiagnosticLog(librarydrop::missingEditorTypeLog(pasteboard));
    const librarydrop::Alert alert = librarydrop::importErrorAlert();
    runDropAlert(alert, {});
    return alert.message;
  }
  // The files list shows the pending list; nobody signed in stays at the sign-in screen.
  if (ad_.currentMode() != QBViewingModeFiles && ad_.currentUser() && dropServices_.transitionToFiles)
    dropServices_.transitionToFiles();
  // Nothing has been stored yet, so this alert needs no completion to clean up.
  if (!ad_.filesPending().empty()) {
    const librarydrop::Alert alert = librarydrop::pendingNotEmptyAlert();
    runDropAlert(alert, {});
    return alert.message;
  }

  librarydrop::ReadResult read = librarydrop::readLibrary(pasteboard);
  // The log is uploaded whether or not reading also gave an alert.
  if (!read.log.isEmpty()) uploadDiagnosticLog(read.log);
  if (read.alert) {
    runDropAlert(*read.alert, {});
    return read.alert->message;
  }
  // Stored before any action runs, because carryOutDropAction does nothing without a document.
  ad_.setDroppedXMLDoc(read.document);

  librarydrop::Sorting sorting = librarydrop::sortClips(*read.document, ad_.files());
  const librarydrop::Decision decision = librarydrop::decide(sorting, ad_.externalServiceStatus(), ad_.files());
  // All three lists must be set before the switch: the send back and the relink sheet read theirs
  // from AppState, not from arguments.
  ad_.setDroppedClipsToExport(sorting.toExport);
  ad_.setDroppedClipsToRelink(sorting.toRelink);
  ad_.setDroppedClipsToImport(decision.toImport);

  using Kind = librarydrop::Decision::Kind;
  switch (decision.kind) {
    case Kind::Conflict:
      runDropAlert(*decision.alert, [this](Action) { endLibraryDrop(); });
      break;
    case Kind::ImportDirectly:
      carryOutDropAction(Action::Import, decision.toImport);
      break;
    case Kind::NothingFound:
      // Kept for showRelinkSynchronizedClipsWindow, which ends the drop when this list is missing
      // or empty.
      if (!decision.filesToRelink.empty()) ad_.setFilesToRelink(decision.filesToRelink);
      [[fallthrough]];
    case Kind::Summary:
      runDropAlert(*decision.alert, [this, toImport = decision.toImport](Action action) {
        carryOutDropAction(action, toImport);
      });
      break;
  }
  return {};
}

void ExchangeController::carryOutDropAction(Action action, std::vector<XmlElementPtr> toImport) {
  // The library may have been let go while the sheet was open.
  if (!ad_.droppedXMLDoc()) return;
  switch (action) {
    // Both lists stay as they are, so the export clips are still there for a later
    // sendBackDroppedXML.
    case Action::Both:
      if (dropServices_.importClips) dropServices_.importClips(toImport);
      break;
    case Action::Import:
      ad_.setDroppedClipsToExport({});
      if (dropServices_.importClips) dropServices_.importClips(toImport);
      break;
    case Action::Export:
      // Emptied before the call, since sendBackDroppedXML marks every clip still in the import
      // list as submitted.
      ad_.setDroppedClipsToImport({});
      sendBackDroppedXML();
      break;
    case Action::RelinkClips:
      showRelinkSynchronizedClipsWindow();
      break;
    case Action::Ok:
    case Action::Cancel:
      endLibraryDrop();
      break;
  }
}

void ExchangeController::showRelinkSynchronizedClipsWindow() {
  const XmlDocumentPtr document = ad_.droppedXMLDoc();
  const std::optional<std::vector<QBFilePtr>> files = ad_.filesToRelink();
  const std::vector<XmlElementPtr> clips = ad_.droppedClipsToRelink();
  // With no files, no clips or no panels nothing can be paired, so the drop ends here instead of
  // staying open and blocking the next one.
  if (!document || !files || files->empty() || clips.empty() || !dropServices_.panels) {
    endLibraryDrop();
    return;
  }
  relinkclips::Request request;
  // Names are added in list order, so a row of the sheet is an index into files and a choice is an
  // index into clips.
  for (const QBFilePtr& file : *files) request.fileNames << file->name();
  for (const XmlElementPtr& clip : clips) request.clipNames << clip->attribute("name");
  const QPointer<ExchangeController> self(this);
  dropServices_.panels->runRelinkClipsSheet(
      request, [self, document, files = *files, clips](std::optional<std::vector<int>> choices) {
        // The drop may have ended while the sheet was up.
        if (!self || self->ad_.droppedXMLDoc() != document) return;
        // No choices at all means the sheet was dismissed; a list in which nothing is paired still
        // goes to relinkClips.
        if (!choices) {
          self->endLibraryDrop();
          return;
        }
        self->relinkClips(files, clips, *choices);
      });
}

// Pairs files[row] with clips[choices[row]]. With two clips and choices {1, -1, 1}, files 0 and 2
// both take clip 1, which is added to the export list once, and file 1 is left unchanged.
void ExchangeController::relinkClips(const std::vector<QBFilePtr>& files, const std::vector<XmlElementPtr>& clips,
                                     const std::vector<int>& choices) {
  std::vector<XmlElementPtr> toExport = ad_.droppedClipsToExport();
  for (size_t row = 0; row < files.size() && row < choices.size(); ++row) {
    const int choice = choices[row];
    if (choice < 0 || static_cast<size_t>(choice) >= clips.size()) continue;
    const XmlElementPtr& clip = clips[static_cast<size_t>(choice)];
    if (std::find(toExport.begin(), toExport.end(), clip) == toExport.end()) toExport.push_back(clip);
    // From now on the file is matched by these two names only, in this drop and every later one.
    const QBFilePtr& file = files[row];
    const std::optional<QString> eventName = fcpxlookup::getEventNameForClip(clip->node());
    // A clip without an event gives the file an empty event name, while the stored record gets an
    // empty value rather than an empty string.
    file->setFcpxEventName(eventName.value_or(QString()));
    file->setFcpxClipName(clip->attribute("name"));
    std::map<QString, clouddb::Value> values{
        {QStringLiteral("fcpx_event_name"), eventName ? clouddb::Value(*eventName) : clouddb::Value()},
        {QStringLiteral("fcpx_clip_name"), clouddb::Value(file->fcpxClipName())}};
    // The uid goes from the file and its record together; a file that has none sends just the two
    // names.
    if (!file->fcpxUID().isEmpty()) {
      file->setFcpxUID(QString());
      values.emplace(QStringLiteral("fcpx_uid"), clouddb::Value());
    }
    if (file->fileMetadataRef()) {
      // The file in memory is already changed, so a failed save is only logged and the pairing
      // still holds for this drop.
      file->fileMetadataRef()->updateChildValues(values, [](const clouddb::Error& error, const clouddb::Reference&) {
        if (error) qWarning().noquote() << "the relinked clip names could not be saved:" << error.message;
      });
    }
  }
  // Set before sendBackDroppedXML, which takes its clips from AppState and looks up each clip's
  // file again, so the new names must be on the files by then too.
  ad_.setDroppedClipsToExport(toExport);
  ad_.setDroppedClipsToRelink({});
  ad_.setFilesToRelink(std::nullopt);
  // Nothing paired ends the drop as Cancel does: the library waits for nothing else.
  if (toExport.empty()) {
    endLibraryDrop();
  } else {
    sendBackDroppedXML();
  }
}

// May be called with no drop under way, as dropFromFCPX does before each new one.
void ExchangeController::endLibraryDrop() {
  // A send back still reading transcripts is let go: its chains find it gone and stop.
  sendBack_.reset();
  ad_.setDroppedClipsToImport({});
  ad_.setDroppedClipsToExport({});
  ad_.setDroppedClipsToExportRemaining(0);
  ad_.setDroppedClipsToRelink({});
  ad_.setFilesToRelink(std::nullopt);
  // With the document gone, dropFromFCPX accepts the next library.
  ad_.setDroppedXMLDoc(nullptr);
}

void ExchangeController::uploadDiagnosticLog(const QString& lines) {
  // The log is kept in AppState even when nobody is signed in; only the upload below needs a user
  // and a valid reference.
  ad_.setDebugCharacterEditing(librarydrop::diagnosticLog(ad_.appVersionString(), ad_.versionOS(), lines));
  if (!ad_.currentUser() || !ad_.fbRef().isValid()) return;
  ad_.fbRef()
      .child(QStringLiteral("debug_character_editing"))
      .child(ad_.currentUser()->uid())
      .childByAutoId()
      .setValue(clouddb::Value(ad_.debugCharacterEditing()));
}

// An empty done is allowed, for alerts after which nothing is left to do. Without panels done runs
// before this returns, so a Summary alert that offers Cancel has already ended the drop by then.
void ExchangeController::runDropAlert(const librarydrop::Alert& alert, std::function<void(Action)> done) {
  if (!dropServices_.panels) {
    // Nobody can answer: nothing is imported or sent, the drop ends as on Cancel (or OK).
    qWarning().noquote() << "library drop:" << alert.message << alert.informativeText;
    const bool cancellable = std::find(alert.actions.begin(), alert.actions.end(), Action::Cancel) != alert.actions.end();
    if (done) done(cancellable ? Action::Cancel : Action::Ok);
    return;
  }
  dropServices_.panels->runLibraryAlert(alert, [done = std::move(done)](Action action) {
    if (done) done(action);
  });
}
