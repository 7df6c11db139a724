// Building files from their records: the mapping, the migrations, the derived file type, the
// open-caption settings, and the observers of `updated` and `completed`; stamping.

#include "CloudTestSupport.h"

#include <QLoggingCategory>
#include <algorithm>
#include "cloud/LocalFileData.h"
#include "cloud/MetadataTree.h"
#include "model/QBCaptionSettings.h"
#include "model/QBFile.h"
#include "model/QBMediaFile.h"
#include "model/QBOpenCaptionArea.h"
#include "opencaptions/QBOpenCaptionTemplate.h"
#include "platform/system/Notifier.h"

#include <QImage>
#include <QTimeZone>
#include <QtEndian>

using namespace cloudtest;
using clouddb::Value;

namespace {

// A fixed past time in milliseconds since 1970. Tests that expect a fresh stamp check that
// `updated` is greater than this, which holds for a stamp taken from the running clock.
constexpr qint64 kCreated = 1700000000000;

// Adds nothing to the library fixture. It gives these tests a suite name of their own and is the
// base of the observer tests further down.
class FileRecordsTest : public FileLibraryFixture {};

// Reads the dictionary of all files, replaces the entry of one uuid and stores the whole
// dictionary again, so entries of other files survive. The entry is replaced, not merged. Call it
// before build(), because the local state is read while the file is being built.
void setLocalEntry(UserDefaults& defaults, const QString& uuid, const QVariantMap& entry) {
  QVariantMap data = defaults.dictionaryForKey(localData::kLocalFileData);
  data.insert(uuid, entry);
  defaults.setObject(localData::kLocalFileData, data);
}

// Packs a time into 24 little-endian bytes: the value at 0 to 7, the timescale at 8 to 11, the
// flags at 12 to 15 and the epoch at 16 to 23. Tests append to the result or cut it to probe the
// length check.
QByteArray legacyMediaTime(qint64 value, qint32 timescale, quint32 flags, qint64 epoch) {
  QByteArray data(24, '\0');
  auto* bytes = reinterpret_cast<uchar*>(data.data());
  qToLittleEndian<qint64>(value, bytes);
  qToLittleEndian<qint32>(timescale, bytes + 8);
  qToLittleEndian<quint32>(flags, bytes + 12);
  qToLittleEndian<qint64>(epoch, bytes + 16);
  return data;
}

// The per-file form of a caption area, as the caption settings writer stores it.
QVariantMap areaDictionary(const QBOpenCaptionArea& area) {
  // A fraction such as 0.55 is not exact in binary, so its product with 100 may miss 55 by a tiny
  // amount; rounding brings back the whole number. Fractions of a percent are lost: 0.125 becomes
  // 13.
  const auto percent = [](double inset) { return static_cast<qint64>(std::llround(inset * 100.0)); };
  return {{"preset", area.presetUUID()},
          {"top", percent(area.topInset())},
          {"left", percent(area.leftInset())},
          {"bottom", percent(area.bottomInset())},
          {"right", percent(area.rightInset())}};
}

}  // namespace

// One record with nearly every key is mapped in a single build. It has a file type, a timecode and
// no legacy keys, so no migration or derivation should write to the store, which the last check
// confirms.
TEST_F(FileRecordsTest, RecordKeysBecomeProperties) {
  const Value record = obj({
      {"name", "Interview"}, {"owner", "uid-1"}, {"status", 20}, {"app_version", "4.2.1"},
      {"created", kCreated}, {"completed", kCreated + 1000}, {"deleted", kCreated + 5}, {"duration", 61000},
      {"language", "en-GB"}, {"file_type", 1}, {"fcpx_clip_name", "Clip"}, {"fcpx_event_name", "Event"},
      {"caption_type", "open"}, {"caption_words_mode", "verbatim"}, {"caption_speaker_mode", "dash"},
      {"caption_lyrics_format", "italic"}, {"caption_frame_duration", "1001/30000s"},
      {"caption_template_uuid", "tpl-1"},
      {"caption_settings", obj({{"max_characters_per_line", 32}, {"max_lines_per_page", 2}, {"min_gap_frames", 2},
                                {"shot_change_boundary_frames", 7}, {"max_characters_per_second", 17},
                                {"max_words_per_minute", 0}, {"min_caption_duration_seconds", 1.5},
                                {"max_caption_duration_seconds", 6.0},
                                {"target_hold_seconds_after_speech_end", 0.25},
                                {"cps_includes_spaces_and_punctuation", true}})},
      {"timecode", obj({{"start", "3600s"}, {"frame_duration", "1001/30000s"}, {"drop_frame", true},
                        {"source_name", "A001"}})},
  });
  const QBFilePtr file = build("F1", record);
  EXPECT_EQ(file->uuid(), "F1");
  EXPECT_EQ(file->name(), "Interview");
  EXPECT_EQ(file->status(), 20);
  // The leading number of the dotted version is what counts, so "4.2.1" gives 4.
  EXPECT_EQ(file->appVersion(), 4);
  EXPECT_EQ(file->created(), kCreated);
  EXPECT_EQ(file->completed(), kCreated + 1000);
  EXPECT_EQ(file->deleted(), kCreated + 5);
  EXPECT_EQ(file->duration(), 61000);
  EXPECT_EQ(file->language(), "en-GB");
  EXPECT_EQ(file->fileType(), 1);
  EXPECT_EQ(file->fcpxClipName(), "Clip");
  EXPECT_EQ(file->fcpxEventName(), "Event");
  // The record has no fcpx_uid, and a missing text key leaves a null string, not just an empty
  // one.
  EXPECT_TRUE(file->fcpxUID().isNull());
  EXPECT_EQ(file->captionType(), "open");
  EXPECT_EQ(file->wordsMode(), "verbatim");
  EXPECT_EQ(file->captionsSpeakerMode(), "dash");
  EXPECT_EQ(file->captionsLyricsFormat(), "italic");
  // The numerator of "1001/30000s" ends up in the value of the time.
  EXPECT_EQ(file->captionFrameDuration().value, 1001);
  EXPECT_EQ(file->captionTemplateUUID(), "tpl-1");
  ASSERT_TRUE(file->captionSettings());
  EXPECT_EQ(file->captionSettings()->maxCharactersPerLine(), 32);
  EXPECT_EQ(file->captionSettings()->shotChangeBoundaryFrames(), 7);
  EXPECT_EQ(file->captionSettings()->maxCharactersPerSecond(), 17);
  EXPECT_DOUBLE_EQ(file->captionSettings()->minCaptionDurationSeconds(), 1.5);
  EXPECT_DOUBLE_EQ(file->captionSettings()->targetHoldSecondsAfterSpeechEnd(), 0.25);
  EXPECT_TRUE(file->captionSettings()->cpsIncludesSpacesAndPunctuation());
  EXPECT_FALSE(file->openCaptionSettings());  // no "open" entry
  // A time without a denominator counts whole seconds, so "3600s" has the value 3600.
  EXPECT_EQ(file->timecodeStart().value, 3600);
  // The quanta is the frame rate rounded to a whole number: 30000 / 1001 is about 29.97, which
  // gives 30.
  EXPECT_EQ(file->timecodeFrameQuanta(), 30u);
  EXPECT_TRUE(file->timecodeIsDropFrame());
  // Without a local entry: opened when created, played from the start.
  EXPECT_EQ(file->lastOpened(), kCreated);
  EXPECT_EQ(file->lastMediaTime(), 0);
  ASSERT_TRUE(file->fileMetadataRef());
  EXPECT_EQ(file->fileMetadataRef()->pathText(), "files/F1");
  EXPECT_EQ(file->updatedMetadataRef()->pathText(), "files/F1/updated");
  // Nothing to migrate or derive: the record is left as it was.
  settle();
  EXPECT_TRUE(storeValue("files/F1/updated").isNull());
}

