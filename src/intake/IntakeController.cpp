/*
 * Brings media files and editor clips into the pending list, and serves the open file's media and
 * panel. addFilesData queues a batch and leaves the slow opening to the workers of probePool_;
 * their results come back through MainQueue, and finishBatches inserts the batches in the order
 * they were added. insertBatch works in short slices so that the window stays responsive, and
 * insertMediaFile is the common last step for files and clips. The batches and the pending list
 * belong to the main thread; workers fill results of their own and post when these are complete.
 */
#include "IntakeController.h"

#include "state/AppState.h"
#include "state/DefaultsKeys.h"
#include "cloud/CloudResources.h"
#include "cloud/MediaFileHelpers.h"
#include "cloud/QBVideoThumbnailManager.h"
#include "intake/AVTimecodeReader.h"
#include "intake/ClipComposition.h"
#include "intake/MetadataTimecode.h"
#include "intake/PendingFilesModel.h"
#include "model/QBAudioChannel.h"
#include "model/QBAudioTrack.h"
#include "model/QBTimeConversions.h"
#include "platform/system/MainQueue.h"
#include "platform/system/UserDefaults.h"
#include "playback/QBWaveformManager.h"
#include "model/QBFile.h"
#include "model/QBFilePending.h"
#include "model/QBMediaFile.h"
#include "platform/media/MediaAsset.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QtDebug>
#include <algorithm>
#include <atomic>

IntakeController::IntakeController(AppState& ad, QObject* parent)
    : QObject(parent), ad_(ad), model_(std::make_unique<PendingFilesModel>(ad)) {
  // Probing reads the disk and decodes a frame of each video; a few at a time keep the disk busy
  // without taking the cores the waveform runs need.
  probePool_.setMaxThreadCount(4);
  // The list's stand-in thumbnails are loaded now, at launch: the first image decoded in a process
  // takes tens of milliseconds, which would otherwise stall the first import's first turn.
  cloudResources::imageNamed(QStringLiteral("audio file icon"));
  cloudResources::imageNamed(QStringLiteral("unsupported codec thumbnail"));
}

// Returns whether the running probes ended within boundMs. A probe cleared from the queue posts
// nothing, so a batch that counts on it stays unfinished and holds back those behind it; this is
// for winding down, not for pausing an import.
bool IntakeController::stopProbes(int boundMs) {
  probePool_.clear();
  return probePool_.waitForDone(boundMs);
}

IntakeController::~IntakeController() {
  // Probes not yet started never start; the running ones (a probe and a frame each) are waited
  // for, and what they post finds no controller.
  probePool_.clear();
  probePool_.waitForDone();
}

namespace {

// Where a media file lies: its URL when it has a local one, else its stored path.
QString mediaFilePath(const QBMediaFile& media) {
  return media.url().isLocalFile() ? media.url().toLocalFile() : media.filePath();
}

QUrl mediaFileURL(const QBMediaFile& media) {
  return media.url().isValid() ? media.url() : QUrl::fromLocalFile(media.filePath());
}

// Whole samples a second of the first audio track; 0 without one.
int32_t firstAudioSampleRate(const QBMediaFile& media, const QString& path) {
  // An asset that is already open is used again, which saves opening the file a second time.
  const MediaAssetPtr asset = media.asset() ? media.asset() : MediaAsset::assetWithPath(path);
  const auto tracks = asset ? asset->tracksWithMediaType(MediaType::Audio) : std::vector<AssetTrackPtr>{};
  if (tracks.empty()) return 0;
  const double rate = tracks.front()->sampleRate;
  // The range is checked before the cast, since converting a double that does not fit an int32_t
  // is undefined. 44100.0 gives 44100; 0.5, 3e9 and NaN all give 0.
  return rate >= 1 && rate < 2147483648.0 ? int32_t(rate) : 0;
}

// An MP3's common metadata is its ID3v2 tag, read by the media layer; only without any does our
// ID3v1 reader apply, so the decoder's own merge of ID3v1 texts never skips the length rules.
metadatatimecode::Mp3Answer mp3TimecodeFromTags(const QBMediaFile& media, const QString& path) {
  using namespace metadatatimecode;
  if (hasID3v2Tag(path)) {
    const MediaAssetPtr asset = media.asset() ? media.asset() : MediaAsset::assetWithPath(path);
    if (asset && asset->hasMetadata()) {
      auto text = [&](const char* key) -> std::optional<QString> {
        const QString value = asset->metadataValue(QString::fromLatin1(key));
        // A missing key must stay apart from a text that is present but blank: the first gives
        // nothing, the second an empty string after trimming.
        if (value.isNull()) return std::nullopt;
        qsizetype from = 0, to = value.size();
        while (from < to && (value[from] == u' ' || value[from] == u'\t')) ++from;
        while (to > from && (value[to - 1] == u' ' || value[to - 1] == u'\t')) --to;
        return value.mid(from, to - from);
      };
      // The qualifier is needed: without it the name would find this function, which hides the tag
      // reader of the same name.
      return metadatatimecode::mp3TimecodeFromTags(text("album"), text("artist"));
    }
  }
  const auto texts = readID3v1(path);
  if (!texts) return {};
  return metadatatimecode::mp3TimecodeFromTags(texts->album, texts->artist);
}

// Serves pending files and stored files alike through their equally named setters. The four values
// are written together, so a start does not end up beside the frame rate of an earlier reading.
template <typename Target>
void writeTimecode(Target& target, const metadatatimecode::TimecodeFields& fields) {
  target.setTimecodeStart(fields.start);
  target.setTimecodeFrameDuration(fields.frameDuration);
  target.setTimecodeFrameQuanta(fields.frameQuanta);
  target.setTimecodeIsDropFrame(fields.dropFrame);
}

}  // namespace

