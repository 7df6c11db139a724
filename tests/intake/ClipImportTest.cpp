// Clips of an editor library as pending files: the plan of each kind of clip (media files, offsets,
// lanes, refusals, timecode), the channel rules, the composition on generated media, and clips
// through the import batch.

#include "ImportFixtures.h"
#include "LibraryFixture.h"

#include "cloud/QBVideoThumbnailManager.h"
#include "exchange/library/FcpxDocument.h"
#include "intake/ClipComposition.h"
#include "intake/ClipImport.h"
#include "intake/IntakeController.h"
#include "model/QBAudioChannel.h"
#include "model/QBAudioTrack.h"
#include "model/QBFilePending.h"
#include "model/QBMediaFile.h"
#include "model/QBTimeConversions.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/MediaComposition.h"
#include "platform/system/UserDefaults.h"
#include "state/AppState.h"
#include "state/DefaultsKeys.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace libraryfixture;
using clipimport::ClipPlan;

namespace {

MediaTime seconds(int64_t s) { return MediaTime::make(s, 1); }
bool same(const MediaTime& a, const MediaTime& b) { return MediaTime::compare(a, b) == 0; }

// Follows the first library, its first event and that event's first child, so a fixture must add
// the clip under test before anything else in the event. pugixml gives an empty node when a step
// finds nothing.
pugi::xml_node firstClip(const XmlDocument& document) {
  return document.root().child("library").child("event").first_child();
}

// Keeps the parsed document next to the plan made from it, so the XML lives at least as long as a
// test looks at the plan.
struct Planned {
  XmlDocumentPtr document;
  ClipPlan plan;
};

// Serialises the fixture, parses it and plans the first clip of its event. It uses EXPECT because
// gtest's ASSERT macros cannot be used in a function that returns a value. If the parse fails the
// plan stays default-constructed, and the test goes on with that.
Planned plan(const LibraryFixture& fixture) {
  Planned out;
  out.document = XmlDocument::parse(QString::fromUtf8(fixture.xml()));
  EXPECT_TRUE(out.document);
  if (out.document) out.plan = clipimport::planClip(*out.document, firstClip(*out.document));
  return out;
}

// The clip is taken by value, so the caller's own is unchanged. Attributes are appended, not
// merged: naming one the clip already has would write it twice, which is why the compound test
// edits `start` in place instead.
Clip withAttributes(Clip clip, const QStringList& more) {
  clip.attributes << more;
  return clip;
}

// Each pair is a track's layout and the number of channel objects it gets. The two are
// independent, so {2, 4} is one track of layout 2 holding four channels.
QBMediaFilePtr mediaFileWithTracks(const std::vector<std::pair<int64_t, int>>& tracks) {
  auto mediaFile = std::make_shared<QBMediaFile>();
  QList<QBAudioTrackPtr> list;
  for (const auto& [layout, count] : tracks) {
    auto track = std::make_shared<QBAudioTrack>();
    track->setAudioLayout(layout);
    QList<QBAudioChannelPtr> channels;
    for (int c = 0; c < count; ++c) channels << std::make_shared<QBAudioChannel>();
    track->setAudioChannels(channels);
    list << track;
  }
  mediaFile->setAudioTracks(list);
  return mediaFile;
}

// Flattens the flags in track order, then channel order. Two tracks of two channels give four
// flags, the last two being the second track's.
QList<bool> enabledFlags(const QBMediaFile& mediaFile) {
  QList<bool> out;
  for (const QBAudioTrackPtr& track : mediaFile.audioTracks())
    for (const QBAudioChannelPtr& channel : track->audioChannels()) out << channel->enabled();
  return out;
}

}  // namespace

