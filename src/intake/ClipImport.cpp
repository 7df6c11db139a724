/*
 * Turns one clip element of an FCPXML document into a ClipPlan, and later puts roles and enabled
 * states on the channels of a media file. planClip picks the path by element name: a simple clip
 * goes straight to mediaSourceForClip, while a complex one passes through compoundMedia,
 * multicamMedia or syncMedia, which call mediaSourceForClip for the simple clips they gather.
 * Inside a complex clip a single source that cannot be made fails the whole clip, so there is no
 * partial import. applyChannelRules comes last, since it needs the tracks and channels to exist,
 * and it works from the role and silence fields filled in while planning.
 */
#include "intake/ClipImport.h"

#include "exchange/library/FcpxLookups.h"
#include "model/QBAudioChannel.h"
#include "model/QBAudioTrack.h"
#include "model/QBMediaFile.h"
#include "model/QBTimeConversions.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace clipimport {

namespace {

bool named(pugi::xml_node node, const char* name) { return std::strcmp(node.name(), name) == 0; }
bool isSimple(pugi::xml_node node) { return named(node, "asset-clip") || named(node, "clip"); }
bool isComplex(pugi::xml_node node) { return named(node, "mc-clip") || named(node, "ref-clip") || named(node, "sync-clip"); }

// An attribute's time; absent counts as zero, and so does a missing element.
MediaTime timeOf(pugi::xml_node node, const char* attribute) {
  if (!node || !node.attribute(attribute)) return MediaTime::zero();
  return qbtime::convertTimestringToCMTime(fcpxml::text(node, attribute));
}

MediaTime sub(MediaTime a, MediaTime b) { return MediaTime::subtract(a, b); }
MediaTime add(MediaTime a, MediaTime b) { return MediaTime::add(a, b); }
bool negative(MediaTime t) { return MediaTime::compare(t, MediaTime::zero()) < 0; }

// Enabled unless its "enabled" attribute says otherwise.
bool enabled(pugi::xml_node node) {
  const pugi::xml_attribute attribute = node.attribute("enabled");
  // Both "1" and "1.0" count as enabled. Text that is not a number reads as 0, so a value such as
  // "true" counts as disabled.
  return !attribute || attribute.as_double(0) == 1.0;
}

// The separator is a comma followed by a space: "1, 2" gives 1 and 2, while "1,2" stays one piece,
// fails toInt and gives an empty list.
QList<int> channelNumbers(const QString& text) {
  QList<int> out;
  for (const QString& piece : text.split(QStringLiteral(", "))) {
    bool ok = false;
    const int number = piece.toInt(&ok);
    if (ok) out << number;
  }
  return out;
}

// Descendants that are simple clips on a lane above (`above`) or below the storyline, highest lane
// first; clips sharing a lane stay in document order.
std::vector<pugi::xml_node> connectedClips(pugi::xml_node under, bool above) {
  std::vector<std::pair<long long, pugi::xml_node>> found;
  struct Walker : pugi::xml_tree_walker {
    std::vector<std::pair<long long, pugi::xml_node>>* out;
    bool above;
    bool for_each(pugi::xml_node& node) override {
      if (isSimple(node) && node.attribute("lane")) {
        const double lane = node.attribute("lane").as_double(0);
        // Lane 0 lies on neither side, so neither call returns such a clip.
        if (above ? lane > 0 : lane < 0) out->emplace_back(node.attribute("lane").as_llong(0), node);
      }
      return true;
    }
  } walker;
  walker.out = &found;
  walker.above = above;
  under.traverse(walker);
  // Descending order serves both sides: lanes 2, 1 above and -1, -2 below. The sort has to be
  // stable, or clips sharing a lane would lose their document order.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<pugi::xml_node> out;
  for (const auto& [lane, node] : found) out.push_back(node);
  return out;
}

// Appends the media of `clips`; false when one cannot be made.
bool appendMedia(XmlDocument& document, const std::vector<pugi::xml_node>& clips, bool storyline, pugi::xml_node parent,
                 pugi::xml_node topLevel, std::vector<ClipMediaSource>& out) {
  for (pugi::xml_node clip : clips) {
    // Storyline clips are placed against the parent handed in, connected ones against the element
    // that holds them in the document. That is why callers pass an empty parent for connected
    // clips.
    std::optional<ClipMediaSource> source = mediaSourceForClip(document, clip, storyline ? parent : clip.parent(), topLevel);
    if (!source) return false;
    // Video is shown for storyline clips only; a connected clip keeps hasVideo but stays hidden.
    source->showVideo = storyline && source->hasVideo;
    out.push_back(std::move(*source));
  }
  return true;
}

// The node `under` itself is not tested, which syncMedia relies on: a sync-clip is a complex clip
// too and would otherwise reject itself. With `deep` set the search covers all descendants and
// `includeGrandchildren` is not read.
bool anyEnabledComplex(pugi::xml_node under, bool deep, bool includeGrandchildren) {
  if (deep) {
    bool found = false;
    struct Walker : pugi::xml_tree_walker {
      bool* found;
      bool for_each(pugi::xml_node& node) override {
        if (isComplex(node) && enabled(node)) {
          *found = true;
          // Returning false ends the whole traversal, not just this branch; one hit is enough.
          return false;
        }
        return true;
      }
    } walker;
    walker.found = &found;
    under.traverse(walker);
    return found;
  }
  for (pugi::xml_node child = under.first_child(); child; child = child.next_sibling()) {
    if (isComplex(child) && enabled(child)) return true;
    if (!includeGrandchildren) continue;
    // The grandchildren are searched even when the child is a disabled complex clip, so an enabled
    // clip inside a disabled one still counts.
    for (pugi::xml_node grandchild = child.first_child(); grandchild; grandchild = grandchild.next_sibling()) {
      if (isComplex(grandchild) && enabled(grandchild)) return true;
    }
  }
  return false;
}

QString tr(const char* text) { return QCoreApplication::translate("ClipImport", text); }

}  // namespace