// Reads the timecode from the tags of the first media file, choosing the reader by the file
// extension, and writes it to the pending file, or to the stored file when no pending one is
// given. The result tells the caller whether the tags settled the question;
// createPendingFileForMediaFile turns to the timecode track when they did not.
bool IntakeController::getBWFMP3TimecodeForFilePending(const QBFilePendingPtr& pending, const QBFilePtr& file) {
  using namespace metadatatimecode;
  if (!pending && !file) return false;
  const QList<QBMediaFilePtr>& mediaFiles = pending ? pending->mediaFiles() : file->mediaFiles();
  if (mediaFiles.isEmpty() || !mediaFiles.front()) return false;
  const QBMediaFile& media = *mediaFiles.front();
  const QString path = mediaFilePath(media);
  const QString extension = QFileInfo(path).suffix().toLower();
  std::optional<TimecodeFields> fields;
  bool answer = false;
  if (extension == u"wav") {
    fields = readWavTimecode(path, firstAudioSampleRate(media, path));
    answer = fields.has_value();
  } else if (extension == u"mp3") {
    // For an MP3 the return value is the tag reader's own answer, not whether fields were found,
    // so the two are carried separately.
    const Mp3Answer mp3 = mp3TimecodeFromTags(media, path);
    fields = mp3.fields;
    answer = mp3.answer;
  } else if (extension == u"mp4" || extension == u"m4v") {
    fields = mp4TimecodeFromUserData(readMp4UserData(path));
    answer = fields.has_value();
  }
  if (fields) {
    if (pending) {
      writeTimecode(*pending, *fields);
    } else {
      writeTimecode(*file, *fields);
    }
  }
  return answer;
}

// Nothing for anything but a local .wav file. mediaFileFromAsset calls this on the workers as
// well, so it must not touch the controller's state.
std::optional<QStringList> IntakeController::getiXMLTrackNamesFromURL(const QUrl& url) {
  if (!url.isLocalFile() || QFileInfo(url.toLocalFile()).suffix().toLower() != u"wav") return std::nullopt;
  return metadatatimecode::readIXMLTrackNames(url.toLocalFile());
}

// An empty URL stands for no current file, a file without media or a null first entry.
QUrl IntakeController::getFirstMediaFileURLFromCurrentFile() const {
  const QBFilePtr& file = ad_.currentFile();
  if (!file || file->mediaFiles().isEmpty() || !file->mediaFiles().front()) return {};
  return mediaFileURL(*file->mediaFiles().front());
}

void IntakeController::resetAudioTrackCellStackView() {
  // The panel may be absent; this call and the two below then do nothing.
  if (openFilePanel_) openFilePanel_->resetAudioTrackCellStackView();
}

void IntakeController::setAudioConfigurationMediaFiles(const QList<QBMediaFilePtr>& mediaFiles) {
  if (openFilePanel_) openFilePanel_->setMediaFiles(mediaFiles);
}
void IntakeController::refreshDisplay() {
  if (openFilePanel_) openFilePanel_->refreshDisplay();
}
bool IntakeController::restoreWaveformsForMediaFile(const QBMediaFilePtr& mediaFile, qint64 parentFileType) {
  return openFileWaveforms_.restoreWaveformsForMediaFile(mediaFile, parentFileType);
}
// The blocking counterpart of createAssetWithMediaFilesAsync: the composition is built before the
// call returns.
MediaAssetPtr IntakeController::createAssetWithMediaFiles(const QList<QBMediaFilePtr>& mediaFiles, const MediaTime& duration) {
  return clipcomposition::createAssetWithMediaFiles(mediaFiles, duration, ad_.videoThumbnailManager());
}

