#include "transcript/SpeakerRangeEdits.h"

#include "captions/CaptionTextHelpers.h"
#include "cloud/MetadataTree.h"
#include "cloud/TranscriptRecords.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBText.h"
#include "model/QBWord.h"
#include "transcript/WordCapitals.h"

#include <algorithm>
#include <limits>

namespace speakerrangeedits {

namespace key = transcriptrecords::key;

namespace {

QBWordPtr wordWithUUID(const WordList& words, const QString& uuid) {
  const auto at = std::find_if(words.begin(), words.end(), [&](const QBWordPtr& w) { return w && w->uuid() == uuid; });
  return at == words.end() ? nullptr : *at;
}

QString rangePath(const QBSpeakerRangePtr& range) {
  return metadata::transcript::kSpeakerRanges + QLatin1Char('/') + range->uuid();
}

QString wordPath(const QString& uuid, const QString& field) {
  return metadata::transcript::kWords + QLatin1Char('/') + uuid + QLatin1Char('/') + field;
}

}  // namespace

ChangeSet ChangeSet::inverse() const {
  ChangeSet back;
  back.locateTo = locateTo;
  for (auto change = ranges.rbegin(); change != ranges.rend(); ++change) {
    RangeChange undo{change->range, RangeChange::Kind::Tombstone, change->speakerAfter, change->speakerBefore};
    if (change->kind == RangeChange::Kind::Tombstone) undo.kind = RangeChange::Kind::Revive;
    if (change->kind == RangeChange::Kind::Reassign) undo.kind = RangeChange::Kind::Reassign;
    back.ranges.push_back(undo);
  }
  for (auto word = words.rbegin(); word != words.rend(); ++word)
    back.words.push_back({word->uuid, word->nameAfter, word->nameBefore, word->newParagraphAfter,
                          word->newParagraphBefore, word->verbatimOnlyAfter, word->verbatimOnlyBefore});
  back.removedWords = restoredWords;
  back.restoredWords = removedWords;
  return back;
}

void ChangeSet::append(const ChangeSet& later) {
  ranges.insert(ranges.end(), later.ranges.begin(), later.ranges.end());
  words.insert(words.end(), later.words.begin(), later.words.end());
  removedWords.insert(removedWords.end(), later.removedWords.begin(), later.removedWords.end());
  restoredWords.insert(restoredWords.end(), later.restoredWords.begin(), later.restoredWords.end());
  if (later.locateTo >= 0) locateTo = later.locateTo;
}

std::map<QString, clouddb::Value> ChangeSet::databaseValues() const {
  std::map<QString, clouddb::Value> values;
  for (const RangeChange& change : ranges) {
    const QBSpeakerRangePtr& range = change.range;
    if (!range) continue;
    switch (change.kind) {
      case RangeChange::Kind::Create:
        values[rangePath(range)] = clouddb::Value(clouddb::Value::Object{
            {key::kSpeaker, clouddb::Value(range->speaker() ? range->speaker()->uuid() : QString())},
            {key::kStart, clouddb::Value(qint64(range->start()))}});
        break;
      case RangeChange::Kind::Revive:
      case RangeChange::Kind::Tombstone:
        values[rangePath(range) + QLatin1Char('/') + key::kDeleted] =
            clouddb::Value(change.kind == RangeChange::Kind::Tombstone);
        break;
      case RangeChange::Kind::Reassign:
        values[rangePath(range) + QLatin1Char('/') + key::kSpeaker] =
            clouddb::Value(change.speakerAfter ? change.speakerAfter->uuid() : QString());
        break;
    }
  }
  for (const QBWordPtr& word : removedWords) values[wordPath(word->uuid(), key::kDeleted)] = clouddb::Value(true);
  for (const QBWordPtr& word : restoredWords) values[wordPath(word->uuid(), key::kDeleted)] = clouddb::Value(false);
  for (const WordChange& word : words) {
    if (word.nameAfter != word.nameBefore) values[wordPath(word.uuid, key::kName)] = clouddb::Value(word.nameAfter);
    if (word.newParagraphAfter != word.newParagraphBefore)
      values[wordPath(word.uuid, key::kNewParagraph)] = clouddb::Value(word.newParagraphAfter);
    // A cleared flag is stored as no key at all, as words that never had it.
    if (word.verbatimOnlyAfter != word.verbatimOnlyBefore)
      values[wordPath(word.uuid, key::kVerbatimOnly)] =
          word.verbatimOnlyAfter ? clouddb::Value(true) : clouddb::Value(nullptr);
  }
  return values;
}

QString nameEndingSentenceAtSpeakerBoundary(const QString& name) {
  if (name.isEmpty()) return name;
  if (qbtext::hasStoppingPunctuation(name) || name.endsWith(QChar(0x2014))) return name;
  const QChar last = name.back();
  if (last == QLatin1Char(',') || last == QLatin1Char(';') || last == QLatin1Char(':'))
    return name.left(name.size() - 1) + QLatin1Char('.');
  return name + QLatin1Char('.');
}

QBWordPtr savedWord(const QBWordPtr& word) {
  if (!word) return nullptr;
  auto copy = std::make_shared<QBWord>();
  copy->setUuid(word->uuid());
  copy->setName(word->name());
  copy->setNewParagraph(word->newParagraph());
  return copy;
}

QBSpeakerRangePtr speakerRangeAtTime(const std::vector<QBSpeakerRangePtr>& ranges, qint64 time) {
  const auto after = std::upper_bound(ranges.begin(), ranges.end(), time,
                                      [](qint64 t, const QBSpeakerRangePtr& range) { return t < range->start(); });
  return after == ranges.begin() ? nullptr : *std::prev(after);
}

qint64 indexOfRange(const std::vector<QBSpeakerRangePtr>& ranges, const QBSpeakerRangePtr& range) {
  if (!range) return -1;
  const auto at = std::find(ranges.begin(), ranges.end(), range);
  return at == ranges.end() ? -1 : qint64(at - ranges.begin());
}

qint64 endTimeForSpeakerRange(const QBSpeakerRangePtr& range, const std::vector<QBSpeakerRangePtr>& ranges) {
  const qint64 index = indexOfRange(ranges, range);
  if (index < 0 || index + 1 >= qint64(ranges.size())) return std::numeric_limits<qint64>::max();
  return ranges[size_t(index + 1)]->start();
}

void sortRangesByStart(std::vector<QBSpeakerRangePtr>& ranges) {
  std::stable_sort(ranges.begin(), ranges.end(),
                   [](const QBSpeakerRangePtr& a, const QBSpeakerRangePtr& b) { return a->start() < b->start(); });
}

std::pair<size_t, size_t> wordIndexesInTimes(const WordList& words, qint64 start, qint64 end) {
  auto before = [](const QBWordPtr& word, qint64 time) { return word->start() < time; };
  const auto first = std::lower_bound(words.begin(), words.end(), start, before);
  const auto last = end <= start ? first : std::lower_bound(first, words.end(), end, before);
  return {size_t(first - words.begin()), size_t(last - words.begin())};
}

WordList wordsInSpeakerRange(const WordList& words, const QBSpeakerRangePtr& range,
                             const std::vector<QBSpeakerRangePtr>& ranges) {
  if (!range) return {};
  const auto [first, last] = wordIndexesInTimes(words, range->start(), endTimeForSpeakerRange(range, ranges));
  return WordList(words.begin() + qint64(first), words.begin() + qint64(last));
}

AddPlan planAddSpeakerRange(const AddInputs& in) {
  AddPlan plan;
  if (!in.words || !in.ranges || !in.currentWord) return plan;
  const WordList& words = *in.words;
  const std::vector<QBSpeakerRangePtr>& ranges = *in.ranges;
  const QBWordPtr& word = in.currentWord;
  if (in.currentWordIndex < 1 || in.currentWordIndex >= qint64(words.size())) return plan;
  const QBSpeakerRangePtr split = speakerRangeAtTime(ranges, word->start());
  if (!split || in.multipleWordsSelected || split->start() == word->start() || word->isOverridden()) return plan;
  const qint64 i = indexOfRange(ranges, split);
  if (i < 0) return plan;

  QBSpeakerPtr speaker = split->speaker();
  if (in.autoSelect && i >= 1) {
    const QBSpeakerPtr previous = ranges[size_t(i - 1)]->speaker();
    if (!previous || previous->isLyrics()) return plan;
    if (i + 1 < qint64(ranges.size()) && ranges[size_t(i + 1)]->speaker() == previous) {
      plan.outcome = AddPlan::Outcome::MoveNextRangeStart;
      return plan;
    }
    speaker = previous;
    plan.autoSelected = true;
  }
  if (!speaker || speaker->uuid().isEmpty()) {
    plan.autoSelected = false;
    return plan;
  }

  auto range = std::make_shared<QBSpeakerRange>();
  range->setSpeaker(speaker);
  range->setStart(word->start());
  range->setUuid(in.newUUID ? in.newUUID() : QString());
  plan.changes.ranges.push_back({range, RangeChange::Kind::Create});
  plan.changes.locateTo = range->start();

  // The turn before the new range ends its sentence.
  const QBWordPtr& previousWord = words[size_t(in.currentWordIndex - 1)];
  if (previousWord && !previousWord->name().isEmpty()) {
    const QString ended = nameEndingSentenceAtSpeakerBoundary(previousWord->name());
    if (ended != previousWord->name()) {
      plan.originalPreviousWord = savedWord(previousWord);
      plan.changes.words.push_back({previousWord->uuid(), previousWord->name(), ended, previousWord->newParagraph(),
                                    previousWord->newParagraph()});
    }
  }

  // The new turn starts with a capital, and no longer with a paragraph of its own.
  const QBWordPtr capital = wordcapitals::wordTakingCapitalForWord(
      word, words, [&ranges](const QBWordPtr& w) { return speakerRangeAtTime(ranges, w->start()); }, in.language);
  plan.originalCurrentWord = savedWord(capital);
  WordChange change{capital->uuid(), capital->name(), capital->name(), capital->newParagraph(), capital->newParagraph()};
  if (wordcapitals::canUppercaseFirstWords({capital}))
    change.nameAfter = captiontext::nameUppercasingFirstCharacter(capital->name(), false, in.language);
  if (capital == word && capital->newParagraph()) change.newParagraphAfter = false;
  if (change.nameAfter != change.nameBefore || change.newParagraphAfter != change.newParagraphBefore)
    plan.changes.words.push_back(change);

  plan.outcome = AddPlan::Outcome::Added;
  plan.splitRange = split;
  plan.range = range;
  return plan;
}

ChangeSet planCancelPending(const PendingInputs& in) {
  ChangeSet changes;
  if (!in.words || !in.ranges) return changes;
  auto restore = [&](const QBWordPtr& saved, bool withParagraph) {
    if (!saved) return;
    const QBWordPtr word = wordWithUUID(*in.words, saved->uuid());
    if (!word) return;
    WordChange change{word->uuid(), word->name(), saved->name(), word->newParagraph(), word->newParagraph()};
    if (withParagraph && saved->newParagraph()) change.newParagraphAfter = true;
    if (change.nameAfter != change.nameBefore || change.newParagraphAfter != change.newParagraphBefore)
      changes.words.push_back(change);
  };
  restore(in.originalPreviousWord, false);
  restore(in.originalCurrentWord, true);
  restore(in.originalLastWord, false);
  restore(in.originalNextWord, true);
  for (const QBSpeakerRangePtr& range : {in.newRange, in.tailRange})
    if (range && indexOfRange(*in.ranges, range) >= 0) changes.ranges.push_back({range, RangeChange::Kind::Tombstone});
  return changes;
}

namespace {

// The change of one word, merged with an earlier change of the same word in `changes` so that the
// changes stay sequential (each one's "before" is what the one before left).
WordChange& wordChangeFor(ChangeSet& changes, const QBWordPtr& word) {
  for (WordChange& change : changes.words)
    if (change.uuid == word->uuid()) return change;
  changes.words.push_back({word->uuid(), word->name(), word->name(), word->newParagraph(), word->newParagraph(),
                           word->verbatimOnly(), word->verbatimOnly()});
  return changes.words.back();
}

// Joins `later` into `earlier`, its neighbour in `ranges` (which loses `later`): the paragraph
// break by the gap between the earlier range's last word (before `earlierEnd`) and the later
// range's first word, and the later range's tombstone.
void joinRanges(const WordList& words, std::vector<QBSpeakerRangePtr>& ranges, const QBSpeakerRangePtr& earlier,
                qint64 earlierEnd, const QBSpeakerRangePtr& later, ChangeSet& changes) {
  const auto [earlierFirst, earlierLast] = wordIndexesInTimes(words, earlier->start(), earlierEnd);
  const auto [laterFirst, laterLast] =
      wordIndexesInTimes(words, later->start(), endTimeForSpeakerRange(later, ranges));
  if (earlierLast > earlierFirst && laterLast > laterFirst) {
    const QBWordPtr& lastWord = words[earlierLast - 1];
    const QBWordPtr& firstWord = words[laterFirst];
    if (firstWord->start() - lastWord->end() >= kJoinParagraphGapMs && !firstWord->newParagraph())
      wordChangeFor(changes, firstWord).newParagraphAfter = true;
  }
  changes.ranges.push_back({later, RangeChange::Kind::Tombstone});
  std::erase(ranges, later);
}

}  // namespace

SpeakerChangePlan planChangeSpeaker(const SpeakerChangeInputs& in) {
  SpeakerChangePlan plan;
  if (!in.words || !in.ranges || !in.range || !in.speaker || in.speaker->uuid().isEmpty()) return plan;
  const QBSpeakerPtr old = in.range->speaker();
  if (!old || old->uuid().isEmpty() || in.range->uuid().isEmpty()) return plan;
  std::vector<QBSpeakerRangePtr> ranges = *in.ranges;
  const qint64 index = indexOfRange(ranges, in.range);
  if (index < 0) return plan;
  const QBSpeakerPtr& speaker = in.speaker;
  const size_t i = size_t(index);

  plan.refused = false;
  plan.changes.locateTo = in.range->start();
  plan.changes.ranges.push_back({in.range, RangeChange::Kind::Reassign, old, speaker});
  plan.surviving = in.range;
  if (i + 1 < ranges.size() && ranges[i + 1]->speaker() == speaker) {
    plan.removedRanges.push_back(ranges[i + 1]);
    joinRanges(*in.words, ranges, in.range, ranges[i + 1]->start(), ranges[i + 1], plan.changes);
  }
  if (i >= 1 && ranges[i - 1]->speaker() == speaker) {
    plan.surviving = ranges[i - 1];
    plan.removedRanges.push_back(in.range);
    joinRanges(*in.words, ranges, plan.surviving, in.range->start(), in.range, plan.changes);
  }
  if (speaker->isLyrics())
    for (const QBWordPtr& word : wordsInSpeakerRange(*in.words, plan.surviving, ranges))
      if (word->verbatimOnly()) wordChangeFor(plan.changes, word).verbatimOnlyAfter = false;
  return plan;
}

DeleteRangePlan planDeleteSpeakerRange(const DeleteRangeInputs& in) {
  DeleteRangePlan plan;
  if (!in.words || !in.ranges || !in.range || in.ranges->size() <= 1) return plan;
  std::vector<QBSpeakerRangePtr> ranges = *in.ranges;
  const qint64 index = indexOfRange(ranges, in.range);
  if (index < 0) return plan;
  plan.words = wordsInSpeakerRange(*in.words, in.range, ranges);
  if (plan.words.empty() ||
      std::any_of(plan.words.begin(), plan.words.end(), [](const QBWordPtr& w) { return w->isOverridden(); }))
    return plan;

  plan.refused = false;
  const size_t i = size_t(index);
  if (i >= 1 && i + 1 < ranges.size()) {
    const QBSpeakerRangePtr previous = ranges[i - 1];
    const QBSpeakerRangePtr next = ranges[i + 1];
    if (previous->speaker() && previous->speaker() == next->speaker()) {
      // The range's own words play no part in the paragraph rule: the earlier range ends at its start.
      std::erase(ranges, in.range);
      joinRanges(*in.words, ranges, previous, in.range->start(), next, plan.changes);
    }
  }
  plan.changes.ranges.push_back({in.range, RangeChange::Kind::Tombstone});
  plan.changes.removedWords = plan.words;
  plan.changes.locateTo = plan.words.front()->start();
  return plan;
}

ChangeSet planRemoveSpeakerRanges(const std::vector<QBSpeakerRangePtr>& ranges) {
  ChangeSet changes;
  for (size_t i = ranges.size(); i-- > 1;) changes.ranges.push_back({ranges[i], RangeChange::Kind::Tombstone});
  return changes;
}

}  // namespace speakerrangeedits
