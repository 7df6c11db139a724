/*
 * Opens a file in two stages. One read of the transcript node tells whether a transcript exists;
 * then the file left is saved and cleared away, the new file becomes current and its media is
 * located. After that, a chain of reads fills AppState in a fixed order: words, speakers, speaker
 * ranges, caption pages, words overrides, shot changes. The order matters because later records
 * refer to earlier ones by uuid. The media asset's keys load beside the chain, and either may
 * finish first. A shared generation number makes answers that belong to a superseded or failed
 * load do nothing.
 */
#include "OpenFileController.h"

#include "state/AppState.h"
#include "state/BeforeFileLeft.h"
#include "state/DefaultsKeys.h"
#include "analysis/QBShotChangeDetector.h"
#include "captions/CaptionEditingController.h"
#include "captions/QBCaptionsManager.h"
#include "cloud/CloudController.h"
#include "cloud/DatabaseReference.h"
#include "cloud/FileRecordsController.h"
#include "cloud/LocalFileData.h"
#include "cloud/MediaFileHelpers.h"
#include "cloud/MetadataTree.h"
#include "cloud/SecurityBookmark.h"
#include "cloud/SyncedTranscripts.h"
#include "cloud/TranscriptRecords.h"
#include "intake/IntakeController.h"
#include "model/QBAudioChannel.h"
#include "model/QBAudioTrack.h"
#include "model/QBCaptionPage.h"
#include "model/QBCaptionWordsOverride.h"
#include "model/QBFile.h"
#include "model/QBMediaFile.h"
#include "model/QBSMPTETime.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBTimeConversions.h"
#include "model/QBWord.h"
#include "platform/media/MediaAsset.h"
#include "platform/system/MainQueue.h"
#include "platform/system/UndoManager.h"
#include "platform/system/UserDefaults.h"
#include "playback/PlaybackController.h"
#include "timeline/QBTimelineManager.h"
#include "transcript/SpeakersController.h"
#include "transcript/TranscriptController.h"
#include "transcript/WordEditingController.h"

#include <QDebug>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>

Q_LOGGING_CATEGORY(lcOpenFile, "nivora.openfile")

namespace {

using clouddb::Snapshot;
using clouddb::Value;

// The sort is stable, so records with the same start keep the order in which the database gave
// them. The pointers are dereferenced without a check, so null records must be left out
// beforehand.
template <typename Ptr>
void sortByStart(std::vector<Ptr>& records) {
  std::stable_sort(records.begin(), records.end(), [](const Ptr& a, const Ptr& b) { return a->start() < b->start(); });
}

// Deleted words are missing from this lookup, because loadWordsData keeps them in a separate set.
// A caption page or override that names a deleted word therefore finds no match here. With no
// words loaded the lookup is empty.
QHash<QString, QBWordPtr> liveWordsByUUID(const AppState& ad) {
  return ad.words() ? transcriptrecords::wordsByUUID(*ad.words()) : QHash<QString, QBWordPtr>();
}

// A stored path that names no folder: the file name alone, as records from before media files
// were stored by path hold it.
bool isBareFileName(const QString& path) { return path.isEmpty() || !path.contains(QLatin1Char('/')); }

}  // namespace

// One list serves both the asynchronous loading and the playback setup, so playback is handed the
// same keys that were loaded before it.
const QStringList& OpenFileController::assetKeys() {
  static const QStringList keys{QStringLiteral("availableMetadataFormats"), QStringLiteral("playable"),
                                QStringLiteral("hasProtectedContent"), QStringLiteral("tracks")};
  return keys;
}

// The callbacks hold captionsManager by reference, so the returned services must not be kept
// longer than the manager lives.
StateResets::OpenFileServices openFileResetServices(UndoManager& undoManager, QBCaptionsManager& captionsManager,
                                                    std::function<void()> clearCurrentTextView,
                                                    std::function<void()> rowCountChanged) {
  return {undoManager,
          [&captionsManager](const QBSpeakerPtr& speaker) { captionsManager.unobserveSpeaker(speaker); },
          [&captionsManager] { captionsManager.reset(); },
          [](QBShotChangeDetector& detector) { detector.cancel(); },
          std::move(clearCurrentTextView),
          std::move(rowCountChanged)};
}

OpenFileController::OpenFileController(AppState& ad, Services services, QObject* parent)
    : QObject(parent), ad_(ad), s_(services), readableCheck_(MediaFileHelpers::isReadableFile) {
  // Without an intake controller the reader answers false, and completeAudioTimecode then leaves
  // the file's timecode as it is.
  timecodeReader_ = [this](const QBFilePtr& file) {
    return s_.intake && s_.intake->getBWFMP3TimecodeForFilePending(nullptr, file);
  };
}

// Asset loading callbacks hold a weak pointer to this flag and test it on the main thread before
// they touch the controller, which may be gone by then.
OpenFileController::~OpenFileController() { *alive_ = false; }

// Follows the current file, not the file a load was started for. The chain relies on its
// generation check to keep the two the same.
clouddb::Reference OpenFileController::transcriptRef() const {
  const QBFilePtr& file = ad_.currentFile();
  return file ? ad_.transcriptsMetadataRef().child(file->uuid()) : clouddb::Reference();
}