// Opens the media files on the workers, then builds the composition on the main thread and passes
// it to done. Even with nothing to open, done runs from a posted block and not inside this call.
// It is not called once context is gone, and a null context means it is not called at all.
void IntakeController::createAssetWithMediaFilesAsync(const QList<QBMediaFilePtr>& mediaFiles, const MediaTime& duration,
                                                      QObject* context, std::function<void(const MediaAssetPtr&)> done) {
  // What the workers read is taken here: the media file records stay the main thread's.
  struct Opening {
    // An empty path marks a media file that is not opened: a null record, offline media or one
    // without a URL.
    QString path;
    bool showVideo = false;
    MediaAssetPtr asset;
    // Unset means that no decode was tried, which is different from a decode that failed.
    std::optional<bool> decodes;
  };
  struct Work {
    std::vector<Opening> openings;
    std::atomic<int> remaining{0};
  };
  auto work = std::make_shared<Work>();
  // Sized once, before any worker starts. The workers hold references to the elements, so the
  // vector must not grow afterwards. Skipped media keep their slot, so that an index here is also
  // the index in mediaFiles.
  work->openings.resize(size_t(mediaFiles.size()));
  for (qsizetype i = 0; i < mediaFiles.size(); ++i) {
    const QBMediaFilePtr& mediaFile = mediaFiles[i];
    if (!mediaFile || !mediaFile->mediaOnline() || mediaFile->url().isEmpty()) continue;
    Opening& opening = work->openings[size_t(i)];
    opening.path = mediaFile->url().toLocalFile();
    opening.showVideo = mediaFile->showVideo();
    // A composition is not the file's own medium, so it is not taken over; the worker opens the
    // file instead.
    if (mediaFile->asset() && !mediaFile->asset()->isComposition()) opening.asset = mediaFile->asset();
  }
  const QPointer<QObject> guard(context);
  const auto compose = [work, mediaFiles, duration, guard, done = std::move(done)] {
    MainQueue::post([work, mediaFiles, duration, guard, done] {
      if (!guard) return;
      const auto index = [&](const QBMediaFilePtr& mediaFile) { return size_t(mediaFiles.indexOf(mediaFile)); };
      done(clipcomposition::createAssetWithMediaFiles(
          mediaFiles, duration,
          [&](const MediaAssetPtr& asset, const MediaTime&) {
            // Finds the worker's decode result by asset identity. An asset no worker tested counts
            // as decodable, so that no frame has to be decoded here on the main thread.
            for (const Opening& opening : work->openings)
              if (opening.asset == asset && opening.decodes) return *opening.decodes;
            return true;
          },
          [&](const QBMediaFilePtr& mediaFile) { return work->openings[index(mediaFile)].asset; }));
    });
  };
  int started = 0;
  for (const Opening& opening : work->openings) started += opening.path.isEmpty() ? 0 : 1;
  // The full count is set before the first start. If it were raised with each start, the first of
  // three workers could finish at once, bring it to zero and compose with two files still
  // unopened.
  work->remaining = started;
  if (started == 0) {
    compose();
    return;
  }
  for (Opening& opening : work->openings) {
    if (opening.path.isEmpty()) continue;
    // The reference to the element stays valid because the worker also holds the shared work that
    // owns it.
    probePool_.start([work, &opening, compose] {
      if (!opening.asset && QFileInfo(opening.path).isFile()) opening.asset = MediaAsset::assetWithPath(opening.path);
      const MediaAssetPtr& asset = opening.asset;
      // Probed here, so the composition reads what is known.
      const MediaTime length = asset ? asset->duration() : MediaTime::invalid();
      if (opening.showVideo && asset && !asset->tracksWithMediaType(MediaType::Video).empty()) {
        // The test frame is taken at half the length, so a video of 10 s is tested at 5 s. An
        // unknown or zero length falls back to the start.
        const MediaTime half = length.isNumeric() && length.value > 0 ? MediaTime::multiplyByRatio(length, 1, 2)
                                                                       : MediaTime::zero();
        MediaError error;
        opening.decodes =
            QBVideoThumbnailManager::frameForURL(QUrl::fromLocalFile(opening.path), half, QSize(16, 16), &error) != nullptr;
      }
      // The atomic decrement lets exactly one worker, the last, see zero. It also makes what the
      // other workers wrote visible before the composition reads it.
      if (--work->remaining == 0) compose();
    });
  }
}

// ---------------------------------------------------------------------------------------------
// The import

namespace {
const QString kFileAlertMessage = QObject::tr(
    "One or more files are not supported audio or video files or did not contain an audio track so could not be "
    "imported.");
// Inserting a long batch yields to the event loop after this long.
constexpr qint64 kInsertionSliceMs = 5;
const QString kFileAlertInformative =
    QObject::tr("Supported files are audio and video files that contain at least one audio track.");
}  // namespace

// The media of one clip item while the workers open them, and what they make of them.
struct IntakeController::ClipWork {
  clipimport::ClipPlan plan;
  // One entry per medium of the plan, at the same index. A null entry is a medium that is offline
  // or could not be opened.
  std::vector<MediaAssetPtr> assets;
  // Whether the picture of each shown video decodes at half its length, tested beside the opening.
  std::vector<std::optional<bool>> decodes;
  // Set only when the plan has a medium shown as video, and then by the worker that opens the
  // first such medium.
  std::optional<mediaimport::Probe> probe;
  std::atomic<int> remaining{0};
  // This list and the asset below are filled by composeClip on a worker and read on the main
  // thread after the finished clip has been posted.
  QList<QBMediaFilePtr> mediaFiles;
  MediaAssetPtr asset;
};

// One call of addFilesData from queuing to the last insertion. Workers hold a pointer to it but
// leave its members to the main thread, so it needs no lock. The vectors run parallel to items:
// the same index means the same item.
struct IntakeController::Batch {
  std::vector<QBFileDataItem> items;
  // Where the next accepted file goes; -1 appends.
  qsizetype position = -1;
  // Insertion: the next item, whether a media file was refused, whether the rest is scheduled.
  size_t next = 0;
  bool fileFailed = false;
  // While this is set a timer is already due. finishBatches also runs when probes of later batches
  // arrive, and would otherwise start another timer each time.
  bool continuationPosted = false;
  // One probe per item with a URL, filled by the workers; read once none is missing.
  std::vector<std::optional<mediaimport::Probe>> probes;
  // A clip counts once, however many media it has: two files and a clip of five media make 3.
  int probesMissing = 0;
  // Per clip item: its plan (made at once from the document) and its media, opened on the workers
  // with the composition built there; the probe of the first medium shown as video gives the
  // thumbnail.
  std::vector<std::optional<clipimport::ClipPlan>> plans;
  std::vector<std::shared_ptr<ClipWork>> clipWork;
  QStringList clipFailures;
};