// An element counts only when it refers to this asset and has both a role and source channels;
// with none, the result is nullopt rather than an empty map. A srcCh of "1, 2" gives both "1" and
// "2" the element's role, and a later element replaces the role of a channel already entered.
std::optional<QMap<QString, QString>> roleMapping(pugi::xml_node clip, const QString& assetId) {
  QMap<QString, QString> map;
  bool any = false;
  const QByteArray id = assetId.toUtf8();
  struct Walker : pugi::xml_tree_walker {
    std::vector<pugi::xml_node> audio;
    bool for_each(pugi::xml_node& node) override {
      if (named(node, "audio")) audio.push_back(node);
      return true;
    }
  } walker;
  clip.traverse(walker);
  for (pugi::xml_node audio : walker.audio) {
    // An absent attribute reads as an empty string and would match an empty asset id, hence the
    // extra test for its presence.
    if (std::strcmp(audio.attribute("ref").value(), id.constData()) != 0 || !audio.attribute("ref")) continue;
    if (!audio.attribute("role") || !audio.attribute("srcCh")) continue;
    any = true;
    for (const QString& piece : fcpxml::text(audio, "srcCh").split(QStringLiteral(", ")))
      map.insert(piece, fcpxml::text(audio, "role"));
  }
  if (!any) return std::nullopt;
  return map;
}

