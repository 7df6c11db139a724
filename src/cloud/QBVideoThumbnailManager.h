#pragma once

#include "model/QBModelFwd.h"

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <atomic>
#include <functional>

class AppState;
struct MediaTime;
class PlayerPosition;
struct MediaError;

// Thumbnails of the files list: frames of a file's video, scaled to fit 320 by 184 and turned
// upright, kept as Thumbnails/<file uuid>.jpg in the application's data folder so the list shows
// them at once on the next run. The manager keeps no images itself. Main thread only; frames are
// grabbed synchronously, except the grabs of listed files, which run on the manager's own workers
// so a long files list never waits for a decoder.
class QBVideoThumbnailManager : public QObject {
  Q_OBJECT

 public:
  explicit QBVideoThumbnailManager(QObject* parent = nullptr);
  ~QBVideoThumbnailManager() override;

  // The open file and the player the "current frame" grab reads; not owned.
  AppState* ad() const { return ad_; }
  void setAd(AppState* ad) { ad_ = ad; }
  PlayerPosition* player() const { return player_; }
  void setPlayer(PlayerPosition* player) { player_ = player; }
  QSize maxSize() const { return maxSize_; }
  void setMaxSize(QSize size) { maxSize_ = size; }

  QString thumbnailsFolder() const { return folder_; }

  // The exact frame at `time`; none on any error.
  ImagePtr createImageForAsset(const MediaAssetPtr& asset, const MediaTime& time) const;
  // The frame at the player's time of the open file, or the "unsupported codec thumbnail" image when
  // it cannot be grabbed; stored for the open file. None without an open file and player item.
  ImagePtr createImageForSimpleFile();
  // A frame of the media at `url`: none when its video cannot be decoded, the "unsupported codec
  // thumbnail" image on any other error.
  ImagePtr createImageForURL(const QUrl& url, const MediaTime& time) const;
  // The frame itself, scaled within `maxSize` and upright; none with `error` filled when it cannot
  // be grabbed (DecodeFailed: the video cannot be decoded). Safe on any thread.
  static ImagePtr frameForURL(const QUrl& url, const MediaTime& time, QSize maxSize, MediaError* error,
                              int decoderThreads = 0);
  static constexpr QSize kDefaultMaxSize{320, 184};

  // The stored thumbnail, or none when there is none or it cannot be read.
  ImagePtr getThumbnailForFileUUID(const QString& uuid) const;
  // Stores the image as the file's JPEG, atomically replacing an older one. A key that is not a
  // plain file uuid is refused (and logged); a failure leaves the old file in place.
  void saveThumbnail(const ImagePtr& image, const QString& uuid) const;

  // Where a listed file's video is on this computer: the bookmark kept in its local data, else the
  // absolute path its record names. Resolved on a worker, as resolving touches the disk.
  struct MediaLocation {
    QByteArray bookmark;
    QString path;
  };
  // Grabs the frame at `time` of the media at `location` on a worker; when a picture results it is
  // stored as the file's thumbnail and handed to `delivered` on the main thread. Media that is
  // missing or whose video cannot be decoded gives nothing (the caller keeps its placeholder);
  // media that cannot be opened at all gives the "unsupported codec thumbnail" image, not stored.
  // A second request for a file whose grab is still running is dropped. `delivered` never runs
  // once the manager is gone.
  void grabThumbnailInBackground(const QString& uuid, const MediaLocation& location, const MediaTime& time,
                                 std::function<void(const ImagePtr&)> delivered);
  // Grabs queued or running.
  int grabsInFlight() const { return static_cast<int>(grabbing_.size()); }
  // Quitting: no grab starts any more (those queued are dropped, the running ones finish their one
  // frame), nothing more is delivered, and the workers are waited for, at most `boundMs`. True
  // when none is left running.
  bool stopGrabs(int boundMs = kStopWaitMs);
  static constexpr int kStopWaitMs = 5000;
  // The path the location names when a file exists there, else an empty string. Any thread.
  static QString resolvedMediaPath(const MediaLocation& location);

  // Where the thumbnail of `uuid` lives, or an empty string when the key is refused: it must match
  // ^[0-9A-Za-z_-]{1,64}$ and the file's canonical folder must be the Thumbnails folder.
  QString thumbnailPathForFileUUID(const QString& uuid) const;

 private:
  AppState* ad_ = nullptr;
  PlayerPosition* player_ = nullptr;
  QSize maxSize_ = kDefaultMaxSize;
  QString folder_;
  QSet<QString> grabbing_;
  // Read by the workers: set once, by stopGrabs.
  std::atomic<bool> stopped_{false};
  // Declared last, so it is destroyed first: its workers are stopped before the members they read.
  QThreadPool grabs_;
};