// Settings handed to the controller take precedence over the application's standard ones.
UserDefaults& IntakeController::defaults() const { return defaults_ ? *defaults_ : UserDefaults::standard(); }

std::vector<QBFileDataItem> IntakeController::createFileDataFromURLs(const QList<QUrl>& urls) const {
  std::vector<QBFileDataItem> items;
  items.reserve(urls.size());
  for (const QUrl& url : urls) items.push_back(QBFileDataItem{url, nullptr});
  return items;
}

// Takes items that carry a URL or a clip; an item with neither is passed over. The batch joins the
// queue before its probes start, so its place depends on the order of the calls and not on how
// fast the disk answers.
void IntakeController::addFilesData(const std::vector<QBFileDataItem>& items, qsizetype index) {
  auto batch = std::make_shared<Batch>();
  batch->items = items;
  batch->position = index;
  batch->probes.resize(items.size());
  batch->plans.resize(items.size());
  batch->clipWork.resize(items.size());
  batches_.push_back(batch);
  const QSize thumbnailSize =
      ad_.videoThumbnailManager() ? ad_.videoThumbnailManager()->maxSize() : QBVideoThumbnailManager::kDefaultMaxSize;
  for (size_t i = 0; i < items.size(); ++i) {
    // When an item has both, the URL wins. insertBatch makes the same choice, and the two must
    // agree, or it would read a probe that was never made.
    if (!items[i].url && items[i].clip) {
      startClipItem(batch, i, thumbnailSize);
      continue;
    }
    if (!items[i].url) continue;
    ++batch->probesMissing;
    const QUrl url = *items[i].url;
    QPointer<IntakeController> self(this);
    probePool_.start([self, batch, i, url, thumbnailSize] {
      mediaimport::Probe probe = mediaimport::probeMediaFile(url, thumbnailSize);
      // The guard was taken on the main thread and is read there.
      MainQueue::post([self, batch, i, probe = std::move(probe)]() mutable {
        if (!self) return;
        batch->probes[i] = std::move(probe);
        --batch->probesMissing;
        self->finishBatches();
      });
    });
  }
  // A batch with nothing to wait for, such as an empty one or one of refused clips, gets no posted
  // result that would finish it, so it is tried here.
  finishBatches();
}

// Inserts as many batches from the front as are fully probed. If the second batch is ready while
// the first still misses a probe, the second waits, which keeps the files in the order they were
// added.
void IntakeController::finishBatches() {
  while (!batches_.empty() && batches_.front()->probesMissing == 0) {
    const std::shared_ptr<Batch> batch = batches_.front();
    if (!insertBatch(*batch)) {
      // The rest of the batch goes in on a later turn. A zero timer, not a posted block: posted
      // blocks run in the same pass as the one that posts them, before input and painting.
      if (!batch->continuationPosted) {
        batch->continuationPosted = true;
        QTimer::singleShot(0, this, [this, batch] {
          batch->continuationPosted = false;
          finishBatches();
        });
      }
      // The batch stays at the front while its rest is pending, so that no later batch can slip in
      // between its files.
      return;
    }
    batches_.pop_front();
  }
}

bool IntakeController::insertBatch(Batch& batch) {
  if (batch.items.empty()) {
    refreshPendingView();
    return true;
  }
  // Checked before the first item. With three pending files the positions 0 to 3 are valid, 3
  // being the end; 4 or -2 turn into an append.
  if (batch.next == 0 && batch.position != -1 &&
      (batch.position < 0 || batch.position > qsizetype(ad_.filesPending().size()))) {
    qWarning() << "import position" << batch.position << "is outside the pending list of" << ad_.filesPending().size()
               << "files; the files are appended";
    batch.position = -1;
  }
  QElapsedTimer turn;
  turn.start();
  while (batch.next < batch.items.size()) {
    // The clock is read between items, so a single slow item may overrun the slice but is not
    // split.
    if (turn.elapsed() >= kInsertionSliceMs) return false;
    // Advanced before the item is handled, so that a refused item, which leaves the loop body
    // early, is not met again.
    const size_t i = batch.next++;
    const QBFileDataItem& item = batch.items[i];
    if (item.url) {
      const mediaimport::Probe& probe = *batch.probes[i];
      if (!probe.asset) {
        qInfo() << "not imported:" << item.url->toString() << "-" << probe.refusal;
        batch.fileFailed = true;
        continue;
      }
      insertMediaFile(batch, createPendingFileForMediaFile(*item.url, probe), probe);
    } else if (item.clip) {
      insertClip(batch, i);
    }
  }
  refreshPendingView();
  if (batch.fileFailed) emit fileImportAlertRequested(kFileAlertMessage, kFileAlertInformative);
  if (!batch.clipFailures.isEmpty()) {
    const auto [message, informative] = clipimport::clipAlertTexts(batch.clipFailures);
    emit clipImportAlertRequested(message, informative);
  }
  return true;
}

