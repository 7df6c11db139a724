#pragma once

#include "exchange/library/FcpxDocument.h"
#include "model/MediaTime.h"
#include "model/QBModelFwd.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <vector>

// The import of a clip from the editor's library: what the document says about the clip (its kind,
// its media files and where each sits in the clip, the editor's roles and enabled components, its
// timecode) as a plan made on the main thread from the document alone, and the channel rules
// applied to a media file once its tracks are known. Pure: no media is opened here.
namespace clipimport {

// A complex clip may bring this many media files at the most.
inline constexpr int kMaximumMediaFiles = 100;

// An audio-channel-source of a clip: its source channels (from 1), role and whether it is active.
struct ChannelSource {
  QList<int> channels;
  QString role;
  bool active = true;
};

// One media file of a clip, before its asset is opened.
struct ClipMediaSource {
  QUrl url;
  MediaTime duration = MediaTime::invalid();  // the asset's length; invalid when not given
  bool hasVideo = false;
  MediaTime sourceDelay = MediaTime::zero();
  MediaTime sourceDuration = MediaTime::zero();
  MediaTime compositeDelay = MediaTime::zero();
  QString audioRole;                      // an asset-clip's audioRole
  std::optional<QMap<QString, QString>> roleMap;  // source channel number text -> role
  std::vector<ChannelSource> channelSources;
  QStringList inactiveSyncRoles;          // roles a synchronized clip's sync source turns off
  bool showVideo = false;                 // shown when the media has video (decided by the builder)
  QString angleName;                      // multicam only
  QString angleUID;
  bool silent = false;                    // a multicam angle that is not an audio angle
};

struct Timecode {
  MediaTime start = MediaTime::invalid();
  bool dropFrame = false;
  MediaTime frameDuration = MediaTime::invalid();
  uint32_t frameQuanta = 0;
};

// What a clip item becomes.
struct ClipPlan {
  enum class Outcome { Import, FileFailure, ClipFailure };
  Outcome outcome = Outcome::Import;
  qint64 fileType = 0;   // QBFileType: 2 audio, 3 multicam, 4 synchronized, 5 video, 6 compound
  QString name;
  MediaTime duration = MediaTime::zero();
  QString fcpxUID;        // simple clips
  QString fcpxClipName;   // complex clips
  QString fcpxEventName;
  std::vector<ClipMediaSource> media;
  Timecode timecode;
};

// The plan of one clip element of the dropped document.
ClipPlan planClip(XmlDocument& document, pugi::xml_node clip);

// The media file of clip C with parent P (may be null) in the top-level clip T; none when its
// source offset comes out negative or its asset cannot be read.
std::optional<ClipMediaSource> mediaSourceForClip(XmlDocument& document, pugi::xml_node clip, pugi::xml_node parent,
                                          pugi::xml_node topLevel);
// The three builders; none when the clip holds what cannot be imported.
std::optional<std::vector<ClipMediaSource>> compoundMedia(XmlDocument& document, pugi::xml_node refClip, pugi::xml_node media);
std::optional<std::vector<ClipMediaSource>> multicamMedia(XmlDocument& document, pugi::xml_node mcClip, pugi::xml_node media);
std::optional<std::vector<ClipMediaSource>> syncMedia(XmlDocument& document, pugi::xml_node syncClip);
// The timecode carried by an element: start (or tcStart), DF, and its format's frame duration.
Timecode timecodeFromElement(const XmlDocument& document, pugi::xml_node element);
// The channel roles of a clip's audio elements for an asset: channel number text -> role.
std::optional<QMap<QString, QString>> roleMapping(pugi::xml_node clip, const QString& assetId);

// The channels of a media file once its tracks are made: roles, active components, a sync
// clip's inactive roles and a silent angle. `isAudioFile` for media without video.
void applyChannelRules(const ClipMediaSource& source, QBMediaFile& mediaFile, bool isAudioFile);

// The layout of one editor audio component from a track's channel layout: 2 for stereo, 6 for
// 5.1 and 5.1(side), else 1.
int64_t audioLayoutForChannelLayout(const QString& layoutName);

// The clip alert for the names listed: message and informative text.
std::pair<QString, QString> clipAlertTexts(const QStringList& names);

}  // namespace clipimport
