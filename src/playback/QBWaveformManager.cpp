/*
 * Produces audio waveforms on a worker pool, publishes them to tracks, views and application
 * state, and keeps them in a folder of cache files. Starting resets a track and queues a run;
 * finishGeneration stores its result, counts channels down, asks the views to draw and saves the
 * file's waveforms once all are complete. Restoring reads such a cache file back instead of
 * generating. Runs are cancelled through shared control flags, and the names of files being
 * written are shared with the write threads under a mutex.
 */
#include "playback/QBWaveformManager.h"

#include "state/AppState.h"
#include "cloud/MediaFileHelpers.h"
#include "model/QBAudioChannel.h"
#include "model/QBAudioTrack.h"
#include "model/QBFile.h"
#include "model/QBFilePending.h"
#include "model/QBMediaFile.h"
#include "model/QBTimeConversions.h"
#include "platform/system/AppPaths.h"
#include "platform/system/MainQueue.h"
#include "platform/system/PrivateFiles.h"
#include "platform/system/UserDefaults.h"
#include "playback/WaveformCacheFile.h"
#include "playback/WaveformLevels.h"
#include "timeline/QBTimelineManager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QTimer>
#include <QUrl>
#include <QtDebug>

#include <algorithm>

const char* const QBWaveformManager::kRecentCacheFilesKey = "QBRecentWaveformCacheFiles";

namespace {
constexpr int kPendingShowDelayMs = 300;
constexpr qint64 kCacheDateToleranceMs = 5000;

QString failureMessage(const QBMediaFilePtr& mFile, const MediaError& error) {
  const QString unreadable = QObject::tr("The audio could not be read.");
  // The asset's path is preferred, then the media file's own URL; with no media file the name is
  // left blank.
  const QString name = mFile && mFile->asset() ? QFileInfo(mFile->asset()->path()).fileName()
                       : mFile                  ? QFileInfo(mFile->url().toLocalFile()).fileName()
                                                : QString();
  const QString description = error.description.isEmpty() ? unreadable : error.description;
  // The three-argument arg() substitutes in one pass, so a file name containing "%2" is not itself
  // expanded.
  return QObject::tr("Waveform generation failed for file:\n%1\n\n%2\n\n%3").arg(name, unreadable, description);
}

// Whether every channel of every track has a completed waveform.
bool allChannelsComplete(const QBMediaFile& m) {
  for (qsizetype i = 0; i < m.audioTracks().size(); ++i) {
    const QBAudioTrackPtr& track = m.audioTracks()[i];
    if (!track) return false;
    for (qsizetype j = 0; j < track->audioChannels().size(); ++j) {
      const QBAudioChannelPtr& ch = track->audioChannels()[j];
      if (ch && ch->waveformData().isNull()) {
        qInfo("waveform data was not found for track %lld and channel %lld", static_cast<long long>(i),
              static_cast<long long>(j));
        return false;
      }
      // A count of 0 marks a channel that is still being generated or whose run failed, even if it
      // holds some data.
      if (!ch || ch->waveformSampleCount() <= 0) return false;
    }
  }
  return true;
}
}  // namespace

// Without a queue from the caller, generation runs on the manager's own pool; without defaults,
// the standard ones are used.
QBWaveformManager::QBWaveformManager(AppState& ad, QThreadPool* queue, UserDefaults* defaults, QObject* parent)
    : QObject(parent), ad_(ad), queue_(queue ? queue : &runs_), defaults_(defaults) {
  writes_.setMaxThreadCount(2);
}

QBWaveformManager::~QBWaveformManager() {
  stopAllWork();
  // A run still reading after the bound holds no pointer to this manager (its result finds none);
  // a cache write does, so the writes are waited for to the end. They only write one small file.
  waitForCacheWrites();
  writes_.waitForDone();
  // The delayed save has this object as its context and will not fire once it is gone, so a save
  // still due is made now.
  if (recentSaveScheduled_) saveRecentCacheFiles();
}