TEST_F(FileRecordsTest, VersionLyricsFormatAndTimecodeQuantaEdgeCases) {
  // A record without app_version counts as version 3. The "12" case shows that the whole leading
  // number is parsed and not just its first digit.
  EXPECT_EQ(build("V0", obj({{"name", "a"}}))->appVersion(), 3);
  EXPECT_EQ(build("V1", obj({{"app_version", "4.2.1"}}))->appVersion(), 4);
  EXPECT_EQ(build("V2", obj({{"app_version", "12"}}))->appVersion(), 12);

  // The lyrics format is dropped here because the record has no caption_type. In
  // RecordKeysBecomeProperties the same format stands beside a caption type and is kept.
  const QBFilePtr lyrics = build("L", obj({{"caption_lyrics_format", "italic"}}));
  EXPECT_TRUE(lyrics->captionsLyricsFormat().isNull());
  EXPECT_TRUE(lyrics->captionType().isNull());

  // The quanta is denominator over numerator, rounded: 30000 / 1001 gives 30 and 24 / 1 gives 24.
  // A numerator of 0 would mean a division by zero and gives 0, as does a missing frame duration.
  struct Case {
    const char* frameDuration;
    uint32_t quanta;
  } cases[] = {{"1001/30000s", 30}, {"1/24s", 24}, {"1/25s", 25}, {"0/25s", 0}, {nullptr, 0}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frameDuration ? c.frameDuration : "none");
    Value::Object timecode{{"start", Value("0s")}};
    // The key is left out altogether for the null case, so the record has a timecode with a start
    // but no frame duration.
    if (c.frameDuration) timecode["frame_duration"] = Value(c.frameDuration);
    const QBFilePtr file = build(QStringLiteral("T%1").arg(n++), obj({{"timecode", Value(timecode)}}));
    EXPECT_EQ(file->timecodeFrameQuanta(), c.quanta);
  }
}

TEST_F(FileRecordsTest, LocalStateComesFromTheLocalEntry) {
  // The stored media time is brought to a coarser step when it is read: 1234 comes back as 1240,
  // while 1240 in the second entry comes back unchanged. A last-opened time of 0 counts as not
  // set, so the creation time takes its place.
  setLocalEntry(*defaults_, "LS1", {{"QBLastMediaTime", 1234}, {"QBLastOpened", 0}});
  setLocalEntry(*defaults_, "LS2", {{"QBLastMediaTime", 1240}, {"QBLastOpened", kCreated + 99}});
  const QBFilePtr a = build("LS1", obj({{"created", kCreated}}));
  EXPECT_EQ(a->lastMediaTime(), 1240);
  EXPECT_EQ(a->lastOpened(), kCreated);
  const QBFilePtr b = build("LS2", obj({{"created", kCreated}}));
  EXPECT_EQ(b->lastMediaTime(), 1240);
  EXPECT_EQ(b->lastOpened(), kCreated + 99);
}