// Puts one pending file in the list, then gives it its audio mix, waveforms and thumbnail. Files
// and clips both pass through here. A video whose first frame fails to decode is taken out again
// at the end, so being inserted is not yet being accepted.
void IntakeController::insertMediaFile(Batch& batch, const QBFilePendingPtr& pending, const mediaimport::Probe& probe) {
  std::vector<QBFilePendingPtr> list = ad_.filesPending();
  // The list may have changed between two turns of a long batch.
  if (batch.position > qsizetype(list.size())) batch.position = -1;
  if (batch.position == -1) {
    list.push_back(pending);
  } else {
    list.insert(list.begin() + batch.position, pending);
    // The position moves along so that the batch keeps its order: A and B dropped at 2 land at 2
    // and 3.
    ++batch.position;
  }
  ad_.setFilesPending(std::move(list));

  // Steps every inserted file takes.
  emit pendingTableFilledLookRequested();
  pending->setAudioMix(MediaFileHelpers::createAudioMixForMediaFiles(pending->mediaFiles()));
  // A single media file whose waveforms cannot be restored is enough to mark the whole pending
  // file as generating.
  bool generating = false;
  for (const QBMediaFilePtr& mediaFile : pending->mediaFiles())
    if (!pendingWaveforms_.restoreWaveformsForMediaFile(mediaFile, pending->fileType())) generating = true;
  if (generating) {
    pending->setIsGeneratingWaveforms(true);
    refreshBusyErrorStatus();
  }
  if (!pending->hasVideo()) {
    pending->setThumbnail(cloudResources::imageNamed(QStringLiteral("audio file icon")));
  } else if (probe.firstFrame) {
    pending->setThumbnail(probe.firstFrame);
  } else if (probe.firstFrameError.code != MediaError::DecodeFailed) {
    pending->setThumbnail(cloudResources::imageNamed(QStringLiteral("unsupported codec thumbnail")));
  } else {
    // The video cannot be decoded: the file leaves the list again.
    qInfo() << "not imported:" << probe.asset->path() << "- the video cannot be decoded";
    // Read afresh, because the local list was moved into the application state above.
    std::vector<QBFilePendingPtr> without = ad_.filesPending();
    std::erase(without, pending);
    ad_.setFilesPending(std::move(without));
    batch.fileFailed = true;
    // Undoes the step made at insertion: a file put in at 2 left the position at 3, and the next
    // one should take 2 again. An appending batch stays at -1.
    if (batch.position > 0) --batch.position;
  }
}

// Plans a clip at once from the dropped document, then has its media opened on the workers. An
// early return leaves probesMissing as it was, so the batch does not wait for this clip;
// insertClip later passes over an item without a plan and reports a plan that failed.
void IntakeController::startClipItem(const std::shared_ptr<Batch>& batch, size_t i, const QSize& thumbnailSize) {
  // Clips come from the library of the drop under way; its document answers their lookups.
  const XmlDocumentPtr document = ad_.droppedXMLDoc();
  if (!document) {
    qInfo() << "an editor clip arrived without its library; the clip is skipped";
    return;
  }
  batch->plans[i] = clipimport::planClip(*document, batch->items[i].clip->node());
  const clipimport::ClipPlan& plan = *batch->plans[i];
  if (plan.outcome != clipimport::ClipPlan::Outcome::Import) return;
  auto work = std::make_shared<ClipWork>();
  work->plan = plan;
  const size_t count = plan.media.size();
  work->assets.resize(count);
  work->decodes.resize(count);
  work->remaining = int(count);
  batch->clipWork[i] = work;
  // The first medium shown as video supplies the thumbnail and gets the full probe; the others are
  // merely opened. It stays -1 when none is shown.
  int shown = -1;
  for (size_t m = 0; m < count && shown < 0; ++m)
    if (plan.media[m].showVideo) shown = int(m);
  ++batch->probesMissing;
  QPointer<IntakeController> self(this);
  // Posts the finished clip to the main thread.
  const auto done = [self, batch, i] {
    MainQueue::post([self, batch, i] {
      if (!self) return;
      --batch->probesMissing;
      self->finishBatches();
    });
  };
  // Without media no worker would ever count remaining down to zero, so one task composes the clip
  // directly.
  if (count == 0) {
    probePool_.start([work, done] {
      composeClip(*work);
      done();
    });
    return;
  }
  // The media files are opened side by side; the last one to be open puts the clip together.
  for (size_t m = 0; m < count; ++m) {
    // Each worker writes only to slot m of vectors that already have their full size, so the
    // workers need no lock among themselves.
    probePool_.start([work, m, shown, thumbnailSize, done] {
      const clipimport::ClipMediaSource& source = work->plan.media[m];
      const QString path = source.url.toLocalFile();
      if (int(m) == shown) {
        work->probe = mediaimport::probeMediaFile(source.url, thumbnailSize);
        // The probe has opened the file already, so its asset is taken over.
        work->assets[m] = work->probe->asset;
      } else {
        // Offline media stays in the clip without an asset.
        work->assets[m] = QFileInfo(path).isFile() ? MediaAsset::assetWithPath(path) : nullptr;
      }
      const MediaAssetPtr& asset = work->assets[m];
      if (source.showVideo && asset && !asset->tracksWithMediaType(MediaType::Video).empty()) {
        const MediaTime duration = asset->duration();
        const MediaTime half = duration.isNumeric() && duration.value > 0 ? MediaTime::multiplyByRatio(duration, 1, 2)
                                                                           : MediaTime::zero();
        MediaError error;
        // A tiny frame is enough, as only success or failure is kept. composeClip reads the result
        // instead of decoding again.
        work->decodes[m] = QBVideoThumbnailManager::frameForURL(source.url, half, QSize(16, 16), &error) != nullptr;
      }
      // The last worker to finish puts the clip together on its own thread, and only then is the
      // clip posted to the main thread.
      if (--work->remaining == 0) {
        composeClip(*work);
        done();
      }
    });
  }
}