// Callers still have to decide showVideo, which stays false here. The delays come from subtracting
// start times, because clip, parent and asset may each count from their own origin.
std::optional<ClipMediaSource> mediaSourceForClip(XmlDocument& document, pugi::xml_node clip, pugi::xml_node parent,
                                          pugi::xml_node topLevel) {
  const QString assetId = fcpxlookup::getAssetRefFromClip(clip);
  const std::optional<QBClipAssetData> asset = fcpxlookup::getDataFromAssetRef(document, assetId);
  if (!asset) return std::nullopt;
  ClipMediaSource source;
  source.url = asset->url;
  if (!asset->duration.isEmpty()) source.duration = qbtime::convertTimestringToCMTime(asset->duration);
  source.hasVideo = asset->hasVideo;
  // How far into the media the clip begins: a clip start of 3610 s on an asset starting at 3600 s
  // gives 10 s.
  source.sourceDelay = sub(timeOf(clip, "start"), qbtime::convertTimestringToCMTime(asset->start));
  source.sourceDuration = timeOf(clip, "duration");
  // The mere presence of a lane attribute makes a clip connected, whatever its value.
  const bool connected = bool(clip.attribute("lane"));
  const bool cutAtTop = named(topLevel, "ref-clip") || named(topLevel, "sync-clip");
  if (!connected || !cutAtTop) {
    // The offset is expressed in the parent's time, so the parent's start is taken off: offset
    // 3605 s in a parent starting at 3600 s gives 5 s. With an empty parent, as for multicam
    // angles, the offset is used as it stands.
    source.compositeDelay = sub(timeOf(clip, "offset"), timeOf(parent, "start"));
  } else {
    // Two steps: where the parent sits in the top-level clip, then where the clip sits in the
    // parent. A parent at 10 s in a top-level clip starting at 4 s gives 6 s; a clip offset of 102
    // s against a parent start of 100 s adds 2 s, so the result is 8 s.
    source.compositeDelay = add(sub(timeOf(parent, "offset"), timeOf(topLevel, "start")),
                              sub(timeOf(clip, "offset"), timeOf(parent, "start")));
    // The part before the top-level clip's start is cut off.
    if (negative(source.compositeDelay)) {
      // A composite delay of -3 s turns a source delay of 20 s into 23 s and a duration of 10 s
      // into 7 s. The delay must be reset last, as both lines above it still need the negative
      // value.
      source.sourceDelay = sub(source.sourceDelay, source.compositeDelay);
      source.sourceDuration = add(source.sourceDuration, source.compositeDelay);
      source.compositeDelay = MediaTime::zero();
    }
  }
  // Tested after the cut, so that it judges the source delay that will really be used.
  if (!source.sourceDelay.isNumeric() || negative(source.sourceDelay)) return std::nullopt;
  if (named(clip, "asset-clip") && clip.attribute("audioRole")) source.audioRole = fcpxml::text(clip, "audioRole");
  source.roleMap = roleMapping(clip, assetId);
  for (pugi::xml_node channel = clip.child("audio-channel-source"); channel;
       channel = channel.next_sibling("audio-channel-source")) {
    // Only the text "0" switches a channel source off.
    source.channelSources.push_back(
        {channelNumbers(fcpxml::text(channel, "srcCh")), fcpxml::text(channel, "role"), fcpxml::text(channel, "active") != u"0"});
  }
  if (named(topLevel, "sync-clip")) {
    // A sync-clip lists its role states separately for the storyline and for connected clips. Only
    // the list that fits this clip is read, so a role turned off for one group stays on in the
    // other.
    const char* wanted = connected ? "connected" : "storyline";
    for (pugi::xml_node syncSource = topLevel.child("sync-source"); syncSource; syncSource = syncSource.next_sibling("sync-source")) {
      if (std::strcmp(syncSource.attribute("sourceID").value(), wanted) != 0) continue;
      for (pugi::xml_node role = syncSource.child("audio-role-source"); role; role = role.next_sibling("audio-role-source")) {
        if (fcpxml::text(role, "active") == u"0") source.inactiveSyncRoles << fcpxml::text(role, "role");
      }
    }
  }
  return source;
}

std::optional<std::vector<ClipMediaSource>> compoundMedia(XmlDocument& document, pugi::xml_node refClip, pugi::xml_node media) {
  const pugi::xml_node spine = fcpxlookup::getSpineElementFromMediaElement(media);
  // Looks at the items of the spine and at what is directly inside them; an enabled complex clip
  // in either place rejects the compound clip.
  if (spine && anyEnabledComplex(spine, false, true)) return std::nullopt;
  std::vector<ClipMediaSource> out;
  std::vector<pugi::xml_node> storyline;
  for (pugi::xml_node child = spine.first_child(); child; child = child.next_sibling()) {
    if (isSimple(child)) storyline.push_back(child);
  }
  // The order of the result is the stacking order from top to bottom: lanes above, storyline,
  // lanes below. `out` may be partly filled when a call fails, and is then dropped.
  if (!appendMedia(document, connectedClips(media, true), false, {}, refClip, out) ||
      !appendMedia(document, storyline, true, refClip, refClip, out) ||
      !appendMedia(document, connectedClips(media, false), false, {}, refClip, out))
    return std::nullopt;
  return out;
}