bool OpenFileController::isCaptionsMode() const { return ad_.currentMode() == QBViewingModeCaptions; }

// --- The switch ---

void OpenFileController::loadFile(const QBFilePtr& file) {
  if (!file) return;
  // Decided before the read, while the current file is still the old one. Opening the uuid that is
  // already open counts as a reload, which keeps the user's presence in the file.
  const bool reload = ad_.currentFile() && ad_.currentFile()->uuid() == file->uuid();
  emit fileRowSpinnerRequested();
  // Raised before the read is sent, so an older open can no longer win. If A is opened with
  // generation 5 and B right after with 6, A's answer is dropped even when it arrives last. It
  // also stops a chain still running for the file now open.
  const quint64 generation = ++generation_;
  const clouddb::Reference ref = ad_.transcriptsMetadataRef().child(file->uuid());
  // QPointer turns null when the controller is destroyed, so a late answer is ignored.
  QPointer<OpenFileController> self(this);
  ref.readOnce(
      [self, generation, file, reload](const Snapshot& snapshot) {
        if (!self || generation != self->generation_) return;
        self->switchToFile(file, reload, snapshot.exists());
      },
      [self, generation, file](const clouddb::Error& error) {
        // Nothing has been switched at this point, so after a failed read the file open before is
        // still the current one.
        if (!self || generation != self->generation_) return;
        qCWarning(lcOpenFile).noquote() << "reading the transcript of" << file->uuid() << "failed:" << error.message;
        emit self->loadFailed(file, error.message);
      });
}

// Has to run before the state reset, while the player's position and the media files are still
// those of the file being left. With no file left, its only work is to make and follow the player
// if there is none yet.
void OpenFileController::windDownFileLeft(const QBFilePtr& left, bool reload) {
  // 1. The media of the file left is no longer read.
  if (left) {
    for (const QBMediaFilePtr& mediaFile : left->mediaFiles()) {
      if (mediaFile && mediaFile->hasAccessToURL()) mediaFile->setHasAccessToURL(false);
    }
  }
  // 2. Its position and channels are kept here; a switch (not a reload) leaves its presence and
  // custom words. The first open of the run makes the player and follows it.
  if (ad_.player()) {
    if (left && s_.playback) {
      // The position is put on the file object first because the local save below reads it back
      // from there. A player at 12.5 seconds gives 12500.
      left->setLastMediaTime(qbtime::convertCMTimeToMilliseconds(s_.playback->currentTime()));
      if (s_.localData) {
        s_.localData->saveLocalDataForFileUUID(left->uuid(), true, false, left->lastMediaTime(), -1,
                                               left->mediaFiles(), -1, std::nullopt, std::nullopt);
      }
    }
    // currentFileUserOnlineAdd in switchToFile depends on the same not-a-reload condition, so
    // presence is removed and added in pairs and reopening the same file does neither.
    if (left && !reload) {
      if (s_.cloud) s_.cloud->currentFileUserOnlineRemoveWithCallbackBlock();
      if (const DatabaseReferencePtr& customWords = left->customWordsRef()) customWords->removeAllObservers();
    }
  } else if (s_.playback && !observingPlayer_) {
    // The flag keeps these connections to one set. Connecting again on a later open would deliver
    // each rate or status change twice.
    s_.playback->player();
    observingPlayer_ = true;
    connect(s_.playback, &PlaybackController::playerRateChanged, this, &OpenFileController::playerRateChanged);
    connect(s_.playback, &PlaybackController::playerItemStatusChanged, this,
            &OpenFileController::playerItemStatusChanged);
  }
}

