/*
 * Turns typed text over a millisecond selection into a plan that changes nothing by itself.
 * planAddWords looks up the speaker ranges around the selection, lets rangeCase choose how the
 * words get their speaker, records the range changes that choice needs, and then spreads the words
 * over the selection by weight. The finished AddPlan is read twice: once as database values for
 * the write and once as a change set for undo. Both come from the same words and range changes, so
 * they describe the same edit.
 */
#include "timeline/AddWordsEdits.h"

#include "cloud/MetadataTree.h"
#include "cloud/TranscriptRecords.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"

namespace addwords {

namespace key = transcriptrecords::key;
using speakerrangeedits::RangeChange;

// The scan stops at the first later start, so the ranges must be sorted by start. With starts 0,
// 500 and 900, time 500 gives the second range and time 899 still gives it. Of ranges with equal
// starts the last one wins.
QBSpeakerRangePtr rangeAtTime(const std::vector<QBSpeakerRangePtr>& ranges, int64_t milliseconds) {
  QBSpeakerRangePtr found;
  for (const QBSpeakerRangePtr& range : ranges) {
    if (range->start() > milliseconds) break;
    found = range;
  }
  return found;
}

namespace {

QBSpeakerRangePtr makeRange(const AddInputs& in, const QBSpeakerPtr& speaker, int64_t start) {
  auto range = std::make_shared<QBSpeakerRange>();
  range->setUuid(in.newUUID ? in.newUUID() : QString());
  range->setSpeaker(speaker);
  range->setStart(start);
  return range;
}

// A range of its own for the speaker from the selection's start. When the previous and the next
// word share one range, the island splits it: the previous speaker takes the words again from the
// next word on.
QBSpeakerRangePtr addIsland(const AddInputs& in, const QBSpeakerPtr& speaker, AddPlan& plan) {
  const QBSpeakerRangePtr atPrevious = rangeAtTime(in.ranges, in.previousWord ? in.previousWord->start() : 0);
  const QBSpeakerRangePtr atNext = in.nextWord ? rangeAtTime(in.ranges, in.nextWord->start()) : nullptr;
  const QBSpeakerPtr previousSpeaker = in.previousWord && atPrevious ? atPrevious->speaker() : nullptr;
  QBSpeakerRangePtr island = makeRange(in, speaker, in.startMs);
  plan.rangeChanges.ranges.emplace_back(island, RangeChange::Kind::Create);
  // For a range from 0 with the previous word at 1000, the next at 5000 and a selection from 2000,
  // the island starts at 2000 and a second new range at 5000 returns to the previous speaker.
  // Without that second range the island would run on over the next word. If the next word already
  // has a range of its own, that range ends the island.
  if (islandSplitsRange(in.nextWord != nullptr, atPrevious, atNext) && previousSpeaker)
    plan.rangeChanges.ranges.emplace_back(makeRange(in, previousSpeaker, in.nextWord->start()), RangeChange::Kind::Create);
  return island;
}

}  // namespace

AddPlan planAddWords(const AddInputs& in) {
  AddPlan plan;
  const QStringList names = tokens(in.text);
  // An empty plan is how refusal is reported. Past this point there is at least one name, which
  // the front() call near the end relies on.
  if (in.startMs >= in.endMs || names.isEmpty()) return plan;

  const QBSpeakerRangePtr atPrevious = in.previousWord ? rangeAtTime(in.ranges, in.previousWord->start()) : nullptr;
  const QBSpeakerRangePtr atNext = in.nextWord ? rangeAtTime(in.ranges, in.nextWord->start()) : nullptr;
  RangeChoice choice;
  choice.tag = in.tag;
  choice.chosen = in.chosen;
  choice.hasPrecreatedSpeaker = in.precreatedSpeaker != nullptr;
  choice.previousSpeaker = atPrevious ? atPrevious->speaker() : nullptr;
  choice.nextSpeaker = atNext ? atNext->speaker() : nullptr;
  choice.hasNextWord = in.nextWord != nullptr;
  plan.rangeCase = rangeCase(choice);

  switch (plan.rangeCase) {
    case RangeCase::PrecreatedSpeakerIsland:
      plan.newSpeaker = in.precreatedSpeaker;
      plan.receivingRange = addIsland(in, plan.newSpeaker, plan);
      break;
    case RangeCase::NewSpeakerIsland:
      plan.newSpeaker = in.makeNewSpeaker ? in.makeNewSpeaker() : nullptr;
      // A fresh plan is returned so that the range case already stored does not leak out with a
      // refusal.
      if (!plan.newSpeaker) return AddPlan{};
      plan.receivingRange = addIsland(in, plan.newSpeaker, plan);
      break;
    case RangeCase::JoinPrevious:
      plan.receivingRange = atPrevious;
      break;
    case RangeCase::MoveNextRangeStart: {
      // A next word can lie before the first range, and then there is no range whose start could
      // move.
      if (!atNext) return AddPlan{};
      RangeChange move(atNext, RangeChange::Kind::Move);
      // The move is recorded with both starts while the range itself stays as it is; the old start
      // is what lets the change be inverted.
      move.startBefore = atNext->start();
      move.startAfter = in.startMs;
      plan.rangeChanges.ranges.push_back(move);
      plan.receivingRange = atNext;
      break;
    }
    case RangeCase::ChosenSpeakerIsland:
      plan.receivingRange = addIsland(in, in.chosen, plan);
      break;
    case RangeCase::Nothing:
      return AddPlan{};
  }

  std::vector<int64_t> weights;
  weights.reserve(size_t(names.size()));
  for (const QString& name : names) weights.push_back(weight(name));
  // If the selection cannot give each word the minimum, durationsForWeights yields none and
  // wordTimes falls back to minimum lengths. AddWordsSession::add turns such a selection away
  // before planning.
  const std::vector<WordTime> times =
      wordTimes(in.startMs, in.endMs, int64_t(names.size()), durationsForWeights(weights, in.endMs - in.startMs));
  for (qsizetype i = 0; i < names.size(); ++i) {
    auto word = std::make_shared<QBWord>();
    word->setUuid(in.newUUID ? in.newUUID() : QString());
    word->setName(names[i]);
    word->setStatus(QBWordStatusCreatedByUser);
    word->setStart(times[size_t(i)].start);
    word->setEnd(times[size_t(i)].end);
    plan.words.push_back(word);
  }
  const int64_t firstStart = plan.words.front()->start();
  plan.rangeChanges.locateTo = firstStart;
  return plan;
}

// Range values come first and the word fields are merged into the same map, so one write carries
// both. The uuid is part of each path: two words with the same uuid would overwrite each other's
// fields.
std::map<QString, clouddb::Value> AddPlan::databaseValues() const {
  std::map<QString, clouddb::Value> values = rangeChanges.databaseValues();
  for (const QBWordPtr& word : words) {
    const QString path = metadata::transcript::kWords + QLatin1Char('/') + word->uuid() + QLatin1Char('/');
    values[path + key::kEnd] = clouddb::Value(qint64(word->end()));
    values[path + key::kName] = clouddb::Value(word->name());
    values[path + key::kNewParagraph] = clouddb::Value(word->newParagraph());
    values[path + key::kStart] = clouddb::Value(qint64(word->start()));
    values[path + key::kStatus] = clouddb::Value(qint64(word->status()));
    values[path + key::kGroupId] = clouddb::Value(nullptr);
    values[path + key::kFavorite] = clouddb::Value(nullptr);
    values[path + key::kVerbatimOnly] = clouddb::Value(nullptr);
  }
  return values;
}

speakerrangeedits::ChangeSet AddPlan::undoChanges() const {
  speakerrangeedits::ChangeSet undo = rangeChanges.inverse();
  // The inverse of the range changes knows nothing of the new words, so they are added here as the
  // words to take out.
  undo.removedWords = words;
  if (!words.empty()) {
    // Both directions locate to the first added word, so undo and redo bring the user to the same
    // place.
    undo.locateTo = words.front()->start();
    undo.inverseLocateTo = words.front()->start();
  }
  return undo;
}

}  // namespace addwords