// Old records hold a single file_name at the top level. Building such a file writes the name into
// media_files/file_00, removes the old key and stamps the record, while the file object returned
// still reflects the snapshot as it was read.
TEST_F(FileRecordsTest, LegacyFileNameMovesIntoTheFirstMediaFile) {
  struct Case {
    const char* fileName;
    bool showVideo;
  } cases[] = {{"interview.wav", false}, {"clip.mov", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileName);
    // The part before the first dot serves as the uuid, so "interview.wav" is stored at
    // files/interview.
    const QString uuid = QString::fromLatin1(c.fileName).section('.', 0, 0);
    const QBFilePtr file =
        build(uuid, obj({{"file_name", c.fileName}, {"duration", 90500}, {"created", kCreated}, {"file_type", 0}}));
    // The file built from this read has no media files yet; the next build has them.
    EXPECT_TRUE(file->mediaFiles().isEmpty());
    // The migration's writes are still on their way when build() returns. The store can be
    // compared only after the client has delivered them.
    settle();
    EXPECT_TRUE(storeValue("files/" + uuid + "/file_name").isNull());
    // The duration of 90500 milliseconds is written as "90500/1000s", with the fraction not
    // reduced. The video flag comes from the extension: false for wav, true for mov.
    EXPECT_EQ(storeValue("files/" + uuid + "/media_files/file_00"),
              obj({{"file_path", c.fileName}, {"duration", "90500/1000s"}, {"show_video", c.showVideo}}));
    EXPECT_GT(storeValue("files/" + uuid + "/updated").toInt(), kCreated);
    // The stamp raises this count while its write is in flight, so 0 here means that the write was
    // also counted as finished.
    EXPECT_EQ(file->pendingUpdatedWrites(), 0);

    // A second read of the same record sees the migrated form, and the media file now comes from
    // media_files instead of file_name.
    const QBFilePtr again = buildExisting(uuid);
    ASSERT_EQ(again->mediaFiles().size(), 1);
    EXPECT_EQ(again->mediaFiles()[0]->filePath(), c.fileName);
  }
}

TEST_F(FileRecordsTest, LegacyFileNameKeepsAnExistingFirstEntry) {
  // An entry file_00 is already there, so the migration has to merge. The path "old" gives way to
  // the legacy name, duration and show_video are added, and has_video, which the migration does
  // not write itself, survives. A duration of 1000 milliseconds is a whole second and is written
  // as "1s" without a denominator.
  build("K", obj({{"file_name", "take.aif"},
                  {"file_type", 0},
                  {"duration", 1000},
                  {"media_files", obj({{"file_00", obj({{"has_video", false}, {"file_path", "old"}})}})}}));
  settle();
  EXPECT_EQ(storeValue("files/K/media_files/file_00"),
            obj({{"file_path", "take.aif"}, {"duration", "1s"}, {"show_video", false}, {"has_video", false}}))
      << storeValue("files/K/media_files/file_00").debugText().toStdString();
}

// Bookmark, path and modification date used to lie directly in a file's local entry. Building the
// file moves the bookmark and the path into the first element of QBMediaFiles and takes all three
// keys off the top level. M1 has no list yet; M2 has one with two elements.
TEST_F(FileRecordsTest, LegacyLocalMediaKeysMoveIntoTheMediaFilesList) {
  const QDateTime date = QDateTime::fromMSecsSinceEpoch(kCreated, Qt::UTC);
  setLocalEntry(*defaults_, "M1",
                {{"QBFileBookmark", QByteArray("bookmark")},
                 {"QBFilePath", "/media/a.wav"},
                 {"QBFileModificationDate", date},
                 {"QBLastMediaTime", 40}});
  setLocalEntry(*defaults_, "M2",
                {{"QBFilePath", "/media/b.wav"},
                 {"QBMediaFiles", QVariantList{QVariantMap{{"QBAudioTracks", QVariantList{QVariantList{true}}}},
                                               QVariantMap{{"QBFilePath", "/second"}}}}});
  build("M1", obj({{"timecode", obj({{"start", "0s"}})}}));
  build("M2", obj({{"name", "b"}}));

  const QVariantMap m1 = localData_->entryForFileUUID("M1");
  EXPECT_FALSE(m1.contains("QBFileBookmark"));
  EXPECT_FALSE(m1.contains("QBFilePath"));
  EXPECT_FALSE(m1.contains("QBFileModificationDate"));
  // Keys that do not belong to the media file, such as the last media time, stay where they were.
  EXPECT_EQ(m1.value("QBLastMediaTime").toLongLong(), 40);
  const QVariantList list1 = m1.value("QBMediaFiles").toList();
  ASSERT_EQ(list1.size(), 1);
  EXPECT_EQ(list1[0].toMap().value("QBFileBookmark").toByteArray(), QByteArray("bookmark"));
  EXPECT_EQ(list1[0].toMap().value("QBFilePath").toString(), "/media/a.wav");

  // The first element keeps its channels and gains the path; the second is untouched.
  const QVariantList list2 = localData_->entryForFileUUID("M2").value("QBMediaFiles").toList();
  ASSERT_EQ(list2.size(), 2);
  EXPECT_EQ(list2[0].toMap().value("QBFilePath").toString(), "/media/b.wav");
  EXPECT_TRUE(list2[0].toMap().contains("QBAudioTracks"));
  EXPECT_EQ(list2[1].toMap().value("QBFilePath").toString(), "/second");
}