// Continues loadFile once the transcript's existence is known. The sequence is the contract:
// pending changes are saved first, then the old state is cleared, then the new file becomes
// current, and the chain starts last because its references are built from the current file.
void OpenFileController::switchToFile(const QBFilePtr& file, bool reload, bool transcriptExists) {
  const QBFilePtr left = ad_.currentFile();
  // Changes still waiting for the file left reach it (and are saved) before anything of it goes.
  if (left && s_.beforeFileLeft) s_.beforeFileLeft->run();
  windDownFileLeft(left, reload);

  // 3-4. Nothing of the file left survives; then the new file is the open one.
  if (s_.undoManager && s_.captionsManager) {
    StateResets::resetForOpeningFile(
        ad_, openFileResetServices(*s_.undoManager, *s_.captionsManager, {}, [this] { emit transcriptRowCountChanged(); }),
        file);
  } else {
    // The full reset needs both the undo manager and the captions manager. Without them just the
    // current file is replaced.
    ad_.setCurrentFile(file);
  }
  // The same file object can be opened more than once in a run, so flags from an earlier open are
  // cleared. The first one becomes true again when loadShotChangesData has its answer, or below
  // when there is no transcript.
  file->setHasLoadedShotChanges(false);
  file->setShotChangeDetectionFailed(false);

  // 5-10.
  if (s_.captionsManager && s_.captionsManager->isCaptionTypeOpen() && s_.captionEditing)
    s_.captionEditing->prepareTemplateBrowser();
  if (s_.cloud) s_.cloud->syncedTranscripts().addFileToSyncedTranscripts(file);
  file->setHasTranscript(transcriptExists);
  file->setHasLoadedTimecode(true);
  emit timeDisplayTypeLabelVisibilityRequested(file->timecodeStart().isValid());
  if (ad_.isConnected() && !reload && s_.cloud) s_.cloud->currentFileUserOnlineAdd();
  // Viewing only follows the new file's access (none yet after a switch) before the chain reads.
  if (s_.cloud) s_.cloud->updateViewingOnlyStatus();
  const bool editingControls = s_.defaults && s_.defaults->boolForKey(DefaultsKeys::QBShowEditingControls);
  emit transcriptToolbarHeightRequested(editingControls ? kToolbarHeightWithEditingControls
                                                        : kToolbarHeightWithoutEditingControls);
  setupCustomWordsObserverForFile(file);

  // 11-14. Where the media is on this computer.
  const QVariantMap entry = s_.localData ? s_.localData->entryForFileUUID(file->uuid()) : QVariantMap();
  const QVariantList stored = entry.value(localData::kMediaFiles).toList();
  // The steps below call first() on this list, which needs at least one element, so a file without
  // media files gets an empty one.
  if (file->mediaFiles().isEmpty()) file->mediaFiles().append(std::make_shared<QBMediaFile>());
  resolveMediaLocations(file, stored);
  MediaFileHelpers::getMediaFilesOnlineStatus(file->mediaFiles(), readableCheck_);
  // Known now, so the switch into the transcript (which does not wait for the player) decides the
  // missing-media alert on it, whichever of the chain and the key loading ends first.
  if (s_.mediaHelpers) s_.mediaHelpers->checkForMissingMediaFiles();

  // 15-18. What plays, which channels, and the timecode of audio files.
  if (!file->asset()) createAssetForFile(file);
  updateHasVideoForFile(file);
  restoreChannelChoices(file, stored);
  completeAudioTimecode(file);

  // 19-21.
  if (s_.timeline) s_.timeline->resetTimelineStateForCurrentFile();
  startAssetKeyLoading(file);
  if (file->hasTranscript()) {
    loadWordsData();
  } else {
    // With no transcript there is no chain to run. The flags it would have set are set at once,
    // and the transition that loadTranscriptDataComplete would request is requested here, so
    // nothing waits for reads that never start.
    file->setHasLoadedTranscript(true);
    file->setHasLoadedShotChanges(true);
    ad_.setHasPreloadedRowsToLastMediaTime(true);
    emit loadFileAttemptTransitionRequested();
  }
}

void OpenFileController::resolveMediaLocations(const QBFilePtr& file, const QVariantList& stored) {
  // Stored entries and media files are matched by position. With three stored entries and two
  // media files, two are handled and the third is ignored.
  const qsizetype count = std::min(stored.size(), file->mediaFiles().size());
  for (qsizetype i = 0; i < count; ++i) {
    const QVariantMap element = stored.at(i).toMap();
    // An entry without a bookmark leaves the media file's url as it was, unlike a bookmark that
    // fails to resolve, which clears it.
    if (!element.contains(localData::kFileBookmark)) continue;
    const QBMediaFilePtr& mediaFile = file->mediaFiles().at(i);
    const auto resolved = securityBookmark::resolveBookmarkData(element.value(localData::kFileBookmark).toByteArray());
    // A failed bookmark clears the url, so a location from before is not taken for the present
    // one.
    mediaFile->setUrl(resolved ? QUrl::fromLocalFile(resolved->path) : QUrl());
    if (!resolved) continue;
    // Only a path without a folder is repaired: "clip.mov" is replaced by the resolved path, while
    // "/Media/clip.mov" stays even if the bookmark now leads elsewhere. The repair is also written
    // to the database, so it is needed once.
    if (isBareFileName(mediaFile->filePath())) {
      // Each media file's repaired path goes to its own entry: the first one's stored path must
      // never receive another media file's path.
      mediaFile->setFilePath(resolved->path);
      if (const DatabaseReferencePtr& record = file->fileMetadataRef()) {
        record->child(metadata::file::kMediaFiles)
            .child(metadata::fileKey(i))
            .child(metadata::mediaFile::kFilePath)
            .setValue(Value(resolved->path), ad_.saveCompletion());
        if (s_.records) s_.records->updateCurrentFileTimestamp();
      }
    }
    mediaFile->setModificationDate(MediaFileHelpers::getModificationDateForMediaFile(mediaFile));
  }
}

void OpenFileController::updateHasVideoForFile(const QBFilePtr& file) {
  const qint64 type = file->fileType();
  if (type == QBFileTypeVideo || type == QBFileTypeFCPXVideoClip) {
    // The file's type already says that it has video, so the first media file is marked before the
    // helper judges the whole list. Types that match neither branch keep the flag they have.
    file->mediaFiles().first()->setHasVideo(true);
    file->setHasVideo(MediaFileHelpers::simpleFileHasVideoForMediaFiles(file->mediaFiles()));
  } else if (MediaFileHelpers::isComplexFile(type)) {
    file->setHasVideo(MediaFileHelpers::complexFileHasVideoForMediaFiles(file->mediaFiles()));
  }
}