bool QBWaveformManager::stopAllWork(int boundMs) {
  // Runs still queued or reading stop at their next block.
  for (const auto& control : liveRuns_) control->cancelled = true;
  QElapsedTimer elapsed;
  elapsed.start();
  const bool runsEnded = queue_->waitForDone(boundMs);
  // The writes get the time the runs left over: with a bound of 3000 ms and 1200 spent, 1800
  // remain. It is held at 0 or more because waitForDone takes -1 as no time limit.
  const int left = std::max(0, boundMs - int(elapsed.elapsed()));
  const bool writesEnded = (writeQueue_ ? writeQueue_ : &writes_)->waitForDone(left) && writes_.waitForDone(left);
  return runsEnded && writesEnded;
}

// The list in memory wins once it exists, since the stored one may be up to a second behind it.
QStringList QBWaveformManager::recentCacheFiles() const {
  if (recentCacheFiles_) return *recentCacheFiles_;
  QStringList list;
  for (const QVariant& v : defaults().arrayForKey(QString::fromLatin1(kRecentCacheFilesKey))) list.append(v.toString());
  return list;
}

void QBWaveformManager::saveRecentCacheFiles() {
  recentSaveScheduled_ = false;
  if (recentCacheFiles_) defaults().setObject(QString::fromLatin1(kRecentCacheFilesKey), *recentCacheFiles_);
}

UserDefaults& QBWaveformManager::defaults() const { return defaults_ ? *defaults_ : UserDefaults::standard(); }

// ---------------------------------------------------------------------------------------------
// Generation

void QBWaveformManager::startGeneratingWaveform(const QBMediaFilePtr& mFile, qint64 trackIndex, bool isPendingFile) {
  if (!mFile || trackIndex < 0 || trackIndex >= mFile->audioTracks().size()) return;
  const QBAudioTrackPtr& track = mFile->audioTracks()[trackIndex];
  if (!track) return;
  // Marks the track busy and clears the earlier result before the run is queued. The count of 0
  // keeps allChannelsComplete false, so a half-renewed file is not saved to the cache.
  track->setIsGeneratingWaveform(true);
  for (const QBAudioChannelPtr& ch : track->audioChannels()) {
    if (!ch) continue;
    ch->setWaveformData(QByteArray(""));
    ch->setWaveformMax(waveform::kFloorDb);
    ch->setWaveformSampleCount(0);
  }
  auto* run = new QBGenerateWaveform(mFile, trackIndex, isPendingFile, this);
  // Taken before start(), because the run may already be under way, or over, when that call
  // returns.
  liveRuns_.append(run->control());
  queue_->start(run);
}

void QBWaveformManager::cancelAllWaveformGeneration() {
  for (const auto& control : liveRuns_) control->cancelled = true;
  // The cancelled runs still report back; finishGeneration then finds nothing to remove here and
  // stops at its cancelled check.
  liveRuns_.clear();
  // The tracks of cancelled runs are free to be generated again.
  auto clear = [](const QList<QBMediaFilePtr>& files) {
    for (const auto& m : files)
      if (m)
        for (const auto& t : m->audioTracks())
          if (t) t->setIsGeneratingWaveform(false);
  };
  if (ad_.currentFile()) clear(ad_.currentFile()->mediaFiles());
  for (const auto& pending : ad_.filesPending()) clear(pending ? pending->mediaFiles() : QList<QBMediaFilePtr>{});
}