// A timecode kept only in the local entry is copied to a record that has none. The frame duration
// joins two local numbers, frameDuration 1001 over frameQuanta 30000, into "1001/30000s". The time
// data carries four extra bytes, which shows that anything beyond the first 24 is ignored. The
// start of 108108/30000 seconds is 108 frames of that length.
TEST_F(FileRecordsTest, LegacyLocalTimecodeIsWrittenToTheRecord) {
  const QDateTime date = QDateTime::fromMSecsSinceEpoch(kCreated, Qt::UTC);
  setLocalEntry(*defaults_, "TC",
                {{"QBFileModificationDate", date},
                 {"QBStartTimecode", QVariantMap{{"startTimecode", legacyMediaTime(108108, 30000, 1, 0) + "tail"},
                                                 {"sourceName", "A001C003"},
                                                 {"frameDuration", 1001},
                                                 {"frameQuanta", 30000},
                                                 {"isDropFrame", true}}}});
  const QBFilePtr file = build("TC", obj({{"created", kCreated}}));
  settle();
  EXPECT_EQ(storeValue("files/TC/timecode"), obj({{"start", "108108/30000s"},
                                                  {"source_name", "A001C003"},
                                                  {"frame_duration", "1001/30000s"},
                                                  {"drop_frame", true}}));
  // With the local copy gone, a later build has nothing left to migrate and cannot overwrite a
  // timecode changed in the record since.
  EXPECT_FALSE(localData_->entryForFileUUID("TC").contains("QBStartTimecode"));
  EXPECT_FALSE(localData_->entryForFileUUID("TC").contains("QBFileModificationDate"));
  EXPECT_GT(storeValue("files/TC/updated").toInt(), kCreated);
  EXPECT_EQ(file->pendingUpdatedWrites(), 0);
}

TEST_F(FileRecordsTest, ShortOrMissingLegacyTimecodeDataWritesNoStart) {
  // The time data is cut to 23 bytes, one short of a full time, and frameQuanta is missing. The
  // source name is the one part of this timecode that can still be written.
  setLocalEntry(*defaults_, "TS",
                {{"QBStartTimecode", QVariantMap{{"startTimecode", legacyMediaTime(108108, 30000, 1, 0).left(23)},
                                                 {"sourceName", "REEL"},
                                                 {"frameDuration", 1},
                                                 {"isDropFrame", false}}}});
  setLocalEntry(*defaults_, "TE", {{"QBStartTimecode", QVariantMap{}}});
  // The time data has its full length but a timescale of 0, which makes 5/0 no usable time. As the
  // dictionary holds nothing else, no timecode is written at all.
  setLocalEntry(*defaults_, "TZ", {{"QBStartTimecode", QVariantMap{{"startTimecode", legacyMediaTime(5, 0, 1, 0)}}}});
  build("TS", obj({{"created", kCreated}}));
  build("TE", obj({{"created", kCreated}}));
  build("TZ", obj({{"created", kCreated}}));
  settle();
  EXPECT_TRUE(storeValue("files/TZ/timecode").isNull());
  // No start, no frame duration without its quanta, no drop frame when false.
  EXPECT_EQ(storeValue("files/TS/timecode"), obj({{"source_name", "REEL"}}));
  EXPECT_TRUE(storeValue("files/TE/timecode").isNull());
  // Even when nothing usable was found, the local key is removed and the record is stamped, so the
  // same broken data is not examined again at the next build.
  for (const QString uuid : {"TS", "TE", "TZ"}) {
    SCOPED_TRACE(uuid.toStdString());
    EXPECT_FALSE(localData_->entryForFileUUID(uuid).contains("QBStartTimecode"));
    EXPECT_GT(storeValue("files/" + uuid + "/updated").toInt(), kCreated);
  }
}

// A timecode in the record takes precedence. The local one is neither merged into it nor deleted.
TEST_F(FileRecordsTest, ARecordWithTimecodeLeavesTheLocalTimecodeAlone) {
  setLocalEntry(*defaults_, "TK", {{"QBStartTimecode", QVariantMap{{"sourceName", "REEL"}}}});
  build("TK", obj({{"timecode", obj({{"start", "10s"}})}}));
  settle();
  EXPECT_TRUE(localData_->entryForFileUUID("TK").contains("QBStartTimecode"));
  EXPECT_EQ(storeValue("files/TK/timecode"), obj({{"start", "10s"}}));
}

TEST_F(FileRecordsTest, StoredOpenCaptionStyleAndAreaAreKeptWhole) {
  const auto builtIns = QBOpenCaptionTemplate::builtInTemplates();
  // The test indexes the built-in templates up to 3, so with fewer than four it has to stop here.
  ASSERT_GE(builtIns.size(), 4);
  // The style is taken from template 3 while the record names template 2. The two sources differ
  // on purpose: the checks can then tell that the style comes from the record and the name from
  // the known template.
  const QVariantMap style = builtIns[3]->serializedDictionary();
  const QVariantMap area{{"preset", "area-built-in-portrait"}, {"top", 55}, {"left", 8}, {"bottom", 15}, {"right", 8}};
  // Builds a record around the same style and area, varying just the template's uuid and name. An
  // invalid QVariant as the name leaves template_name out.
  const auto record = [&](const QString& templateUUID, const QVariant& templateName) {
    QVariantMap open{{"style", style}, {"caption_area", area}, {"vertical_alignment", 2},
                     {"horizontal_alignment", 0}, {"safe_area", 1}};
    if (templateName.isValid()) open.insert("template_name", templateName);
    return Value::fromVariant(QVariantMap{{"caption_template_uuid", templateUUID},
                                          {"caption_settings", QVariantMap{{"max_lines_per_page", 2}, {"open", open}}}});
  };

  const QBFilePtr file = build("OC", record(builtIns[2]->uuid(), "Stored name"));
  ASSERT_TRUE(file->openCaptionSettings());
  EXPECT_EQ(file->openCaptionSettings()->serializedDictionary(), style);
  EXPECT_EQ(file->openCaptionSettings()->uuid(), builtIns[2]->uuid());
  EXPECT_EQ(file->openCaptionSettings()->name(), builtIns[2]->name());  // the known template's name
  ASSERT_TRUE(file->captionArea());
  // Converting the area back to its stored form and comparing the whole map checks the preset and
  // all four insets at once.
  EXPECT_EQ(areaDictionary(*file->captionArea()), area);
  EXPECT_EQ(file->captionArea()->name(), "Portrait");
  EXPECT_EQ(file->openCaptionVerticalAlignment(), 2);
  EXPECT_EQ(file->openCaptionHorizontalAlignment(), 0);
  EXPECT_EQ(file->openCaptionSafeArea(), 1);

  // No built-in template has this uuid, so the name stored in the record is used.
  EXPECT_EQ(build("OC2", record("user-template", "Stored name"))->openCaptionSettings()->name(), "Stored name");
  // Neither known nor named: the default template's name; the style is still the stored one.
  const QBFilePtr unnamed = build("OC3", record("user-template", ""));
  EXPECT_EQ(unnamed->openCaptionSettings()->name(), builtIns[0]->name());
  EXPECT_EQ(unnamed->openCaptionSettings()->serializedDictionary(), style);
}