TEST(ClipPlanning, SimpleClipsTheirTypesAndRefusals) {
  QTemporaryDir dir;
  {
    LibraryFixture fixture(dir.path());
    const QString asset = fixture.addAsset(QStringLiteral("video"), options([](AssetOptions& o) {
      o.uid = QStringLiteral("UID-V");
      o.hasVideo = true;
      o.start = QStringLiteral("10s");
      o.duration = QStringLiteral("60s");
    }));
    fixture.beginEvent(QStringLiteral("E"));
    // The clip starts at 15 s on the asset's own time scale, which begins at 10 s, not at 0.
    fixture.addClip(withAttributes(assetClip(QStringLiteral("Interview"), asset, QStringLiteral("15s"), QStringLiteral("20s")),
                                   {attribute(QStringLiteral("audioRole"), QStringLiteral("dialogue.dialogue-1"))}));
    const Planned p = plan(fixture);
    EXPECT_EQ(p.plan.outcome, ClipPlan::Outcome::Import);
    EXPECT_EQ(p.plan.fileType, 5);
    EXPECT_EQ(p.plan.fcpxUID, QStringLiteral("UID-V"));
    EXPECT_TRUE(same(p.plan.duration, seconds(20)));
    // An ASSERT, because the next line indexes the list and would read past its end if it were
    // empty.
    ASSERT_EQ(p.plan.media.size(), 1u);
    const clipimport::ClipMediaSource& source = p.plan.media[0];
    // The delay counts from the beginning of the media, not from zero time: clip start 15 s less
    // asset start 10 s is 5 s into the file.
    EXPECT_TRUE(same(source.sourceDelay, seconds(5)));
    // The part the clip uses, 20 s, is kept apart from the length of the whole media, 60 s,
    // checked on the next line.
    EXPECT_TRUE(same(source.sourceDuration, seconds(20)));
    EXPECT_TRUE(same(source.duration, seconds(60)));
    EXPECT_EQ(source.audioRole, QStringLiteral("dialogue.dialogue-1"));
    EXPECT_TRUE(source.showVideo);
    // The clip's own start is its timecode.
    EXPECT_TRUE(same(p.plan.timecode.start, seconds(15)));
  }
  // One row of the table. `type` is compared only when the outcome is Import, so the 0 in the
  // refused rows is filler and not an expected file type.
  struct Case {
    const char* what;
    AssetOptions asset;
    QString clipStart;
    ClipPlan::Outcome outcome;
    int64_t type;
  };
  // The rows separate two kinds of refusal. Trouble with the media itself, such as an R3D
  // extension or no bookmark, is a FileFailure. A clip that asks for 4 s of media that begins at 5
  // s is a ClipFailure, as its delay would be 4 - 5 = -1 s. The first row, with default options
  // and so no video, imports as type 2, where the video asset above gave 5.
  const std::vector<Case> cases = {
      {"audio", {}, QStringLiteral("0s"), ClipPlan::Outcome::Import, 2},
      {"r3d media", options([](AssetOptions& o) { o.extension = QStringLiteral("R3D"); }), QStringLiteral("0s"),
       ClipPlan::Outcome::FileFailure, 0},
      {"starts before its media", options([](AssetOptions& o) { o.start = QStringLiteral("5s"); }), QStringLiteral("4s"),
       ClipPlan::Outcome::ClipFailure, 0},
      {"no readable asset", options([](AssetOptions& o) { o.noBookmark = true; }), QStringLiteral("0s"),
       ClipPlan::Outcome::FileFailure, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row gets a fresh fixture, so its clip is the first in its event as firstClip needs. The
    // directory is shared, and naming the asset after the row keeps the rows' assets apart.
    LibraryFixture fixture(dir.path());
    const QString asset = fixture.addAsset(QString::fromUtf8(c.what), c.asset);
    fixture.beginEvent(QStringLiteral("E"));
    fixture.addClip(assetClip(QStringLiteral("c"), asset, c.clipStart));
    const Planned p = plan(fixture);
    EXPECT_EQ(p.plan.outcome, c.outcome);
    if (c.outcome == ClipPlan::Outcome::Import) {
      EXPECT_EQ(p.plan.fileType, c.type);
    }
  }
}

TEST(ClipPlanning, MulticamAngles) {
  QTemporaryDir dir;
  LibraryFixture fixture(dir.path());
  std::vector<std::vector<Clip>> angles;
  for (int a = 1; a <= 4; ++a) {
    const QString asset = fixture.addAsset(QStringLiteral("angle%1").arg(a), options([](AssetOptions& o) { o.hasVideo = true; }));
    // An angle is a list of clips; here each holds just one, so the four angles give four media
    // files.
    angles.push_back({assetClip(QStringLiteral("angle %1").arg(a), asset)});
  }
  const QString format = fixture.addFormat(QStringLiteral("1001/30000s"));
  const QString media = fixture.addMulticam(QStringLiteral("MC"), angles, format);
  // The fixture's angle IDs are the media's ID, then "-angle-" and a number counted from 1. The
  // mc-source elements must use the same form to select an angle.
  const QString angleId = media + QStringLiteral("-angle-");
  const auto source = [&](int angle, const char* enable) {
    return QStringLiteral("<mc-source angleID=\"%1%2\" srcEnable=\"%3\"/>").arg(angleId).arg(angle).arg(QString::fromLatin1(enable));
  };
  fixture.beginEvent(QStringLiteral("Day 1"));
  // Angle 1 supplies sound only and angle 2 both picture and sound. Angles 3 and 4 have no
  // mc-source, which leaves them unused by the clip.
  fixture.addClip(mcClip(QStringLiteral("Panel"), media, QStringLiteral("10s"), {source(1, "audio"), source(2, "all")}));
  const Planned p = plan(fixture);
  ASSERT_EQ(p.plan.outcome, ClipPlan::Outcome::Import);
  EXPECT_EQ(p.plan.fileType, 3);
  EXPECT_EQ(p.plan.fcpxClipName, QStringLiteral("Panel"));
  EXPECT_EQ(p.plan.fcpxEventName, QStringLiteral("Day 1"));
  // All four angles are planned, not just the two that the clip uses. The unused ones are kept and
  // marked silent.
  ASSERT_EQ(p.plan.media.size(), 4u);
  for (int a = 0; a < 4; ++a) {
    SCOPED_TRACE(a + 1);
    EXPECT_EQ(p.plan.media[size_t(a)].angleName, QStringLiteral("Angle %1").arg(a + 1));
    EXPECT_EQ(p.plan.media[size_t(a)].angleUID, angleId + QString::number(a + 1));
    // The index runs from 0, so a == 1 is angle 2, the one enabled for "all". Angle 1 is audible
    // but not shown, and from a == 2 on the angles are silent.
    EXPECT_EQ(p.plan.media[size_t(a)].showVideo, a == 1);
    EXPECT_EQ(p.plan.media[size_t(a)].silent, a >= 2);
  }
  // The timecode of the multicam element, counted in its format's frames.
  EXPECT_TRUE(same(p.plan.timecode.start, MediaTime::zero()));
  // A frame of 1001/30000 s means about 29.97 frames a second; the timecode counts them in whole
  // numbers, 30 to the second.
  EXPECT_EQ(p.plan.timecode.frameQuanta, 30u);

  // An active angle the multicam lacks refuses the clip.
  LibraryFixture missing(dir.path());
  const QString lone = missing.addAsset(QStringLiteral("lone"));
  const QString loneMedia = missing.addMulticam(QStringLiteral("MC"), {{assetClip(QStringLiteral("lone"), lone)}});
  missing.beginEvent(QStringLiteral("Day 1"));
  missing.addClip(mcClip(QStringLiteral("Broken"), loneMedia, QStringLiteral("10s"),
                         {QStringLiteral("<mc-source angleID=\"nowhere\" srcEnable=\"audio\"/>")}));
  EXPECT_EQ(plan(missing).plan.outcome, ClipPlan::Outcome::ClipFailure);
}

TEST(ClipPlanning, CompoundLanesAndTheCutAtItsStart) {
  QTemporaryDir dir;
  LibraryFixture fixture(dir.path());
  const auto video = options([](AssetOptions& o) { o.hasVideo = true; o.duration = QStringLiteral("100s"); });
  const QString above = fixture.addAsset(QStringLiteral("above"), video);
  const QString first = fixture.addAsset(QStringLiteral("first"), video);
  const QString second = fixture.addAsset(QStringLiteral("second"), video);
  const QString below = fixture.addAsset(QStringLiteral("below"), video);
  // The storyline: two clips; the first carries a title on lane 1 that starts 2 s before the
  // compound clip's used range begins (at 10 s), and music on lane -1.
  Clip storyFirst = withAttributes(assetClip(QStringLiteral("first"), first, QStringLiteral("0s"), QStringLiteral("30s")),
                                   {attribute(QStringLiteral("offset"), QStringLiteral("0s"))});
  // At offset 8 s and 10 s long, this clip covers 8 s to 18 s of the storyline. The compound clip
  // starts at 10 s, so the first 10 - 8 = 2 s fall outside it. The child is stored as finished XML
  // text, so its attributes have to be complete before xml() is called.
  storyFirst.children << withAttributes(assetClip(QStringLiteral("above"), above, QStringLiteral("0s"), QStringLiteral("10s")),
                                        {attribute(QStringLiteral("offset"), QStringLiteral("8s")),
                                         attribute(QStringLiteral("lane"), QStringLiteral("1"))}).xml();
  // Also begins before the used range, at 0 s. Its negative lane puts it under the storyline,
  // which decides its place in the order checked below.
  storyFirst.children << withAttributes(assetClip(QStringLiteral("below"), below, QStringLiteral("0s"), QStringLiteral("30s")),
                                        {attribute(QStringLiteral("offset"), QStringLiteral("0s")),
                                         attribute(QStringLiteral("lane"), QStringLiteral("-1"))}).xml();
  // Follows the first clip directly: that one takes 0 s to 30 s, so this one has offset 30 s.
  const Clip storySecond = withAttributes(assetClip(QStringLiteral("second"), second, QStringLiteral("0s"), QStringLiteral("10s")),
                                          {attribute(QStringLiteral("offset"), QStringLiteral("30s"))});
  const QString media = fixture.addCompound(QStringLiteral("Story"), {storyFirst, storySecond});
  fixture.beginEvent(QStringLiteral("E"));
  Clip compound = refClip(QStringLiteral("Story"), media, QStringLiteral("20s"));
  // Depends on refClip writing start="0s" in exactly this form. If it did not, the replacement
  // would quietly change nothing and the cut at 10 s would not be tested.
  compound.attributes.replaceInStrings(QStringLiteral("start=\"0s\""), QStringLiteral("start=\"10s\""));
  fixture.addClip(compound);
  const Planned p = plan(fixture);
  ASSERT_EQ(p.plan.outcome, ClipPlan::Outcome::Import);
  EXPECT_EQ(p.plan.fileType, 6);
  ASSERT_EQ(p.plan.media.size(), 4u);
  QStringList order;
  // The media files carry their asset's name, so the base name tells which asset each planned
  // source came from.
  for (const auto& source : p.plan.media) order << QFileInfo(source.url.toLocalFile()).completeBaseName();
  // The order goes from the highest lane down: lane 1, then the storyline's clips in time order,
  // then lane -1. The checks by index below rely on it.
  EXPECT_EQ(order, (QStringList{"above", "first", "second", "below"}));
  // Every asset here has video, yet only the two storyline clips show theirs. Clips on other lanes
  // are planned with their picture off.
  EXPECT_EQ((QList<bool>{p.plan.media[0].showVideo, p.plan.media[1].showVideo, p.plan.media[2].showVideo, p.plan.media[3].showVideo}),
            (QList<bool>{false, true, true, false}));
  // The title began 2 s before the used range: cut there.
  EXPECT_TRUE(same(p.plan.media[0].compositeDelay, MediaTime::zero()));
  // What the cut takes off the front moves the reading point by as much: 10 - 8 = 2 s into the
  // media. The length shrinks to match, 10 - 2 = 8 s, so the clip still ends at the same moment.
  EXPECT_TRUE(same(p.plan.media[0].sourceDelay, seconds(2)));
  EXPECT_TRUE(same(p.plan.media[0].sourceDuration, seconds(8)));
  // Storyline clips sit at their offset less the compound clip's start.
  EXPECT_TRUE(same(p.plan.media[2].compositeDelay, seconds(20)));

  // An enabled multicam clip inside refuses the compound clip; disabled, it is passed over.
  for (const bool enabled : {true, false}) {
    LibraryFixture nested(dir.path());
    const QString angle = nested.addAsset(QStringLiteral("angle"));
    const QString story = nested.addAsset(QStringLiteral("story"));
    const QString multicam = nested.addMulticam(QStringLiteral("Inner"), {{assetClip(QStringLiteral("angle"), angle)}});
    Clip inner = mcClip(QStringLiteral("Inner"), multicam);
    // The attribute is written only to disable the clip; without it the clip counts as enabled.
    if (!enabled) inner.attributes << attribute(QStringLiteral("enabled"), QStringLiteral("0"));
    // The plain story clip stands beside the multicam clip so that the compound clip still has
    // media to import once the disabled one is passed over.
    const QString outer = nested.addCompound(QStringLiteral("Outer"), {assetClip(QStringLiteral("story"), story), inner});
    nested.beginEvent(QStringLiteral("E"));
    nested.addClip(refClip(QStringLiteral("Outer"), outer));
    EXPECT_EQ(plan(nested).plan.outcome, enabled ? ClipPlan::Outcome::ClipFailure : ClipPlan::Outcome::Import) << enabled;
  }
}

TEST(ClipPlanning, SyncClipsTimecodeAndTheMediaLimit) {
  QTemporaryDir dir;
  LibraryFixture fixture(dir.path());
  const QString picture = fixture.addAsset(QStringLiteral("picture"), options([](AssetOptions& o) { o.hasVideo = true; }));
  const QString sound = fixture.addAsset(QStringLiteral("sound"));
  const QString format = fixture.addFormat(QStringLiteral("1001/30000s"));
  fixture.beginEvent(QStringLiteral("E"));
  // The sound is nested inside the picture's clip on lane -1, so the picture is the storyline and
  // the sound is attached to it. The sync-source names the storyline only, and switches off one
  // role there.
  fixture.addRaw(QStringLiteral("<sync-clip name=\"Synced\" tcStart=\"3600s\" tcFormat=\"DF\" format=\"%1\" duration=\"10s\">"
                                "<spine><asset-clip ref=\"%2\" duration=\"10s\"><asset-clip ref=\"%3\" lane=\"-1\" "
                                "duration=\"10s\"/></asset-clip></spine>"
                                "<sync-source sourceID=\"storyline\"><audio-role-source role=\"dialogue.dialogue-2\" active=\"0\"/>"
                                "</sync-source></sync-clip>")
                     .arg(format, picture, sound));
  const Planned p = plan(fixture);
  ASSERT_EQ(p.plan.outcome, ClipPlan::Outcome::Import);
  EXPECT_EQ(p.plan.fileType, 4);
  ASSERT_EQ(p.plan.media.size(), 2u);
  EXPECT_TRUE(p.plan.media[0].showVideo);
  // The inactive role reaches the storyline's media and not the attached sound, although both
  // belong to the same sync clip. Applying it to both would mute channels that the clip still
  // uses.
  EXPECT_EQ(p.plan.media[0].inactiveSyncRoles, QStringList{QStringLiteral("dialogue.dialogue-2")});
  EXPECT_TRUE(p.plan.media[1].inactiveSyncRoles.isEmpty());
  EXPECT_TRUE(same(p.plan.timecode.start, seconds(3600)));
  // Comes from tcFormat="DF". The frame duration comes from the referenced format and stays the
  // exact fraction 1001/30000, with the rounded 30 held beside it.
  EXPECT_TRUE(p.plan.timecode.dropFrame);
  EXPECT_TRUE(same(p.plan.timecode.frameDuration, MediaTime::make(1001, 30000)));
  EXPECT_EQ(p.plan.timecode.frameQuanta, 30u);

  // 100 media files are taken, 101 are not.
  for (const int count : {100, 101}) {
    LibraryFixture many(dir.path());
    // A single angle takes all the clips, so what reaches the limit is the number of media files
    // and not the number of angles.
    std::vector<std::vector<Clip>> angles(1);
    for (int i = 0; i < count; ++i) {
      // Every clip gets an asset of its own, so that the count of clips is also the count of
      // distinct media.
      const QString asset = many.addAsset(QStringLiteral("m%1").arg(i));
      angles[0].push_back(assetClip(QStringLiteral("m%1").arg(i), asset));
    }
    const QString media = many.addMulticam(QStringLiteral("Many"), angles);
    many.beginEvent(QStringLiteral("E"));
    many.addClip(mcClip(QStringLiteral("Many"), media));
    // The limit is inclusive: 100 still imports, and one more refuses the whole clip instead of
    // dropping the surplus.
    EXPECT_EQ(plan(many).plan.outcome, count <= 100 ? ClipPlan::Outcome::Import : ClipPlan::Outcome::ClipFailure) << count;
  }
}

TEST(ClipChannels, RolesSourcesAndComponents) {
  // Roles by source channel, then an inactive audio-channel-source.
  clipimport::ClipMediaSource source;
  // The keys are source channel numbers as text, counted from 1, so "1" belongs to the channel at
  // index 0.
  source.roleMap = QMap<QString, QString>{{QStringLiteral("1"), QStringLiteral("dialogue.boom")},
                                        {QStringLiteral("2"), QStringLiteral("dialogue.lav")}};
  // Names source channels 2 and 9. The file has two channels, so 9 matches nothing and must do no
  // harm.
  source.channelSources.push_back({{2, 9}, QStringLiteral("effects.fx"), false});
  QBMediaFilePtr file = mediaFileWithTracks({{1, 2}});
  clipimport::applyChannelRules(source, *file, false);
  EXPECT_EQ(file->audioTracks()[0]->audioChannels()[0]->fcpxRole(), QStringLiteral("dialogue.boom"));
  // The role map gave channel 2 "dialogue.lav", but the channel source comes later and replaces
  // it, besides turning the channel off. Channel 1 is named only in the map and keeps that role.
  EXPECT_EQ(file->audioTracks()[0]->audioChannels()[1]->fcpxRole(), QStringLiteral("effects.fx"));
  EXPECT_EQ(enabledFlags(*file), (QList<bool>{true, false}));

  struct Case {
    const char* what;
    std::vector<std::pair<int64_t, int>> tracks;
    bool audioFile;
    QList<bool> enabled;
  };
  // The 2 that ends "dialogue.dialogue-2" selects the second component, and the layout decides how
  // many channels make one. With layout 1 that is one channel, so index 1 goes off. A layout 2
  // track of four channels in an audio file splits into pairs, so indexes 2 and 3 go off. With two
  // tracks of two channels, the second track is the component. When the file has no second
  // component, nothing changes.
  const std::vector<Case> cases = {
      {"a video's four mono channels: component 2 is channel 2", {{1, 4}}, false, {true, false, true, true}},
      {"an audio file's stereo track: component 2 is channels 3 and 4", {{2, 4}}, true, {true, true, false, false}},
      {"a second track holds the component", {{2, 2}, {2, 2}}, false, {true, true, false, false}},
      {"no such component", {{1, 1}}, false, {true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // No role map is set, so no channel carries a role to match and the component number in the
    // role's name has to decide.
    clipimport::ClipMediaSource sync;
    sync.inactiveSyncRoles = {QStringLiteral("dialogue.dialogue-2")};
    QBMediaFilePtr mediaFile = mediaFileWithTracks(c.tracks);
    clipimport::applyChannelRules(sync, *mediaFile, c.audioFile);
    EXPECT_EQ(enabledFlags(*mediaFile), c.enabled);
  }
  // A role carried by a channel turns off that channel only.
  clipimport::ClipMediaSource byRole;
  // The role's name ends in 2 but the map gives it to channel 3. Channel 3 goes off and channel 2
  // stays on, so a role found on a channel takes precedence over the number in its name.
  byRole.roleMap = QMap<QString, QString>{{QStringLiteral("3"), QStringLiteral("dialogue.dialogue-2")}};
  byRole.inactiveSyncRoles = {QStringLiteral("dialogue.dialogue-2")};
  QBMediaFilePtr roles = mediaFileWithTracks({{1, 4}});
  clipimport::applyChannelRules(byRole, *roles, false);
  EXPECT_EQ(enabledFlags(*roles), (QList<bool>{true, true, false, true}));
  // A silent angle has nothing enabled.
  clipimport::ClipMediaSource silent;
  silent.silent = true;
  // One track with two channels, so the check shows that silence covers each channel of a track
  // and not just the first.
  QBMediaFilePtr angle = mediaFileWithTracks({{2, 2}});
  clipimport::applyChannelRules(silent, *angle, false);
  EXPECT_EQ(enabledFlags(*angle), (QList<bool>{false, false}));

  // Both spellings of 5.1 give 6. A layout such as "quad", which is neither stereo nor 5.1, gives
  // 1 just as mono does.
  for (const auto& [name, layout] : std::vector<std::pair<const char*, int64_t>>{
           {"stereo", 2}, {"5.1", 6}, {"5.1(side)", 6}, {"mono", 1}, {"quad", 1}, {"", 1}})
    EXPECT_EQ(clipimport::audioLayoutForChannelLayout(QString::fromLatin1(name)), layout) << name;
}

TEST(ClipChannels, RoleMapOfAnAssetsAudioElements) {
  // The apostrophe in the ID is deliberate: it would end a single-quoted string early if the ID
  // were pasted into a query. The four audio elements cover a list with a space after the comma, a
  // channel named twice, another asset's ID and a missing role.
  const XmlDocumentPtr document = XmlDocument::parse(QStringLiteral(
      "<fcpxml><resources/><library><event><asset-clip name=\"c\" ref=\"a'1\">"
      "<audio ref=\"a'1\" role=\"dialogue\" srcCh=\"1, 2\"/><audio ref=\"a'1\" role=\"music\" srcCh=\"2\"/>"
      "<audio ref=\"other\" role=\"fx\" srcCh=\"3\"/><audio ref=\"a'1\" srcCh=\"4\"/></asset-clip></event></library></fcpxml>"));
  ASSERT_TRUE(document);
  const auto map = clipimport::roleMapping(firstClip(*document), QStringLiteral("a'1"));
  ASSERT_TRUE(map);
  // The first element gives channels 1 and 2 "dialogue"; the second then replaces channel 2 with
  // "music". Channel 3 belongs to another asset and channel 4 has no role, so neither gets an
  // entry.
  EXPECT_EQ(*map, (QMap<QString, QString>{{QStringLiteral("1"), QStringLiteral("dialogue")}, {QStringLiteral("2"), QStringLiteral("music")}}));
  // An ID that no audio element refers to gives no map at all, which a caller can tell apart from
  // a map without entries.
  EXPECT_FALSE(clipimport::roleMapping(firstClip(*document), QStringLiteral("nothing")));
}

TEST(ClipChannels, ClipAlertTexts) {
  // The pair holds the alert's heading and its message. Both change between singular and plural
  // with the number of names, and the message ends in one bullet line per clip with no line break
  // after the last.
  const auto one = clipimport::clipAlertTexts({QStringLiteral("A")});
  EXPECT_TRUE(one.first.startsWith(QStringLiteral("The following clip could not be imported")));
  EXPECT_EQ(one.second, QStringLiteral("Where possible, disable the unsupported clip types within this clip and reimport.\n\n• A"));
  const auto two = clipimport::clipAlertTexts({QStringLiteral("A"), QStringLiteral("B")});
  EXPECT_TRUE(two.first.startsWith(QStringLiteral("The following clips could not be imported")));
  EXPECT_EQ(two.second,
            QStringLiteral("Where possible, disable the unsupported clip types within these clips and reimport.\n\n• A\n• B"));
}

// ---------------------------------------------------------------- the composition

namespace {

// Builds media file records by hand and composes them through a real IntakeController, so a test
// can set each file's place, delay and state without planning a clip. The base class supplies the
// temporary directory and the generated speech files.
class ClipComposition : public intakefixtures::MediaFiles {
 protected:
  // A media file record of `path` as the import makes it, placed in the clip.
  QBMediaFilePtr mediaFile(const QString& path, bool online, bool showVideo, MediaTime at, MediaTime sourceDelay,
                           MediaTime sourceDuration, int audioTracks = -1) {
    // The file is opened only when it is meant to be online and exists. Otherwise the record
    // starts out empty, without audio tracks, and a test that needs one must ask for it through
    // `audioTracks`.
    const MediaAssetPtr asset = online && QFileInfo(path).isFile() ? MediaAsset::assetWithPath(path) : nullptr;
    QBMediaFilePtr file = asset ? intake.createMediaFileFromAsset(asset) : std::make_shared<QBMediaFile>();
    // The placement is set after the record is made, so these values hold whatever the controller
    // filled in from the asset.
    file->setUrl(QUrl::fromLocalFile(path));
    file->setMediaOnline(online);
    file->setShowVideo(showVideo);
    file->setCompositeDelay(at);
    file->setSourceDelay(sourceDelay);
    file->setSourceDuration(sourceDuration);
    // The default of -1 leaves the tracks read from the file. Zero or more replaces them with that
    // many bare tracks, which gives even an unreadable file an audio track that the composition
    // could link.
    if (audioTracks >= 0) {
      QList<QBAudioTrackPtr> tracks;
      for (int i = 0; i < audioTracks; ++i) tracks << std::make_shared<QBAudioTrack>();
      file->setAudioTracks(tracks);
    }
    return file;
  }
  // Besides returning the asset, the call writes into the records: their audio tracks receive the
  // composition and the track ID that linked() looks at.
  MediaAssetPtr compose(const QList<QBMediaFilePtr>& files, MediaTime duration) {
    return intake.createAssetWithMediaFiles(files, duration);
  }
  // A null asset gives an empty list, so a failed composition shows up as a wrong count and not as
  // a crash.
  static std::vector<AssetTrackPtr> tracks(const MediaAssetPtr& asset, MediaType type) {
    return asset ? asset->tracksWithMediaType(type) : std::vector<AssetTrackPtr>{};
  }
  // Looks at the first audio track only. Track ID 0 stands for no track, so both the composition
  // and a nonzero ID are needed.
  static bool linked(const QBMediaFilePtr& file) {
    return !file->audioTracks().isEmpty() && file->audioTracks()[0]->composition() &&
           file->audioTracks()[0]->compositeAssetTrackID() != 0;
  }

  // Declared before the controller, which is constructed with a reference to it; members are built
  // in this order and destroyed in reverse.
  AppState ad;
  IntakeController intake{ad};
};

MediaTime ms(int64_t value) { return MediaTime::make(value, 1000); }

}  // namespace

TEST_F(ClipComposition, OfflineMediaShowsThePlaceholderStretchedAndGivesNoAudio) {
  const QString video = speechMp4();
  // A fatal failure or a skip inside a helper ends only that helper, so the test has to check for
  // it and return by itself.
  if (HasFatalFailure() || IsSkipped()) return;
  // The file is never created. The record is given one audio track all the same, so that linked()
  // returning false shows the composition left it out, and not that there was no track to link.
  const QBMediaFilePtr offline = mediaFile(dir.filePath("gone.mp4"), false, true, ms(0), ms(0), ms(5000), 1);
  const MediaAssetPtr asset = compose({offline}, ms(5000));
  ASSERT_TRUE(asset);
  const auto videoTracks = tracks(asset, MediaType::Video);
  ASSERT_EQ(videoTracks.size(), 1u);
  EXPECT_TRUE(same(videoTracks[0]->timeRange.end(), ms(5000)));
  EXPECT_FALSE(linked(offline));
  (void)video;
}

TEST_F(ClipComposition, AnUndecodableVideoKeepsItsAudioAndAZeroLengthFileGivesNone) {
  const QString bad = undecodableMp4();
  if (HasFatalFailure() || IsSkipped()) return;
  // Placed at 0 s, reading from 0.5 s into the file for 1 s. No track count is passed, so its
  // audio tracks are those found in the file.
  const QBMediaFilePtr undecodable = mediaFile(bad, true, true, ms(0), ms(500), ms(1000));
  const QString empty = write("empty.mp4", QByteArray());
  // Takes over at 1 s, where the other file ends. Its audio track is added by hand, since a file
  // of no bytes has none to read.
  const QBMediaFilePtr zero = mediaFile(empty, true, true, ms(1000), ms(0), ms(1000), 1);
  const MediaAssetPtr asset = compose({undecodable, zero}, ms(2000));
  ASSERT_TRUE(asset);
  EXPECT_TRUE(linked(undecodable));
  EXPECT_FALSE(linked(zero));
  // The audio is the file's own from 0.5 s, for 1 s.
  const AssetTrackPtr audio = asset->trackWithTrackID(undecodable->audioTracks()[0]->compositeAssetTrackID());
  ASSERT_TRUE(audio);
  ASSERT_FALSE(audio->segments.empty());
  EXPECT_TRUE(same(audio->segments.front().sourceRange.start, ms(500)));
  // Both pictures are placeholders on one track; one longer than the file's use stays as it is.
  const auto videoTracks = tracks(asset, MediaType::Video);
  ASSERT_EQ(videoTracks.size(), 1u);
  // Two placeholders of 1 s each need at least 2 s of picture. The bound is not exact because a
  // placeholder may run past its file's use.
  EXPECT_GE(videoTracks[0]->timeRange.end().seconds(), 2.0);
}

TEST_F(ClipComposition, CompatibleVideosShareATrackAndBlackRunsToTheEnd) {
  const QString a = speechMp4("a.mp4");
  const QString b = speechMp4("b.mp4");
  if (HasFatalFailure() || IsSkipped()) return;
  const QBMediaFilePtr first = mediaFile(a, true, true, ms(0), ms(0), ms(1000));
  // Starts exactly where the first file ends, so the two can follow each other on one track
  // without overlapping.
  const QBMediaFilePtr second = mediaFile(b, true, true, ms(1000), ms(0), ms(1000));
  const MediaAssetPtr asset = compose({first, second}, ms(6000));
  ASSERT_TRUE(asset);
  const auto videoTracks = tracks(asset, MediaType::Video);
  ASSERT_EQ(videoTracks.size(), 1u);
  // Black from where the video ends (2 s) to the clip's end (6 s).
  EXPECT_TRUE(same(videoTracks[0]->timeRange.end(), ms(6000)));
  const auto& segments = videoTracks[0]->segments;
  ASSERT_FALSE(segments.empty());
  // The last segment has to be the black alone: each video takes 1 s, so it runs from 2 s to 6 s.
  EXPECT_TRUE(same(segments.back().targetRange.start, ms(2000)));
  EXPECT_TRUE(same(segments.back().targetRange.end(), ms(6000)));
  EXPECT_TRUE(linked(first));
  EXPECT_TRUE(linked(second));
  // Sound is not merged the way the picture is: each file keeps an audio track of its own, so its
  // record can point to it by ID.
  EXPECT_EQ(tracks(asset, MediaType::Audio).size(), 2u);
}

TEST_F(ClipComposition, AnAudioOnlyClipGetsOneTrackAcrossItsLength) {
  const QString wav = speechWav();
  if (HasFatalFailure() || IsSkipped()) return;
  const QBMediaFilePtr file = mediaFile(wav, true, false, ms(0), ms(0), ms(1000));
  const MediaAssetPtr asset = compose({file}, ms(3000));
  ASSERT_TRUE(asset);
  const auto audio = tracks(asset, MediaType::Audio);
  // The file fills only 1 s of a 3 s clip. A second audio track, which reaches 3 s, gives the
  // composition its full length, the part that black plays for clips with video.
  ASSERT_EQ(audio.size(), 2u);
  EXPECT_TRUE(same(audio[1]->timeRange.end(), ms(3000)));
  EXPECT_TRUE(tracks(asset, MediaType::Video).empty());
}

// ---------------------------------------------------------------- clips through the import batch

TEST_F(ClipComposition, ClipsBecomePendingFiles) {
  const QString wav = speechWav();
  const QString mp4 = speechMp4();
  if (HasFatalFailure() || IsSkipped()) return;
  // The settings live in a file inside the temporary directory, so the run neither reads nor
  // changes those of the user.
  UserDefaults defaults(dir.filePath("defaults.ini"));
  defaults.registerDefaults({{DefaultsKeys::QBRemoveProfanities, false},
                             {DefaultsKeys::QBDefaultDiarization, qint64(1)},
                             {DefaultsKeys::QBDefaultLanguage, QStringLiteral("en-US")}});
  intake.setDefaults(&defaults);
  QDir media(dir.filePath("library"));
  ASSERT_TRUE(media.mkpath("."));
  // Counts the media files as they are written. The kind of speech an asset gets depends on this
  // order, so moving an addAsset call changes the content of those after it.
  int next = 0;
  const QStringList sources = {wav, mp4};
  // Each asset's media is a copy of the speech, audio or video by turn.
  LibraryFixture fixture(media.path(), [&](const QString& path) { QFile::copy(sources[next++ % 2], path); });
  const QString simple = fixture.addAsset(QStringLiteral("simple"), options([](AssetOptions& o) { o.uid = QStringLiteral("UID-S"); o.duration = QStringLiteral("2s"); }));
  std::vector<std::vector<Clip>> angles;
  for (int a = 1; a <= 2; ++a) {
    const QString asset = fixture.addAsset(QStringLiteral("angle%1").arg(a), options([](AssetOptions& o) { o.hasVideo = true; o.extension = QStringLiteral("mp4"); o.duration = QStringLiteral("2s"); }));
    angles.push_back({assetClip(QStringLiteral("angle %1").arg(a), asset, QStringLiteral("0s"), QStringLiteral("2s"))});
  }
  const QString multicam = fixture.addMulticam(QStringLiteral("MC"), angles);
  // This asset's media begins at 5 s, while the clip added for it below starts at 1 s. That makes
  // it the one clip of the batch to be refused.
  const QString broken = fixture.addAsset(QStringLiteral("broken"), options([](AssetOptions& o) { o.start = QStringLiteral("5s"); }));
  fixture.beginEvent(QStringLiteral("Day 1"));
  fixture.addClip(assetClip(QStringLiteral("Simple clip"), simple, QStringLiteral("0s"), QStringLiteral("2s")));
  fixture.addClip(mcClip(QStringLiteral("Panel"), multicam, QStringLiteral("2s"),
                         {QStringLiteral("<mc-source angleID=\"%1-angle-2\" srcEnable=\"all\"/>").arg(multicam)}));
  fixture.addClip(assetClip(QStringLiteral("Before its media"), broken, QStringLiteral("1s"), QStringLiteral("2s")));
  const XmlDocumentPtr document = XmlDocument::parse(QString::fromUtf8(fixture.xml()));
  ASSERT_TRUE(document);
  // Set before the items are added, as they carry elements of this document.
  ad.setDroppedXMLDoc(document);
  std::vector<QBFileDataItem> items;
  // The items follow the order of the event's children: the simple clip, the multicam clip, then
  // the refused one. The checks below rely on it.
  for (pugi::xml_node clip : document->root().child("library").child("event").children())
    items.push_back(QBFileDataItem{std::nullopt, document->element(clip)});
  // Created before the batch starts, because a spy records only signals sent after it is
  // connected.
  QSignalSpy clipAlerts(&intake, &IntakeController::clipImportAlertRequested);
  intake.addFilesData(items, -1);
  // The batch finishes later, through the event loop, so its results may be read only once no
  // batch is in progress.
  ASSERT_TRUE(testsupport::waitUntil([&] { return intake.batchesInProgress() == 0; }));

  // Three clips went in and two files came out: a refused clip is left out without stopping the
  // others.
  ASSERT_EQ(ad.filesPending().size(), 2u);
  const QBFilePendingPtr first = ad.filesPending()[0];
  EXPECT_EQ(first->name(), QStringLiteral("Simple clip"));
  EXPECT_EQ(first->fileType(), 2);
  EXPECT_EQ(first->fcpxUID(), QStringLiteral("UID-S"));
  // The pending file holds its length in milliseconds, so the clip's 2 s become 2000.
  EXPECT_EQ(first->duration(), 2000);
  EXPECT_EQ(first->clip(), items[0].clip);
  ASSERT_EQ(first->mediaFiles().size(), 1);
  EXPECT_TRUE(first->mediaFiles()[0]->requiresSecurityAccess());
  EXPECT_TRUE(first->mediaFiles()[0]->mediaOnline());

  const QBFilePendingPtr panel = ad.filesPending()[1];
  EXPECT_EQ(panel->fileType(), 3);
  EXPECT_EQ(panel->fcpxClipName(), QStringLiteral("Panel"));
  EXPECT_EQ(panel->fcpxEventName(), QStringLiteral("Day 1"));
  EXPECT_TRUE(panel->hasVideo());
  ASSERT_TRUE(panel->asset());
  // The two angles are joined into one composed asset, while the record still lists a media file
  // for each.
  EXPECT_TRUE(panel->asset()->isComposition());
  ASSERT_EQ(panel->mediaFiles().size(), 2);
  // Angle 1 is neither audio nor video: silent and not shown.
  EXPECT_EQ(enabledFlags(*panel->mediaFiles()[0]), (QList<bool>{false}));
  EXPECT_EQ(enabledFlags(*panel->mediaFiles()[1]), (QList<bool>{true}));
  EXPECT_FALSE(panel->mediaFiles()[0]->showVideo());
  EXPECT_TRUE(panel->mediaFiles()[1]->showVideo());

  // One alert is sent for the batch, and its argument at index 1 is the message. The line break
  // before the bullet in the expected ending shows that the refused clip has a line of its own.
  ASSERT_EQ(clipAlerts.size(), 1);
  EXPECT_TRUE(clipAlerts[0][1].toString().endsWith(QStringLiteral("\n• Before its media")));
  // Timecode readers can still be at work after the batch is done. Waiting until the list is empty
  // keeps them from outliving the fixture.
  EXPECT_TRUE(testsupport::waitUntil([&] { return ad.timecodeReaders().empty(); }));
}
