#include "intake/AudioPanelWaveforms.h"

#include "state/AppState.h"
#include "cloud/MediaFileHelpers.h"
#include "model/QBAudioChannel.h"
#include "model/QBAudioTrack.h"
#include "model/QBMediaFile.h"
#include "platform/media/MediaAsset.h"
#include "platform/system/MainQueue.h"
#include "playback/QBWaveformManager.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QStorageInfo>

namespace {

// File systems reached over a network: their waveform reads are slow or cannot be made at all.
bool isNetworkFileSystem(const QByteArray& type) {
  static const QByteArray kNetwork[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "9p", "ceph",
                                        "glusterfs", "fuse.sshfs", "fuse.rclone", "davfs", "fuse.davfs2", "lustre"};
  for (const QByteArray& network : kNetwork)
    if (type == network) return true;
  return false;
}

}  // namespace

std::optional<bool> AudioPanelWaveforms::volumeIsLocal(const QString& path) {
  const QStorageInfo storage(QFileInfo(path).absolutePath());
  if (!storage.isValid()) return std::nullopt;
  return !isNetworkFileSystem(storage.fileSystemType());
}

void AudioPanelWaveforms::channelSettled(const QBAudioChannelPtr& channel) {
  if (QBWaveformManager* manager = ad_.waveformManager()) manager->channelWaveformLoaded(channel);
  else ad_.setWaveformsStillToLoad(ad_.waveformsStillToLoad() - 1);
}

bool AudioPanelWaveforms::restoreWaveformsForMediaFile(const QBMediaFilePtr& mediaFile, qint64 parentFileType) {
  if (!mediaFile) return true;
  QBWaveformManager* manager = ad_.waveformManager();
  if (manager) {
    const QList<QBAudioChannelPtr> restored = manager->restoreWaveformsForMediaFile(mediaFile);
    for (const QBAudioChannelPtr& channel : restored) channelSettled(channel);
    if (!restored.isEmpty()) return true;
  }

  auto eachChannel = [&mediaFile](const std::function<void(const QBAudioChannelPtr&)>& visit) {
    for (const QBAudioTrackPtr& track : mediaFile->audioTracks())
      if (track)
        for (const QBAudioChannelPtr& channel : track->audioChannels())
          if (channel) visit(channel);
  };

  // A media file whose tracks no longer match its asset (changed on disk), or that is not there,
  // cannot be read: its channels settle with whatever they hold.
  const QString path = mediaFile->url().isLocalFile() ? mediaFile->url().toLocalFile() : mediaFile->filePath();
  const MediaAssetPtr asset = mediaFile->asset() ? mediaFile->asset() : MediaAsset::assetWithPath(path);
  const bool layoutDiffers = !asset || MediaFileHelpers::createAudioLayoutTypeFromMediaFile(mediaFile) !=
                                           MediaFileHelpers::createAudioLayoutTypeFromAsset(asset);
  if (layoutDiffers || !mediaFile->mediaOnline()) {
    eachChannel([this](const QBAudioChannelPtr& channel) {
      channelSettled(channel);
      QPointer<QObject> view = channel->waveformView();
      MainQueue::post([view] {
        if (view) QMetaObject::invokeMethod(view, "showWaveformWithAnimationType", Q_ARG(int, 0));
      });
    });
    return true;
  }

  // Editor clips kept as MXF on a network volume are not read for waveforms: a maximum of 0 marks
  // the channel for the explanation its row shows.
  if (parentFileType >= QBFileTypeFCPXAudioClip && QFileInfo(path).suffix().compare(u"mxf", Qt::CaseInsensitive) == 0 &&
      volumeIsLocal_(path) == false) {
    eachChannel([this](const QBAudioChannelPtr& channel) {
      channel->setWaveformMax(0);
      channelSettled(channel);
    });
    return true;
  }

  if (!manager) return true;
  const auto& tracks = mediaFile->audioTracks();
  for (qsizetype k = 0; k < tracks.size(); ++k)
    if (tracks[k] && !tracks[k]->isGeneratingWaveform()) manager->startGeneratingWaveform(mediaFile, k, isForPendingFiles_);
  return false;
}