TEST_F(FileRecordsTest, OpenEntriesOfTheWrongKindAreIgnored) {
  // Each entry under "open" has a wrong kind: text for the style, a number for the area and text
  // for the alignment. They are skipped one by one and the caption settings themselves still
  // exist. The alignment stays at -1, its value when not set; the text "2" is not converted.
  const QBFilePtr file = build(
      "OW", obj({{"caption_settings",
                  obj({{"open", obj({{"style", "bold"}, {"caption_area", 5}, {"vertical_alignment", "2"}})}})}}));
  ASSERT_TRUE(file->captionSettings());
  EXPECT_FALSE(file->openCaptionSettings());
  EXPECT_FALSE(file->captionArea());
  EXPECT_EQ(file->openCaptionVerticalAlignment(), -1);
  // When caption_settings itself is not an object, no settings are created.
  EXPECT_FALSE(build("OX", obj({{"caption_settings", "none"}}))->captionSettings());
}

// A record without file_type gets one from the extension of its first media file and from whether
// it has an fcpx_uid: audio gives 0, or 2 with the uid, and video gives 1, or 5 with it. The
// extension is compared without regard to case, as "talk.M4A" shows. The stored show_video is
// false in each case and has to be corrected for the two videos.
TEST_F(FileRecordsTest, MissingFileTypeIsDerivedAndWrittenBack) {
  struct Case {
    const char* path;
    bool editorClip;
    qint64 type;
    bool showVideo;
  } cases[] = {{"talk.m4a", false, 0, false}, {"talk.M4A", true, 2, false}, {"clip.mov", false, 1, true},
               {"clip.mp4", true, 5, true}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const QString uuid = QStringLiteral("D%1").arg(n++);
    Value::Object record{{"created", Value(kCreated)},
                         {"media_files", obj({{"file_00", obj({{"file_path", c.path}, {"show_video", false}})}})}};
    if (c.editorClip) record["fcpx_uid"] = Value("clip-uid");
    const QBFilePtr file = build(uuid, Value(record));
    EXPECT_EQ(file->fileType(), c.type);
    EXPECT_EQ(file->mediaFiles()[0]->showVideo(), c.showVideo);
    settle();
    // The fallback of -1 keeps a missing key from passing for type 0, which is a valid result in
    // the first case.
    EXPECT_EQ(storeValue("files/" + uuid + "/file_type").toInt(-1), c.type);
    EXPECT_EQ(storeValue("files/" + uuid + "/media_files/file_00/show_video").toBool(), c.showVideo);
    EXPECT_GT(storeValue("files/" + uuid + "/updated").toInt(), kCreated);
    EXPECT_TRUE(file->thumbnail());
  }

  // Nothing to derive from: the type stays unknown, nothing is written and there is no thumbnail.
  const QBFilePtr none = build("DN", obj({{"created", kCreated}}));
  // A media file that has video but no path is not enough, since the type is derived from the
  // path.
  const QBFilePtr noPath = build("DP", obj({{"media_files", obj({{"file_00", obj({{"has_video", true}})}})}}));
  settle();
  // A type of -1 stands for unknown. It is kept in the file object and not written to the record,
  // and without any write there is no new stamp either.
  for (const auto& file : {none, noPath}) {
    EXPECT_EQ(file->fileType(), -1);
    EXPECT_FALSE(file->thumbnail());
    EXPECT_TRUE(storeValue("files/" + file->uuid() + "/file_type").isNull());
    EXPECT_TRUE(storeValue("files/" + file->uuid() + "/updated").isNull());
  }
}

TEST_F(FileRecordsTest, ThumbnailsFollowTheFileType) {
  // Images are compared by pointer here, so equal results mean that files share one placeholder
  // object and do not each hold a copy.
  const ImagePtr audio = build("A", obj({{"file_type", 0}}))->thumbnail();
  const ImagePtr video = build("V", obj({{"file_type", 1}}))->thumbnail();
  ASSERT_TRUE(audio);
  ASSERT_TRUE(video);
  EXPECT_NE(audio, video);
  EXPECT_EQ(build("A2", obj({{"file_type", 2}}))->thumbnail(), audio);
  // A complex clip without a stored picture: placeholder when any media file shows video.
  EXPECT_EQ(build("C1", obj({{"file_type", 3},
                             {"media_files", obj({{"file_00", obj({{"show_video", false}})},
                                                  {"file_01", obj({{"show_video", true}})}})}}))
                ->thumbnail(),
            video);
  // Type 6 without any media file has nothing that shows video, so it gets the audio placeholder.
  EXPECT_EQ(build("C2", obj({{"file_type", 6}}))->thumbnail(), audio);
  // A stored thumbnail wins over the placeholder.
  auto picture = std::make_shared<QImage>(32, 18, QImage::Format_RGB32);
  picture->fill(Qt::red);
  // The picture is saved under the uuid before the file is built, because the thumbnail is looked
  // up during the build. Its size of 32 by 18 identifies it afterwards.
  thumbnails_->saveThumbnail(picture, "V2");
  const ImagePtr stored = build("V2", obj({{"file_type", 5}}))->thumbnail();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->size(), QSize(32, 18));
}

