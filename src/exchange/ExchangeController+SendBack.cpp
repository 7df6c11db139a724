// Sending a dropped library back to the editor: the status keywords rewritten, each export clip's
// transcript read and written into it, then the trimmed document written and opened in the editor.
#include "exchange/ExchangeController.h"

#include "exchange/ExportFrame.h"
#include "exchange/library/FcpxLookups.h"
#include "exchange/library/LibrarySendBack.h"
#include "model/QBFile.h"
#include "platform/system/EditorLauncher.h"
#include "platform/system/PrivateFiles.h"
#include "platform/system/UserDefaults.h"
#include "state/AppState.h"
#include "state/DefaultsKeys.h"

#include <QDebug>
#include <QDir>

namespace {

constexpr qint64 kStatusExported = 50;
// Tried in this order; an id the computer has no program for moves on to the next.
constexpr const char* kSendBackApplicationIds[] = {"com.apple.FinalCutApp", "com.apple.FinalCut",
                                                   "com.apple.FinalCutTrial"};

}  // namespace

// One send back under way: the files whose transcripts went into the document, marked Exported
// and counted only once the editor has taken it.
// It holds the document and the sets itself: the pending list lets a finished drop's document go
// when it refreshes, which must not cut a send back short while transcripts are still read.
struct ExchangeController::SendBack {
  XmlDocumentPtr document;
  std::vector<XmlElementPtr> toImport;
  std::vector<XmlElementPtr> toExport;
  std::vector<QBFilePtr> exportedFiles;
};

void ExchangeController::sendBackDroppedXML() {
  const XmlDocumentPtr document = ad_.droppedXMLDoc();
  if (!document) return;
  ad_.setDroppedUsedResourcesIds({});
  ad_.setKeywordCollections({});
  auto run = std::make_shared<SendBack>();
  run->document = document;
  run->toImport = ad_.droppedClipsToImport();
  run->toExport = ad_.droppedClipsToExport();
  sendBack_ = run;

  QSet<QString> usedIds;
  QHash<QString, QStringList> collections;
  // The format and ref ids of the clip and of the media it plays, and what those refer to.
  const auto useResourcesOf = [&](pugi::xml_node clip) {
    for (const QString& id : fcpxlookup::getAllResourceRefsFromElement(*document, clip, usedIds)) usedIds.insert(id);
    if (const pugi::xml_node media = fcpxlookup::getMediaElementFromCompoundOrMulticamClip(*document, clip)) {
      for (const QString& id : fcpxlookup::getAllResourceRefsFromElement(*document, media, usedIds)) usedIds.insert(id);
    }
  };

  bool submitted = false;
  for (const XmlElementPtr& clip : run->toImport) {
    if (!sendback::markSubmitted(clip->node())) continue;
    submitted = true;
    useResourcesOf(clip->node());
    const QString eventUid = fcpxml::text(fcpxlookup::getEventForClip(clip->node()), "uid");
    collections[eventUid] = {QLatin1String(librarydrop::kPendingKeyword), QLatin1String(librarydrop::kProcessingKeyword)};
  }

  const std::vector<XmlElementPtr>& toExport = run->toExport;
  struct Chain {
    XmlElementPtr clip;
    QBFilePtr file;
  };
  std::vector<Chain> chains;
  for (const XmlElementPtr& clip : toExport) {
    if (!sendback::removeProcessing(clip->node())) continue;
    useResourcesOf(clip->node());
    const QBFilePtr file = librarydrop::fileForExportClip(*document, clip->node(), ad_.files());
    if (!file) {
      qInfo().noquote() << "transcribed file data could not be found for exportedClip" << clip->attribute("name");
      continue;
    }
    chains.push_back({clip, file});
  }
  ad_.setDroppedUsedResourcesIds(usedIds);
  ad_.setKeywordCollections(collections);

  if (toExport.empty()) {
    if (submitted) {
      sendBackDroppedXMLFinish();
    } else {
      sendBack_.reset();
      endLibraryDrop();
    }
    return;
  }
  // Clips without a file or a processing keyword count down here at once; the rest when their
  // transcript has been written.
  ad_.setDroppedClipsToExportRemaining(qint64(chains.size()));
  if (chains.empty()) {
    sendBackDroppedXMLFinish();
    return;
  }
  for (const Chain& chain : chains) {
    run->exportedFiles.push_back(chain.file);
    exportKeywordsForFile(chain.file, chain.clip);
  }
}

