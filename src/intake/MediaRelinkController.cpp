/*
 * Carries a relink from the button press through the panel, the probe, the checks and their sheets
 * to the rebuilt playback. Control leaves the main thread to probe the chosen file and to load the
 * new asset, and comes back through the main queue. Since the user can close the file or start
 * another relink meanwhile, each return compares the generation number and the current file before
 * it touches anything. The media files are changed only in relink, after every check and question;
 * later steps there depend on earlier ones, as the asset is built from the new URLs.
 */
#include "intake/MediaRelinkController.h"

#include "analysis/ShotChangesController.h"
#include "captions/CaptionEditingController.h"
#include "cloud/DatabaseReference.h"
#include "cloud/FileRecordsController.h"
#include "cloud/LocalFileData.h"
#include "cloud/MediaFileHelpers.h"
#include "cloud/MetadataTree.h"
#include "cloud/OpenFileController.h"
#include "intake/IntakeController.h"
#include "model/QBAudioChannel.h"
#include "model/QBAudioTrack.h"
#include "model/QBFile.h"
#include "model/QBMediaFile.h"
#include "model/QBTimeConversions.h"
#include "opencaptions/QBOpenCaptionVideoExporter.h"
#include "platform/media/MediaAsset.h"
#include "platform/system/MainQueue.h"
#include "playback/PlaybackController.h"
#include "state/AppState.h"
#include "transcript/EditGuards.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>

namespace {
Q_LOGGING_CATEGORY(lcRelink, "nivora.intake.relink")

// The chosen file's duration and tracks are all the checks read.
const QStringList& probeKeys() {
  static const QStringList keys{QStringLiteral("duration"), QStringLiteral("tracks")};
  return keys;
}
}  // namespace

// The chosen file once probed, with what the checks learnt of it.
struct MediaRelinkController::Probed {
  // The value of `generation_` when this relink began; once they differ, the result is dropped.
  quint64 generation = 0;
  // Weak, so a pending probe or an open sheet does not keep a closed file alive.
  std::weak_ptr<QBFile> file;
  int index = -1;
  QUrl url;
  MediaAssetPtr asset;
  // Keeps its invalid defaults where the probe learnt nothing, which the checks know how to read.
  mediarelink::Chosen chosen;
};

const QStringList& MediaRelinkController::assetKeys() {
  static const QStringList keys{QStringLiteral("playable"), QStringLiteral("hasProtectedContent"),
                                QStringLiteral("tracks")};
  return keys;
}

MediaRelinkController::MediaRelinkController(AppState& ad, Services services, QObject* parent)
    : QObject(parent), ad_(ad), s_(services) {}

MediaRelinkController::~MediaRelinkController() = default;

void MediaRelinkController::pressedRelinkButton(int index) {
  const QBFilePtr file = ad_.currentFile();
  if (!file || index < 0 || index >= file->mediaFiles().size() || !view_) return;
  const QBMediaFilePtr& mediaFile = file->mediaFiles().at(index);
  if (!mediaFile) return;
  MediaRelinkView::OpenPanel panel;
  panel.title = tr("Choose File");
  panel.message = mediarelink::openPanelMessage(mediaFile);
  // Without a file name the panel starts wherever it last was.
  if (!panel.message.isEmpty()) panel.startPath = mediaFile->filePath();
  // Taken when the panel opens, so the answer of an earlier panel no longer counts.
  const quint64 generation = ++generation_;
  const std::weak_ptr<QBFile> weakFile = file;
  view_->runRelinkOpenPanel(panel, [this, generation, weakFile, index](const QUrl& url) {
    // An empty URL is a cancelled panel and ends here without a signal. relinkMediaFile then takes
    // a new number of its own, so this one serves the panel only.
    if (url.isEmpty() || generation != generation_ || weakFile.lock() != ad_.currentFile()) return;
    relinkMediaFile(index, url);
  });
}