// ---- The updated observer ----

class UpdatedObserverTest : public FileRecordsTest {
 protected:
  static constexpr qint64 kUpdated = 1710000000000;

  // The base has to run first, since it creates the controller whose signal is connected here.
  // Each alert adds its file to the list, while the two texts keep those of the latest alert.
  void SetUp() override {
    FileRecordsTest::SetUp();
    QObject::connect(controller_.get(), &FileRecordsController::externalUpdateAlertRequested,
                     [this](const QBFilePtr& file, const QString& message, const QString& informative) {
                       alerts_.push_back(file);
                       message_ = message;
                       informative_ = informative;
                     });
  }

  // Writes the stamp straight into the store, as a change from outside this client, then moves the
  // virtual clock so that the observer receives it before the call returns. The pending-write
  // count of the file is not touched.
  void setUpdated(const QString& uuid, qint64 value) {
    store_->setValueAt(path("files/" + uuid + "/updated"), value);
    clock_.advance(30);
  }

  std::vector<QBFilePtr> alerts_;
  QString message_;
  QString informative_;
};

TEST_F(UpdatedObserverTest, FirstValueIsAcknowledgedAndCached) {
  const QBFilePtr file = build("U0", obj({{"updated", kUpdated}}));
  clock_.advance(30);
  EXPECT_EQ(file->updated(), kUpdated);
  // The first stamp seen is stored as acknowledged in the local data. This is the value that later
  // decides whether the server has something newer.
  EXPECT_EQ(localData_->acknowledgedUpdatedForFileUUID("U0"), kUpdated);
  ASSERT_EQ(cache_.added.size(), 1u);
  EXPECT_EQ(cache_.added[0], file);
  // The same stamp again is nothing new.
  EXPECT_FALSE(controller_->fileHasBeenUpdatedOnServer(file));
}

namespace {
// The messages logged while it lives.
class CapturedMessages {
 public:
  // Qt's message handler is a plain function pointer, so the lambda cannot capture `this` and
  // reaches the object through the static pointer. Because of that pointer, two of these objects
  // must not live at the same time.
  CapturedMessages() {
    current_ = this;
    previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
      // A line is the category, a space and the text. Tests can therefore look for a category by
      // its name followed by a space.
      current_->lines.push_back(QString::fromLatin1(context.category ? context.category : "") + u' ' + text);
    });
  }
  // The previous handler goes back in before the pointer is cleared. In the other order a message
  // logged in between would be sent through a null pointer.
  ~CapturedMessages() {
    qInstallMessageHandler(previous_);
    current_ = nullptr;
  }
  bool any(const QString& part) const {
    return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(part); });
  }
  std::vector<QString> lines;

 private:
  static inline CapturedMessages* current_ = nullptr;
  QtMessageHandler previous_ = nullptr;
};
}  // namespace

// Each stamp that arrives is a debug note of the file records' category, silent unless that
// category's debug is turned on: a busy file's edits print nothing by default.
TEST_F(UpdatedObserverTest, ArrivingStampsAreDebugNotesOffByDefault) {
  const QBFilePtr file = build("LOG", obj({{"updated", kUpdated}}));
  clock_.advance(30);
  {
    // The block limits the capture to this one stamp. Its end restores the handler before the
    // filter rules change.
    CapturedMessages messages;
    setUpdated("LOG", kUpdated + 5);
    EXPECT_EQ(file->updated(), kUpdated + 5);
    EXPECT_FALSE(messages.any("updated value")) << messages.lines.size();
  }
  // Filter rules apply to the whole process, so they are reset at the end of the test to keep the
  // debug output from leaking into later tests.
  QLoggingCategory::setFilterRules(QStringLiteral("nivora.filerecords.debug=true"));
  {
    CapturedMessages messages;
    setUpdated("LOG", kUpdated + 9);
    // The old value is the stamp from the first block, which shows that the file took it over
    // although nothing was logged then.
    EXPECT_TRUE(messages.any(QStringLiteral("old|new updated value = %1|%2").arg(kUpdated + 5).arg(kUpdated + 9)));
    EXPECT_TRUE(messages.any(QStringLiteral("nivora.filerecords ")));
  }
  QLoggingCategory::setFilterRules(QString());
}

TEST_F(UpdatedObserverTest, TheOpenFileAlertsOnlyBeyondSixtySecondsAndWithoutItsOwnWriteInFlight) {
  const QBFilePtr file = build("U1", obj({{"updated", kUpdated}}));
  clock_.advance(30);
  // An alert needs this file to be the open one and the mode to be transcript or captions. Both
  // are set here, so the steps below vary the time gap and the pending count alone.
  ad_.setCurrentFile(file);
  ad_.setCurrentMode(QBViewingModeTranscript);

  // A gap of exactly 60000 milliseconds does not alert; it has to be larger.
  setUpdated("U1", kUpdated + 60000);
  EXPECT_TRUE(alerts_.empty());

  // A count above 0 means that this client has a stamp of its own on the way, and the arriving
  // value may be that one. The gap of 60001 would otherwise be enough for an alert.
  file->setPendingUpdatedWrites(1);
  setUpdated("U1", kUpdated + 60000 + 60001);
  EXPECT_TRUE(alerts_.empty());

  file->setPendingUpdatedWrites(0);
  // The gap is measured from the previous stamp, not from the first one. The silenced step still
  // moved the file's value on, so this is again a gap of 60001.
  setUpdated("U1", kUpdated + 60000 + 60001 + 60001);
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_EQ(alerts_[0], file);
  EXPECT_EQ(message_, "File has been updated");
  EXPECT_EQ(informative_, "This file has been updated externally and will now reload.");
  // The initial stamp and the three that followed were each added to the cache, whether or not
  // they raised an alert.
  EXPECT_EQ(cache_.added.size(), 4u);

  // Not in transcript or captions mode, or not the open file: no alert.
  ad_.setCurrentMode(QBViewingModeFiles);
  // The gaps here and in the next step are about 320000 and 400000 milliseconds, far beyond the
  // limit, so the missing alerts can be put down to the mode and to the open file.
  setUpdated("U1", kUpdated + 500000);
  ad_.setCurrentMode(QBViewingModeCaptions);
  ad_.setCurrentFile(nullptr);
  setUpdated("U1", kUpdated + 900000);
  EXPECT_EQ(alerts_.size(), 1u);
}