void ExchangeController::exportKeywordsForFile(const QBFilePtr& file, const XmlElementPtr& clip) {
  const std::weak_ptr<SendBack> run = sendBack_;
  const QPointer<ExchangeController> self(this);
  const clouddb::Reference transcript = ad_.transcriptsMetadataRef().child(file->uuid());
  // A read refused (no access, a lost transcript) ends the clip without transcript keywords, so
  // that the library still goes back.
  const auto refused = [self, run](const clouddb::Error& error) {
    qWarning().noquote() << "the transcript of a clip sent back could not be read:" << error.message;
    if (self) self->clipKeywordsDone(run);
  };
  const auto stillRunning = [self, run] { return self && run.lock() && self->sendBack_ == run.lock(); };

  transcript.readOnce(
      [=](const clouddb::Snapshot& node) {
        if (!stillRunning()) return;
        if (!node.exists()) {
          self->clipKeywordsDone(run);
          return;
        }
        transcript.child(QStringLiteral("words")).readOnce([=](const clouddb::Snapshot& words) {
          if (!stillRunning()) return;
          transcript.child(QStringLiteral("speakers")).readOnce([=](const clouddb::Snapshot& speakers) {
            if (!stillRunning()) return;
            transcript.child(QStringLiteral("speaker_ranges")).readOnce([=](const clouddb::Snapshot& ranges) {
              if (!stillRunning()) return;
              self->writeClipKeywords(file, clip, sendback::speakerRangesFromRecords(words, speakers, ranges));
              self->clipKeywordsDone(run);
            }, refused);
          }, refused);
        }, refused);
      },
      refused);
}

void ExchangeController::writeClipKeywords(const QBFilePtr& file, const XmlElementPtr& clip,
                                           const QList<ExportSpeakerRange>& ranges) {
  QString keywordType = QStringLiteral("auto");
  bool favoritesOnly = false;
  if (defaults_) {
    const QString stored = defaults_->stringForKey(QString::fromLatin1(DefaultsKeys::QBExportFCPXKeywordType));
    if (!stored.isEmpty()) keywordType = stored;
    favoritesOnly = defaults_->boolForKey(QString::fromLatin1(DefaultsKeys::QBExportFCPXFavoriteRangesOnly));
  }
  const MediaTime offset = file->timecodeStart().isValid() ? file->timecodeStart() : MediaTime::zero();
  sendback::writeRanges(clip->node(), fcpx::buildRanges(ranges, offset, keywordType), favoritesOnly);

  const pugi::xml_node event = fcpxlookup::getEventForClip(clip->node());
  QHash<QString, QStringList> collections = ad_.keywordCollections();
  QStringList& names = collections[fcpxml::text(event, "uid")];
  for (const QString& name : sendback::speakerNamesInOrder(ranges)) {
    if (!names.contains(name)) names << name;
  }
  ad_.setKeywordCollections(collections);
}

void ExchangeController::clipKeywordsDone(const std::weak_ptr<SendBack>& run) {
  const std::shared_ptr<SendBack> current = run.lock();
  if (!current || current != sendBack_) return;
  const qint64 remaining = ad_.droppedClipsToExportRemaining() - 1;
  ad_.setDroppedClipsToExportRemaining(remaining);
  if (remaining == 0) sendBackDroppedXMLFinish();
}

void ExchangeController::sendBackDroppedXMLFinish() {
  const std::shared_ptr<SendBack> run = sendBack_;
  if (!run) {
    endLibraryDrop();
    return;
  }
  const XmlDocumentPtr document = run->document;
  sendback::trimForSending(*document, run->toImport, run->toExport, ad_.droppedUsedResourcesIds());
  const bool hasLibrary = bool(document->root().child("library"));
  if (hasLibrary) sendDocumentToEditor(*document, run->exportedFiles);
  sendBack_.reset();
  endLibraryDrop();
  if (dropServices_.reloadFilesList) dropServices_.reloadFilesList();
}

void ExchangeController::sendDocumentToEditor(const XmlDocument& document, const std::vector<QBFilePtr>& exportedFiles) {
  const auto alert = [this](const QString& message, const QString& text) {
    if (panels_) {
      panels_->runAlert({message, text, true}, {});
    } else {
      qWarning().noquote() << message << text;
    }
  };
  if (editorTempFolder_.isEmpty()) {
    alert(tr("Transcript file could not be saved"), tr("For assistance, please submit a support ticket from the Help menu."));
    return;
  }
  const QString path = QDir(editorTempFolder_).filePath(QStringLiteral("Nivora.fcpxml"));
  // The editor is asked to open only the document written now, never an earlier one.
  const QString failure = PrivateFiles::writeFile(path, sendback::render(document));
  if (!failure.isEmpty()) {
    alert(tr("Transcript file could not be saved"), failure);
    return;
  }
  EditorLauncher::Result result{false, EditorLauncher::kApplicationNotFound, tr("No video editor is set up.")};
  if (editorLauncher_) {
    for (const char* id : kSendBackApplicationIds) {
      result = editorLauncher_->open(QString::fromLatin1(id), path);
      if (result.ok || result.error != EditorLauncher::kApplicationNotFound) break;
    }
  }
  if (!result.ok) {
    alert(tr("Transcript could not be sent to Final Cut Pro"), result.message);
    return;
  }
  // Only now has the transcript left: each file is marked Exported and counted once.
  std::vector<QBFilePtr> counted;
  for (const QBFilePtr& file : exportedFiles) {
    if (std::find(counted.begin(), counted.end(), file) != counted.end()) continue;
    counted.push_back(file);
    if (changeFileStatus_) changeFileStatus_(file, kStatusExported);
    if (exportFrame_) exportFrame_->incrementExportCountForType(QBExportTypeFCPXRoundtrip, file);
  }
}