std::optional<std::vector<ClipMediaSource>> multicamMedia(XmlDocument& document, pugi::xml_node mcClip, pugi::xml_node media) {
  const pugi::xml_node multicam = media.child("multicam");
  for (pugi::xml_node angle = multicam.child("mc-angle"); angle; angle = angle.next_sibling("mc-angle")) {
    for (pugi::xml_node child = angle.first_child(); child; child = child.next_sibling()) {
      // This covers angles that no mc-source selects as well, because the loop below builds media
      // for them too.
      if ((named(child, "ref-clip") || named(child, "sync-clip")) && enabled(child)) return std::nullopt;
    }
  }
  // Nested multicam elements of other media are not looked at: only the first multicam counts.
  QStringList audioAngles;
  std::optional<QString> videoAngle;
  // Audio angles add up, while a later video source replaces an earlier one, since at most one
  // angle is shown. "all" counts for both.
  for (pugi::xml_node source = mcClip.child("mc-source"); source; source = source.next_sibling("mc-source")) {
    const QString id = fcpxml::text(source, "angleID");
    const QString enable = fcpxml::text(source, "srcEnable");
    if (enable == u"all" || enable == u"audio") audioAngles << id;
    if (enable == u"all" || enable == u"video") videoAngle = id;
  }
  const auto angleExists = [&](const QString& id) {
    const QByteArray bytes = id.toUtf8();
    for (pugi::xml_node angle = multicam.child("mc-angle"); angle; angle = angle.next_sibling("mc-angle")) {
      if (angle.attribute("angleID") && std::strcmp(angle.attribute("angleID").value(), bytes.constData()) == 0) return true;
    }
    return false;
  };
  // A selected angle that the media does not contain fails the clip. Having no video angle is
  // allowed, and then no source is shown.
  if (videoAngle && !angleExists(*videoAngle)) return std::nullopt;
  for (const QString& id : audioAngles) {
    if (!angleExists(id)) return std::nullopt;
  }
  std::vector<ClipMediaSource> out;
  for (pugi::xml_node angle = multicam.child("mc-angle"); angle; angle = angle.next_sibling("mc-angle")) {
    const QString id = fcpxml::text(angle, "angleID");
    for (pugi::xml_node child = angle.first_child(); child; child = child.next_sibling()) {
      if (!isSimple(child)) continue;
      std::optional<ClipMediaSource> source = mediaSourceForClip(document, child, {}, mcClip);
      if (!source) return std::nullopt;
      if (angle.attribute("name")) source->angleName = fcpxml::text(angle, "name");
      source->angleUID = id;
      // Unselected angles stay in the result, hidden and silent, instead of being left out.
      // applyChannelRules turns `silent` into disabled channels.
      source->showVideo = source->hasVideo && videoAngle && *videoAngle == id;
      source->silent = !audioAngles.contains(id);
      out.push_back(std::move(*source));
    }
  }
  return out;
}

std::optional<std::vector<ClipMediaSource>> syncMedia(XmlDocument& document, pugi::xml_node syncClip) {
  // Searches at every depth, unlike the check for compound clips.
  if (anyEnabledComplex(syncClip, true, false)) return std::nullopt;
  // "./spine/asset-clip | ./spine/clip | ./asset-clip | ./clip" in document order: the spine's
  // clips and the sync-clip's own, as they come.
  std::vector<pugi::xml_node> ordered;
  for (pugi::xml_node child = syncClip.first_child(); child; child = child.next_sibling()) {
    if (isSimple(child)) {
      ordered.push_back(child);
    } else if (named(child, "spine")) {
      for (pugi::xml_node inner = child.first_child(); inner; inner = inner.next_sibling())
        if (isSimple(inner)) ordered.push_back(inner);
    }
  }
  std::vector<ClipMediaSource> out;
  // The same top-to-bottom order as in compoundMedia, with the sync-clip itself as the parent of
  // the storyline clips.
  if (!appendMedia(document, connectedClips(syncClip, true), false, {}, syncClip, out) ||
      !appendMedia(document, ordered, true, syncClip, syncClip, out) ||
      !appendMedia(document, connectedClips(syncClip, false), false, {}, syncClip, out))
    return std::nullopt;
  return out;
}

Timecode timecodeFromElement(const XmlDocument& document, pugi::xml_node element) {
  Timecode out;
  // "start" wins over "tcStart". With neither, the start stays invalid, which differs from a start
  // of zero.
  if (element.attribute("start")) {
    out.start = qbtime::convertTimestringToCMTime(fcpxml::text(element, "start"));
  } else if (element.attribute("tcStart")) {
    out.start = qbtime::convertTimestringToCMTime(fcpxml::text(element, "tcStart"));
  }
  out.dropFrame = fcpxml::text(element, "tcFormat") == u"DF";
  if (element.attribute("format")) {
    const QByteArray id = element.attribute("format").value();
    for (pugi::xml_node resources = document.root().child("resources"); resources; resources = resources.next_sibling("resources")) {
      for (pugi::xml_node format = resources.child("format"); format; format = format.next_sibling("format")) {
        if (std::strcmp(format.attribute("id").value(), id.constData()) != 0 || !format.attribute("id")) continue;
        if (format.attribute("frameDuration")) {
          out.frameDuration = qbtime::convertTimestringToCMTime(fcpxml::text(format, "frameDuration"));
          // The frame rate rounded to a whole number: a frame duration of 1001/30000 s gives 29.97
          // and so 30 quanta. The test for a positive value also keeps the division from having a
          // zero divisor.
          if (out.frameDuration.isNumeric() && out.frameDuration.value > 0)
            out.frameQuanta = static_cast<uint32_t>(std::lround(double(out.frameDuration.timescale) / double(out.frameDuration.value)));
        }
        // The first format with the id ends the search, even when it has no frameDuration; the
        // duration then stays invalid and the quanta 0.
        return out;
      }
    }
  }
  return out;
}