TEST_F(UpdatedObserverTest, TheAcknowledgementStampIsStoredButNotCached) {
  // The local entry starts with a different acknowledged value, so the check below proves that the
  // arriving stamp replaced it. The record itself has no `updated` yet.
  setLocalEntry(*defaults_, "U2", {{"QBUpdated", 5}});
  const QBFilePtr file = build("U2", obj({{"name", "x"}}));
  setUpdated("U2", metadata::kAcknowledgedUpdatedStamp);
  EXPECT_EQ(file->updated(), metadata::kAcknowledgedUpdatedStamp);
  EXPECT_EQ(localData_->acknowledgedUpdatedForFileUUID("U2"), metadata::kAcknowledgedUpdatedStamp);
  EXPECT_TRUE(cache_.added.empty());
}

// ---- The completed observer ----

namespace {

// Stands in for the system's notifications by copying each one into the caller's vector. It holds
// a bare pointer, so that vector has to outlive the presenter.
struct CapturingPresenter : NotificationPresenter {
  std::vector<Notification>* shown;
  explicit CapturingPresenter(std::vector<Notification>* out) : shown(out) {}
  bool present(const Notification& notification, const QList<NotificationAction>&) override {
    shown->push_back(notification);
    return true;
  }
};

}  // namespace

// The speed is the media's duration over the time from created to completed: 600000 / 300000 gives
// 2.0 and 600000 / 500000 gives 1.2. At a ratio of 1.0 the speed line is left out, and a time
// taken of 0 or less yields no ratio. The body then holds the name alone.
TEST(TranscriptionCompleteNotification, BodyOnlyWhenFastEnoughAndTimed) {
  struct Case {
    qint64 duration, created, completed;
    const char* body;
  } cases[] = {
      {600000, kCreated, kCreated + 300000, "Transcribed in 2.0x faster than real-time"},
      {600000, kCreated, kCreated + 500000, "Transcribed in 1.2x faster than real-time"},
      {600000, kCreated, kCreated + 600000, nullptr},
      {600000, kCreated, kCreated, nullptr},        // no time taken: no ratio
      {600000, kCreated, kCreated - 1000, nullptr},  // completed before created
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.completed - c.created);
    QBFile file;
    file.setName("Talk");
    file.setDuration(c.duration);
    file.setCreated(c.created);
    file.setCompleted(c.completed);
    const Notification n = FileRecordsController::transcriptionCompleteNotification(file);
    EXPECT_EQ(n.identifier, "TranscriptionComplete");
    EXPECT_EQ(n.title, "Processing Complete");
    EXPECT_EQ(n.body, c.body ? QStringLiteral("Talk\n") + c.body : QStringLiteral("Talk"));
  }
}

TEST_F(FileRecordsTest, CompletedObserverNotifiesOnceAndMarksAnEmptyTranscript) {
  std::vector<Notification> shown;
  // The notifier is shared by the whole process and takes ownership of the presenter, which points
  // at a vector local to this test.
  Notifier::shared().setPresenter(std::make_unique<CapturingPresenter>(&shown));
  std::vector<QBFilePtr> reloaded;
  QObject::connect(controller_.get(), &FileRecordsController::fileRowReloadRequested,
                   [&](const QBFilePtr& file) { reloaded.push_back(file); });

  // A completion time of 0 means not finished yet, so this file is observed for a later value. The
  // second file already has a completion time when it is built.
  const QBFilePtr file = build("CP", obj({{"name", "Talk"}, {"created", kCreated}, {"completed", 0},
                                          {"duration", 600000}, {"status", 10}}));
  const QBFilePtr done = build("CD", obj({{"name", "Done"}, {"created", kCreated}, {"completed", kCreated + 1}}));
  // The value the record already holds (0) is no completion.
  clock_.advance(150);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(file->completed(), 0);
  // The mark for an empty transcript has to be in the store before the completion time, because it
  // is the completion that makes the controller look at it.
  store_->setValueAt(path("files/CP/empty_transcript"), true);
  store_->setValueAt(path("files/CP/completed"), kCreated + 300000);
  // The request to reload the row is the sign that the completion was handled, so the checks wait
  // for it.
  ASSERT_TRUE(testsupport::advanceUntil(clock_, [&] { return !reloaded.empty(); }));
  EXPECT_EQ(file->completed(), kCreated + 300000);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].body, "Talk\nTranscribed in 2.0x faster than real-time");
  // The status moves from 10 to 30 because the transcript was marked as empty.
  EXPECT_EQ(file->status(), 30);
  EXPECT_EQ(reloaded[0], file);

  // Later values change nothing; a file built completed is not observed.
  store_->setValueAt(path("files/CP/completed"), kCreated + 1);
  store_->setValueAt(path("files/CD/completed"), kCreated + 2);
  EXPECT_TRUE(testsupport::advanceUntil(clock_, [&] { return done->completed() == kCreated + 1; }));
  // Gives the observer time to react to the two late values, so that the unchanged results below
  // mean something.
  clock_.advance(200);
  EXPECT_EQ(file->completed(), kCreated + 300000);
  EXPECT_EQ(done->completed(), kCreated + 1);
  EXPECT_EQ(shown.size(), 1u);
  // The presenter must go before the vector it writes to leaves scope; a later notification would
  // otherwise reach freed memory.
  Notifier::shared().setPresenter(nullptr);
}

