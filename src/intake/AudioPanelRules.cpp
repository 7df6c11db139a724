/*
 * Works out what the audio panel shows and how tall it is, and does the arithmetic of the gain
 * control with its level meter. The functions keep no state: they read the media files, or plain
 * numbers, and return values for the caller to draw. Row heights, the panel height and the channel
 * lines rest on the same channel walk and the same test for showing channels, so a change to
 * either moves them together. Gains are whole decibels from -12 to 12 on the track, and levels
 * become fractions of the meter.
 */
#include "intake/AudioPanelRules.h"

#include "cloud/LocalFileData.h"
#include "model/QBAudioChannel.h"
#include "model/QBAudioTrack.h"
#include "model/QBMediaFile.h"

#include <QFileInfo>
#include <QObject>

#include <algorithm>
#include <cmath>
#include <limits>

namespace audiopanel {

namespace {

// Null tracks and channels are skipped here, so counts and heights built on this walk cover
// existing channels only.
template <typename Visit>
void forEachChannel(const QBMediaFile& mediaFile, Visit visit) {
  for (const QBAudioTrackPtr& track : mediaFile.audioTracks())
    if (track)
      for (const QBAudioChannelPtr& channel : track->audioChannels())
        if (channel) visit(track, channel);
}

bool hasAudioTrack(const QBMediaFile& mediaFile) { return !mediaFile.audioTracks().isEmpty(); }

QString lastPathComponent(const QString& path) { return QFileInfo(path).fileName(); }

}  // namespace

int channelCount(const QBMediaFile& mediaFile) {
  int count = 0;
  forEachChannel(mediaFile, [&count](const QBAudioTrackPtr&, const QBAudioChannelPtr&) { ++count; });
  return count;
}

bool showsChannels(const QBMediaFile& mediaFile) { return mediaFile.mediaOnline() && hasAudioTrack(mediaFile); }

// A file without tracks counts as on. Tracks that hold no channels at all set neither flag and
// come out as mixed, like a file with one channel on and one off.
int channelStatusForMediaFile(const QBMediaFile& mediaFile) {
  if (!hasAudioTrack(mediaFile)) return kChannelsOn;
  bool anyOn = false;
  bool anyOff = false;
  forEachChannel(mediaFile, [&](const QBAudioTrackPtr&, const QBAudioChannelPtr& channel) {
    (channel->enabled() ? anyOn : anyOff) = true;
  });
  if (anyOn && !anyOff) return kChannelsOn;
  if (!anyOn && anyOff) return kChannelsOff;
  return kChannelsMixed;
}

bool hasMultipleChannels(const QList<QBMediaFilePtr>& mediaFiles) {
  if (mediaFiles.isEmpty()) return false;
  // Two media files are enough whatever they hold; tracks and channels are looked at only when
  // there is a single file.
  if (mediaFiles.size() > 1) return true;
  const QBMediaFilePtr& only = mediaFiles.first();
  if (!only) return false;
  const auto& tracks = only->audioTracks();
  if (tracks.size() > 1) return true;
  return !tracks.isEmpty() && tracks.first() && tracks.first()->audioChannels().size() > 1;
}

double trackRowHeight(const QBMediaFile& mediaFile) {
  if (!showsChannels(mediaFile)) return kEmptyTrackRowHeight;
  return kChannelLineHeight * channelCount(mediaFile) + kTrackRowMargin;
}

// Even rows are file rows and odd rows the track rows below them, so row 3 belongs to media file 3
// / 2 = 1. Row -1 has remainder -1 and index 0, which is why negative rows need their own test.
double rowHeight(const QList<QBMediaFilePtr>& mediaFiles, int row) {
  if (row % 2 == 0) return kFileRowHeight;
  const qsizetype index = row / 2;
  if (row < 0 || index >= mediaFiles.size() || !mediaFiles[index]) return kEmptyTrackRowHeight;
  return trackRowHeight(*mediaFiles[index]);
}

// File rows are left out in one case: a pending file with exactly one media file.
bool fileRowsCount(bool isForPendingFiles, qsizetype mediaFileCount) { return !isForPendingFiles || mediaFileCount != 1; }

// This can be negative in a small container; calculatePanelHeight then fits no media file and
// returns the bottom row less the shortfall, marked as capped.
double availableHeight(double filesContainerHeight, double customWordsHeight) {
  return filesContainerHeight - kFilesListReserve - customWordsHeight;
}

// Adds up the full height first and returns it when it fits. The second pass, for pending files
// only, builds a smaller height from whole lines.
PanelHeight calculatePanelHeight(const QList<QBMediaFilePtr>& mediaFiles, bool isForPendingFiles,
                                 std::optional<double> available) {
  const bool fileRows = fileRowsCount(isForPendingFiles, mediaFiles.size());
  double full = kBottomRowHeight;
  for (const QBMediaFilePtr& mediaFile : mediaFiles) {
    if (fileRows) full += kFileRowHeight;
    full += mediaFile ? trackRowHeight(*mediaFile) : kEmptyTrackRowHeight;
  }
  // No given height counts as endless room, so the panel is not capped.
  const double room = isForPendingFiles && available ? *available : std::numeric_limits<double>::max();
  if (!isForPendingFiles || full <= room) return {full, false};

  // Only whole channel lines go in; a media file starts only when its file row and one line fit.
  const double fileRow = fileRows ? kFileRowHeight : 0;
  double capped = kBottomRowHeight;
  for (const QBMediaFilePtr& mediaFile : mediaFiles) {
    // With room for the bottom row, the file row, 5 and two and a half lines, this test passes,
    // two lines are added below and the third is refused.
    if (room < capped + fileRow + 5 + kChannelLineHeight) break;
    capped += fileRow + 5;
    if (mediaFile)
      forEachChannel(*mediaFile, [&](const QBAudioTrackPtr&, const QBAudioChannelPtr&) {
        // The walk cannot be left early, but lines are equally tall, so after one is refused the
        // later ones are refused too.
        if (capped + kChannelLineHeight <= room) capped += kChannelLineHeight;
      });
    // The closing 5 is added only while another file row, its 5 and one line would still fit after
    // it.
    if (capped + kFileRowHeight + 5 + kChannelLineHeight <= room) capped += 5;
  }
  return {capped - kCappedShortfall, true};
}

FileRow fileRow(const QList<QBMediaFilePtr>& mediaFiles, int index, bool isForPendingFiles) {
  FileRow row;
  // An index out of range or a null media file gives a row with its default values.
  if (index < 0 || index >= mediaFiles.size() || !mediaFiles[index]) return row;
  const QBMediaFile& m = *mediaFiles[index];
  row.online = m.mediaOnline();
  row.checkboxTitle = QStringLiteral("File %1").arg(index + 1);
  row.checkboxHidden = mediaFiles.size() == 1;
  row.checkboxEnabled = m.mediaOnline() && hasAudioTrack(m);
  row.checkboxState = channelStatusForMediaFile(m);
  row.allowsMixedState = row.checkboxState == kChannelsMixed;
  if (!m.fcpxMulticamAngleName().isEmpty())
    row.checkboxToolTip = QObject::tr("Multicam angle: %1").arg(m.fcpxMulticamAngleName());
  row.relinkHidden = isForPendingFiles;

  const QString urlPath = m.url().path();
  // An online file is named after the URL it is read from, which may differ from the stored path
  // once it is relinked; the stored path is the fallback.
  if (m.mediaOnline() && !urlPath.isEmpty()) row.name = lastPathComponent(urlPath);
  else if (!m.filePath().isEmpty()) row.name = lastPathComponent(m.filePath());
  else row.name = QObject::tr("Unknown file name");

  // Equal paths are tested first, so the tool tip shows the bare path in that case, whether the
  // file is online or not.
  if (m.filePath() == urlPath) row.nameToolTip = m.filePath();
  else if (m.mediaOnline()) row.nameToolTip = QStringLiteral("ORIGINAL FILE:\n%1\n\nRELINKED FILE:\n%2").arg(m.filePath(), urlPath);
  else row.nameToolTip = QStringLiteral("MISSING FILE:\n%1").arg(m.filePath());
  return row;
}

TrackRow trackRow(const QList<QBMediaFilePtr>& mediaFiles, int index) {
  TrackRow row;
  if (index < 0 || index >= mediaFiles.size() || !mediaFiles[index]) return row;
  const QBMediaFile& m = *mediaFiles[index];
  row.height = trackRowHeight(m);
  row.showsChannels = showsChannels(m);
  if (!row.showsChannels) return row;
  // A lone channel can never be switched off.
  const bool switchable = hasMultipleChannels(mediaFiles);
  int tag = 0;
  int trackNumber = 0;
  for (const QBAudioTrackPtr& track : m.audioTracks()) {
    ++trackNumber;
    if (!track) continue;
    int channelNumber = 0;
    for (const QBAudioChannelPtr& channel : track->audioChannels()) {
      ++channelNumber;
      if (!channel) continue;
      ChannelLine line;
      line.channel = channel;
      line.title = QStringLiteral("Tk%1 Ch%2").arg(trackNumber).arg(channelNumber);
      // Tags run on across the tracks of one media file: after a first track with two channels,
      // "Tk2 Ch1" gets tag 2 + 1 - 1 = 2. A null channel gets no line but keeps its number and
      // tag, so the others do not shift.
      line.tag = tag + channelNumber - 1;
      line.checked = channel->enabled();
      line.enabled = switchable;
      line.waveformAlpha = channel->enabled() ? 1.0 : kDisabledWaveformAlpha;
      line.iXMLName = channel->iXMLName();
      row.lines.push_back(std::move(line));
    }
    tag += static_cast<int>(track->audioChannels().size());
  }
  return row;
}

double proportion(double seconds, double durationSeconds) {
  // Written as a negation so that a duration that is not a number also gives 0. The result is not
  // limited to 1: a position past the end gives more.
  if (!(durationSeconds > 0)) return 0;
  return seconds / durationSeconds;
}

double overlayPosition(qint64 lastMediaTimeMs, qint64 durationMs) {
  // 1500 ms of 6000 ms gives 1.5 / 6 = 0.25.
  return proportion(static_cast<double>(lastMediaTimeMs) / 1000.0, static_cast<double>(durationMs) / 1000.0);
}

// The position counts within the channel's own track, from 0; a channel with no parent, or one its
// parent does not list, has none.
std::optional<int> indexInTrack(const QBAudioChannelPtr& channel) {
  if (!channel) return std::nullopt;
  const QBAudioTrackPtr track = channel->parentAudioTrack();
  if (!track) return std::nullopt;
  const qsizetype k = track->audioChannels().indexOf(channel);
  if (k < 0) return std::nullopt;
  return static_cast<int>(k);
}

bool isStereoAvailable(const QList<QBMediaFilePtr>& mediaFiles) {
  std::vector<std::pair<const QBAudioTrack*, qsizetype>> enabled;
  for (const QBMediaFilePtr& mediaFile : mediaFiles) {
    if (!mediaFile || !mediaFile->mediaOnline()) continue;
    for (const QBAudioTrackPtr& track : mediaFile->audioTracks()) {
      if (!track) continue;
      const auto& channels = track->audioChannels();
      for (qsizetype k = 0; k < channels.size(); ++k)
        if (channels[k] && channels[k]->enabled()) enabled.emplace_back(track.get(), k);
    }
  }
  // Two entries of the same track with positions up to 1 must be its first two channels. A third
  // enabled channel in any online file rules stereo out.
  return enabled.size() == 2 && enabled[0].first == enabled[1].first && enabled[0].second <= 1 && enabled[1].second <= 1;
}

Monitoring monitoringSettings(const QList<QBMediaFilePtr>& mediaFiles, const QVariantMap& entry) {
  Monitoring m;
  m.stereoAvailable = isStereoAvailable(mediaFiles);
  // The stored choice counts only while stereo is possible. An entry without the key reads as
  // false, so stereo is the default then.
  m.mono = m.stereoAvailable ? entry.value(localData::kMonoDownmix).toBool() : true;
  m.gainDb = gainmeter::clampGain(entry.value(localData::kGainDb).toLongLong());
  return m;
}

}  // namespace audiopanel