// Each failure returns early with the name and duration set but without media or timecode, so the
// outcome has to be read before the rest of the plan.
ClipPlan planClip(XmlDocument& document, pugi::xml_node clip) {
  ClipPlan plan;
  plan.name = fcpxml::text(clip, "name");
  plan.duration = timeOf(clip, "duration");
  pugi::xml_node timecodeElement = clip;
  if (isSimple(clip)) {
    const std::optional<QBClipAssetData> asset =
        fcpxlookup::getDataFromAssetRef(document, fcpxlookup::getAssetRefFromClip(clip));
    // The asset is looked up here although mediaSourceForClip does so again: a missing asset must
    // end as a FileFailure, while an empty result further down ends as a ClipFailure. R3D files
    // are turned away by their suffix, in upper or lower case.
    if (!asset || QFileInfo(asset->url.toLocalFile()).suffix().toLower() == u"r3d") {
      plan.outcome = ClipPlan::Outcome::FileFailure;
      return plan;
    }
    plan.fileType = asset->hasVideo ? 5 : 2;
    plan.fcpxUID = asset->uid.value_or(QString());
    std::optional<ClipMediaSource> source = mediaSourceForClip(document, clip, {}, clip);
    // A clip starting before its media does is named in the clip alert.
    if (!source) {
      plan.outcome = ClipPlan::Outcome::ClipFailure;
      return plan;
    }
    source->showVideo = source->hasVideo;
    plan.media.push_back(std::move(*source));
  } else {
    // An element with any other name than these two ends up on the sync-clip path, with file type
    // 4.
    const bool multicam = named(clip, "mc-clip");
    const bool compound = named(clip, "ref-clip");
    pugi::xml_node media;
    if (multicam || compound) {
      media = fcpxlookup::getMediaElementFromCompoundOrMulticamClip(document, clip);
      if (!media || !named(media, "media")) {
        // Without a name there is nothing to list: the file alert tells it.
        plan.outcome = clip.attribute("name") ? ClipPlan::Outcome::ClipFailure : ClipPlan::Outcome::FileFailure;
        return plan;
      }
    }
    if (!clip.attribute("name")) {
      plan.outcome = ClipPlan::Outcome::FileFailure;
      return plan;
    }
    plan.fcpxClipName = plan.name;
    plan.fcpxEventName = fcpxlookup::getEventNameForClip(clip).value_or(QString());
    plan.fileType = multicam ? 3 : compound ? 6 : 4;
    const std::optional<std::vector<ClipMediaSource>> built = multicam ? multicamMedia(document, clip, media)
                                                        : compound ? compoundMedia(document, clip, media)
                                                                   : syncMedia(document, clip);
    // The limit applies to the clip as a whole: 100 sources pass, 101 fail it.
    if (!built || built->size() > size_t(kMaximumMediaFiles)) {
      plan.outcome = ClipPlan::Outcome::ClipFailure;
      return plan;
    }
    plan.media = *built;
    // Multicam and compound clips take their timecode from the media element they refer to; simple
    // and sync clips keep their own element.
    if (multicam) timecodeElement = media.child("multicam");
    if (compound) timecodeElement = media.child("sequence");
  }
  plan.timecode = timecodeFromElement(document, timecodeElement);
  return plan;
}

int64_t audioLayoutForChannelLayout(const QString& layoutName) {
  if (layoutName == u"stereo") return 2;
  if (layoutName == u"5.1" || layoutName == u"5.1(side)") return 6;
  return 1;
}