// Can leave the asset null, for example for a complex file when there is no intake controller.
// startAssetKeyLoading accepts that case.
void OpenFileController::createAssetForFile(const QBFilePtr& file) {
  const qint64 type = file->fileType();
  if (MediaFileHelpers::isSimpleFile(type) || type == QBFileTypeUnknown) {
    const QBMediaFilePtr& first = file->mediaFiles().first();
    MediaFileHelpers::checkAccessForMediaFile(first);
    if (first->mediaOnline()) {
      // Our assets always time precisely: seeks and durations are exact.
      file->setAsset(MediaAsset::assetWithPath(first->url().toLocalFile()));
    } else if (s_.records) {
      file->setAsset(s_.records->createMissingMediaAssetForSimpleFile(file));
    }
    MediaFileHelpers::getMediaFileDataForSimpleFile(file);
  } else if (MediaFileHelpers::isComplexFile(type) && s_.intake) {
    // The duration counts thousandths of a second: 90500 over a timescale of 1000 is 90.5 seconds.
    file->setAsset(s_.intake->createAssetWithMediaFiles(file->mediaFiles(), MediaTime::make(file->duration(), 1000)));
  }
}

// Saved choices carry no channel names, just flags by position: media file, then track, then
// channel. They are applied only where the counts agree, since otherwise a flag could land on a
// different channel.
void OpenFileController::restoreChannelChoices(const QBFilePtr& file, const QVariantList& stored) {
  const qsizetype count = std::min(stored.size(), file->mediaFiles().size());
  for (qsizetype i = 0; i < count; ++i) {
    const QVariantList tracks = stored.at(i).toMap().value(localData::kAudioTracks).toList();
    const QList<QBAudioTrackPtr>& audioTracks = file->mediaFiles().at(i)->audioTracks();
    // Choices saved for another layout of the media say nothing about this one.
    if (tracks.isEmpty() || tracks.size() != audioTracks.size()) continue;
    for (qsizetype t = 0; t < tracks.size(); ++t) {
      const QVariantList flags = tracks.at(t).toList();
      const QList<QBAudioChannelPtr>& channels = audioTracks.at(t)->audioChannels();
      // A mismatch here skips this one track; the other tracks of the media file are still
      // restored.
      if (flags.isEmpty() || flags.size() != channels.size()) continue;
      for (qsizetype c = 0; c < flags.size(); ++c) channels.at(c)->setEnabled(flags.at(c).toBool());
      // Each restored track adds its number of channels, switched off or not, so two stereo tracks
      // add 4.
      ad_.setWaveformsStillToLoad(ad_.waveformsStillToLoad() + flags.size());
    }
  }
}

// Fills in the frame duration of an audio file that has a start timecode but no frame duration. A
// file without a valid start, or with a frame duration already known, is left alone, so the media
// is not read again for it.
void OpenFileController::completeAudioTimecode(const QBFilePtr& file) {
  if (!MediaFileHelpers::isAudioFile(file->fileType())) return;
  if (!file->timecodeStart().isValid() || file->timecodeFrameDuration().isValid()) return;
  if (!timecodeReader_ || !timecodeReader_(file)) return;
  // The reader reports success by its return value but puts the result on the file, so the
  // duration is fetched from there and checked once more before anything is saved.
  const MediaTime frameDuration = file->timecodeFrameDuration();
  if (!frameDuration.isValid()) return;
  file->setTimecodeFrameQuanta(frameQuantaFromFrameDuration(frameDuration));
  if (const DatabaseReferencePtr& record = file->fileMetadataRef()) {
    const clouddb::Reference timecode = record->child(metadata::file::kTimecode);
    std::map<QString, Value> values{{metadata::timecode::kFrameDuration, Value(qbtime::convertToStringTime(frameDuration))}};
    // Drop frame is written only when true; its absence stands for false. The update names just
    // these keys, so other timecode fields, such as the start, stay in the record.
    if (file->timecodeIsDropFrame()) values.emplace(metadata::timecode::kDropFrame, Value(true));
    timecode.updateChildValues(values, ad_.saveCompletion());
  }
}

// With no asset there is nothing to wait for, and assetKeysLoaded runs at once, before the chain
// has started. Otherwise it runs later on the main thread, possibly after the chain has finished,
// so neither side may count on the other being done.
void OpenFileController::startAssetKeyLoading(const QBFilePtr& file) {
  const MediaAssetPtr asset = file->asset();
  if (!asset) {
    assetKeysLoaded(file);
    return;
  }
  // Copied, not raised: the key loading belongs to the load that loadFile started and becomes
  // stale together with it.
  const quint64 generation = generation_;
  const std::weak_ptr<bool> alive = alive_;
  // Held weakly, so a slow load does not keep a closed file in memory.
  const std::weak_ptr<QBFile> weakFile = file;
  asset->loadValuesAsynchronously(assetKeys(), [this, alive, generation, weakFile] {
    // On the loading thread: the rest runs on the main thread, for the file still open.
    MainQueue::post([this, alive, generation, weakFile] {
      const auto stillAlive = alive.lock();
      const QBFilePtr loaded = weakFile.lock();
      if (!stillAlive || !*stillAlive || !loaded || generation != generation_) return;
      assetKeysLoaded(loaded);
    });
  });
}

