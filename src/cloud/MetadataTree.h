#pragma once

#include "model/QBModelFwd.h"
#include "platform/clouddb/Value.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <optional>

// The layout of the metadata tree as the application reads and writes it: the root nodes, the
// keys of the file record and of its nested records, and the converters of the media-files record.
// The transcription service writes into the same tree, so these names are a contract with it.
namespace metadata {

// Root nodes.
inline const QString kFiles = QStringLiteral("files");
inline const QString kFilesNew = QStringLiteral("files_new");
inline const QString kFilesOpenMirror = QStringLiteral("files_open_mirror");
inline const QString kStats = QStringLiteral("stats");
inline const QString kStatus = QStringLiteral("status");
inline const QString kTranscripts = QStringLiteral("transcripts");
inline const QString kUsers = QStringLiteral("users");
inline const QString kUsersOnline = QStringLiteral("users_online");
inline const QString kDebugCharacterEditing = QStringLiteral("debug_character_editing");
inline const QString kInfoConnected = QStringLiteral(".info/connected");

// QBFileRecord (files/<f>).
namespace file {
inline const QString kName = QStringLiteral("name");
inline const QString kOwner = QStringLiteral("owner");
inline const QString kStatus = QStringLiteral("status");
inline const QString kAppVersion = QStringLiteral("app_version");
inline const QString kCreated = QStringLiteral("created");
inline const QString kCompleted = QStringLiteral("completed");
inline const QString kUpdated = QStringLiteral("updated");
inline const QString kDeleted = QStringLiteral("deleted");
inline const QString kDuration = QStringLiteral("duration");
inline const QString kLanguage = QStringLiteral("language");
inline const QString kFileType = QStringLiteral("file_type");
inline const QString kMediaFiles = QStringLiteral("media_files");
inline const QString kFcpxClipName = QStringLiteral("fcpx_clip_name");
inline const QString kFcpxEventName = QStringLiteral("fcpx_event_name");
inline const QString kFcpxUID = QStringLiteral("fcpx_uid");
inline const QString kTimecode = QStringLiteral("timecode");
inline const QString kCaptionType = QStringLiteral("caption_type");
inline const QString kCaptionWordsMode = QStringLiteral("caption_words_mode");
inline const QString kCaptionSpeakerMode = QStringLiteral("caption_speaker_mode");
inline const QString kCaptionLyricsFormat = QStringLiteral("caption_lyrics_format");
inline const QString kCaptionFrameDuration = QStringLiteral("caption_frame_duration");
inline const QString kCaptionTemplateUUID = QStringLiteral("caption_template_uuid");
inline const QString kCaptionSettings = QStringLiteral("caption_settings");
inline const QString kEmptyTranscript = QStringLiteral("empty_transcript");
inline const QString kCustomWords = QStringLiteral("custom_words");
inline const QString kUsersOnline = QStringLiteral("users_online");
inline const QString kExportCount = QStringLiteral("export_count");
inline const QString kFileName = QStringLiteral("file_name");  // earliest versions only
inline const QString kDiarisation = QStringLiteral("diarisation");
inline const QString kRemoveProfanities = QStringLiteral("remove_profanities");
inline const QString kUrl = QStringLiteral("url");
// Written by the transcription service when a file waits or failed: a code, and a sentence for the
// user (the files list shows it as the tool tip of the file's status).
inline const QString kServiceStatus = QStringLiteral("service_status");
inline const QString kServiceMessage = QStringLiteral("service_message");
}  // namespace file

// The timecode object of a file record.
namespace timecode {
inline const QString kStart = QStringLiteral("start");
inline const QString kFrameDuration = QStringLiteral("frame_duration");
inline const QString kDropFrame = QStringLiteral("drop_frame");
inline const QString kSourceName = QStringLiteral("source_name");
}  // namespace timecode

// QBCaptionSettingsRecord and its "open" entry (QBOpenCaptionSettingsRecord).
namespace captionSettings {
inline const QString kMaxCharactersPerLine = QStringLiteral("max_characters_per_line");
inline const QString kMaxLinesPerPage = QStringLiteral("max_lines_per_page");
inline const QString kMinGapFrames = QStringLiteral("min_gap_frames");
inline const QString kShotChangeBoundaryFrames = QStringLiteral("shot_change_boundary_frames");
inline const QString kMaxCharactersPerSecond = QStringLiteral("max_characters_per_second");
inline const QString kMaxWordsPerMinute = QStringLiteral("max_words_per_minute");
inline const QString kMinCaptionDurationSeconds = QStringLiteral("min_caption_duration_seconds");
inline const QString kMaxCaptionDurationSeconds = QStringLiteral("max_caption_duration_seconds");
inline const QString kTargetHoldSecondsAfterSpeechEnd = QStringLiteral("target_hold_seconds_after_speech_end");
inline const QString kCpsIncludesSpacesAndPunctuation = QStringLiteral("cps_includes_spaces_and_punctuation");
inline const QString kOpen = QStringLiteral("open");
inline const QString kStyle = QStringLiteral("style");
inline const QString kTemplateName = QStringLiteral("template_name");
inline const QString kCaptionArea = QStringLiteral("caption_area");
inline const QString kVerticalAlignment = QStringLiteral("vertical_alignment");
inline const QString kHorizontalAlignment = QStringLiteral("horizontal_alignment");
inline const QString kSafeArea = QStringLiteral("safe_area");
}  // namespace captionSettings

// QBMediaFilesRecord (files/<f>/media_files).
namespace mediaFile {
inline const QString kFilePath = QStringLiteral("file_path");
inline const QString kDuration = QStringLiteral("duration");
inline const QString kCompositeDelay = QStringLiteral("composite_delay");
inline const QString kSourceDelay = QStringLiteral("source_delay");
inline const QString kSourceDuration = QStringLiteral("source_duration");
inline const QString kHasVideo = QStringLiteral("has_video");
inline const QString kShowVideo = QStringLiteral("show_video");
inline const QString kFcpxMulticamAngleName = QStringLiteral("fcpx_multicam_angle_name");
inline const QString kFcpxMulticamAngleUID = QStringLiteral("fcpx_multicam_angle_uid");
inline const QString kAudioTracks = QStringLiteral("audio_tracks");
inline const QString kEnabled = QStringLiteral("enabled");
inline const QString kIXMLName = QStringLiteral("ixml_name");
}  // namespace mediaFile

// QBTranscriptRecord (transcripts/<f>).
namespace transcript {
inline const QString kWords = QStringLiteral("words");
inline const QString kSpeakers = QStringLiteral("speakers");
inline const QString kSpeakerRanges = QStringLiteral("speaker_ranges");
inline const QString kShotChanges = QStringLiteral("shot_changes");
// The node of all caption data (pages and words overrides), removed whole when captions go.
inline const QString kCaptions = QStringLiteral("captions");
inline const QString kCaptionPages = QStringLiteral("captions/pages");
inline const QString kWordsOverrides = QStringLiteral("captions/words_overrides");
inline const QString kLyricsSpeakerUUID = QStringLiteral("lyrics");
}  // namespace transcript

// QBUserRecord (users/<uid>): the only child this subsystem reads.
namespace user {
inline const QString kFiles = QStringLiteral("files");
}  // namespace user

// The updated stamp that the observers treat as an acknowledgement only (2017-04-01 00:00 UTC).
inline constexpr qint64 kAcknowledgedUpdatedStamp = 1491004800000;

// "file_%02ld", "track_%02ld", "channel_%02ld": two digits, more once the index passes 99.
QString fileKey(qint64 index);
QString trackKey(qint64 index);
QString channelKey(qint64 index);

// The media-files record of `mediaFiles`, one entry per media file in order; an empty list gives
// an empty object.
clouddb::Value createFirebaseDataFromMediaFiles(const QList<QBMediaFilePtr>& mediaFiles);

// New media files from a media-files record, reading "file_00", "file_01", ... for as many entries
// as the record has children: a missing entry still gives a media file with default values, and
// entries beyond the count (after a gap) are not read. Anything but an object gives none.
QList<QBMediaFilePtr> createMediaFilesFromFirebaseData(const clouddb::Value& mediaFilesRecord);

// The ten closed-caption limits of a QBCaptionSettingsRecord.
QBCaptionSettingsPtr captionSettingsFromRecord(const clouddb::Value& record);

// What the "open" entry of a QBCaptionSettingsRecord is made of: the file's open-caption template
// (its dictionary and name), its caption area's dictionary when it has one, and its alignments
// and safe area.
struct OpenCaptionSettingsFields {
  QVariantMap style;
  QString templateName;
  std::optional<QVariantMap> captionArea;
  int64_t verticalAlignment = -1;
  int64_t horizontalAlignment = 1;
  int64_t safeArea = 0;
};

// A QBCaptionSettingsRecord: the ten limits always (0 and false included), and the "open" entry
// for open captions only. The entry always has "style"; it leaves out what the reader takes as the
// default: an empty template name, a missing area, the alignments -1 (automatic) and 1 (centre)
// and the safe area 0.
clouddb::Value captionSettingsRecord(const QBCaptionSettings& settings,
                                     const std::optional<OpenCaptionSettingsFields>& open);

}  // namespace metadata
