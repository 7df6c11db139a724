#pragma once

#include "app/state/StateTypes.h"
#include "model/MediaTime.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <vector>

class AppState;

// The pending-files list and its audio configuration: what the rest of the application asks of it.
class IntakeController : public QObject {
  Q_OBJECT

 public:
  explicit IntakeController(AppState& ad, QObject* parent = nullptr);

  void refreshPendingView();
  void refreshBusyErrorStatus();
  // Reads a start timecode from the metadata of the first media file of the pending file, else of
  // the file, into its timecode fields (the source name is left alone). YES means the timecode
  // track need not be read: for WAV and MPEG-4 when a timecode was written, for MP3 whenever the
  // album and artist texts exist.
  bool getBWFMP3TimecodeForFilePending(const QBFilePendingPtr& pending, const QBFilePtr& file);
  // The iXML track names of a WAV file in interleave order, or none.
  static std::optional<QStringList> getiXMLTrackNamesFromURL(const QUrl& url);
  // The URL of the open file's first media file; empty without one.
  QUrl getFirstMediaFileURLFromCurrentFile() const;

  // What opening a file asks of the audio configuration panel and the clip composition. The panel
  // and the composition come with intake; until then they do nothing and make no asset.
  void resetAudioTrackCellStackView();
  void setAudioConfigurationMediaFiles(const QList<QBMediaFilePtr>& mediaFiles);
  void refreshDisplay();
  void restoreWaveformsForMediaFile(const QBMediaFilePtr& mediaFile, qint64 parentFileType);
  // One composition of a multi-file clip's media files over `duration`.
  MediaAssetPtr createAssetWithMediaFiles(const QList<QBMediaFilePtr>& mediaFiles, const MediaTime& duration);

  // What the account asks of the pending-files list. Until intake reads the media, a pending record
  // for a URL is named after its file and holds it as its one media file.
  std::vector<QBFilePendingPtr> createFileDataFromURLs(const QList<QUrl>& urls) const;
  // Inserts `files` into the list at `index` (clamped to its end), then asks for a refresh.
  void addFilesData(const std::vector<QBFilePendingPtr>& files, qsizetype index);
  // Importing is open to verified accounts only.
  void setPendingFilesEnabled(bool enabled);
  bool pendingFilesEnabled() const { return pendingFilesEnabled_; }

 signals:
  void pendingViewRefreshRequested();
  void busyErrorStatusRefreshRequested();
  void pendingFilesEnabledChanged(bool enabled);

 private:
  AppState& ad_;
  bool pendingFilesEnabled_ = false;
};