void MediaRelinkController::relinkMediaFile(int index, const QUrl& url) {
  const QBFilePtr file = ad_.currentFile();
  if (!file || index < 0 || index >= file->mediaFiles().size() || !url.isLocalFile()) return;
  // Shared by the load callback and the main-thread step after it. The callback writes it and then
  // posts, so the two never use it at the same time.
  auto probed = std::make_shared<Probed>();
  probed->generation = ++generation_;
  probed->file = file;
  probed->index = index;
  probed->url = url;
  probed->asset = MediaAsset::assetWithPath(url.toLocalFile());
  // Without an asset the duration stays invalid, which decide answers with DurationError, so the
  // user still gets a sheet.
  if (!probed->asset) {
    chosenFileProbed(*probed);
    return;
  }
  // Probing reads the file: off the main thread, so a slow disk leaves the window responsive.
  const QPointer<MediaRelinkController> self(this);
  probed->asset->loadValuesAsynchronously(probeKeys(), [self, probed] {
    const MediaAssetPtr& asset = probed->asset;
    mediarelink::Chosen& chosen = probed->chosen;
    // A duration that failed to load stays invalid and leads to the same DurationError.
    if (asset->statusOfValueForKey(QStringLiteral("duration")) == MediaAsset::KeyStatus::Loaded)
      chosen.duration = asset->duration();
    const std::vector<AssetTrackPtr> video = asset->tracksWithMediaType(MediaType::Video);
    chosen.hasVideo = !video.empty();
    chosen.audioLayout = MediaFileHelpers::createAudioLayoutTypeFromAsset(asset);
    // Without a usable minimum frame duration the value stays invalid, and decide then leaves the
    // caption frame rate unchecked.
    if (!video.empty() && video.front() && video.front()->minFrameDuration.isValid())
      chosen.generatedFrameDuration = QBOpenCaptionVideoExporter::generatedFrameDurationForAsset(*asset);
    MainQueue::post([self, probed] {
      // The pointer is tested here and not in the load callback, because the controller belongs to
      // the main thread and could be destroyed there while a worker was using it.
      if (self) self->chosenFileProbed(*probed);
    });
  });
}

void MediaRelinkController::chosenFileProbed(const Probed& probed) {
  const QBFilePtr file = probed.file.lock();
  // The world may have moved on during the probe: a newer relink, a closed or different file, or a
  // shorter media list. Such a result is dropped without a sheet or a signal. A negative index was
  // already turned away in relinkMediaFile.
  if (probed.generation != generation_ || !file || file != ad_.currentFile() ||
      probed.index >= file->mediaFiles().size())
    return;
  mediarelink::OpenFile open;
  open.mediaFiles = file->mediaFiles();
  open.hasCaptions = !file->captionType().isEmpty();
  open.captionFrameDuration = file->captionFrameDuration();
  open.editable = EditGuards::fileIsEditable(ad_);
  const QString storedLayout = MediaFileHelpers::createAudioLayoutTypeFromMediaFile(file->mediaFiles().at(probed.index));
  const mediarelink::Decision decision = mediarelink::decide(open, probed.index, storedLayout, probed.chosen);
  qCInfo(lcRelink).noquote() << QStringLiteral("relink of media file %1 of file %2: outcome %3")
                                    .arg(probed.index)
                                    .arg(file->uuid())
                                    .arg(int(decision.outcome));
  switch (decision.outcome) {
    case mediarelink::Outcome::Relink:
      relink(probed, decision);
      return;
    case mediarelink::Outcome::AskToDeleteCaptions:
      if (!view_) {
        // With no window to ask in, the captions must not be deleted unasked, so the relink counts
        // as refused.
        refuse(decision.outcome, false);
        return;
      }
      // `probed` and `decision` are captured by value, as the references passed in do not outlive
      // this call while the sheet stays up.
      view_->showRelinkSheet(mediarelink::sheetFor(decision.outcome), [this, probed, decision](int button) {
        const QBFilePtr still = probed.file.lock();
        // Index 1 is "Delete Captions and Relink". Any other button, or an answer that comes after
        // the file or the relink has changed, is a refusal without a second sheet.
        if (button != 1 || probed.generation != generation_ || !still || still != ad_.currentFile()) {
          refuse(mediarelink::Outcome::AskToDeleteCaptions, false);
          return;
        }
        // Another computer may have taken the file while the question was up.
        if (!EditGuards::fileIsEditable(ad_)) {
          refuse(mediarelink::Outcome::CaptionsCannotBeDeleted, true);
          return;
        }
        // The deletion waits until the last check has passed, as nothing after it turns the relink
        // down.
        if (s_.captionEditing) s_.captionEditing->deleteCaptionsAndLeaveCaptionsMode();
        relink(probed, decision);
      });
      return;
    case mediarelink::Outcome::DurationError:
    case mediarelink::Outcome::TracksError:
    case mediarelink::Outcome::CaptionsCannotBeDeleted:
      refuse(decision.outcome, true);
      return;
  }
}

