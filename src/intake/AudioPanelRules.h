#pragma once

#include "model/QBModelFwd.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <vector>

// What the audio configuration panel decides, as functions of the media files it shows: row
// heights and the panel's height, the file and track rows' content, the checkbox states, the
// stereo and monitoring choice. The panel's widgets only show what these answer.
namespace audiopanel {

inline constexpr double kBottomRowHeight = 40;
inline constexpr double kFileRowHeight = 26;
inline constexpr double kTrackRowMargin = 10;  // 5 above the channel lines and 5 below
inline constexpr double kChannelLineHeight = 40;
inline constexpr double kEmptyTrackRowHeight = 1;  // offline, or no audio track
// What the pending list keeps of the files-list container's height for everything but the panel
// (20 + 44 + 94 + 94 + 47), and the shortfall applied to a height that had to be capped.
inline constexpr double kFilesListReserve = 299;
inline constexpr double kCappedShortfall = 20;

// The file checkbox's state: on, off or mixed.
inline constexpr int kChannelsOn = 1;
inline constexpr int kChannelsOff = 0;
inline constexpr int kChannelsMixed = -1;

// Channels over all audio tracks of a media file.
int channelCount(const QBMediaFile& mediaFile);
// Online and with at least one audio track: only then are its channels shown.
bool showsChannels(const QBMediaFile& mediaFile);

// 1 when every channel is on (or there are no tracks), 0 when none is on and some are off, -1 else
// (a mixture, or tracks without any channel).
int channelStatusForMediaFile(const QBMediaFile& mediaFile);
// More than one channel shown over all the media files.
bool hasMultipleChannels(const QList<QBMediaFilePtr>& mediaFiles);

// Table rows: two per media file, the file row (even) then its track row (odd).
inline int rowCount(const QList<QBMediaFilePtr>& mediaFiles) { return static_cast<int>(2 * mediaFiles.size()); }
double trackRowHeight(const QBMediaFile& mediaFile);
double rowHeight(const QList<QBMediaFilePtr>& mediaFiles, int row);
// The file rows show unless a pending file has only one media file.
bool fileRowsCount(bool isForPendingFiles, qsizetype mediaFileCount);

// The panel's height. `available` is the room the pending list leaves (the files-list container's
// height less the reserve and the custom words); none in open-file mode, which never caps.
struct PanelHeight {
  double height = 0;
  bool scrolls = false;  // capped: the table scrolls vertically
};
PanelHeight calculatePanelHeight(const QList<QBMediaFilePtr>& mediaFiles, bool isForPendingFiles,
                                 std::optional<double> available);
double availableHeight(double filesContainerHeight, double customWordsHeight);

// File row (even row) of the media file at `index`.
struct FileRow {
  QString checkboxTitle;  // "File %ld"
  bool checkboxHidden = false;
  bool checkboxEnabled = false;
  bool allowsMixedState = false;
  int checkboxState = kChannelsOn;
  QString checkboxToolTip;  // "Multicam angle: %@" or empty
  bool relinkHidden = false;
  QString name;
  QString nameToolTip;
  bool online = true;
};
FileRow fileRow(const QList<QBMediaFilePtr>& mediaFiles, int index, bool isForPendingFiles);

// One channel line of a track row.
struct ChannelLine {
  QBAudioChannelPtr channel;
  QString title;  // "Tk%ld Ch%ld", both from 1
  int tag = 0;    // the channel's index over all tracks of the media file
  bool checked = true;
  bool enabled = false;
  double waveformAlpha = 1.0;  // 1.0 on, 0.3 off
  QString iXMLName;
};
inline constexpr double kDisabledWaveformAlpha = 0.3;

struct TrackRow {
  bool showsChannels = false;  // else the overlay hides and the row is 1 point high
  double height = kEmptyTrackRowHeight;
  std::vector<ChannelLine> lines;
};
TrackRow trackRow(const QList<QBMediaFilePtr>& mediaFiles, int index);

// Where a track row's scrub overlay stands for a pending file that is not playing: its last
// position over its duration; 0 while the duration is 0.
double overlayPosition(qint64 lastMediaTimeMs, qint64 durationMs);
// A position over a duration in seconds; 0 while the duration is 0 (an item not ready yet).
double proportion(double seconds, double durationSeconds);

// The enabled channels over the online media files are one stereo pair: two channels of one track,
// both among its first two.
bool isStereoAvailable(const QList<QBMediaFilePtr>& mediaFiles);

// The open file's monitoring as it applies now: mono is forced unless a stereo pair is enabled.
struct Monitoring {
  bool stereoAvailable = false;
  bool mono = true;
  qint64 gainDb = 0;
};
// `entry` is the open file's local data entry (QBMonoDownmix, QBGainDb).
Monitoring monitoringSettings(const QList<QBMediaFilePtr>& mediaFiles, const QVariantMap& entry);

// The index of a channel among its own track's channels; none when it is not there.
std::optional<int> indexInTrack(const QBAudioChannelPtr& channel);

}  // namespace audiopanel

// The gain meter's geometry and arithmetic: the level bar on its dB scale, the knob's gain from a
// position and its text.
namespace gainmeter {

inline constexpr int kMinGainDb = -12;
inline constexpr int kMaxGainDb = 12;
inline constexpr double kFloorDb = -70;
inline constexpr double kFallDbPerSecond = 24;
inline constexpr double kKnobRadius = 11;
inline constexpr double kPillHeight = 24;
inline constexpr double kTrackInset = 12;
inline constexpr double kHoverDelaySeconds = 0.1;
inline constexpr double kKnobFadeSeconds = 0.2;
inline constexpr double kKnobFadeInterval = 1.0 / 60.0;

int clampGain(qint64 gainDb);
// The fraction of the groove the bar fills for a level in dBFS (piecewise linear).
double proportionForLevelDb(double levelDb);
// The next displayed level after a peak (linear, 1.0 full scale) `dt` seconds after the previous
// update: a rise shows at once, a fall goes at 24 dB/s; never below the floor.
double nextDisplayedLevel(double displayedDb, float peak, double dt);
// The gain under x: the fraction along the track, rounded half away from zero to whole dB.
int gainDbForPointX(double x, double width);
// "+5", "\u22123" (the minus sign), "0".
QString knobText(int gainDb);
// The knob's opacity one fade step later, not passing the target.
double stepKnobAlpha(double alpha, double target, double interval);

struct Geometry {
  QRectF pill;
  double trackMinX = 0;
  double trackMaxX = 0;
  double knobCenterX = 0;
  QRectF knob;
  QRectF groove;
};
Geometry geometry(double width, double height, int gainDb);

}  // namespace gainmeter
