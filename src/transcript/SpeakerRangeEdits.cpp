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
    const RangeChange::Kind kind =
        change->kind == RangeChange::Kind::Tombstone ? RangeChange::Kind::Revive : RangeChange::Kind::Tombstone;
    back.ranges.push_back({change->range, kind});
  }
  for (auto word = words.rbegin(); word != words.rend(); ++word)
    back.words.push_back({word->uuid, word->nameAfter, word->nameBefore, word->newParagraphAfter, word->newParagraphBefore});
  return back;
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
    }
  }
  for (const WordChange& word : words) {
    if (word.nameAfter != word.nameBefore) values[wordPath(word.uuid, key::kName)] = clouddb::Value(word.nameAfter);
    if (word.newParagraphAfter != word.newParagraphBefore)
      values[wordPath(word.uuid, key::kNewParagraph)] = clouddb::Value(word.newParagraphAfter);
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

}  // namespace speakerrangeedits