void OpenFileController::assetKeysLoaded(const QBFilePtr& file) {
  if (s_.intake) {
    s_.intake->resetAudioTrackCellStackView();
    s_.intake->setAudioConfigurationMediaFiles(file->mediaFiles());
  }
  if (s_.mediaHelpers) s_.mediaHelpers->checkForMissingMediaFiles();
  if (s_.intake) s_.intake->refreshDisplay();
  for (const QBMediaFilePtr& mediaFile : file->mediaFiles()) {
    // Media that is offline or has no audio tracks has no waveforms to restore.
    if (!mediaFile->mediaOnline() || mediaFile->audioTracks().isEmpty()) continue;
    // A simple file's media shares the asset made for the file. Media files of other types keep
    // their own assets.
    if (MediaFileHelpers::isSimpleFile(file->fileType())) mediaFile->setAsset(file->asset());
    if (s_.intake) s_.intake->restoreWaveformsForMediaFile(mediaFile, file->fileType());
  }
  // Reached with a null asset too, so playback can be handed null here, and playbackSetUp is
  // emitted in that case as well.
  if (s_.playback) s_.playback->setUpPlaybackOfAsset(file->asset(), assetKeys());
  emit playbackSetUp();
}

// Keeps the file's custom words live for as long as it is open, unlike the chain, which reads each
// node once. The callbacks carry no generation: they write to the file they were made for,
// whichever file is current.
void OpenFileController::setupCustomWordsObserverForFile(const QBFilePtr& file) {
  if (!file) return;
  const clouddb::Reference ref =
      ad_.filesMetadataRef().child(file->uuid()).child(metadata::file::kCustomWords);
  // Kept on the file because windDownFileLeft removes the observers through this reference when
  // another file is opened.
  file->setCustomWordsRef(makeDatabaseReference(ref));
  if (s_.wordEditing) s_.wordEditing->refreshCustomWordsDisplayWithAnimation(false);
  const std::weak_ptr<QBFile> weakFile = file;
  QPointer<OpenFileController> self(this);
  auto changed = [self] {
    // Only a panel showing the file's list has anything to redraw.
    if (self && self->s_.wordEditing && self->s_.wordEditing->viewFileWords())
      self->s_.wordEditing->refreshCustomWordsDisplayWithAnimation(
        self->ad_.currentMode() == QBViewingModeTranscript || self->isCaptionsMode());
  };
  // The event comes once for each word already stored and then for each new one, so it also fills
  // the list at the start and no separate read is needed.
  ref.observeEvent(clouddb::EventType::ChildAdded, [weakFile, changed](const Snapshot& child) {
    const QBFilePtr observed = weakFile.lock();
    if (!observed || !child.exists()) return;
    observed->customWords().insert(child.key(), child.stringValue());
    changed();
  });
  ref.observeEvent(clouddb::EventType::ChildRemoved, [weakFile, changed](const Snapshot& child) {
    const QBFilePtr observed = weakFile.lock();
    if (!observed || !child.exists()) return;
    observed->customWords().remove(child.key());
    changed();
  });
}

// --- The chain ---

void OpenFileController::readForChain(const clouddb::Reference& ref, std::function<void(const Snapshot&)> then) {
  const quint64 generation = generation_;
  QPointer<OpenFileController> self(this);
  ref.readOnce(
      [self, generation, then = std::move(then)](const Snapshot& snapshot) {
        if (self && generation == self->generation_) then(snapshot);
      },
      [self, generation](const clouddb::Error& error) {
        if (self && generation == self->generation_) self->chainFailed(error.message);
      });
}

// Records loaded before the failure stay in AppState, but hasLoadedTranscript is not set and no
// transition is requested. Asset keys still loading carry the old generation, so their callback is
// dropped as well.
void OpenFileController::chainFailed(const QString& error) {
  const QBFilePtr file = ad_.currentFile();
  qCWarning(lcOpenFile).noquote() << "loading the transcript of" << (file ? file->uuid() : QString())
                                  << "stopped:" << error;
  // Outstanding reads of this load are dropped: nothing more of it happens.
  ++generation_;
  emit loadFailed(file, error);
}

