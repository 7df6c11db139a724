/*
 * Keeps the state of one add-words popover and connects the pure planning code to the open file.
 * open finds the neighbouring words and their speakers, pop-up changes create or delete a pending
 * speaker, and add checks the text, builds a plan and hands it to the speakers controller. close
 * deletes a pending speaker that got no words and clears the rest. The calls belong in that order,
 * since add works on the frames and neighbours that open stored.
 */
#include "timeline/AddWordsSession.h"

#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBTimeConversions.h"
#include "model/QBWord.h"
#include "state/AppState.h"
#include "timeline/AddWordsEdits.h"
#include "transcript/EditGuards.h"
#include "transcript/SpeakersController.h"

#include <limits>

namespace {
// A start with this value would pass the test for words after the selection, so open skips such
// words before comparing.
constexpr qint64 kUnconvertible = std::numeric_limits<qint64>::max();
}  // namespace

// Both references are kept for the session's whole life, so the state and the controller must
// outlive it.
AddWordsSession::AddWordsSession(AppState& ad, SpeakersController& speakers)
    : ad_(ad), speakers_(speakers), newUUID_([] { return ::createUUID(); }) {}

AddWordsSession::~AddWordsSession() = default;

void AddWordsSession::open(qint64 startFrame, qint64 endFrame) {
  open_ = true;
  startFrame_ = startFrame;
  endFrame_ = endFrame;
  previousWord_.reset();
  nextWord_.reset();
  // This forgets a pending speaker without deleting it from the file. close does the deleting, so
  // an earlier popover has to be closed before the next one opens.
  pendingSpeaker_.reset();
  if (const auto& words = ad_.words()) {
    for (const QBWordPtr& word : *words) {
      // Position is judged in frames, as the selection is. Which word is nearest is judged in
      // milliseconds, which can tell apart words that start in the same frame.
      const qint64 start = ad_.convertMillisecondsToFrames(word->start());
      const qint64 end = ad_.convertMillisecondsToFrames(word->end());
      if (start == kUnconvertible || end == kUnconvertible) continue;
      // On equal starts the first in the file's order stays.
      if (end <= startFrame && (!previousWord_ || word->start() > previousWord_->start())) previousWord_ = word;
      if (start >= endFrame && (!nextWord_ || word->start() < nextWord_->start())) nextWord_ = word;
    }
  }
  const std::vector<QBSpeakerRangePtr> ranges = ad_.speakerRanges().value_or(std::vector<QBSpeakerRangePtr>{});
  const auto speakerAt = [&](const QBWordPtr& word) -> QBSpeakerPtr {
    const QBSpeakerRangePtr range = word ? addwords::rangeAtTime(ranges, word->start()) : nullptr;
    return range ? range->speaker() : nullptr;
  };
  previousSpeaker_ = speakerAt(previousWord_);
  nextSpeaker_ = speakerAt(nextWord_);
}

QList<addwords::SpeakerItem> AddWordsSession::speakerItems(const addwords::SpeakerItemTitles& titles) const {
  QList<QBSpeakerPtr> listed;
  for (const QBSpeakerPtr& speaker : speakers_.speakersList())
    if (speaker && !speaker->isLyrics()) listed.append(speaker);
  return addwords::speakerItems(listed, previousSpeaker_, nextSpeaker_, titles);
}

void AddWordsSession::speakerSelectionChanged(int tag) {
  if (tag == addwords::TagNewSpeaker) {
    // Choosing "New Speaker" again keeps the speaker already made instead of adding another.
    if (pendingSpeaker_) return;
    pendingSpeaker_ = speakers_.createNewSpeaker();
    speakers_.consolidateSpeakersWithAnimation(true);
  } else if (pendingSpeaker_) {
    deletePendingSpeaker();
  }
}

void AddWordsSession::deletePendingSpeaker() {
  if (!pendingSpeaker_) return;
  // The member is emptied before the controller is called, so code running during the deletion
  // finds no pending speaker.
  const QBSpeakerPtr speaker = std::move(pendingSpeaker_);
  pendingSpeaker_.reset();
  speakers_.deleteSpeaker(speaker);
  speakers_.consolidateSpeakersWithAnimation(true);
}

AddWordsSession::AddResult AddWordsSession::add(const QString& text, int tag, const QBSpeakerPtr& chosen) {
  const qint64 startMs = ad_.convertFramesToMilliseconds(startFrame_);
  const qint64 endMs = ad_.convertFramesToMilliseconds(endFrame_);
  // An empty selection skips this check and ends as NoWords below, rather than raising the alert
  // for words that are too short.
  if (startFrame_ < endFrame_ && addwords::shortestDurationForText(text, endMs - startMs) < addwords::minimumWordDurationMs)
    return AddResult::TooShort;
  // Without a word nothing is added and the speaker made for the popover is not handed over: the
  // close deletes it.
  if (addwords::tokens(text).isEmpty() || startFrame_ >= endFrame_) return AddResult::NoWords;
  // This comes before the lyrics speaker is looked up, because that lookup can create a speaker.
  if (!EditGuards::fileIsEditable(ad_)) return AddResult::Refused;

  addwords::AddInputs in;
  in.text = text;
  in.startMs = startMs;
  in.endMs = endMs;
  in.tag = tag;
  in.chosen = chosen;
  if (tag == addwords::TagLyrics) {
    in.chosen = speakers_.lyricsSpeakerFindOrCreate();
    in.tag = addwords::TagListedSpeaker;
    if (!in.chosen) return AddResult::Refused;
  }
  // rangeCase prefers this speaker over any tag. A change to another choice must therefore have
  // gone through speakerSelectionChanged, which removes it.
  in.precreatedSpeaker = pendingSpeaker_;
  in.makeNewSpeaker = [this] { return speakers_.createNewSpeaker(); };
  in.newUUID = newUUID_;
  // The ranges are read again at this moment, while the neighbouring words are still those found
  // by open.
  in.ranges = ad_.speakerRanges().value_or(std::vector<QBSpeakerRangePtr>{});
  in.previousWord = previousWord_;
  in.nextWord = nextWord_;
  const addwords::AddPlan plan = addwords::planAddWords(in);
  if (plan.isEmpty()) return AddResult::Refused;

  // After a refusal the pending speaker stays set, so that close can delete it. After success it
  // is released, or close would delete the speaker that just received the words.
  if (!speakers_.addWordsInGap(addedWordsForPlan(plan))) return AddResult::Refused;
  // The pending speaker now has its words.
  if (plan.newSpeaker == pendingSpeaker_) pendingSpeaker_.reset();
  return AddResult::Added;
}

SpeakersController::AddedWords AddWordsSession::addedWordsForPlan(const addwords::AddPlan& plan) {
  SpeakersController::AddedWords added;
  added.words = plan.words;
  added.values = plan.databaseValues();
  added.rangeChanges = plan.rangeChanges;
  added.undo = plan.undoChanges();
  added.newSpeaker = plan.newSpeaker;
  return added;
}

void AddWordsSession::close() {
  // A file that turned view-only while the popover was open gets nothing written, not even this.
  if (EditGuards::fileIsEditable(ad_)) deletePendingSpeaker();
  // For a file that is not editable this drops the reference and leaves the speaker in place.
  pendingSpeaker_.reset();
  open_ = false;
  // With both frames equal, an add after closing ends as NoWords.
  startFrame_ = endFrame_ = 0;
  previousWord_.reset();
  nextWord_.reset();
  previousSpeaker_.reset();
  nextSpeaker_.reset();
}
