#pragma once

// Small transcript fixtures for the caption tests, read from JSON, and a text dump of pages and
// lines that makes expected layouts reviewable.
//
// Fixture format (every key optional):
// {
//   "file": {"language": "en-US", "words_mode": "verbatim", "caption_type": "closed",
//            "speaker_mode": "name", "lyrics_format": "single",
//            "frame_rate": 25            // or 23.976, 29.97, 59.94; or "frame_duration": [1001, 30000]
//            "timecode": {"start_ms": 3600000, "frame_duration": [1, 25], "quanta": 25, "drop_frame": false}
//   },
//   "settings": {"max_characters_per_line": 42, "max_lines_per_page": 2, "min_gap_frames": 2,
//                "shot_change_boundary_frames": 12, "min_caption_duration_seconds": 0.833,
//                "max_caption_duration_seconds": 7, "target_hold_seconds_after_speech_end": 0.5,
//                "max_characters_per_second": 20, "max_words_per_minute": 0,
//                "cps_includes_spaces_and_punctuation": true},
//   "speakers": [{"uuid": "anna", "name": "Anna", "hide_in_captions": false, "color": "red"}],
//   "ranges": [{"speaker": "anna", "start": 0}, {"speaker": "lyrics", "at_word": 12}],
//   "word_ms": 300, "gap_ms": 100,     // timing of words that give no start and end
//   "text": "Hello, world.",          // shorthand: words split at spaces, timed as above
//   "words": ["Hello,", {"name": "world.", "start": 400, "end": 700, "group": "g1",
//             "verbatim_only": true, "bold": true, "italic": true, "pause_ms": 600,
//             "favorite": true, "new_paragraph": true}]
// }
// Pages standing before a build (each optional key has the default shown):
//   "pages": [{"lines": [[0, 3], [4, 6]],   // inclusive word index ranges, one per line
//              "start_frame": 10, "end_frame": 50, "manual": 0,   // QBManualTimingAdjustment bits
//              "position": 1, "vertical_offset": 0, "uuid": "p0"}],
//   "custom_pages": [{"text": "[Music]", "start_frame": 100, "end_frame": 150, "manual": 0}],
//   "shot_changes": [120, 480],   // AppState::shotChangeFrames
//   "duration_ms": 60000          // the media's duration (default: the last word's end + 2000)
// "frame_rate": "none" gives the file no usable frame duration.
// A word without "start" starts "gap_ms" (plus its "pause_ms") after the previous word's end and
// lasts "word_ms" (or its "duration_ms"). Words get uuids "w0", "w1", ... unless they give one;
// ranges "r0", ... . "at_word" starts a range at that word's start.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>
#include <span>

#include "model/MediaTime.h"
#include "model/QBCaptionContext.h"
#include "model/QBCaptionPage.h"
#include "model/QBFile.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"

class AppState;

namespace captionfixture {

// A page of the fixture's "pages" (words) or "custom_pages" (text).
struct FixturePage {
  QList<QPair<qsizetype, qsizetype>> lines;  // inclusive word index ranges
  QString customText;                         // a custom page when not null
  int64_t startFrame = 0;
  int64_t endFrame = 0;
  uint64_t manual = 0;
  int32_t position = QBCaptionPositionBottomCenter;
  int64_t verticalOffset = 0;
  QString uuid;
};

struct CaptionFixture {
  QBFilePtr file;
  QList<QBWordPtr> words;
  QList<QBSpeakerPtr> speakers;
  QList<QBSpeakerRangePtr> ranges;  // sorted by start
  QList<FixturePage> pages;          // "pages", then "custom_pages"
  std::optional<std::vector<qint64>> shotChanges;

  QBWordPtr wordNamed(const QString& name, int occurrence = 0) const;
};

// Parses fixture JSON; on bad input returns nothing and sets `error`.
std::optional<CaptionFixture> parseFixture(const QByteArray& json, QString* error = nullptr);
// Reads a fixture file at any path; the error names the file.
std::optional<CaptionFixture> readFixtureFile(const QString& path, QString* error = nullptr);
// Reads tests/captions/fixtures/<name>.json.
std::optional<CaptionFixture> loadFixture(const QString& name, QString* error = nullptr);
QString fixturePath(const QString& name);
// Any file of the fixtures folder, such as an expected dump.
QString fixtureFile(const QString& fileName);

// Makes the fixture the open file of `state`: file, words, speakers and ranges, with the
// language and start-word tables the launch sets up. Overrides are left empty; the fixture's pages
// are made with `context` (none without one, or when the fixture has none) and its shot changes set.
void installFixture(AppState& state, const CaptionFixture& fixture, const QBCaptionContextPtr& context = nullptr);

// A page whose lines hold the given words (each word's captionPage set to it); `prefix` goes on
// the first line.
QBCaptionPagePtr buildPage(const QBCaptionContextPtr& context, const QList<QList<QBWordPtr>>& lines,
                           const QString& prefix = QString());

// One block per page:
//   page 1  frames 0-50  ms 0-2000  [issues 0x10]  [manual start end]  [position 21]  [offset 10]
//     | Anna: Hello, world.
//     | second line
QString dumpCaptionPages(const QList<QBCaptionPagePtr>& pages);
// The frame duration of a fixture's "frame_rate" text ("25", "29.97", "59.94", "none" ...):
// invalid for "none", nothing for a rate the fixtures do not know.
std::optional<MediaTime> frameDurationForRate(const QString& rate);

// Makes the fixture the open file of a fresh state, with its pages, runs the full build (and the
// issue marks every caller refreshes after it) and
// answers the dump of the pages it leaves. The expected dumps of the build tests and the page
// dump tool both come from here.
QString dumpFullBuild(const CaptionFixture& fixture);

// One row per word: caption text, gap before it, break weight and flags (S sentence break,
// s start word, t strong, u unit opener).
QString dumpWordLayout(std::span<const QBWordPtr> words);

}  // namespace captionfixture
