#pragma once

#include "model/QBModelFwd.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The rules of adding words in a gap of the timeline, without the timeline: where a selection may
// start and how far it may reach, the speaker pop-up of the popover, how typed text becomes words
// with their durations, and which speaker range receives them. The manager gathers the frames and
// speakers of the open file and writes what these decide.
namespace addwords {

// No word may be shorter than this.
inline constexpr int64_t minimumWordDurationMs = 90;

// A run of frames [start, end): a word's frames or a non-speech page's.
struct FrameSpan {
  int64_t start = 0;
  int64_t end = 0;
};

// A frame is blocked when some span holds it (start inclusive, end exclusive).
bool frameIsBlocked(int64_t frame, std::span<const FrameSpan> spans);

// The spans ordered by start with the latest end among each span and those before it: whether a
// frame is blocked is then one binary search (the spans starting at or before it block it exactly
// when the latest of their ends lies after it), the same answer as `frameIsBlocked`, also where
// spans overlap. The hover asks this at every move over files of many thousand words.
class BlockedFrames {
 public:
  BlockedFrames() = default;
  explicit BlockedFrames(std::vector<FrameSpan> spans);
  bool contains(int64_t frame) const;

 private:
  std::vector<int64_t> starts_;
  std::vector<int64_t> latestEnds_;
};

// How far a selection pressed at `anchor` may reach: from the latest span end at or before the
// anchor (0 without one) to the earliest span start at or after it, and never past the media's
// last frame, so that added words are never timed after the video.
struct DragBounds {
  int64_t lower = 0;
  int64_t upper = 0;
};
DragBounds dragBoundsForAnchor(int64_t anchor, std::span<const FrameSpan> spans, int64_t mediaEndFrame);

// The selection while the pointer is on `frame`: the pointer's frame kept within the bounds, and
// the span between it and the anchor.
struct Selection {
  int64_t pointerFrame = 0;  // where the hint's label follows
  int64_t start = 0;
  int64_t end = 0;
  bool isEmpty() const { return start >= end; }
};
Selection selectionForPointerFrame(int64_t anchor, int64_t frame, const DragBounds& bounds);

// --- The speaker pop-up ---

// The pop-up's tags: what the popover's callbacks receive.
enum SpeakerTag : int {
  TagListedSpeaker = -1,
  TagNewSpeaker = 0,
  TagPreviousSpeaker = 1,
  TagNextSpeaker = 2,
  TagLyrics = 4,
};

struct SpeakerItem {
  bool separator = false;
  int tag = 0;
  QString title;
  QBSpeakerPtr speaker;  // only for the listed speakers
};

// The items in order: "New Speaker", a separator, "Lyrics", a separator, the previous speaker and
// the next one (when it differs from the previous) with a separator after them, then one item per
// listed speaker. Titles are translated by the caller's context ("New Speaker" etc. passed in).
struct SpeakerItemTitles {
  QString newSpeaker = QStringLiteral("New Speaker");
  QString lyrics = QStringLiteral("Lyrics");
  QString previousSpeakerFormat = QStringLiteral("Previous Speaker (%1)");
  QString nextSpeakerFormat = QStringLiteral("Next Speaker (%1)");
};
QList<SpeakerItem> speakerItems(const QList<QBSpeakerPtr>& speakers, const QBSpeakerPtr& previous,
                                const QBSpeakerPtr& next, const SpeakerItemTitles& titles = {});
// The item selected when the pop-up opens: "Lyrics" after lyrics, else the listed item of the
// previous speaker, of the next speaker, the first listed speaker; -1 for none.
int initialSelectionIndex(const QList<SpeakerItem>& items, const QBSpeakerPtr& previous, const QBSpeakerPtr& next);

// --- Words and their durations ---

// The text split at whitespace and line breaks, empty pieces dropped.
QStringList tokens(const QString& text);
// The UTF-16 units of the token that are not punctuation, at least 1.
int64_t weight(const QString& token);
// The durations of words of these weights over `rangeMs`: proportional to the weights, none below
// the minimum (words whose share would be too short are pinned to it), adding up to exactly
// `rangeMs`. None when there is no word or the range cannot give each word the minimum.
std::optional<std::vector<int64_t>> durationsForWeights(std::span<const int64_t> weights, int64_t rangeMs);
// The shortest word the text would give over `rangeMs`: 0 when no timing exists; the largest
// integer for a text without words, which therefore passes the check.
int64_t shortestDurationForText(const QString& text, int64_t rangeMs);

// The words' times: each starts where the one before ended, the first at `startMs`, the last ends
// at `endMs` exactly. Without durations every word lasts the minimum.
struct WordTime {
  int64_t start = 0;
  int64_t end = 0;
};
std::vector<WordTime> wordTimes(int64_t startMs, int64_t endMs, int64_t count,
                                const std::optional<std::vector<int64_t>>& durations);

// --- The range that receives the words ---

enum class RangeCase {
  PrecreatedSpeakerIsland,  // the speaker made when "New Speaker" was chosen gets an island
  NewSpeakerIsland,         // a speaker made now gets an island
  JoinPrevious,             // the words join the previous word's range
  MoveNextRangeStart,       // the next word's range starts at the selection
  ChosenSpeakerIsland,      // a listed speaker gets an island
  Nothing,
};
struct RangeChoice {
  int tag = TagListedSpeaker;
  QBSpeakerPtr chosen;              // the listed speaker, or the lyrics speaker for "Lyrics"
  bool hasPrecreatedSpeaker = false;
  QBSpeakerPtr previousSpeaker;     // at the previous word's start
  QBSpeakerPtr nextSpeaker;         // at the next word's start
  bool hasNextWord = false;
};
// First match wins; "Lyrics" is passed as a listed choice of the lyrics speaker.
RangeCase rangeCase(const RangeChoice& choice);
// The island splits the range it lands in when the next word lies in the same range as the
// previous word's start (time 0 without a previous word); the previous speaker then takes the words
// from the next one on again.
bool islandSplitsRange(bool hasNextWord, const QBSpeakerRangePtr& rangeAtPrevious, const QBSpeakerRangePtr& rangeAtNext);

}  // namespace addwords