TEST_F(FileRecordsTest, TheServicesMessageFollowsTheRecordUntilTheFileIsTranscribed) {
  std::vector<QBFilePtr> reloaded;
  QObject::connect(controller_.get(), &FileRecordsController::fileRowReloadRequested,
                   [&](const QBFilePtr& file) { reloaded.push_back(file); });
  const QString french = QStringLiteral("Transcription in French is not available from the local transcription service.");
  const QBFilePtr waiting = build("SW", obj({{"name", "Interview"}, {"status", 10}, {"service_message", french}}));
  const QBFilePtr plain = build("SP", obj({{"name", "Talk"}, {"status", 10}}));
  // Read with the record: the row shows it from the start, and no reload is asked for.
  EXPECT_EQ(waiting->serviceMessage(), french);
  EXPECT_TRUE(plain->serviceMessage().isEmpty());
  // The observer receives the values the record already holds during this time. They equal what
  // the build read, so no row reload is requested.
  clock_.advance(100);
  EXPECT_TRUE(reloaded.empty());

  // A failed job says so later; the completion clears it, each time redrawing that row only.
  const struct {
    const char* path;
    Value value;
    // The struct keeps references to the two files above and not copies, which works because both
    // outlive the table.
    const QBFilePtr& file;
    QString expected;
  } steps[] = {
      {"files/SP/service_message", Value(QStringLiteral("The audio could not be decoded.")), plain,
       QStringLiteral("The audio could not be decoded.")},
      {"files/SW/service_message", Value(), waiting, QString()},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.path);
    // Emptied before each step, so the wait below ends on a reload caused by this step and not by
    // the one before.
    reloaded.clear();
    // A null value removes the message from the store, which is how the second step clears it.
    store_->setValueAt(path(step.path), step.value);
    ASSERT_TRUE(testsupport::advanceUntil(clock_, [&] { return !reloaded.empty(); }));
    EXPECT_EQ(step.file->serviceMessage(), step.expected);
    // Comparing the whole list shows that there was exactly one reload and that it was for the
    // right file.
    EXPECT_EQ(reloaded, std::vector<QBFilePtr>{step.file});
  }
}

// ---- Stamps ----

TEST_F(FileRecordsTest, StampsCountTheirWritesInFlight) {
  // Both records carry a file type, so building them derives nothing and writes no stamp. The
  // pending counts start at 0.
  const QBFilePtr file = build("S1", obj({{"file_type", 0}}));
  const QBFilePtr other = build("S2", obj({{"file_type", 0}}));
  // Held writes stay unfinished until they are released, which makes the count in between
  // observable.
  store_->holdWrites(true);
  ad_.setCurrentFile(file);
  const qint64 before = FileRecordsController::timestampNow();
  // This goes through the open file and the next call names the same file directly. Both end in a
  // stamp of their own, so the count reaches 2 and not 1.
  controller_->updateCurrentFileTimestamp();
  controller_->updateTimestampForFile(file);
  EXPECT_EQ(file->pendingUpdatedWrites(), 2);
  EXPECT_EQ(other->pendingUpdatedWrites(), 0);
  // The file object takes the new stamp at once, while the write is still held back.
  EXPECT_GE(file->updated(), before);
  // The eviction time is in seconds and lies 900 seconds, or 15 minutes, after the stamp, which is
  // in milliseconds. The tolerance of 5 allows for real time passing between the two clock
  // readings.
  EXPECT_NEAR(file->syncedTranscriptEvictionTime(), before / 1000.0 + 900.0, 5.0);
  clock_.advance(30);
  EXPECT_EQ(file->pendingUpdatedWrites(), 2);
  store_->holdWrites(false);
  store_->releaseWrites();
  ASSERT_TRUE(testsupport::advanceUntil(clock_, [&] { return file->pendingUpdatedWrites() == 0; }));
  EXPECT_GE(storeValue("files/S1/updated").toInt(), before);
  EXPECT_TRUE(storeValue("files/S2/updated").isNull());

  // A failed write still ends its count.
  store_->failNextWrite();
  controller_->updateTimestampForFile(other);
  EXPECT_EQ(other->pendingUpdatedWrites(), 1);
  ASSERT_TRUE(testsupport::advanceUntil(clock_, [&] { return other->pendingUpdatedWrites() == 0; }));
}

TEST_F(FileRecordsTest, NoOpenFileAndNoReferenceWriteNothing) {
  controller_->updateCurrentFileTimestamp();
  // A file made by hand has no database reference. Stamping it changes neither its count nor its
  // `updated` value, but the eviction time is still moved forward.
  auto loose = std::make_shared<QBFile>();
  controller_->updateTimestampForFile(loose);
  EXPECT_EQ(loose->pendingUpdatedWrites(), 0);
  EXPECT_EQ(loose->updated(), 0);
  EXPECT_GT(loose->syncedTranscriptEvictionTime(), 0);
  settle();
  // The whole branch is absent, so neither call created a record as a side effect.
  EXPECT_TRUE(storeValue("files").isNull());
  // 13 digits at today's clock.
  EXPECT_EQ(QString::number(FileRecordsController::timestampNow()).size(), 13);
}