// Emits relinkRefused exactly once on either path. The signal does not wait for the sheet to be
// closed, and its single button needs no answer.
void MediaRelinkController::refuse(mediarelink::Outcome outcome, bool withSheet) {
  if (!withSheet || !view_) {
    emit relinkRefused(outcome);
    return;
  }
  view_->showRelinkSheet(mediarelink::sheetFor(outcome), [](int) {});
  emit relinkRefused(outcome);
}

void MediaRelinkController::relink(const Probed& probed, const mediarelink::Decision& decision) {
  const QBFilePtr file = probed.file.lock();
  if (!file) return;
  const bool editable = EditGuards::fileIsEditable(ad_);
  const QList<QBMediaFilePtr>& mediaFiles = file->mediaFiles();
  // Held before step 1 changes the media files; step 3 needs the one whose button was pressed.
  const QBMediaFilePtr pressed = mediaFiles.at(probed.index);

  // 1. Every media file of the path takes the chosen file, already open to this process. Their
  // assets are made again from it; a layout that was unknown is now the chosen file's.
  for (int i : decision.toRelink) {
    // Only where the media is found changes here. The stored path stays, so a later relink groups
    // the same entries again.
    const QBMediaFilePtr& mediaFile = mediaFiles.at(i);
    mediaFile->setHasAccessToURL(false);
    mediaFile->setRequiresSecurityAccess(false);
    mediaFile->setUrl(probed.url);
    mediaFile->setMediaOnline(true);
    mediaFile->setModificationDate(MediaFileHelpers::getModificationDateForMediaFile(mediaFile));
    // The old asset still reads the old file, so it must go for the new URL to take effect.
    mediaFile->setAsset(nullptr);
    // Only entries without tracks are filled in; those that have them keep their tracks and what
    // is set on them.
    if (decision.layoutWasUnknown && mediaFile->audioTracks().isEmpty() && probed.asset && s_.intake)
      mediaFile->setAudioTracks(s_.intake->createMediaFileFromAsset(probed.asset)->audioTracks());
  }

  // 2. The waveforms of every online channel are restored or made again.
  qint64 channels = 0;
  // Counted after step 1, so files that have just come online are included. Two online files with
  // one stereo track each give 4; offline files add nothing. The total replaces the earlier count.
  for (const QBMediaFilePtr& mediaFile : mediaFiles) {
    if (!mediaFile || !mediaFile->mediaOnline()) continue;
    for (const QBAudioTrackPtr& track : mediaFile->audioTracks())
      if (track) channels += track->audioChannels().size();
  }
  ad_.setWaveformsStillToLoad(channels);

  // 3. A layout that was unknown is stored with the chosen file's tracks, by the computer that
  // edits the file only.
  if (decision.layoutWasUnknown) {
    if (!probed.chosen.hasVideo) {
      pressed->setHasVideo(false);
      pressed->setShowVideo(false);
    }
    // The whole list is written, not the relinked entries alone, and only after step 1 has given
    // them their tracks.
    if (editable && file->fileMetadataRef()) {
      file->fileMetadataRef()
          ->child(metadata::file::kMediaFiles)
          .setValue(metadata::createFirebaseDataFromMediaFiles(mediaFiles), ad_.saveCompletion());
      if (s_.records) s_.records->updateCurrentFileTimestamp();
    }
  }

  // 4-5. Where the media is now, and where playback stood, in this computer's local data.
  if (s_.playback) file->setLastMediaTime(qbtime::convertCMTimeToMilliseconds(s_.playback->currentTime()));
  if (s_.localData) {
    s_.localData->saveLocalDataForFileUUID(file->uuid(), false, true, file->lastMediaTime(), -1, mediaFiles, -1,
                                           std::nullopt, std::nullopt);
  }

  // 6. Shot changes found in the old media say nothing of the new.
  if (s_.openFile) s_.openFile->invalidateCurrentFileShotChanges();

  // 7. The asset: a clip's media are read off the main thread, many files being opened at once.
  const quint64 generation = probed.generation;
  const std::weak_ptr<QBFile> weakFile = file;
  if (MediaFileHelpers::isComplexFile(file->fileType()) && s_.intake) {
    // The file's duration is in milliseconds, hence the timescale of 1000: 90500 becomes 90.5 s.
    s_.intake->createAssetWithMediaFilesAsync(
        mediaFiles, MediaTime::make(file->duration(), 1000), this,
        [this, generation, weakFile](const MediaAssetPtr& asset) {
          const QBFilePtr still = weakFile.lock();
          // A late asset is dropped so it cannot replace that of a newer relink or reach another
          // file. The new locations set and saved above stay.
          if (generation != generation_ || !still || still != ad_.currentFile()) return;
          still->setAsset(asset);
          assetRebuilt(still, generation);
        });
    return;
  }
  if (s_.openFile) s_.openFile->createAssetForFile(file);
  assetRebuilt(file, generation);
}