namespace gainmeter {

// Limited while still 64 bits wide, so a huge stored number ends at a limit and does not wrap when
// narrowed to int.
int clampGain(qint64 gainDb) { return static_cast<int>(std::clamp<qint64>(gainDb, kMinGainDb, kMaxGainDb)); }

// Straight pieces that meet at their ends: at -20 dB both neighbours give 0.5, at -30 dB both give
// 0.3. The top 20 dB take half of the meter; -25 dB gives 0.3 + 0.02 * 5 = 0.4.
double proportionForLevelDb(double l) {
  if (l >= 0) return 1;
  if (l >= -20) return 0.5 + 0.025 * (l + 20);
  if (l >= -30) return 0.3 + 0.02 * (l + 30);
  if (l >= -40) return 0.15 + 0.015 * (l + 40);
  if (l >= -50) return 0.075 + 0.0075 * (l + 50);
  if (l >= -60) return 0.025 + 0.005 * (l + 60);
  if (l >= -70) return 0.0025 * (l + 70);
  return 0;
}

// A louder peak shows at once, while a quieter one lets the display sink at a fixed rate. A peak
// of 0.5 is about -6 dB; zero has no logarithm and counts as the floor.
double nextDisplayedLevel(double displayedDb, float peak, double dt) {
  double level = peak > 0 ? 20.0 * std::log10(static_cast<double>(peak)) : kFloorDb;
  if (!(level > displayedDb)) level = displayedDb - kFallDbPerSecond * dt;
  return std::max(level, kFloorDb);
}

int gainDbForPointX(double x, double width) {
  const double minX = kTrackInset;
  const double maxX = width - kTrackInset;
  // A control too narrow to hold a track gives 0, hence -12 dB, and avoids dividing by zero or
  // less.
  double f = maxX > minX ? (x - minX) / (maxX - minX) : 0.0;
  f = std::clamp(f, 0.0, 1.0);
  // Three quarters along the track gives 24 * 0.75 - 12 = 6 dB; the clamp above keeps points
  // outside the track at -12 or 12.
  return static_cast<int>(std::lround(24.0 * f)) - 12;
}

QString knobText(int gainDb) {
  // Zero has no sign. The negative sign is the true minus character, so the number after it is
  // made from the absolute value.
  const QString sign = gainDb >= 1 ? QStringLiteral("+") : gainDb < 0 ? QStringLiteral("\u2212") : QString();
  return sign + QString::number(std::abs(gainDb));
}

// Moves at a steady speed, a full change from 0 to 1 taking kKnobFadeSeconds; min and max stop it
// at the target when a step would go past.
double stepKnobAlpha(double alpha, double target, double interval) {
  const double step = interval / kKnobFadeSeconds;
  return target > alpha ? std::min(target, alpha + step) : std::max(target, alpha - step);
}

Geometry geometry(double width, double height, int gainDb) {
  Geometry g;
  g.pill = QRectF(0, (height - kPillHeight) / 2, width, kPillHeight);
  g.trackMinX = kTrackInset;
  g.trackMaxX = width - kTrackInset;
  // The reverse of gainDbForPointX: 0 dB is 12 / 24, the middle of the track, and 6 dB is 18 / 24
  // = 0.75. The gain is not limited here, so it must already lie within -12 to 12 for the knob to
  // stay on the track.
  g.knobCenterX = g.trackMinX + (gainDb + 12) / 24.0 * (g.trackMaxX - g.trackMinX);
  const double midY = g.pill.center().y();
  g.knob = QRectF(g.knobCenterX - kKnobRadius, midY - kKnobRadius, 2 * kKnobRadius, 2 * kKnobRadius);
  // The groove is 8 high and reaches 4 past each end of the track, so the knob's centre stays
  // inside it at both limits.
  g.groove = QRectF(g.trackMinX - 4, midY - 4, (g.trackMaxX - g.trackMinX) + 8, 8);
  return g;
}

}  // namespace gainmeter