void QBWaveformManager::finishGeneration(const QBMediaFilePtr& mFile, qint64 trackIndex, bool isPendingFile,
                                         const QBGenerateWaveform::Control& control, QBGenerateWaveform::Result result) {
  // Runs are told apart by the address of their control, since the same track may have been
  // started more than once.
  liveRuns_.removeIf([&](const auto& c) { return c.get() == &control; });
  // A cancelled run changes nothing: whoever cancelled it has already released its track, which
  // may be generating again by now.
  if (control.cancelled || result.status == MediaReaderStatus::Cancelled) return;
  // The index is checked again because the file's tracks may have changed while the run was
  // reading.
  if (!mFile || trackIndex < 0 || trackIndex >= mFile->audioTracks().size()) return;
  // A copy of the pointer, not a reference into the list, keeps the track alive through the
  // signals emitted below.
  const QBAudioTrackPtr track = mFile->audioTracks()[trackIndex];
  if (!track) return;
  track->setIsGeneratingWaveform(false);
  // The track is released, but its channels stay as the start left them and no failure is
  // reported.
  if (result.source == QBGenerateWaveform::Result::Source::Missing) return;

  const bool completed = result.status == MediaReaderStatus::Completed;
  const auto& channels = track->audioChannels();
  for (qsizetype j = 0; j < channels.size(); ++j) {
    const QBAudioChannelPtr& ch = channels[j];
    if (!ch) continue;
    // A result may hold fewer value arrays than the track has channels; the extra channels keep
    // their reset data.
    if (static_cast<size_t>(j) < result.values.size()) {
      ch->setWaveformData(waveform::toBytes(result.values[static_cast<size_t>(j)]));
      ch->setWaveformMax(result.maxima[static_cast<size_t>(j)]);
    }
    // A sample is a 4-byte float, so 4000 bytes give 1000 samples. After a failed run the count is
    // 0, although values read before the failure have been stored.
    ch->setWaveformSampleCount(completed ? ch->waveformData().size() / 4 : 0);
  }
  if (!completed) {
    emit waveformGenerationFailed(failureMessage(mFile, result.error));
    return;
  }
  for (const QBAudioChannelPtr& ch : channels) {
    if (!ch) continue;
    channelWaveformLoaded(ch);
    // The view may be destroyed before the queued call below runs, so it is held weakly and tested
    // there.
    QPointer<QObject> view = ch->waveformView();
    auto show = [this, view, isPendingFile] {
      if (!view) return;
      // Type 1 is used for the current file, or for a pending file whose panel is showing; a
      // pending file with no panel on screen gets type 0.
      const int type = !isPendingFile || (pendingPanelShowing_ && pendingPanelShowing_()) ? 1 : 0;
      // Called by name through the meta-object, so this code needs no knowledge of the view's
      // class.
      QMetaObject::invokeMethod(view, "showWaveformWithAnimationType", Q_ARG(int, type));
    };
    if (isPendingFile) MainQueue::after(kPendingShowDelayMs, this, show);
    else MainQueue::post(this, show);
  }
  if (isPendingFile) emit pendingFilesBusyStatusRefreshRequested();
  // The run covered one track; the save goes ahead only when the file's other tracks are complete
  // as well.
  saveWaveformsForMediaFile(mFile);
}

void QBWaveformManager::channelWaveformLoaded(const QBAudioChannelPtr& channel) {
  ad_.setWaveformsStillToLoad(ad_.waveformsStillToLoad() - 1);
  // Only the call that brings the count to exactly 0 goes on: with three channels outstanding, the
  // first two return here and the third builds the combined waveform.
  if (ad_.waveformsStillToLoad() != 0) return;
  emit timelineAudioChannelChanged(channel);
  createCombinedWaveformData();
}

void QBWaveformManager::createCombinedWaveformData() {
  // The spans do not own their samples but point into data held elsewhere, so the channels' arrays
  // must stay unchanged until combine() has returned.
  std::vector<std::span<const float>> enabled;
  if (const QBFilePtr& file = ad_.currentFile())
    for (const auto& m : file->mediaFiles())
      if (m)
        for (const auto& t : m->audioTracks())
          if (t)
            for (const auto& ch : t->audioChannels())
              if (ch && ch->enabled()) enabled.push_back(waveform::valuesOf(ch->waveformData(), ch->waveformSampleCount()));
  waveform::Combined combined = waveform::combine(enabled);
  ad_.setWaveformCombinedData(std::move(combined.data));
  ad_.setWaveformCombinedMax(combined.max);
  ad_.setWaveformCombinedSampleCount(combined.count);
  // Comes after data, maximum and count are all stored, so the tiles are not redrawn from a mix of
  // old and new values.
  if (QBTimelineManager* timeline = ad_.timelineManager()) timeline->redrawVisibleWaveformTiles();
  emit combinedWaveformBuilt();
}