void OpenFileController::loadWordsData() {
  ad_.setWordsMetadataRef(transcriptRef().child(metadata::transcript::kWords));
  readForChain(ad_.wordsMetadataRef(), [this](const Snapshot& node) {
    const std::vector<Snapshot> children = node.children();
    ad_.setWordsStillToLoad(qint64(children.size()));
    std::vector<QBWordPtr> words;
    words.reserve(children.size());
    WordSet deleted;
    for (const Snapshot& child : children) {
      // Counted down before the record is examined, so an unreadable record that is skipped still
      // counts as handled. Three children take the counter from 3 to 0 whatever they contain.
      ad_.setWordsStillToLoad(ad_.wordsStillToLoad() - 1);
      const QBWordPtr word = transcriptrecords::wordFromRecord(child.key(), child.value());
      if (!word) continue;
      if (word->deleted())
        deleted.insert(word);
      else
        words.push_back(word);
    }
    sortByStart(words);
    // Must be in place before the chain goes on: the caption page and override steps find their
    // words through AppState.
    ad_.setWords(std::move(words));
    ad_.setWordsDeleted(std::move(deleted));
    loadSpeakersData();
  });
}

void OpenFileController::loadSpeakersData() {
  ad_.setSpeakersMetadataRef(transcriptRef().child(metadata::transcript::kSpeakers));
  readForChain(ad_.speakersMetadataRef(), [this](const Snapshot& node) {
    const std::vector<Snapshot> children = node.children();
    ad_.setSpeakersStillToLoad(qint64(children.size()));
    ad_.setSpeakers(SpeakerSet{});
    ad_.setSpeakersDeleted(SpeakerSet{});
    SpeakerSet live;
    SpeakerSet deleted;
    // Missing colours and names are chosen here and written back, also by a computer that only
    // views the file, so every computer shows the same.
    std::map<QString, Value> writeBack;
    for (const Snapshot& child : children) {
      ad_.setSpeakersStillToLoad(ad_.speakersStillToLoad() - 1);
      transcriptrecords::SpeakerRecord record = transcriptrecords::speakerFromRecord(child.key(), child.value());
      const QBSpeakerPtr& speaker = record.speaker;
      if (speaker->isLyrics()) {
        speaker->setName(s_.captionsManager ? s_.captionsManager->defaultLyricsSpeakerName() : QStringLiteral("Lyrics"));
      }
      // Defaults are chosen before the deleted check, so a deleted speaker with a missing colour
      // or name is completed and written back too.
      if (record.colorMissing && s_.speakers) {
        speaker->setColor(s_.speakers->chooseRandomColorName());
        // A path as the key lets one update reach into several speakers and leave their other
        // fields alone: speaker "s1" without a colour gives "s1/color".
        writeBack.emplace(child.key() + QStringLiteral("/color"), Value(speaker->color()));
      }
      if (record.nameMissing && s_.speakers) {
        speaker->setName(s_.speakers->defaultNewSpeakerName());
        writeBack.emplace(child.key() + QStringLiteral("/name"), Value(speaker->name()));
      }
      if (speaker->deleted()) {
        deleted.insert(speaker);
        continue;
      }
      live.insert(speaker);
      if (s_.captionsManager) s_.captionsManager->observeSpeaker(speaker);
      // Deleted speakers have left the loop by now and lyrics are excluded, so neither marks a
      // colour as used.
      if (!speaker->isLyrics()) ad_.addSpeakerColorUsed(speaker->color());
    }
    if (!writeBack.empty()) ad_.speakersMetadataRef().updateChildValues(writeBack, ad_.saveCompletion());
    ad_.setSpeakers(std::move(live));
    ad_.setSpeakersDeleted(std::move(deleted));
    loadSpeakerRangesData();
  });
}

void OpenFileController::loadSpeakerRangesData() {
  ad_.setSpeakerRangesMetadataRef(transcriptRef().child(metadata::transcript::kSpeakerRanges));
  readForChain(ad_.speakerRangesMetadataRef(), [this](const Snapshot& node) {
    const std::vector<Snapshot> children = node.children();
    ad_.setSpeakerRangesStillToLoad(qint64(children.size()));
    // Built from live speakers only. A range whose speaker is deleted or unknown is kept, but its
    // speaker is null.
    QHash<QString, QBSpeakerPtr> speakers;
    if (ad_.speakers())
      for (const QBSpeakerPtr& speaker : *ad_.speakers()) speakers.insert(speaker->uuid(), speaker);
    std::vector<QBSpeakerRangePtr> ranges;
    ranges.reserve(children.size());
    SpeakerRangeSet deleted;
    for (const Snapshot& child : children) {
      ad_.setSpeakerRangesStillToLoad(ad_.speakerRangesStillToLoad() - 1);
      const transcriptrecords::SpeakerRangeRecord record =
          transcriptrecords::speakerRangeFromRecord(child.key(), child.value());
      const QBSpeakerPtr speaker = speakers.value(record.speakerUUID);
      record.range->setSpeaker(speaker);
      if (record.range->deleted()) {
        deleted.insert(record.range);
        continue;
      }
      ranges.push_back(record.range);
      // Counts live ranges only: a speaker with three live ranges and one deleted range gets 3.
      // The speakers list is built after the loop, when these counts are complete.
      if (speaker) speaker->setRangeCount(speaker->rangeCount() + 1);
    }
    sortByStart(ranges);
    ad_.setSpeakerRanges(std::move(ranges));
    ad_.setSpeakerRangesDeleted(std::move(deleted));
    if (s_.speakers) s_.speakers->buildSpeakersList();
    emit transcriptRowCountChanged();
    loadCaptionPagesData();
  });
}