// Builds the media files and the playable asset of a clip from its plan and the opened media. It
// runs on a worker and must keep to the work object, without reading the controller or the
// application state.
void IntakeController::composeClip(ClipWork& work) {
  const clipimport::ClipPlan& plan = work.plan;
  for (size_t m = 0; m < plan.media.size(); ++m) {
    const clipimport::ClipMediaSource& source = plan.media[m];
    const MediaAssetPtr& asset = work.assets[m];
    // A medium that is offline still gets a record with the plan's details, though without audio
    // tracks or an asset.
    QBMediaFilePtr mediaFile = asset ? mediaFileFromAsset(asset) : std::make_shared<QBMediaFile>();
    mediaFile->setUrl(source.url);
    mediaFile->setFilePath(source.url.toLocalFile());
    // Replaces the false that mediaFileFromAsset sets for ordinary files.
    mediaFile->setRequiresSecurityAccess(true);
    // Without a numeric length in the plan, the length read from the asset stays in place.
    if (source.duration.isNumeric()) mediaFile->setDuration(source.duration);
    mediaFile->setHasVideo(source.hasVideo);
    mediaFile->setSourceDelay(source.sourceDelay);
    mediaFile->setSourceDuration(source.sourceDuration);
    mediaFile->setCompositeDelay(source.compositeDelay);
    mediaFile->setFcpxAudioRole(source.audioRole);
    mediaFile->setShowVideo(source.showVideo);
    mediaFile->setFcpxMulticamAngleName(source.angleName);
    mediaFile->setFcpxMulticamAngleUID(source.angleUID);
    mediaFile->setModificationDate(MediaFileHelpers::getModificationDateForURL(source.url));
    for (const QBAudioTrackPtr& track : mediaFile->audioTracks()) {
      if (track && track->assetTrack())
        track->setAudioLayout(clipimport::audioLayoutForChannelLayout(track->assetTrack()->channelLayoutName));
    }
    // The opened file decides whether there is a picture; the plan's word counts only when the
    // file could not be opened.
    const bool isAudioFile = asset ? asset->tracksWithMediaType(MediaType::Video).empty() : !source.hasVideo;
    clipimport::applyChannelRules(source, *mediaFile, isAudioFile);
    work.mediaFiles << mediaFile;
  }
  MediaFileHelpers::getMediaFilesOnlineStatus(work.mediaFiles);
  // These two clip types play their first medium directly; every other type needs a composition.
  const bool simple = plan.fileType == QBFileTypeFCPXAudioClip || plan.fileType == QBFileTypeFCPXVideoClip;
  if (simple) {
    work.asset = work.assets.empty() ? nullptr : work.assets.front();
    return;
  }
  // The decode tests were made while the files were opened; a placeholder is tested here.
  work.asset = clipcomposition::createAssetWithMediaFiles(
      work.mediaFiles, plan.duration,
      [&work](const MediaAssetPtr& asset, const MediaTime& time) {
        for (size_t m = 0; m < work.assets.size(); ++m)
          if (work.assets[m] == asset && work.decodes[m]) return *work.decodes[m];
        MediaError error;
        return QBVideoThumbnailManager::frameForURL(QUrl::fromLocalFile(asset->path()), time, QSize(16, 16), &error) != nullptr;
      },
      [&work](const QBMediaFilePtr& mediaFile) -> MediaAssetPtr {
        const qsizetype index = work.mediaFiles.indexOf(mediaFile);
        // The media files were appended in the order of the plan, so an index in that list also
        // finds the asset.
        return index >= 0 ? work.assets[size_t(index)] : nullptr;
      });
}

// Turns a finished clip item into a pending file or a failure for the closing alerts. A clip
// without a plan is skipped silently, since startClipItem has already logged it.
void IntakeController::insertClip(Batch& batch, size_t i) {
  if (!batch.plans[i]) return;
  const clipimport::ClipPlan& plan = *batch.plans[i];
  using Outcome = clipimport::ClipPlan::Outcome;
  if (plan.outcome == Outcome::FileFailure) {
    batch.fileFailed = true;
    return;
  }
  if (plan.outcome == Outcome::ClipFailure) {
    batch.clipFailures << plan.name;
    return;
  }
  const std::shared_ptr<ClipWork>& work = batch.clipWork[i];
  if (!work) return;
  const bool simple = plan.fileType == QBFileTypeFCPXAudioClip || plan.fileType == QBFileTypeFCPXVideoClip;
  // A simple clip without its medium is reported as a bad file, whereas a clip that needed a
  // composition is listed by name among the clip failures.
  if (simple && !work->asset) {
    qInfo() << "not imported: the media of clip" << plan.name << "cannot be read";
    batch.fileFailed = true;
    return;
  }
  if (!simple && !work->asset) {
    // A composition needs its placeholders; without them the clip cannot be played.
    batch.clipFailures << plan.name;
    return;
  }
  mediaimport::Probe probe = work->probe.value_or(mediaimport::Probe{});
  // In a composition, one undecodable picture is no reason to drop the whole clip. Clearing the
  // error keeps insertMediaFile from taking the file out of the list again.
  if (!simple && !probe.firstFrame && probe.firstFrameError.code == MediaError::DecodeFailed) probe.firstFrameError = {};
  insertMediaFile(batch, createPendingFileForClip(batch.items[i].clip, *work), probe);
}

