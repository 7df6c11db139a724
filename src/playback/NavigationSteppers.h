#pragma once

#include "state/StateTypes.h"
#include "model/MediaTime.h"

#include <QString>
#include <optional>
#include <vector>

// The frame, sentence, speaker range and word steppers and the enabling of the navigation buttons,
// as pure functions of the position the word highlight keeps. Each stepper answers what to do;
// the playback controller clears the selection, pauses, flashes and seeks accordingly.
namespace navigation {

enum class NavButton {
  PreviousVideoFrame,
  NextVideoFrame,
  PreviousWord,
  NextWord,
  Navigation1,  // previous speaker range / previous caption page
  Navigation2,  // previous sentence / previous caption line
  Navigation8,  // next sentence / next caption line
  Navigation9,  // next speaker range / next caption page
};

struct StepPlan {
  bool clearSelection = false;
  bool pause = false;                // stop playback first (only asked for while playing)
  std::optional<NavButton> flash;
  std::optional<MediaTime> target;   // an exact seek; none when the step goes nowhere

  bool operator==(const StepPlan&) const = default;
};

// One frame back or forward from the frame holding `current`; never before 0.
StepPlan frameStep(bool hasFile, MediaTime frameDuration, MediaTime current, bool playing, int64_t offset);

// Back to the start of the current sentence (or the one before it when the player stands at,
// or while playing less than a second past, that start), or forward to the next sentence start.
StepPlan sentenceStep(const WordList& words, const QBWordPtr& current, MediaTime currentTime, bool playing,
                      int64_t offset);

// Back to the start of the current range (or the one before), or forward to the next range. The
// button flashes even when there is nowhere to go. `range` is the range of the current word.
StepPlan speakerRangeStep(const std::vector<QBSpeakerRangePtr>& ranges, const QBSpeakerRangePtr& range,
                          const QBWordPtr& current, MediaTime currentTime, bool playing, int64_t offset);

struct WordStepInput {
  const WordList* words = nullptr;
  QBWordPtr current;
  int64_t currentIndex = -1;
  bool isAfterCurrentWord = false;  // the play time is in the gap after the current word
  bool playing = false;
  bool cleanCaptions = false;       // captions mode showing clean captions: verbatim-only words are skipped
};
// Word steps seek without a completion: the highlight timing is reset before the seek.
StepPlan wordStep(const WordStepInput& in, int64_t offset);

struct NavigationInput {
  const WordList* words = nullptr;
  QBWordPtr current;
  int64_t currentIndex = -1;
  int64_t currentMs = 0;
  bool isBeforeFirstWord = false;
  bool captionEditorPopoverOpen = false;
  bool captionsMode = false;
  const std::vector<QBCaptionPagePtr>* captionPages = nullptr;
  int64_t currentSpeakerRangeIndex = -1;
  int64_t speakerRangeCount = 0;
};

struct NavigationEnabled {
  bool previousWord = false;
  bool nextWord = false;
  bool navigation1 = false;
  bool navigation2 = false;
  bool navigation8 = false;
  bool navigation9 = false;

  bool operator==(const NavigationEnabled&) const = default;
};

// Which of the word and mode buttons can do something from the current position.
NavigationEnabled navigationEnabled(const NavigationInput& in);

// The images a button shows while flashing ("_on") and at rest ("_off"), per viewing mode.
QString flashImageName(NavButton button, bool captionsMode, bool on);

// How long a button shows its flash image.
inline constexpr int kFlashMilliseconds = 150;

}  // namespace navigation
