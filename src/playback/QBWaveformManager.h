#pragma once

#include "model/QBModelFwd.h"
#include "playback/QBGenerateWaveform.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

class AppState;
class QThreadPool;
class UserDefaults;

// The channel waveforms of the open file's and the pending files' media: starts and cancels the
// waveform runs on the waveform pool, fills the channel records when a run ends, counts the
// waveforms still to load, builds the combined waveform of the timeline, and owns the cache of
// finished waveforms on disk (one file per media file, the 100 most recently used kept).
//
// Everything here runs on the main thread except the runs' reading and the writing of cache files.
class QBWaveformManager : public QObject {
  Q_OBJECT

 public:
  // `queue` runs the generation (the application's pool, 8 threads wide, which this manager alone
  // uses, and which outlives it); without one a pool of the manager's own does. `defaults` keeps the recently used list (the standard defaults without one).
  explicit QBWaveformManager(AppState& ad, QThreadPool* queue = nullptr, UserDefaults* defaults = nullptr,
                             QObject* parent = nullptr);
  ~QBWaveformManager() override;
  AppState& ad() const { return ad_; }

  static constexpr int kRecentCacheFilesLimit = 100;
  static const char* const kRecentCacheFilesKey;  // "QBRecentWaveformCacheFiles"

  // Generation.
  // Sets the track's isGeneratingWaveform, empties its channel records and queues a run.
  void startGeneratingWaveform(const QBMediaFilePtr& mFile, qint64 trackIndex, bool isPendingFile);
  // Cancels every live run; their tracks are no longer generating. A cancelled run changes nothing.
  void cancelAllWaveformGeneration();
  // Quitting: cancels every live run, leaving the records as they are, and waits at most `boundMs`
  // for the generation pool and the cache writes. True when nothing is left running.
  bool stopAllWork(int boundMs = kStopWaitMs);
  static constexpr int kStopWaitMs = 5000;
  int liveRunCount() const { return static_cast<int>(liveRuns_.size()); }
  // Whether the pending files' audio panel shows now (decides the animation of a finished view).
  void setPendingPanelShowing(std::function<bool()> showing) { pendingPanelShowing_ = std::move(showing); }

  // Counting: one channel waveform of the open or pending file has loaded (generated or restored).
  // Takes one off waveformsStillToLoad; the channel that brings it to 0 goes to the timeline and
  // the combined waveform is built.
  void channelWaveformLoaded(const QBAudioChannelPtr& channel);
  // Rebuilds the combined waveform from the open file's enabled channels and redraws the tiles.
  void createCombinedWaveformData();

  // Cache.
  QString waveformCacheFolder() const;
  // "<letters and digits of the path>[-<delay>-<duration>-<composite delay> ms].v4waveform"; null
  // without a file path.
  static QString makeWaveformCacheFileNameForMediaFile(const QBMediaFile& mFile);
  // Puts the path first in the recently used list (at most 100) and deletes every other file in
  // the folder, except files being written.
  void addCacheFileToRecentlyUsed(const QString& path);
  // The recently used list, newest first (what the defaults will hold).
  QStringList recentCacheFiles() const;
  // Writes the media file's cache file on a worker once every channel of every track is complete
  // and the file has a modification date; otherwise nothing.
  void saveWaveformsForMediaFile(const QBMediaFilePtr& mFile);
  // Loads the channels of the media file from its cache file when the file is valid (online: its
  // date within 5 s of the media's), marks the file used when it has tracks, and returns the
  // channels loaded. The caller counts each with channelWaveformLoaded.
  QList<QBAudioChannelPtr> restoreWaveformsForMediaFile(const QBMediaFilePtr& mFile);
  // Blocks until the cache writes started so far are done (quitting, tests, benchmarks).
  void waitForCacheWrites();
  // Where cache files are written (a pool of the manager's own unless set; tests hold it up).
  void setCacheWriteQueue(QThreadPool* queue) { writeQueue_ = queue; }

  // Called on the main thread when a run ends (QBGenerateWaveform::run posts it).
  void finishGeneration(const QBMediaFilePtr& mFile, qint64 trackIndex, bool isPendingFile,
                        const QBGenerateWaveform::Control& control, QBGenerateWaveform::Result result);

 signals:
  // "Waveform generation failed for file: ..." for the error alert.
  void waveformGenerationFailed(const QString& message);
  // The channel whose waveform completed the load: the timeline's audio channel.
  void timelineAudioChannelChanged(const QBAudioChannelPtr& channel);
  void combinedWaveformBuilt();
  // A pending file's waveforms completed: its audio warning is evaluated again.
  void pendingFilesBusyStatusRefreshRequested();
  // A cache file was written (or could not be: `written` false).
  void cacheFileWritten(const QString& path, bool written);

 private:
  UserDefaults& defaults() const;
  bool isBeingWritten(const QString& fileName) const;
  void saveRecentCacheFiles();

  AppState& ad_;
  QThreadPool* queue_;  // the generation's pool: the one given, or runs_
  UserDefaults* defaults_;
  std::function<bool()> pendingPanelShowing_;
  // Live runs by their control block: the pending list cancels them all.
  QList<std::shared_ptr<QBGenerateWaveform::Control>> liveRuns_;
  // Cache files being written, by file name; the prune (main thread) skips them and anything the
  // writer names after them.
  mutable QMutex writesMutex_;
  QSet<QString> writesInProgress_;
  QThreadPool writes_;
  QThreadPool* writeQueue_ = nullptr;
  QThreadPool runs_;
  // The recently used list as last changed; the defaults get it at most once a second (each write
  // of the settings file waits for the disk on the main thread, and an import changes the list once
  // a file) and when the manager goes.
  std::optional<QStringList> recentCacheFiles_;
  bool recentSaveScheduled_ = false;
};