// ---------------------------------------------------------------------------------------------
// Cache

QString QBWaveformManager::waveformCacheFolder() const { return AppPaths::cacheFolder(QStringLiteral("Waveforms")); }

// Builds the name from the path's letters, digits and marks, plus timings in milliseconds when the
// duration is positive. For "/Media/Clip 1.mov" with no delays and 90 seconds it is
// "MediaClip1mov-0-90000-0.v4waveform". A changed delay or duration thus leads to another cache
// file. A null path gives a null name, which callers take as not cacheable.
QString QBWaveformManager::makeWaveformCacheFileNameForMediaFile(const QBMediaFile& m) {
  if (m.filePath().isNull()) return {};
  QString base;
  base.reserve(m.filePath().size());
  for (const QChar c : m.filePath())
    if (c.isLetterOrNumber() || c.isMark()) base.append(c);
  QString name = base;
  if (MediaTime::compare(m.sourceDuration(), MediaTime::zero()) > 0)
    name = QStringLiteral("%1-%2-%3-%4")
               .arg(base)
               .arg(qbtime::convertCMTimeToMilliseconds(m.sourceDelay()))
               .arg(qbtime::convertCMTimeToMilliseconds(m.sourceDuration()))
               .arg(qbtime::convertCMTimeToMilliseconds(m.compositeDelay()));
  return name + QStringLiteral(".v4waveform");
}

bool QBWaveformManager::isBeingWritten(const QString& fileName) const {
  // The write threads take names out of the set, so reading it on this side needs the lock too.
  QMutexLocker lock(&writesMutex_);
  for (const QString& target : writesInProgress_)
    if (fileName == target || fileName.startsWith(target + QLatin1Char('.'))) return true;
  return false;
}

// Moves the path to the front of the list, drops the oldest beyond the limit, and deletes files in
// the cache folder that the list no longer names. Paths are compared as text, so callers must form
// them with absoluteFilePath on the same folder, as the save and restore methods do.
void QBWaveformManager::addCacheFileToRecentlyUsed(const QString& path) {
  if (!recentCacheFiles_) recentCacheFiles_ = recentCacheFiles();
  QStringList& list = *recentCacheFiles_;
  list.removeAll(path);
  list.prepend(path);
  while (list.size() > kRecentCacheFilesLimit) list.removeLast();
  // Several calls within the second share one save, which writes the list as it stands when the
  // timer fires.
  if (!recentSaveScheduled_) {
    recentSaveScheduled_ = true;
    QTimer::singleShot(1000, this, [this] {
      if (recentSaveScheduled_) saveRecentCacheFiles();
    });
  }

  const QSet<QString> keep(list.begin(), list.end());
  QDir folder(waveformCacheFolder());
  // Links are removed as entries (never followed); folders are left alone.
  const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo& info : entries) {
    const QString entryPath = folder.absoluteFilePath(info.fileName());
    // Names being written are spared, including ones that extend a target after a dot, such as
    // "a.v4waveform.x" beside "a.v4waveform".
    if (keep.contains(entryPath) || isBeingWritten(info.fileName())) continue;
    QFile::remove(entryPath);
  }
}