// The order of the steps matters: the role map first, then the channel sources, which may replace
// those roles, then the inactive sync roles, which are compared with the roles as they stand by
// then. Channels are only ever disabled here, so no step undoes an earlier one.
void applyChannelRules(const ClipMediaSource& source, QBMediaFile& mediaFile, bool isAudioFile) {
  QList<QBAudioChannelPtr> all;
  for (const QBAudioTrackPtr& track : mediaFile.audioTracks()) {
    if (!track) continue;
    // Roles by channel number within the track's format.
    for (qsizetype c = 0; c < track->audioChannels().size(); ++c) {
      const QBAudioChannelPtr& channel = track->audioChannels()[c];
      if (source.roleMap) {
        // The numbering restarts with each track, so an entry for "1" reaches the first channel of
        // every track.
        const auto role = source.roleMap->constFind(QString::number(c + 1));
        if (role != source.roleMap->constEnd()) channel->setFcpxRole(*role);
      }
      all << channel;
    }
  }
  // Here `source` hides the parameter of the same name. These numbers run on across all tracks:
  // with two stereo tracks, number 3 is the first channel of the second. Numbers outside the range
  // are skipped.
  for (const ChannelSource& source : source.channelSources) {
    for (int number : source.channels) {
      if (number < 1 || number > all.size()) continue;
      all[number - 1]->setFcpxRole(source.role);
      if (!source.active) all[number - 1]->setEnabled(false);
    }
  }
  for (const QString& role : source.inactiveSyncRoles) {
    bool matched = false;
    for (const QBAudioChannelPtr& channel : all) {
      if (channel->fcpxRole() == role) {
        channel->setEnabled(false);
        matched = true;
      }
    }
    if (matched) continue;
    const qsizetype dot = role.lastIndexOf(u'.');
    if (dot < 0) continue;
    bool ok = false;
    // No channel carries the role, so it is read as a numbered component. "dialogue.dialogue-2"
    // gives "dialogue-2" after the last dot, then 2, and k becomes 1, counted from zero. Without a
    // number at the end the role is skipped.
    const int component = role.mid(dot + 1).split(u'-').last().toInt(&ok);
    if (!ok) continue;
    const int64_t k = component - 1;
    const QList<QBAudioTrackPtr>& tracks = mediaFile.audioTracks();
    if (isAudioFile) {
      if (tracks.isEmpty() || !tracks.first()) continue;
      const int64_t layout = std::max<int64_t>(1, tracks.first()->audioLayout());
      const QList<QBAudioChannelPtr>& channels = tracks.first()->audioChannels();
      // Audio files use the first track alone. With a layout of 2 and k = 1, the channels at index
      // 2 and 3 go off; indexes outside the track are passed over.
      for (int64_t i = layout * k; i < layout * k + layout; ++i) {
        if (i >= 0 && i < channels.size()) channels[qsizetype(i)]->setEnabled(false);
      }
      continue;
    }
    // Components are counted on across the tracks, and `before` holds those of earlier tracks.
    // Take k = 2, a stereo track with 2 channels, then a track of layout 1 with 4: the first gives
    // s = 4, past its end, and adds one component; the second gives s = 1, so its second channel
    // goes off.
    int64_t before = 0;
    for (const QBAudioTrackPtr& track : tracks) {
      if (!track) continue;
      const int64_t layout = std::max<int64_t>(1, track->audioLayout());
      const int64_t count = track->audioChannels().size();
      const int64_t s = layout * (k - before);
      // The component must fit the track completely; leftover channels that do not fill one are
      // neither matched here nor counted below.
      if (s >= 0 && s < count && s + layout <= count) {
        for (int64_t i = s; i < s + layout; ++i) track->audioChannels()[qsizetype(i)]->setEnabled(false);
        break;
      }
      before += count / layout;
    }
  }
  // Overrides whatever the roles and active flags left enabled.
  if (source.silent) {
    for (const QBAudioChannelPtr& channel : all) channel->setEnabled(false);
  }
}

std::pair<QString, QString> clipAlertTexts(const QStringList& names) {
  QString list;
  // Each name brings its own leading line break, which together with the one before %1 leaves a
  // blank line above the list.
  for (const QString& name : names) list += QStringLiteral("\n• ") + name;
  if (names.size() == 1)
    return {tr("The following clip could not be imported as the XML data is either invalid or it contains enabled "
               "compound, multicam or sync clips which are not currently supported."),
            tr("Where possible, disable the unsupported clip types within this clip and reimport.\n%1").arg(list)};
  return {tr("The following clips could not be imported as the XML data is either invalid or they contain enabled "
             "compound, multicam or sync clips which are not currently supported."),
          tr("Where possible, disable the unsupported clip types within these clips and reimport.\n%1").arg(list)};
}

}  // namespace clipimport
