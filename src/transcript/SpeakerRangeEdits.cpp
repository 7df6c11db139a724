/*
 * Plans edits to speaker ranges and the words around them as change sets, leaving the existing
 * records and the caller's lists as they are. Each planner checks its inputs first, then records
 * range changes and word changes in the order they are to be applied; a turned-down request comes
 * back without changes. A change set can be reversed for undo, extended with a later one, or
 * turned into database paths and values. The searches by time rely on words and ranges being
 * sorted by start, and a word belongs to the last range starting at or before it.
 */
#include "transcript/SpeakerRangeEdits.h"

#include "captions/CaptionTextHelpers.h"
#include "cloud/MetadataTree.h"
#include "cloud/TranscriptRecords.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBText.h"
#include "model/QBTimeConversions.h"
#include "model/QBWord.h"
#include "transcript/WordCapitals.h"

#include <algorithm>
#include <limits>
#include <set>

namespace speakerrangeedits {

namespace key = transcriptrecords::key;

namespace {

// Saved copies are separate objects from the words in the list, so they are matched by uuid and
// not by pointer.
QBWordPtr wordWithUUID(const WordList& words, const QString& uuid) {
  const auto at = std::find_if(words.begin(), words.end(), [&](const QBWordPtr& w) { return w && w->uuid() == uuid; });
  return at == words.end() ? nullptr : *at;
}

// The change of one word, merged with an earlier change of the same word in `changes` so that the
// changes stay sequential (each one's "before" is what the one before left).
WordChange& wordChangeFor(ChangeSet& changes, const QBWordPtr& word) {
  for (WordChange& change : changes.words)
    if (change.uuid == word->uuid()) return change;
  // A new entry has equal before and after values and so changes nothing until the caller edits
  // it. Entries left that way are removed at the end of a plan.
  changes.words.push_back({word->uuid(), word->name(), word->name(), word->newParagraph(), word->newParagraph(),
                           word->verbatimOnly(), word->verbatimOnly()});
  // The reference points into the vector, and a later call that adds an entry can invalidate it.
  // Callers finish with one word before asking for the next.
  return changes.words.back();
}

QString rangePath(const QBSpeakerRangePtr& range) {
  return metadata::transcript::kSpeakerRanges + QLatin1Char('/') + range->uuid();
}

QString wordPath(const QString& uuid, const QString& field) {
  return metadata::transcript::kWords + QLatin1Char('/') + uuid + QLatin1Char('/') + field;
}

}  // namespace

// Steps are undone last to first. Undoing a Create marks the range deleted instead of erasing it,
// so inverting twice turns the Create into a Revive of the same range.
ChangeSet ChangeSet::inverse() const {
  ChangeSet back;
  // With an inverse position the two swap, so undo and redo each go to their own place. Without
  // one, both go to `locateTo`.
  back.locateTo = inverseLocateTo >= 0 ? inverseLocateTo : locateTo;
  back.inverseLocateTo = inverseLocateTo >= 0 ? locateTo : -1;
  back.locateOnlyWhenElsewhere = locateOnlyWhenElsewhere;
  for (auto change = ranges.rbegin(); change != ranges.rend(); ++change) {
    // Tombstone suits undoing both Create and Revive; the other kinds replace it below. The
    // speakers are swapped here for Reassign.
    RangeChange undo{change->range, RangeChange::Kind::Tombstone, change->speakerAfter, change->speakerBefore};
    if (change->kind == RangeChange::Kind::Tombstone) undo.kind = RangeChange::Kind::Revive;
    if (change->kind == RangeChange::Kind::Reassign) undo.kind = RangeChange::Kind::Reassign;
    if (change->kind == RangeChange::Kind::Move) {
      undo.kind = RangeChange::Kind::Move;
      undo.startBefore = change->startAfter;
      undo.startAfter = change->startBefore;
    }
    back.ranges.push_back(undo);
  }
  // Reversing keeps repeated changes of one word sequential: "a" to "b", then "b" to "c" comes
  // back as "c" to "b", then "b" to "a".
  for (auto word = words.rbegin(); word != words.rend(); ++word)
    back.words.push_back({word->uuid, word->nameAfter, word->nameBefore, word->newParagraphAfter,
                          word->newParagraphBefore, word->verbatimOnlyAfter, word->verbatimOnlyBefore});
  back.removedWords = restoredWords;
  back.restoredWords = removedWords;
  return back;
}

// `later` has to be planned on the state this set leaves behind, since its changes go after the
// ones here. Its location replaces the present one only if it has one.
void ChangeSet::append(const ChangeSet& later) {
  ranges.insert(ranges.end(), later.ranges.begin(), later.ranges.end());
  words.insert(words.end(), later.words.begin(), later.words.end());
  removedWords.insert(removedWords.end(), later.removedWords.begin(), later.removedWords.end());
  restoredWords.insert(restoredWords.end(), later.restoredWords.begin(), later.restoredWords.end());
  if (later.locateTo >= 0) {
    locateTo = later.locateTo;
    inverseLocateTo = later.inverseLocateTo;
    locateOnlyWhenElsewhere = later.locateOnlyWhenElsewhere;
  }
}

std::map<QString, clouddb::Value> ChangeSet::databaseValues() const {
  // Keyed by path, so when several changes touch the same field the last one written wins. Changes
  // are therefore visited in the order they apply.
  std::map<QString, clouddb::Value> values;
  for (const RangeChange& change : ranges) {
    const QBSpeakerRangePtr& range = change.range;
    if (!range) continue;
    switch (change.kind) {
      case RangeChange::Kind::Create:
        // A Create writes the whole record at the range's path, taking speaker and start from the
        // range as it is at this call. The other kinds write a single field below that path.
        values[rangePath(range)] = clouddb::Value(clouddb::Value::Object{
            {key::kSpeaker, clouddb::Value(range->speaker() ? range->speaker()->uuid() : QString())},
            {key::kStart, clouddb::Value(qint64(range->start()))}});
        break;
      case RangeChange::Kind::Revive:
      case RangeChange::Kind::Tombstone:
        // Both kinds write the same flag: true for Tombstone, false for Revive.
        values[rangePath(range) + QLatin1Char('/') + key::kDeleted] =
            clouddb::Value(change.kind == RangeChange::Kind::Tombstone);
        break;
      case RangeChange::Kind::Reassign:
        values[rangePath(range) + QLatin1Char('/') + key::kSpeaker] =
            clouddb::Value(change.speakerAfter ? change.speakerAfter->uuid() : QString());
        break;
      case RangeChange::Kind::Move:
        values[rangePath(range) + QLatin1Char('/') + key::kStart] = clouddb::Value(qint64(change.startAfter));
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

// "well" and "well," both become "well.": a trailing comma, semicolon or colon is replaced, not
// followed, by the full stop. Names that already have stopping punctuation or end in an em dash
// stay as they are, and so does an empty name.
QString nameEndingSentenceAtSpeakerBoundary(const QString& name) {
  if (name.isEmpty()) return name;
  if (qbtext::hasStoppingPunctuation(name) || name.endsWith(QChar(0x2014))) return name;
  const QChar last = name.back();
  if (last == QLatin1Char(',') || last == QLatin1Char(';') || last == QLatin1Char(':'))
    return name.left(name.size() - 1) + QLatin1Char('.');
  return name + QLatin1Char('.');
}

// Copies only the uuid, text and paragraph flag, which is all planCancelPending needs to put a
// word back. The times are not copied, so the copy can't be used for searches by time.
QBWordPtr savedWord(const QBWordPtr& word) {
  if (!word) return nullptr;
  auto copy = std::make_shared<QBWord>();
  copy->setUuid(word->uuid());
  copy->setName(word->name());
  copy->setNewParagraph(word->newParagraph());
  return copy;
}

// Gives null for a time before the first range.
QBSpeakerRangePtr speakerRangeAtTime(const std::vector<QBSpeakerRangePtr>& ranges, qint64 time) {
  const auto after = std::upper_bound(ranges.begin(), ranges.end(), time,
                                      [](qint64 t, const QBSpeakerRangePtr& range) { return t < range->start(); });
  return after == ranges.begin() ? nullptr : *std::prev(after);
}

// Ranges are compared by pointer, so another object with the same uuid is not found.
qint64 indexOfRange(const std::vector<QBSpeakerRangePtr>& ranges, const QBSpeakerRangePtr& range) {
  if (!range) return -1;
  const auto at = std::find(ranges.begin(), ranges.end(), range);
  return at == ranges.end() ? -1 : qint64(at - ranges.begin());
}

// A range has no end of its own: it lasts until the next one starts. The last range, or one not in
// the list, is open-ended.
qint64 endTimeForSpeakerRange(const QBSpeakerRangePtr& range, const std::vector<QBSpeakerRangePtr>& ranges) {
  const qint64 index = indexOfRange(ranges, range);
  if (index < 0 || index + 1 >= qint64(ranges.size())) return std::numeric_limits<qint64>::max();
  return ranges[size_t(index + 1)]->start();
}

void sortRangesByStart(std::vector<QBSpeakerRangePtr>& ranges) {
  std::stable_sort(ranges.begin(), ranges.end(),
                   [](const QBSpeakerRangePtr& a, const QBSpeakerRangePtr& b) { return a->start() < b->start(); });
}

// The result is half open. For words starting at 0, 500 and 900, the times 500 to 900 give {1, 2},
// which is only the middle word. An end at or before the start gives an empty span.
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

namespace {

// Ends the sentence of `word` before a new turn; the saved copy of its earlier text when that
// changed.
QBWordPtr endSentenceBeforeTurn(const QBWordPtr& word, ChangeSet& changes) {
  if (!word || word->name().isEmpty()) return nullptr;
  WordChange& change = wordChangeFor(changes, word);
  // Works on the text as earlier steps of the plan left it, not on the word's own name, so that
  // several edits to one word add up.
  const QString ended = nameEndingSentenceAtSpeakerBoundary(change.nameAfter);
  // The entry made above may stay without effect here; dropUnchangedWords takes it out.
  if (ended == change.nameAfter) return nullptr;
  QBWordPtr saved = savedWord(word);
  saved->setName(change.nameAfter);
  change.nameAfter = ended;
  return saved;
}

// Gives the word taking the capital of a turn starting at `first` its capital (the remainder
// untouched) and, when that is `first` itself, takes its paragraph break away; the saved copy of
// that word as it was.
QBWordPtr capitaliseTurn(const QBWordPtr& first, const WordList& words, const wordcapitals::RangeOfWord& rangeOf,
                         const QString& language, ChangeSet& changes) {
  // The word that takes the capital need not be `first`, which is why the paragraph flag is
  // compared with `first` separately below.
  const QBWordPtr capital = wordcapitals::wordTakingCapitalForWord(first, words, rangeOf, language);
  if (!capital) return nullptr;
  WordChange& change = wordChangeFor(changes, capital);
  // Saved before either edit and returned even if neither applies, with text and paragraph flag as
  // earlier steps of the plan left them.
  QBWordPtr saved = savedWord(capital);
  saved->setName(change.nameAfter);
  saved->setNewParagraph(change.newParagraphAfter);
  if (wordcapitals::canUppercaseFirstWords({capital}))
    change.nameAfter = captiontext::nameUppercasingFirstCharacter(change.nameAfter, false, language);
  if (capital == first && change.newParagraphAfter) change.newParagraphAfter = false;
  return saved;
}

qint64 indexOfWord(const WordList& words, const QBWordPtr& word) {
  if (!word) return -1;
  // Looks first among the words starting in exactly that millisecond, which is a binary search.
  // The full scan after it covers a word that is not found at its own start time.
  const auto [first, last] = wordIndexesInTimes(words, word->start(), word->start() + 1);
  for (size_t i = first; i < last; ++i)
    if (words[i] == word) return qint64(i);
  const auto at = std::find(words.begin(), words.end(), word);
  return at == words.end() ? -1 : qint64(at - words.begin());
}

void dropUnchangedWords(ChangeSet& changes) {
  std::erase_if(changes.words, [](const WordChange& c) {
    return c.nameAfter == c.nameBefore && c.newParagraphAfter == c.newParagraphBefore &&
           c.verbatimOnlyAfter == c.verbatimOnlyBefore;
  });
}

}  // namespace

// Splits the range holding the current word, so that a new range starts at that word. All refusals
// come before the first recorded change.
AddPlan planAddSpeakerRange(const AddInputs& in) {
  AddPlan plan;
  if (!in.words || !in.ranges || !in.currentWord) return plan;
  const WordList& words = *in.words;
  const std::vector<QBSpeakerRangePtr>& ranges = *in.ranges;
  const QBWordPtr& word = in.currentWord;
  // The word before the current one is read further down, so index 0 is ruled out here.
  if (in.currentWordIndex < 1 || in.currentWordIndex >= qint64(words.size())) return plan;
  const QBSpeakerRangePtr split = speakerRangeAtTime(ranges, word->start());
  // A word at which the range already starts leaves nothing to split.
  if (!split || in.multipleWordsSelected || split->start() == word->start() || word->isOverridden()) return plan;
  const qint64 i = indexOfRange(ranges, split);
  if (i < 0) return plan;

  QBSpeakerPtr speaker = split->speaker();
  // Automatic choice takes the speaker of the range before the split one. In the first range there
  // is none, so the new range gets the split range's own speaker and `autoSelected` stays false.
  if (in.autoSelect && i >= 1) {
    const QBSpeakerPtr previous = ranges[size_t(i - 1)]->speaker();
    if (!previous || previous->isLyrics()) return plan;
    // Splitting B in a run A, B, A with A as the new speaker would put two A ranges side by side.
    // The caller is told to move the start of the next range instead, and no change is recorded.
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
  // Without a generator the range gets an empty uuid, and its database path is built from that
  // uuid.
  range->setUuid(in.newUUID ? in.newUUID() : QString());
  plan.changes.ranges.push_back({range, RangeChange::Kind::Create});
  plan.changes.locateTo = range->start();

  // The turn before the new range ends its sentence; the new turn starts with a capital, and no
  // longer with a paragraph of its own.
  plan.originalPreviousWord = endSentenceBeforeTurn(words[size_t(in.currentWordIndex - 1)], plan.changes);
  plan.originalCurrentWord = capitaliseTurn(
      word, words, [&ranges](const QBWordPtr& w) { return speakerRangeAtTime(ranges, w->start()); }, in.language,
      plan.changes);
  dropUnchangedWords(plan.changes);

  plan.outcome = AddPlan::Outcome::Added;
  plan.splitRange = split;
  plan.range = range;
  return plan;
}

// Takes back an addition or insertion still waiting for its speaker, by restoring the saved texts
// and tombstoning the new ranges. Saved words that are null or no longer in the list are skipped.
ChangeSet planCancelPending(const PendingInputs& in) {
  ChangeSet changes;
  if (!in.words || !in.ranges) return changes;
  auto restore = [&](const QBWordPtr& saved, bool withParagraph) {
    if (!saved) return;
    const QBWordPtr word = wordWithUUID(*in.words, saved->uuid());
    if (!word) return;
    WordChange& change = wordChangeFor(changes, word);
    change.nameAfter = saved->name();
    // Paragraph breaks are only ever put back, because capitaliseTurn only takes them away.
    if (withParagraph && saved->newParagraph()) change.newParagraphAfter = true;
  };
  // Latest first: a one-word insertion saved the same word as the head's capital and as the last
  // word, and its earliest text is the one to come back.
  restore(in.originalNextWord, true);
  restore(in.originalLastWord, false);
  // After inserting around the single word "yes", the last-word copy holds "Yes" and this copy
  // holds "yes". Running after the other, this one decides the final text.
  restore(in.originalCurrentWord, true);
  restore(in.originalPreviousWord, false);
  // The verbatim flag isn't compared, since nothing in this plan changes it.
  std::erase_if(changes.words, [](const WordChange& c) {
    return c.nameAfter == c.nameBefore && c.newParagraphAfter == c.newParagraphBefore;
  });
  // There may be no tail range, and either range may already be gone from the list; neither case
  // gives a tombstone.
  for (const QBSpeakerRangePtr& range : {in.newRange, in.tailRange})
    if (range && indexOfRange(*in.ranges, range) >= 0) changes.ranges.push_back({range, RangeChange::Kind::Tombstone});
  return changes;
}

namespace {

// Joins `later` into `earlier`, its neighbour in `ranges` (which loses `later`): the paragraph
// break by the gap between the earlier range's last word (before `earlierEnd`) and the later
// range's first word, and the later range's tombstone.
void joinRanges(const WordList& words, std::vector<QBSpeakerRangePtr>& ranges, const QBSpeakerRangePtr& earlier,
                qint64 earlierEnd, const QBSpeakerRangePtr& later, ChangeSet& changes) {
  // The earlier range's end is passed in because the list can't always supply it: when a range
  // between the two is being deleted, the earlier one has to end where that range began.
  const auto [earlierFirst, earlierLast] = wordIndexesInTimes(words, earlier->start(), earlierEnd);
  const auto [laterFirst, laterLast] =
      wordIndexesInTimes(words, later->start(), endTimeForSpeakerRange(later, ranges));
  // The gap can be measured only if both ranges have words; otherwise they join with paragraph
  // breaks unchanged.
  if (earlierLast > earlierFirst && laterLast > laterFirst) {
    const QBWordPtr& lastWord = words[earlierLast - 1];
    const QBWordPtr& firstWord = words[laterFirst];
    // A long enough pause between the two turns becomes a paragraph break. A break already there
    // is kept whatever the gap.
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
  // A working copy: joinRanges removes ranges from it so that later steps see the joined state,
  // while the caller's list stays whole.
  std::vector<QBSpeakerRangePtr> ranges = *in.ranges;
  const qint64 index = indexOfRange(ranges, in.range);
  if (index < 0) return plan;
  const QBSpeakerPtr& speaker = in.speaker;
  const size_t i = size_t(index);

  plan.refused = false;
  plan.changes.locateTo = in.range->start();
  plan.changes.ranges.push_back({in.range, RangeChange::Kind::Reassign, old, speaker});
  plan.surviving = in.range;
  // The following range is joined first. That leaves index `i` valid, and if the range then joins
  // the one before it, its words already include those just gained. Giving B to A in a run A, B, A
  // tombstones the last range, then the middle one, and the first survives.
  if (i + 1 < ranges.size() && ranges[i + 1]->speaker() == speaker) {
    plan.removedRanges.push_back(ranges[i + 1]);
    joinRanges(*in.words, ranges, in.range, ranges[i + 1]->start(), ranges[i + 1], plan.changes);
  }
  if (i >= 1 && ranges[i - 1]->speaker() == speaker) {
    plan.surviving = ranges[i - 1];
    plan.removedRanges.push_back(in.range);
    joinRanges(*in.words, ranges, plan.surviving, in.range->start(), in.range, plan.changes);
  }
  // This runs after the joins and on the shortened list, so it covers all the words the surviving
  // range now holds, not just those of the range that was reassigned.
  if (speaker->isLyrics())
    for (const QBWordPtr& word : wordsInSpeakerRange(*in.words, plan.surviving, ranges))
      if (word->verbatimOnly()) wordChangeFor(plan.changes, word).verbatimOnlyAfter = false;
  return plan;
}

DeleteRangePlan planDeleteSpeakerRange(const DeleteRangeInputs& in) {
  DeleteRangePlan plan;
  // The only remaining range can't be deleted.
  if (!in.words || !in.ranges || !in.range || in.ranges->size() <= 1) return plan;
  std::vector<QBSpeakerRangePtr> ranges = *in.ranges;
  const qint64 index = indexOfRange(ranges, in.range);
  if (index < 0) return plan;
  plan.words = wordsInSpeakerRange(*in.words, in.range, ranges);
  // A range without words, or with an overridden word among them, is turned down as a whole.
  if (plan.words.empty() ||
      std::any_of(plan.words.begin(), plan.words.end(), [](const QBWordPtr& w) { return w->isOverridden(); }))
    return plan;

  plan.refused = false;
  const size_t i = size_t(index);
  if (i >= 1 && i + 1 < ranges.size()) {
    const QBSpeakerRangePtr previous = ranges[i - 1];
    const QBSpeakerRangePtr next = ranges[i + 1];
    // Deleting B from a run A, B, A would leave two ranges of A side by side, so the later one is
    // folded into the earlier.
    if (previous->speaker() && previous->speaker() == next->speaker()) {
      // The range's own words play no part in the paragraph rule: the earlier range ends at its start.
      std::erase(ranges, in.range);
      joinRanges(*in.words, ranges, previous, in.range->start(), next, plan.changes);
    }
  }
  plan.changes.ranges.push_back({in.range, RangeChange::Kind::Tombstone});
  plan.changes.removedWords = plan.words;
  // The first word's start is used, which may lie after the range's own start. The list was
  // checked for being empty above.
  plan.changes.locateTo = plan.words.front()->start();
  return plan;
}

// Sets the selection apart from the range around it with up to two new ranges: a head at the first
// selected word and a tail at the first word after the selection. For a range starting at 1000, a
// selection at 2000 and a following word at 3000, the head starts at 2000 and the tail at 3000.
InsertPlan planInsertSpeakerRanges(const InsertInputs& in) {
  InsertPlan plan;
  if (!in.words || !in.ranges || in.selected.empty()) return plan;
  const WordList& words = *in.words;
  const std::vector<QBSpeakerRangePtr>& ranges = *in.ranges;
  const QBWordPtr& first = in.selected.front();
  const QBWordPtr& last = in.selected.back();
  if (!first || !last) return plan;
  const QBSpeakerRangePtr split = speakerRangeAtTime(ranges, first->start());
  if (!split) return plan;
  if (std::any_of(in.selected.begin(), in.selected.end(), [](const QBWordPtr& w) { return w && w->isOverridden(); }))
    return plan;
  const qint64 i = indexOfRange(ranges, split);
  const qint64 u = indexOfWord(words, first);
  const qint64 v = indexOfWord(words, last);
  if (i < 0 || u < 0 || v < 0) return plan;

  const QBSpeakerRangePtr next = i + 1 < qint64(ranges.size()) ? ranges[size_t(i + 1)] : nullptr;
  QBWordPtr tailWord;
  // A tail is needed only if the word after the selection still belongs to the split range, that
  // is, if it starts before the next range does.
  if (v + 1 < qint64(words.size()) && (!next || words[size_t(v + 1)]->start() < next->start()))
    tailWord = words[size_t(v + 1)];
  // When the selection opens the range, the range itself can stand for the selection and only the
  // tail is new. If there is no tail either, the selection is the whole rest of the range and
  // nothing needs splitting.
  const bool headNeeded = split->start() != first->start();
  if (!headNeeded && !tailWord) return plan;

  QBSpeakerPtr headSpeaker = split->speaker();
  if (in.autoSelect && i >= 1) {
    const QBSpeakerPtr previous = ranges[size_t(i - 1)]->speaker();
    if (!previous || previous->isLyrics()) return plan;
    plan.splitRange = split;
    plan.tailWord = tailWord;
    // The selection opens the range and goes to the previous speaker, so moving the range's start
    // to the tail word is enough. The check above guarantees that there is a tail word here.
    if (!headNeeded) {
      plan.outcome = InsertPlan::Outcome::MoveRangeStart;
      return plan;
    }
    headSpeaker = previous;
    plan.autoSelected = true;
  }
  // Returns a fresh plan, dropping the split range, tail word and `autoSelected` that may have
  // been set above.
  if (headNeeded && (!headSpeaker || headSpeaker->uuid().isEmpty())) return {};
  if (tailWord && (!split->speaker() || split->speaker()->uuid().isEmpty())) return {};

  auto makeRange = [&](const QBSpeakerPtr& speaker, qint64 start) {
    auto range = std::make_shared<QBSpeakerRange>();
    range->setSpeaker(speaker);
    range->setStart(start);
    range->setUuid(in.newUUID ? in.newUUID() : QString());
    // Making a range also records its creation, so the head has to be made before the tail to keep
    // the changes in time order.
    plan.changes.ranges.push_back({range, RangeChange::Kind::Create});
    return range;
  };
  if (headNeeded) plan.head = makeRange(headSpeaker, first->start());
  // The tail keeps the split range's speaker: the words after the selection stay with whoever had
  // them.
  if (tailWord) plan.tail = makeRange(split->speaker(), tailWord->start());
  plan.changes.locateTo = first->start();

  // The ranges as they will be, for the capital's look-up of a word's range.
  std::vector<QBSpeakerRangePtr> after = ranges;
  if (plan.head) after.push_back(plan.head);
  if (plan.tail) after.push_back(plan.tail);
  sortRangesByStart(after);
  const auto rangeOf = [&after](const QBWordPtr& w) { return speakerRangeAtTime(after, w->start()); };

  if (plan.head) {
    if (u >= 1) plan.originalPreviousWord = endSentenceBeforeTurn(words[size_t(u - 1)], plan.changes);
    plan.originalCurrentWord = capitaliseTurn(first, words, rangeOf, in.language, plan.changes);
  }
  if (plan.tail) {
    // With one word selected, `last` is also `first`, and the head's capital may already have
    // changed it. The edits build up in one entry, "yes" to "Yes" to "Yes.", and the copy saved
    // here holds "Yes".
    plan.originalLastWord = endSentenceBeforeTurn(last, plan.changes);
    plan.originalNextWord = capitaliseTurn(tailWord, words, rangeOf, in.language, plan.changes);
  }
  dropUnchangedWords(plan.changes);
  plan.outcome = InsertPlan::Outcome::Inserted;
  plan.splitRange = split;
  plan.tailWord = tailWord;
  return plan;
}

MoveStartPlan planMoveRangeStart(const MoveStartInputs& in) {
  MoveStartPlan plan;
  if (!in.words || !in.ranges || !in.range || !in.word) return plan;
  const WordList& words = *in.words;
  const std::vector<QBSpeakerRangePtr>& ranges = *in.ranges;
  const qint64 i = indexOfRange(ranges, in.range);
  const qint64 w = indexOfWord(words, in.word);
  if (i < 0 || w < 0) return plan;
  plan.previous = i >= 1 ? ranges[size_t(i - 1)] : nullptr;
  // The range that would gain words may not be a Lyrics range.
  QBSpeakerRangePtr gaining;
  // Moving the start later gives words to the range before, moving it earlier gives them to this
  // range. An unchanged start gives words to neither, and the Lyrics check is then passed over.
  if (in.word->start() > in.range->start()) gaining = plan.previous;
  if (in.word->start() < in.range->start()) gaining = in.range;
  if (gaining && gaining->speaker() && gaining->speaker()->isLyrics()) return plan;

  plan.refused = false;
  const auto [oldFirst, oldEnd] = wordIndexesInTimes(words, in.range->start(), in.range->start() + 1);
  const qint64 oldStart = oldFirst < oldEnd ? words[oldFirst]->start() : in.range->start();
  RangeChange move{in.range, RangeChange::Kind::Move};
  move.startBefore = in.range->start();
  move.startAfter = in.word->start();
  plan.changes.ranges.push_back(move);
  plan.changes.locateTo = qbtime::snapMillisecondsToGrid(in.word->start());
  // Undo goes back to the old start, because inverse() swaps the two positions.
  plan.changes.inverseLocateTo = qbtime::snapMillisecondsToGrid(oldStart);
  plan.changes.locateOnlyWhenElsewhere = true;

  // A one-character word (a dash, a lone letter) is left without a sentence ending.
  if (w >= 1 && words[size_t(w - 1)]->name().size() >= 2) endSentenceBeforeTurn(words[size_t(w - 1)], plan.changes);
  const qint64 end = endTimeForSpeakerRange(in.range, ranges);
  const auto rangeOf = [&](const QBWordPtr& word) {
    // `ranges` still holds the old start, so words from the new start to the range's end are
    // assigned to the moved range here, before the ordinary look-up.
    if (word->start() >= in.word->start() && word->start() < end) return in.range;
    return speakerRangeAtTime(ranges, word->start());
  };
  const QBWordPtr capital = wordcapitals::wordTakingCapitalForWord(in.word, words, rangeOf, in.language);
  if (capital && wordcapitals::canUppercaseFirstWords({capital})) {
    // Only the text is changed; unlike capitaliseTurn, a move leaves paragraph breaks alone.
    WordChange& change = wordChangeFor(plan.changes, capital);
    change.nameAfter = captiontext::nameUppercasingFirstCharacter(change.nameAfter, false, in.language);
  }
  dropUnchangedWords(plan.changes);
  return plan;
}

MergePlan planMergeSpeaker(const std::vector<QBSpeakerRangePtr>& ranges, const QBSpeakerPtr& merged,
                           const QBSpeakerPtr& target) {
  MergePlan plan;
  if (!merged || !target || merged == target) return plan;
  // Each range takes the target before the next one is looked at: consecutive ranges of the
  // merged speaker all join.
  std::vector<QBSpeakerPtr> speakers;
  for (const QBSpeakerRangePtr& range : ranges) speakers.push_back(range->speaker());
  std::set<size_t> joins;
  // Merging M into T over the ranges T, M, M, T: the second joins the first, the third joins the
  // second, and the fourth joins the third, so indexes 1, 2 and 3 are joined and the first range
  // holds everything. Neighbouring ranges of T with no M beside them are left alone.
  for (size_t i = 0; i < ranges.size(); ++i) {
    if (speakers[i] != merged) continue;
    if (i + 1 < ranges.size() && speakers[i + 1] == target) joins.insert(i + 1);
    if (i > 0 && speakers[i - 1] == target) joins.insert(i);
    speakers[i] = target;
    plan.changes.ranges.push_back({ranges[i], RangeChange::Kind::Reassign, merged, target});
    plan.changedRanges.push_back(ranges[i]);
  }
  // Tombstones come after all the reassignments and run from the last range to the first.
  for (auto k = joins.rbegin(); k != joins.rend(); ++k) {
    plan.changes.ranges.push_back({ranges[*k], RangeChange::Kind::Tombstone});
    plan.joinedRanges.push_back(ranges[*k]);
  }
  return plan;
}

// Adds up the offsets to get the highlight's height within the visible area: 40 + 10 + 500 - 3
// with a scroll of 400 gives 147. Positions above the top, or at or below the bottom edge, give no
// value, and fractions are cut off.
std::optional<qint64> relativePositionOfHighlight(double highlightY, double textViewY, double rowY, double scrollY,
                                                  double visibleHeight) {
  const double y = highlightY + textViewY + rowY - 3.0 - scrollY;
  if (y < 0 || y >= visibleHeight) return std::nullopt;
  return qint64(y);
}

ChangeSet planRemoveSpeakerRanges(const std::vector<QBSpeakerRangePtr>& ranges) {
  ChangeSet changes;
  // The test compares before the decrement, so three ranges give indexes 2 and 1 and the first
  // range is kept. With one range or none the loop doesn't run.
  for (size_t i = ranges.size(); i-- > 1;) changes.ranges.push_back({ranges[i], RangeChange::Kind::Tombstone});
  return changes;
}

}  // namespace speakerrangeedits