void QBWaveformManager::saveWaveformsForMediaFile(const QBMediaFilePtr& mFile) {
  if (!mFile || !allChannelsComplete(*mFile)) return;
  const QString name = makeWaveformCacheFileNameForMediaFile(*mFile);
  if (name.isNull()) return;
  const QString path = QDir(waveformCacheFolder()).absoluteFilePath(name);
  {
    QMutexLocker lock(&writesMutex_);
    // Entered before the sweep in the next call and before the write is queued, so a sweep started
    // for another file spares this one as well.
    writesInProgress_.insert(name);
  }
  addCacheFileToRecentlyUsed(path);
  // The values as they are now: the arrays are shared, not copied, and a later run replaces a
  // channel's array rather than changing it.
  QList<QList<WaveformCacheChannel>> tracks;
  // allChannelsComplete has already ruled out null tracks and channels, so they are used here
  // without checks.
  for (const auto& t : mFile->audioTracks()) {
    QList<WaveformCacheChannel> channels;
    for (const auto& ch : t->audioChannels())
      channels.append({ch->waveformData(), ch->waveformMax(), ch->waveformSampleCount()});
    tracks.append(channels);
  }
  MediaFileHelpers::checkAccessForMediaFile(mFile);
  const QUrl url = mFile->url();
  // The closing notification may arrive after the manager is gone, so it goes through this weak
  // pointer. The worker itself uses the manager directly for the mutex and the set, which is why
  // the destructor waits for the writes.
  QPointer<QBWaveformManager> self(this);
  (writeQueue_ ? writeQueue_ : &writes_)->start([this, self, name, path, url, tracks = std::move(tracks)] {
    bool written = false;
    // This date is what a later restore compares with the media file's; without a valid one
    // nothing is written and the signal reports false.
    const QDateTime date = MediaFileHelpers::getModificationDateForURL(url);
    if (date.isValid()) written = PrivateFiles::writeFile(path, waveformcache::write(date, tracks)).isEmpty();
    {
      QMutexLocker lock(&writesMutex_);
      // Released whether or not the write succeeded; otherwise later sweeps would pass over the
      // name for good.
      writesInProgress_.remove(name);
    }
    MainQueue::post([self, path, written] {
      if (self) emit self->cacheFileWritten(path, written);
    });
  });
}

void QBWaveformManager::waitForCacheWrites() { (writeQueue_ ? writeQueue_ : &writes_)->waitForDone(); }

// Fills the channels from the cache file and returns those it filled; an empty list means the
// cache was not usable. It neither counts channels down nor notifies views, so that is left to the
// caller.
QList<QBAudioChannelPtr> QBWaveformManager::restoreWaveformsForMediaFile(const QBMediaFilePtr& mFile) {
  QList<QBAudioChannelPtr> loaded;
  if (!mFile) return loaded;
  const QString name = makeWaveformCacheFileNameForMediaFile(*mFile);
  if (name.isNull()) return loaded;
  const QString path = QDir(waveformCacheFolder()).absoluteFilePath(name);
  QFile file(path);
  // The size is checked before reading, so an oversized file is never loaded into memory.
  if (!file.open(QIODevice::ReadOnly) || file.size() > waveformcache::kMaxFileBytes) return loaded;
  // Reads what the file holds rather than asking for the limit, which allocated (and freed) 64 MiB
  // on every call.
  const auto contents = waveformcache::read(file.read(file.size()));
  if (!contents) return loaded;
  // The dates are compared only for media that is online; for offline media the cached waveform is
  // accepted without that check.
  if (mFile->mediaOnline()) {
    const QDateTime& stored = contents->fileModifiedDate;
    const QDateTime& media = mFile->modificationDate();
    // A difference of 4999 ms in either direction still matches, while 5000 ms does not. A missing
    // date on either side counts as no match.
    if (!stored.isValid() || !media.isValid() || std::abs(stored.msecsTo(media)) >= kCacheDateToleranceMs) return loaded;
  }
  if (!contents->hasTracksData) return loaded;
  const auto& tracks = mFile->audioTracks();
  // Tracks and channels are paired by position up to the shorter list, so surplus entries on
  // either side are ignored.
  for (qsizetype k = 0; k < contents->tracksData.size() && k < tracks.size(); ++k) {
    if (!tracks[k]) continue;
    const auto& channels = tracks[k]->audioChannels();
    const auto& cached = contents->tracksData[k];
    for (qsizetype l = 0; l < cached.size() && l < channels.size(); ++l) {
      if (!cached[l] || !channels[l]) continue;
      channels[l]->setWaveformData(cached[l]->waveformData);
      channels[l]->setWaveformMax(cached[l]->waveformMax);
      channels[l]->setWaveformSampleCount(cached[l]->waveformSampleCount);
      loaded.append(channels[l]);
    }
  }
  // Reached only when the contents were accepted, so a stale or unreadable cache file is not moved
  // to the front of the list.
  addCacheFileToRecentlyUsed(path);
  return loaded;
}

#include "moc_QBWaveformManager.cpp"