// Fills a pending file from the plan and the composed media. Unlike an ordinary file it starts no
// timecode reader, because the timecode comes with the plan.
QBFilePendingPtr IntakeController::createPendingFileForClip(const XmlElementPtr& clip, const ClipWork& work) {
  const clipimport::ClipPlan& plan = work.plan;
  auto pending = std::make_shared<QBFilePending>();
  pending->setUuid(createUUID());
  pending->setRemoveProfanities(defaults().boolForKey(QString::fromLatin1(DefaultsKeys::QBRemoveProfanities)));
  pending->setClip(clip);
  pending->setDiarisation(defaults().integerForKey(QString::fromLatin1(DefaultsKeys::QBDefaultDiarization)) == 1);
  pending->setDuration(qbtime::convertCMTimeToMilliseconds(plan.duration));
  pending->setName(plan.name);
  pending->setFileType(plan.fileType);
  pending->setFcpxUID(plan.fcpxUID);
  pending->setFcpxClipName(plan.fcpxClipName);
  pending->setFcpxEventName(plan.fcpxEventName);
  pending->setMediaFiles(work.mediaFiles);
  const bool simple = plan.fileType == QBFileTypeFCPXAudioClip || plan.fileType == QBFileTypeFCPXVideoClip;
  bool showsVideo = false;
  for (const clipimport::ClipMediaSource& source : plan.media) showsVideo = showsVideo || source.showVideo;
  // A simple clip's type tells whether it has a picture. Any other clip has one as soon as a
  // single medium is shown as video.
  pending->setHasVideo(simple ? plan.fileType == QBFileTypeFCPXVideoClip : showsVideo);
  pending->setAsset(work.asset);
  pending->setLastMediaTime(0);
  pending->setLanguage(defaults().stringForKey(QString::fromLatin1(DefaultsKeys::QBDefaultLanguage)));
  // Removing profanities is kept for English alone: "en-GB" keeps the user's setting, "de"
  // switches it off. This has to follow both the setting and the language.
  if (!pending->language().startsWith(u"en")) pending->setRemoveProfanities(false);
  pending->setAudioLayoutType(MediaFileHelpers::createAudioLayoutTypeFromMediaFiles(pending->mediaFiles()));
  if (plan.timecode.start.isValid()) pending->setTimecodeStart(plan.timecode.start);
  pending->setTimecodeIsDropFrame(plan.timecode.dropFrame);
  // Frame duration and frame quanta are written as a pair or not at all.
  if (plan.timecode.frameDuration.isValid()) {
    pending->setTimecodeFrameDuration(plan.timecode.frameDuration);
    pending->setTimecodeFrameQuanta(plan.timecode.frameQuanta);
  }
  return pending;
}

// Needs a probe with an asset; insertBatch has turned away the others before calling this.
QBFilePendingPtr IntakeController::createPendingFileForMediaFile(const QUrl& url, const mediaimport::Probe& probe) {
  auto pending = std::make_shared<QBFilePending>();
  pending->setUuid(createUUID());
  pending->setRemoveProfanities(defaults().boolForKey(QString::fromLatin1(DefaultsKeys::QBRemoveProfanities)));
  pending->setAsset(probe.asset);
  const QBMediaFilePtr mediaFile = createMediaFileFromAsset(probe.asset);
  pending->setMediaFiles({mediaFile});
  MediaFileHelpers::getMediaFilesOnlineStatus(pending->mediaFiles());
  pending->setDiarisation(defaults().integerForKey(QString::fromLatin1(DefaultsKeys::QBDefaultDiarization)) == 1);
  pending->setDuration(qbtime::convertCMTimeToMilliseconds(probe.asset->duration()));
  pending->setFileType(mediaFile->hasVideo() ? QBFileTypeVideo : QBFileTypeAudio);
  pending->setHasVideo(mediaFile->hasVideo());
  pending->setLastMediaTime(0);
  mediaFile->setModificationDate(MediaFileHelpers::getModificationDateForURL(url));
  // Only the last suffix goes: "take.01.wav" becomes "take.01".
  pending->setName(QFileInfo(url.toLocalFile()).completeBaseName());
  pending->setLanguage(defaults().stringForKey(QString::fromLatin1(DefaultsKeys::QBDefaultLanguage)));
  if (!pending->language().startsWith(u"en")) pending->setRemoveProfanities(false);
  pending->setAudioLayoutType(MediaFileHelpers::createAudioLayoutTypeFromMediaFiles(pending->mediaFiles()));
  // Comes after the media files are set, because the tag reader looks at the first of them. The
  // timecode track is read only when the tags gave no answer.
  if (!getBWFMP3TimecodeForFilePending(pending, nullptr)) startTimecodeReader(pending);
  return pending;
}