void OpenFileController::loadCaptionPagesData() {
  ad_.setCaptionPagesMetadataRef(transcriptRef().child(metadata::transcript::kCaptionPages));
  readForChain(ad_.captionPagesMetadataRef(), [this](const Snapshot& node) {
    const std::vector<Snapshot> children = node.children();
    // No stored pages is recorded as nullopt, not as an empty list, and the overrides read is
    // skipped because there are no pages for it to refer to.
    if (children.empty()) {
      ad_.setCaptionPages(std::nullopt);
      ad_.setCaptionWordsOverrides(std::nullopt);
      loadShotChangesData();
      return;
    }
    const QHash<QString, QBWordPtr> liveWords = liveWordsByUUID(ad_);
    const QBCaptionContextPtr context = s_.captionsManager ? s_.captionsManager->captionContext() : nullptr;
    std::vector<QBCaptionPagePtr> pages;
    // Collects pages that have neither a live word nor custom text, for instance when the words
    // they showed have since been deleted. They are kept out of AppState in any case.
    std::vector<QBCaptionPagePtr> prune;
    for (const Snapshot& child : children) {
      transcriptrecords::CaptionPageRecord record =
          transcriptrecords::captionPageFromRecord(child.key(), child.value(), liveWords, context);
      (record.hasContent ? pages : prune).push_back(std::move(record.page));
    }
    if (!prune.empty()) {
      qCInfo(lcOpenFile).noquote()
          << QStringLiteral("pruned %1 caption page(s) with no live words and no custom text").arg(prune.size());
      // A computer that only views the file must not change the database, so there the pruned
      // records stay stored and are left out again at the next load.
      if (!ad_.isViewingOnly() && s_.captionEditing) s_.captionEditing->saveCaptionPagesRemovingPages(prune, {});
    }
    std::stable_sort(pages.begin(), pages.end(),
                     [](const QBCaptionPagePtr& a, const QBCaptionPagePtr& b) { return a->startFrame() < b->startFrame(); });
    qCInfo(lcOpenFile).noquote() << QStringLiteral("loaded %1 caption page(s) from the cloud database").arg(pages.size());
    // If all pages were pruned this is an empty list, which loadTranscriptDataComplete treats like
    // nullopt when it decides whether to create pages.
    ad_.setCaptionPages(std::move(pages));
    if (s_.captionsManager && ad_.words()) {
      s_.captionsManager->updateNameCaptionForWords(*ad_.words());
      s_.captionsManager->applySpeakerNamesToLoadedCaptionPages();
    }
    loadCaptionWordsOverridesData();
  });
}

void OpenFileController::loadCaptionWordsOverridesData() {
  // Set to an empty list before the read, so a transcript that has pages but no overrides ends up
  // with an empty list and not nullopt.
  ad_.setCaptionWordsOverrides(std::vector<QBCaptionWordsOverridePtr>{});
  readForChain(transcriptRef().child(metadata::transcript::kWordsOverrides), [this](const Snapshot& node) {
    const std::vector<Snapshot> children = node.children();
    if (children.empty()) {
      loadShotChangesData();
      return;
    }
    const QHash<QString, QBWordPtr> liveWords = liveWordsByUUID(ad_);
    // Overrides refer to pages by uuid as well as to words, so this step can run only after the
    // pages are stored.
    QHash<QString, QBCaptionPagePtr> pages;
    if (ad_.captionPages())
      for (const QBCaptionPagePtr& page : *ad_.captionPages()) pages.insert(page->uuid(), page);
    const QBCaptionContextPtr context = s_.captionsManager ? s_.captionsManager->captionContext() : nullptr;
    std::vector<QBCaptionWordsOverridePtr> overrides;
    WordList overridden;
    for (const Snapshot& child : children) {
      QBCaptionWordsOverridePtr wordsOverride =
          transcriptrecords::wordsOverrideFromRecord(child.key(), child.value(), liveWords, pages, context);
      // Gathered before the move below, which leaves wordsOverride null. A word named by two
      // overrides is listed twice.
      for (const QBWordPtr& word : wordsOverride->overriddenWords()) overridden.push_back(word);
      overrides.push_back(std::move(wordsOverride));
    }
    qCInfo(lcOpenFile).noquote() << QStringLiteral("loaded %1 words override(s) from the cloud database").arg(overrides.size());
    ad_.setCaptionWordsOverrides(std::move(overrides));
    // The first pass, after the pages were loaded, ran before any override was known, so the names
    // are applied again.
    if (s_.captionsManager) s_.captionsManager->applySpeakerNamesToLoadedCaptionPages();
    if (s_.transcript) s_.transcript->reloadTranscriptRowsForWords(overridden);
    loadShotChangesData();
  });
}

