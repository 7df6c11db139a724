/*
 * Grabs single frames from media files as thumbnails and keeps them as JPEG files, one per file
 * uuid, in a folder under the app's data folder. Background grabs run on a small thread pool: a
 * worker finds the media file, decodes a frame and saves it, then posts the result to the main
 * queue, where the caller's function gets it. Other methods grab at once on the calling thread,
 * from an open asset, the player's current item or a URL. Saving and loading both go through the
 * same path check, so a uuid it refuses is neither written nor read. Once stopped_ is set, new
 * requests are ignored and late results dropped.
 */
#include "cloud/QBVideoThumbnailManager.h"

#include "model/MediaTime.h"

#include "state/AppState.h"
#include "cloud/CloudResources.h"
#include "cloud/PlayerPosition.h"
#include "cloud/SecurityBookmark.h"
#include "model/QBFile.h"
#include "platform/media/MediaImageGenerator.h"
#include "platform/system/AppPaths.h"
#include "platform/system/MainQueue.h"
#include "platform/system/PrivateFiles.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPointer>
#include <QRegularExpression>

namespace {

const QString kThumbnailsFolderName = QStringLiteral("Thumbnails");

// Returns null when the generator yields no image; the reason is then in `error`, which callers
// use to tell a failed decode from other errors.
ImagePtr grab(MediaImageGenerator& generator, const MediaTime& time, MediaError* error) {
  MediaTime actual;
  QImage image = generator.copyImageAtTime(time, &actual, error);
  if (image.isNull()) return nullptr;
  return std::make_shared<QImage>(std::move(image));
}

}  // namespace

QBVideoThumbnailManager::QBVideoThumbnailManager(QObject* parent)
    : QObject(parent), folder_(AppPaths::dataFolder() + QLatin1Char('/') + kThumbnailsFolderName) {
  // Two decoders at a time: a long list fills in steadily without taking every core from playback.
  grabs_.setMaxThreadCount(2);
}

QBVideoThumbnailManager::~QBVideoThumbnailManager() {
  stopGrabs();
  // A grab still decoding its frame after the bound is waited for by the pool itself.
}

// The flag goes up before the queue is cleared, so a grab that slips past the clearing still sees
// it and returns. The result is false if a worker is still busy after boundMs.
bool QBVideoThumbnailManager::stopGrabs(int boundMs) {
  stopped_ = true;
  grabs_.clear();
  grabbing_.clear();
  return grabs_.waitForDone(boundMs);
}

// The bookmark wins when it resolves; otherwise the stored path serves, if it is absolute and
// names an existing file. An empty string means the media can't be found.
QString QBVideoThumbnailManager::resolvedMediaPath(const MediaLocation& location) {
  if (!location.bookmark.isEmpty())
    if (const auto resolved = securityBookmark::resolveBookmarkData(location.bookmark)) return resolved->path;
  if (!location.path.isEmpty() && QDir::isAbsolutePath(location.path) && QFileInfo(location.path).isFile())
    return location.path;
  return QString();
}

void QBVideoThumbnailManager::grabThumbnailInBackground(const QString& uuid, const MediaLocation& location,
                                                        const MediaTime& time,
                                                        std::function<void(const ImagePtr&)> delivered) {
  // A second request for a uuid still in grabbing_ is dropped along with its callback: ask twice
  // for "a" in quick succession and only the first `delivered` can run.
  if (uuid.isEmpty() || grabbing_.contains(uuid) || stopped_) return;
  grabbing_.insert(uuid);
  // Copied before the worker starts, so the decode doesn't read maxSize_ from another thread.
  const QSize size = maxSize_;
  // Taken here, on the main thread, and checked where the result arrives.
  QPointer<QBVideoThumbnailManager> self(this);
  grabs_.start([this, self, uuid, location, time, size, delivered = std::move(delivered)] {
    // A stop while this grab waited for a worker: it never starts.
    if (stopped_) return;
    ImagePtr image;
    // Stays false when no path was found or decoding failed. With no image either, `delivered` is
    // then not called at all.
    bool unsupported = false;
    const QString path = resolvedMediaPath(location);
    if (!path.isEmpty()) {
      MediaError error;
      // One decoder thread per grab: two grabs take two cores at most, whatever the codec.
      image = frameForURL(QUrl::fromLocalFile(path), time, size, &error, 1);
      // Saved before the result is posted, so the write has been tried by the time `delivered`
      // runs.
      if (image)
        saveThumbnail(image, uuid);
      else
        unsupported = error.code != MediaError::DecodeFailed;
    }
    MainQueue::post([self, uuid, image, unsupported, delivered] {
      // A stop may come between the post and this call. stopGrabs has already emptied grabbing_,
      // so leaving early strands no uuid there.
      if (!self || self->stopped_) return;
      self->grabbing_.remove(uuid);
      // The resource images are shared and cached on the main thread.
      const ImagePtr result = unsupported ? cloudResources::imageNamed(QStringLiteral("unsupported codec thumbnail")) : image;
      if (result && delivered) delivered(result);
    });
  });
}