QBMediaFilePtr IntakeController::createMediaFileFromAsset(const MediaAssetPtr& asset) const {
  return mediaFileFromAsset(asset);
}

// Describes an opened medium as a media file with its audio tracks and channels. It is used on the
// main thread for files and on the workers for clips, so it must depend on nothing but the asset.
// A null asset gives an empty record.
QBMediaFilePtr IntakeController::mediaFileFromAsset(const MediaAssetPtr& asset) {
  auto mediaFile = std::make_shared<QBMediaFile>();
  if (!asset) return mediaFile;
  mediaFile->setAsset(asset);
  mediaFile->setDuration(asset->duration());
  mediaFile->setRequiresSecurityAccess(false);
  const QUrl url = QUrl::fromLocalFile(asset->path());
  mediaFile->setUrl(url);
  mediaFile->setFilePath(asset->path());
  const bool hasVideo = !asset->tracksWithMediaType(MediaType::Video).empty();
  mediaFile->setHasVideo(hasVideo);
  // A file with a picture does not count as an MP3, even when its name ends in .mp3.
  mediaFile->setIsMP3(!hasVideo && QFileInfo(asset->path()).suffix().toLower() == u"mp3");
  const std::optional<QStringList> names = getiXMLTrackNamesFromURL(url);
  QList<QBAudioTrackPtr> tracks;
  for (const AssetTrackPtr& assetTrack : asset->tracksWithMediaType(MediaType::Audio)) {
    auto track = std::make_shared<QBAudioTrack>();
    track->setAssetTrack(assetTrack);
    QList<QBAudioChannelPtr> channels;
    // Names count from 0 within each track's format.
    for (uint32_t c = 0; c < assetTrack->channelCount; ++c) {
      auto channel = std::make_shared<QBAudioChannel>();
      channel->setEnabled(true);
      // Channels beyond the list stay unnamed: with two names, the third channel of a track gets
      // none.
      if (names && qsizetype(c) < names->size()) channel->setIXMLName(names->at(qsizetype(c)));
      channel->setParentAudioTrack(track);
      channels.append(std::move(channel));
    }
    track->setAudioChannels(std::move(channels));
    tracks.append(std::move(track));
  }
  mediaFile->setAudioTracks(std::move(tracks));
  return mediaFile;
}

// ---------------------------------------------------------------------------------------------
// Waveforms of the pending files

void IntakeController::createAllWaveforms() {
  // A copy, so that a change to the pending list during the loop cannot upset the iteration.
  const std::vector<QBFilePendingPtr> files = ad_.filesPending();
  for (const QBFilePendingPtr& pending : files) {
    if (!pending) continue;
    bool generating = false;
    for (const QBMediaFilePtr& mediaFile : pending->mediaFiles())
      if (!pendingWaveforms_.restoreWaveformsForMediaFile(mediaFile, pending->fileType())) generating = true;
    if (!generating) continue;
    pending->setIsGeneratingWaveforms(true);
    // Held weakly, so that the posted block does not keep a file alive that has left the list by
    // then.
    std::weak_ptr<QBFilePending> weak = pending;
    MainQueue::post(this, [this, weak] {
      if (const QBFilePendingPtr p = weak.lock()) emit pendingWaveformsIndicatorStartRequested(p);
    });
  }
  // Once after the loop, when the flags of all files are set.
  if (!files.empty()) refreshBusyErrorStatus();
}

void IntakeController::cancelWaveformGeneration() {
  // Every run stops, the open file's too: the queue is the application's.
  if (QBWaveformManager* manager = ad_.waveformManager()) manager->cancelAllWaveformGeneration();
  // The runs have been told to stop; now the flags of the tracks and of the file are both cleared,
  // since either one left standing would still report work in progress.
  for (const QBFilePendingPtr& pending : ad_.filesPending()) {
    if (!pending) continue;
    for (const QBMediaFilePtr& mediaFile : pending->mediaFiles())
      if (mediaFile)
        for (const QBAudioTrackPtr& track : mediaFile->audioTracks())
          if (track) track->setIsGeneratingWaveform(false);
    pending->setIsGeneratingWaveforms(false);
  }
  refreshBusyErrorStatus();
}

// ---------------------------------------------------------------------------------------------
// Timecode tracks

void IntakeController::startTimecodeReader(const QBFilePtr& file) {
  // Without a file no reader is made or registered; the overload for pending files does the same.
  if (file) startTimecodeReader(std::make_shared<AVTimecodeReader>(ad_, file));
}

void IntakeController::startTimecodeReader(const QBFilePendingPtr& pending) {
  if (pending) startTimecodeReader(std::make_shared<AVTimecodeReader>(ad_, pending));
}

void IntakeController::startTimecodeReader(const TimecodeReaderPtr& reader) {
  // The set keeps the reader alive while it reads; it takes itself out when it ends.
  std::vector<TimecodeReaderPtr> readers = ad_.timecodeReaders();
  readers.push_back(reader);
  ad_.setTimecodeReaders(std::move(readers));
  // Started last: a reader that ended within this call could not take itself out of a set it had
  // not joined yet.
  reader->readTimecodeSamples();
}

// The signal goes out on every call, even when the value stays the same.
void IntakeController::setPendingFilesEnabled(bool enabled) {
  pendingFilesEnabled_ = enabled;
  emit pendingFilesEnabledChanged(enabled);
}

#include "moc_IntakeController.cpp"
