#include "exchange/ExchangeController.h"

#include "exchange/library/LibraryDropPanels.h"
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

QString ExchangeController::dropFromFCPX(const librarydrop::Pasteboard& pasteboard) {
  // The first library waits to be sent back: a second one would discard its state.
  if (ad_.droppedXMLDoc())
    return QCoreApplication::translate("LibraryDrop", "A library from Final Cut Pro is already being handled.");

  if (dropServices_.raiseMainWindow) dropServices_.raiseMainWindow();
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
  if (!ad_.filesPending().empty()) {
    const librarydrop::Alert alert = librarydrop::pendingNotEmptyAlert();
    runDropAlert(alert, {});
    return alert.message;
  }

  librarydrop::ReadResult read = librarydrop::readLibrary(pasteboard);
  if (!read.log.isEmpty()) uploadDiagnosticLog(read.log);
  if (read.alert) {
    runDropAlert(*read.alert, {});
    return read.alert->message;
  }
  ad_.setDroppedXMLDoc(read.document);

  librarydrop::Sorting sorting = librarydrop::sortClips(*read.document, ad_.files());
  const librarydrop::Decision decision = librarydrop::decide(sorting, ad_.externalServiceStatus(), ad_.files());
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
    case Action::Both:
      if (dropServices_.importClips) dropServices_.importClips(toImport);
      break;
    case Action::Import:
      ad_.setDroppedClipsToExport({});
      if (dropServices_.importClips) dropServices_.importClips(toImport);
      break;
    case Action::Export:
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
  qInfo() << "relinking clips by hand is not available yet; the drop ends";
  endLibraryDrop();
}

void ExchangeController::endLibraryDrop() {
  // A send back still reading transcripts is let go: its chains find it gone and stop.
  sendBack_.reset();
  ad_.setDroppedClipsToImport({});
  ad_.setDroppedClipsToExport({});
  ad_.setDroppedClipsToExportRemaining(0);
  ad_.setDroppedClipsToRelink({});
  ad_.setFilesToRelink(std::nullopt);
  ad_.setDroppedXMLDoc(nullptr);
}

void ExchangeController::uploadDiagnosticLog(const QString& lines) {
  ad_.setDebugCharacterEditing(librarydrop::diagnosticLog(ad_.appVersionString(), ad_.versionOS(), lines));
  if (!ad_.currentUser() || !ad_.fbRef().isValid()) return;
  ad_.fbRef()
      .child(QStringLiteral("debug_character_editing"))
      .child(ad_.currentUser()->uid())
      .childByAutoId()
      .setValue(clouddb::Value(ad_.debugCharacterEditing()));
}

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
