#include "IntakeController.h"

#include "app/state/AppState.h"
#include "intake/MetadataTimecode.h"
#include "model/QBFile.h"
#include "model/QBFilePending.h"
#include "model/QBMediaFile.h"
#include "platform/media/MediaAsset.h"

#include <QFileInfo>
#include <algorithm>

IntakeController::IntakeController(AppState& ad, QObject* parent) : QObject(parent), ad_(ad) {}

void IntakeController::refreshPendingView() { emit pendingViewRefreshRequested(); }
void IntakeController::refreshBusyErrorStatus() { emit busyErrorStatusRefreshRequested(); }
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
  const MediaAssetPtr asset = media.asset() ? media.asset() : MediaAsset::assetWithPath(path);
  const auto tracks = asset ? asset->tracksWithMediaType(MediaType::Audio) : std::vector<AssetTrackPtr>{};
  if (tracks.empty()) return 0;
  const double rate = tracks.front()->sampleRate;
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
        if (value.isNull()) return std::nullopt;
        qsizetype from = 0, to = value.size();
        while (from < to && (value[from] == u' ' || value[from] == u'\t')) ++from;
        while (to > from && (value[to - 1] == u' ' || value[to - 1] == u'\t')) --to;
        return value.mid(from, to - from);
      };
      return metadatatimecode::mp3TimecodeFromTags(text("album"), text("artist"));
    }
  }
  const auto texts = readID3v1(path);
  if (!texts) return {};
  return metadatatimecode::mp3TimecodeFromTags(texts->album, texts->artist);
}

template <typename Target>
void writeTimecode(Target& target, const metadatatimecode::TimecodeFields& fields) {
  target.setTimecodeStart(fields.start);
  target.setTimecodeFrameDuration(fields.frameDuration);
  target.setTimecodeFrameQuanta(fields.frameQuanta);
  target.setTimecodeIsDropFrame(fields.dropFrame);
}

}  // namespace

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

std::optional<QStringList> IntakeController::getiXMLTrackNamesFromURL(const QUrl& url) {
  if (!url.isLocalFile() || QFileInfo(url.toLocalFile()).suffix().toLower() != u"wav") return std::nullopt;
  return metadatatimecode::readIXMLTrackNames(url.toLocalFile());
}

QUrl IntakeController::getFirstMediaFileURLFromCurrentFile() const {
  const QBFilePtr& file = ad_.currentFile();
  if (!file || file->mediaFiles().isEmpty() || !file->mediaFiles().front()) return {};
  return mediaFileURL(*file->mediaFiles().front());
}

void IntakeController::resetAudioTrackCellStackView() {}
void IntakeController::setAudioConfigurationMediaFiles(const QList<QBMediaFilePtr>&) {}
void IntakeController::refreshDisplay() {}
void IntakeController::restoreWaveformsForMediaFile(const QBMediaFilePtr&, qint64) {}
MediaAssetPtr IntakeController::createAssetWithMediaFiles(const QList<QBMediaFilePtr>&, const MediaTime&) {
  return nullptr;
}

std::vector<QBFilePendingPtr> IntakeController::createFileDataFromURLs(const QList<QUrl>& urls) const {
  std::vector<QBFilePendingPtr> files;
  for (const QUrl& url : urls) {
    auto pending = std::make_shared<QBFilePending>();
    auto media = std::make_shared<QBMediaFile>();
    media->setFilePath(url.toLocalFile());
    pending->setMediaFiles({media});
    pending->setName(QFileInfo(url.toLocalFile()).completeBaseName());
    files.push_back(std::move(pending));
  }
  return files;
}

void IntakeController::addFilesData(const std::vector<QBFilePendingPtr>& files, qsizetype index) {
  std::vector<QBFilePendingPtr> list = ad_.filesPending();
  const auto at = list.begin() + std::clamp<qsizetype>(index, 0, qsizetype(list.size()));
  list.insert(at, files.begin(), files.end());
  ad_.setFilesPending(std::move(list));
  refreshPendingView();
}

void IntakeController::setPendingFilesEnabled(bool enabled) {
  pendingFilesEnabled_ = enabled;
  emit pendingFilesEnabledChanged(enabled);
}