void OpenFileController::loadShotChangesData() {
  readForChain(transcriptRef().child(metadata::transcript::kShotChanges), [this](const Snapshot& node) {
    QStringList keys;
    for (const Snapshot& child : node.children()) keys.append(child.key());
    // The result has three meanings: empty is a cache miss, a single -1 says that detection ran
    // and found nothing, and anything else is the list of frames.
    std::vector<qint64> frames = transcriptrecords::shotChangeFramesFromKeys(keys);
    const QBFilePtr file = ad_.currentFile();
    const QString uuid = file ? file->uuid() : QString();
    if (frames.empty())
      qCInfo(lcOpenFile).noquote() << QStringLiteral("shot changes cache miss for file %1").arg(uuid);
    else if (frames == std::vector<qint64>{-1})
      qCInfo(lcOpenFile).noquote() << QStringLiteral("loaded shot changes cache for file %1: no shot changes").arg(uuid);
    else
      qCInfo(lcOpenFile).noquote()
          << QStringLiteral("loaded %1 shot change(s) from the cloud database for file %2").arg(frames.size()).arg(uuid);
    // The frames are moved away here, so the log messages that read them have to come first.
    ad_.setShotChangeFrames(std::move(frames));
    // Says that the node has been read, not that frames were found; a cache miss sets it as well.
    if (file) file->setHasLoadedShotChanges(true);
    if (ad_.captionPages() && !ad_.captionPages()->empty()) {
      // Left until words, overrides and shot changes are all in place. The pages' reading speeds
      // are renewed before the captions manager recalculates its stats.
      for (const QBCaptionPagePtr& page : *ad_.captionPages()) page->calculateReadingSpeed();
      if (s_.captionsManager) {
        s_.captionsManager->recalculateCaptionStats();
        s_.captionsManager->updateWordMoveIndicators();
      }
    }
    loadTranscriptDataComplete();
  });
}

// The end of the chain, reached after the shot changes whether or not there were caption pages.
// Besides announcing the loaded transcript, it creates caption pages when the file is opened in
// captions mode and has none.
void OpenFileController::loadTranscriptDataComplete() {
  const QBFilePtr file = ad_.currentFile();
  if (!file) return;
  file->setHasLoadedTranscript(true);
  if (s_.transcript) s_.transcript->preloadRowsToLastMediaTime();
  // The timeline reloads only while it is shown; it knows that itself.
  if (ad_.currentMode() == QBViewingModeTranscript || isCaptionsMode()) emit timelineItemsReloadRequested();
  const bool noPages = !ad_.captionPages() || ad_.captionPages()->empty();
  // Viewers are excluded because the new pages are saved to the database straight away. In other
  // modes the file simply stays without pages.
  if (isCaptionsMode() && !ad_.isViewingOnly() && file->hasTranscript() && noPages && s_.captionsManager) {
    s_.captionsManager->setFile(file);
    // Chosen before the pages are created. A type the file already has is kept.
    if (file->captionType().isEmpty()) file->setCaptionType(QStringLiteral("closed"));
    s_.captionsManager->createAllCaptionPages();
    if (s_.captionEditing) s_.captionEditing->saveAllCaptionPages();
    // The earlier request went out before these pages existed, so the timeline is asked again.
    emit timelineItemsReloadRequested();
    s_.captionsManager->displayCaptionPageAtTime(s_.playback ? s_.playback->currentTime() : MediaTime::zero(), true);
  }
  emit loadFileAttemptTransitionRequested();
}

// --- The shot-changes node ---

void OpenFileController::saveShotChangesToFirebase() {
  const QBFilePtr file = ad_.currentFile();
  if (!file || !file->hasTranscript()) return;
  std::vector<qint64> frames = ad_.shotChangeFrames().value_or(std::vector<qint64>{});
  // An empty node would read back as a cache miss, so no shot changes is stored as a single -1. A
  // missing list and an empty one both end up so; call this only once detection has given its
  // result.
  if (frames.empty()) frames = {-1};
  transcriptRef().child(metadata::transcript::kShotChanges).setValue(transcriptrecords::shotChangesRecord(frames), ad_.saveCompletion());
  if (frames == std::vector<qint64>{-1})
    qCInfo(lcOpenFile).noquote() << QStringLiteral("saved shot changes cache for file %1: no shot changes").arg(file->uuid());
  else
    qCInfo(lcOpenFile).noquote() << QStringLiteral("saved %1 shot change(s) to the cloud database for file %2")
                                        .arg(frames.size())
                                        .arg(file->uuid());
}

// Forgets the shot changes, which no longer hold once the media has been replaced. The node is
// removed and not set to -1, so the next load sees a cache miss and not a result of no shot
// changes.
void OpenFileController::invalidateCurrentFileShotChanges() {
  const QBFilePtr file = ad_.currentFile();
  if (!file || !file->hasTranscript()) return;
  ad_.setShotChangeFrames(std::vector<qint64>{});
  file->setHasLoadedShotChanges(true);
  // A viewer's list in memory is cleared above, but the shared record is left for those who may
  // edit.
  if (ad_.isViewingOnly()) return;
  transcriptRef().child(metadata::transcript::kShotChanges).removeValue(ad_.saveCompletion());
  qCInfo(lcOpenFile).noquote()
      << QStringLiteral("invalidated shot changes cache for file %1 after media relink").arg(file->uuid());
}

#include "moc_OpenFileController.cpp"