// Zero tolerance on both sides asks for the frame at exactly `time`, whereas frameForURL leaves
// the generator's default tolerances.
ImagePtr QBVideoThumbnailManager::createImageForAsset(const MediaAssetPtr& asset, const MediaTime& time) const {
  if (!asset) return nullptr;
  MediaImageGenerator generator(asset);
  generator.setMaximumSize(maxSize_);
  generator.setAppliesPreferredTrackTransform(true);
  generator.setRequestedTimeToleranceBefore(MediaTime::zero());
  generator.setRequestedTimeToleranceAfter(MediaTime::zero());
  MediaError error;
  return grab(generator, time, &error);
}

ImagePtr QBVideoThumbnailManager::createImageForSimpleFile() {
  if (!ad_ || !ad_->currentFile() || !player_ || !player_->hasCurrentItem()) return nullptr;
  ImagePtr image;
  if (const MediaAssetPtr asset = player_->currentItemAsset()) {
    MediaImageGenerator generator(asset);
    generator.setMaximumSize(maxSize_);
    generator.setAppliesPreferredTrackTransform(true);
    generator.setRequestedTimeToleranceBefore(MediaTime::zero());
    generator.setRequestedTimeToleranceAfter(MediaTime::zero());
    MediaError error;
    image = grab(generator, player_->currentTime(), &error);
  }
  if (!image) image = cloudResources::imageNamed(QStringLiteral("unsupported codec thumbnail"));
  // Whichever picture was chosen is saved, even the unsupported codec one; the background grab
  // saves only real frames.
  saveThumbnail(image, ad_->currentFile()->uuid());
  return image;
}

ImagePtr QBVideoThumbnailManager::frameForURL(const QUrl& url, const MediaTime& time, QSize maxSize, MediaError* error,
                                              int decoderThreads) {
  MediaImageGenerator generator(MediaAsset::assetWithPath(url.isLocalFile() ? url.toLocalFile() : url.path()));
  generator.setMaximumSize(maxSize);
  generator.setAppliesPreferredTrackTransform(true);
  generator.setDecoderThreads(decoderThreads);
  return grab(generator, time, error);
}

// Null means decoding failed; other errors give the unsupported codec picture. Nothing is saved
// here.
ImagePtr QBVideoThumbnailManager::createImageForURL(const QUrl& url, const MediaTime& time) const {
  MediaError error;
  if (ImagePtr image = frameForURL(url, time, maxSize_, &error)) return image;
  if (error.code == MediaError::DecodeFailed) return nullptr;
  return cloudResources::imageNamed(QStringLiteral("unsupported codec thumbnail"));
}

QString QBVideoThumbnailManager::thumbnailPathForFileUUID(const QString& uuid) const {
  // The uuid becomes a file name, so "../x" is refused for its dots and slash.
  static const QRegularExpression kKey(QStringLiteral("^[0-9A-Za-z_-]{1,64}$"));
  if (!kKey.match(uuid).hasMatch()) {
    qWarning() << "refused thumbnail key" << uuid.left(80);
    return QString();
  }
  const QString path = folder_ + QLatin1Char('/') + uuid + QStringLiteral(".jpg");
  // A thumbnail that is a link somewhere else is refused too.
  const QFileInfo info(path);
  const QString folder = QFileInfo(folder_).canonicalFilePath();
  // An existing file or link is followed to its real place: a link to /tmp/x.jpg gives /tmp, which
  // differs from the folder. For a file not yet written, the folder's own real path is used.
  const QString parent = info.exists() || info.isSymLink() ? QFileInfo(info.canonicalFilePath()).absolutePath()
                                                            : QFileInfo(info.absolutePath()).canonicalFilePath();
  if (!folder.isEmpty() && parent != folder) {
    qWarning() << "refused thumbnail outside its folder" << uuid;
    return QString();
  }
  return path;
}

ImagePtr QBVideoThumbnailManager::getThumbnailForFileUUID(const QString& uuid) const {
  const QString path = thumbnailPathForFileUUID(uuid);
  if (path.isEmpty() || !QFileInfo::exists(path)) return nullptr;
  auto image = std::make_shared<QImage>();
  if (!image->load(path, "JPEG")) return nullptr;
  return image;
}

// The folder is made first because the path check compares against its real path, which is empty
// until the folder exists.
void QBVideoThumbnailManager::saveThumbnail(const ImagePtr& image, const QString& uuid) const {
  if (!PrivateFiles::makeFolder(folder_)) return;
  const QString path = thumbnailPathForFileUUID(uuid);
  if (path.isEmpty() || !image || image->isNull()) return;

  // Encoded in memory first, so a failed encoding returns before the file on disk is touched.
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "JPEG");
  if (!writer.write(*image)) {
    qWarning() << "thumbnail not encoded:" << writer.errorString();
    return;
  }
  const QString failure = PrivateFiles::writeFile(path, data);
  if (!failure.isEmpty()) qWarning().noquote() << "thumbnail not written:" << failure;
}

#include "moc_QBVideoThumbnailManager.cpp"