// Both ways of building the asset meet here. The file may have no asset at this point, and the
// steps up to the missing-media check run all the same.
void MediaRelinkController::assetRebuilt(const QBFilePtr& file, quint64 generation) {
  // 7-8. The video flags, the missing-media state; the mix is made with playback.
  OpenFileController::updateHasVideoForFile(file);
  if (s_.mediaHelpers) s_.mediaHelpers->checkForMissingMediaFiles();
  file->setAudioMix(nullptr);

  // 9. Playback once the asset's keys are loaded.
  const MediaAssetPtr asset = file->asset();
  // With nothing to load, the last step still runs, so the rows are made again and relinkFinished
  // is emitted.
  if (!asset) {
    rebuiltAssetLoaded(file, asset);
    return;
  }
  const std::weak_ptr<QBFile> weakFile = file;
  const QPointer<MediaRelinkController> self(this);
  // Capturing the asset keeps it alive until its keys are loaded, even if the file lets go of it
  // first.
  asset->loadValuesAsynchronously(assetKeys(), [self, generation, weakFile, asset] {
    MainQueue::post([self, generation, weakFile, asset] {
      const QBFilePtr loaded = weakFile.lock();
      // `self` is tested first because the next test reads through it. Comparing the assets
      // catches one replaced by something other than a relink, which leaves the generation number
      // unchanged.
      if (!self || generation != self->generation_ || !loaded || loaded != self->ad_.currentFile() ||
          loaded->asset() != asset)
        return;
      self->rebuiltAssetLoaded(loaded, asset);
    });
  });
}

void MediaRelinkController::rebuiltAssetLoaded(const QBFilePtr& file, const MediaAssetPtr& asset) {
  // Playback gets the same keys that were just loaded. A null asset skips this step only.
  if (s_.playback && asset) s_.playback->setUpPlaybackOfAsset(asset, assetKeys());
  if (s_.shotChanges) s_.shotChanges->detectMissingShotChangesForCaptionedFile();
  // The rows are made again, which restores or makes the waveforms of the relinked media.
  if (s_.intake) {
    // The old rows are cleared before the media files are set and the display refreshed, so no row
    // of the old media remains.
    s_.intake->resetAudioTrackCellStackView();
    s_.intake->setAudioConfigurationMediaFiles(file->mediaFiles());
    s_.intake->refreshDisplay();
  }
  // Emitted last, so listeners find playback and the rows already renewed.
  emit relinkFinished();
}

#include "moc_MediaRelinkController.cpp"
