/*
 * Turns database records into words, speakers, speaker ranges, caption pages and words overrides,
 * and writes pages, overrides and shot changes back. Lists are stored as maps from uuid to place,
 * so reading sorts the keys by their number and writing counts places from 0. Words have to be
 * read first, because pages find their words through a lookup by uuid; overrides need that lookup
 * and the pages as well. A page's signature and an in-place comparison can tell that a page is
 * unchanged without building its record.
 */
#include "TranscriptRecords.h"

#include "captions/CustomTextRuns.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBCaptionWordsOverride.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBTimeConversions.h"
#include "model/QBWord.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace transcriptrecords {

namespace {

using clouddb::Value;

qint64 integer(const Value& record, const QString& name) { return record.child(name).toInt(0); }
bool boolean(const Value& record, const QString& name) { return record.child(name).toBool(); }

// The keys of a map ordered by what `rank` gives for each child; ties keep the map's key order.
template <typename Rank>
QStringList keysOrderedBy(const Value& map, Rank rank) {
  if (!map.isObject()) return {};
  // Each rank is worked out once, before sorting, and not again at every comparison.
  std::vector<std::pair<double, QString>> entries;
  entries.reserve(map.toObject().size());
  for (const auto& [key, value] : map.toObject()) entries.emplace_back(rank(value), key);
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  QStringList keys;
  keys.reserve(qsizetype(entries.size()));
  for (auto& entry : entries) keys.append(std::move(entry.second));
  return keys;
}

}  // namespace

// Each child is its own rank, with 0 as the fallback: {a: 2, b: 0, c: 5} gives b, a, c. Gaps
// between the numbers do no harm, as just their relative order counts.
QStringList keysInAscendingOrderOfValue(const Value& map) {
  return keysOrderedBy(map, [](const Value& value) { return value.toDouble(0); });
}

// A record without a name is no word and gives null, which callers must expect; both wordsByUUID
// lookups skip such entries.
QBWordPtr wordFromRecord(const QString& uuid, const Value& record) {
  const QString name = record.child(key::kName).toString();
  if (name.isEmpty()) return nullptr;
  auto word = std::make_shared<QBWord>();
  word->setUuid(uuid);
  word->setName(name);
  word->setStart(integer(record, key::kStart));
  word->setEnd(integer(record, key::kEnd));
  word->setStatus(integer(record, key::kStatus));
  word->setBold(boolean(record, key::kBold));
  word->setItalic(boolean(record, key::kItalic));
  word->setEmphasis(boolean(record, key::kEmphasis));
  word->setFavorite(boolean(record, key::kFavorite));
  word->setDeleted(boolean(record, key::kDeleted));
  word->setNewParagraph(boolean(record, key::kNewParagraph));
  word->setVerbatimOnly(boolean(record, key::kVerbatimOnly));
  const Value groupId = record.child(key::kGroupId);
  // Set just from text, so a word without a group keeps the value it was constructed with.
  if (groupId.isString()) word->setGroupId(groupId.toString());
  return word;
}

SpeakerRecord speakerFromRecord(const QString& uuid, const Value& record) {
  SpeakerRecord result;
  result.speaker = std::make_shared<QBSpeaker>();
  QBSpeaker& speaker = *result.speaker;
  speaker.setUuid(uuid);
  // The uuid has to be set before this question, since it is all the speaker has been given so
  // far. A lyrics speaker takes a fixed color and ignores any color or name in the record.
  if (speaker.isLyrics()) {
    speaker.setColor(QStringLiteral("lyrics"));
  } else {
    const Value color = record.child(key::kColor);
    const Value name = record.child(key::kName);
    // The flags let the caller tell a color or name that is absent, or not text, from one stored
    // as empty text.
    result.colorMissing = !color.isString();
    result.nameMissing = !name.isString();
    speaker.setColor(color.toString());
    speaker.setName(name.toString());
  }
  speaker.setDeleted(boolean(record, key::kDeleted));
  speaker.setHideInCaptions(boolean(record, key::kHideInCaptions));
  speaker.setRangeCount(0);
  return result;
}

// The speaker is handed back as a uuid beside the range, because no speakers are at hand here to
// link it to.
SpeakerRangeRecord speakerRangeFromRecord(const QString& uuid, const Value& record) {
  SpeakerRangeRecord result;
  result.range = std::make_shared<QBSpeakerRange>();
  result.range->setUuid(uuid);
  result.range->setDeleted(boolean(record, key::kDeleted));
  result.range->setHideInCaptions(boolean(record, key::kHideInCaptions));
  result.range->setStart(integer(record, key::kStart));
  result.speakerUUID = record.child(key::kSpeaker).toString();
  return result;
}

// When a uuid occurs twice, the first word in the list wins. The restricted lookup below keeps the
// same rule, so both find the same word.
QHash<QString, QBWordPtr> wordsByUUID(const std::vector<QBWordPtr>& words) {
  QHash<QString, QBWordPtr> lookup;
  lookup.reserve(qsizetype(words.size()));
  for (const QBWordPtr& word : words)
    if (word && !lookup.contains(word->uuid())) lookup.insert(word->uuid(), word);
  return lookup;
}

// Stops as soon as every wanted uuid is found. If one of them is not in the list, the whole list
// is walked and that uuid is simply absent from the result.
QHash<QString, QBWordPtr> wordsByUUID(const std::vector<QBWordPtr>& words, const QSet<QString>& only) {
  QHash<QString, QBWordPtr> lookup;
  if (only.isEmpty()) return lookup;
  lookup.reserve(only.size());
  for (const QBWordPtr& word : words) {
    if (!word || !only.contains(word->uuid()) || lookup.contains(word->uuid())) continue;
    lookup.insert(word->uuid(), word);
    if (lookup.size() == only.size()) break;
  }
  return lookup;
}

namespace {

// Hands what a page's record is made of to `sink` in one fixed order: its numbers, the uuids of its
// hand-set line starts, its lines' uuids and words' uuids, and its custom texts. Stops when the
// sink answers false.
template <typename Sink>
bool visitCaptionPageFields(const QBCaptionPage& page, Sink& sink) {
  // The list sizes go in ahead of the lists. The sink sees flat sequences, and without the sizes a
  // uuid moved from one list to its neighbor could leave the sequence the same.
  if (!sink.number(page.startFrame()) || !sink.number(page.endFrame()) || !sink.number(page.position()) ||
      !sink.number(page.verticalOffset()) || !sink.number(qint64(page.manualTimingAdjustments())) ||
      !sink.number(page.manualLineStartUUIDs().size()) || !sink.number(page.captionLines().size()))
    return false;
  for (const QString& uuid : page.manualLineStartUUIDs())
    if (!sink.string(uuid)) return false;
  for (const QBCaptionLinePtr& line : page.captionLines()) {
    if (!sink.string(line->uuid())) return false;
    if (line->customText()) {
      // -1 stands where a word count would, and no count is negative, so a custom line is never
      // taken for a line of words.
      if (!sink.number(-1) || !sink.custom(*line->customText())) return false;
      continue;
    }
    if (!sink.number(line->words().size())) return false;
    for (const QBWordPtr& word : line->words())
      if (!sink.string(word->uuid())) return false;
  }
  return true;
}

}  // namespace

// The builder's methods always answer true, so the visit runs to its end and the signature holds
// every field. Texts are kept by value, which lets the signature outlive changes to the page.
CaptionPageSignature::CaptionPageSignature(const QBCaptionPage& page) {
  struct Builder {
    CaptionPageSignature& s;
    bool number(qint64 n) { return s.numbers_.push_back(n), true; }
    bool string(const QString& text) { return s.strings_.append(text), true; }
    bool custom(const QBStyledText& text) { return s.customTexts_.append(text), true; }
  } builder{*this};
  visitCaptionPageFields(page, builder);
}

// Walks the page in the order the signature was built in, with one cursor for each kind of field,
// and stops at the first difference. A field added to visitCaptionPageFields is thereby recorded
// and compared alike.
bool CaptionPageSignature::matches(const QBCaptionPage& page) const {
  struct Matcher {
    const CaptionPageSignature& s;
    size_t numbers = 0;
    qsizetype strings = 0;
    qsizetype customs = 0;
    bool number(qint64 n) { return numbers < s.numbers_.size() && s.numbers_[numbers++] == n; }
    bool string(const QString& text) {
      if (strings >= s.strings_.size()) return false;
      const QString& kept = s.strings_[strings++];
      // Mostly the very same shared text, which needs no comparing.
      return kept.size() == text.size() && (kept.constData() == text.constData() || kept == text);
    }
    bool custom(const QBStyledText& text) { return customs < s.customTexts_.size() && s.customTexts_[customs++] == text; }
  } matcher{*this};
  // The cursors must also have reached the end, so a signature holding more than the page supplied
  // does not match.
  return visitCaptionPageFields(page, matcher) && matcher.numbers == numbers_.size() &&
         matcher.strings == strings_.size() && matcher.customs == customTexts_.size();
}

QSet<QString> wordUUIDsOfCaptionPageRecord(const Value& record) {
  QSet<QString> uuids;
  for (const auto& [lineUUID, line] : record.child(key::kLines).toObject()) {
    // The writer gives a custom line text runs in place of word uuids, so it has no words to
    // collect.
    if (!line.child(key::kCustomTextRuns).isNull()) continue;
    for (const auto& [wordUUID, place] : line.child(key::kWordUUIDs).toObject()) uuids.insert(wordUUID);
  }
  return uuids;
}

// Starts from an empty page, so applyCaptionPageRecord has no earlier words to release. A page is
// returned even when nothing of its content is found; hasContent tells the caller so.
CaptionPageRecord captionPageFromRecord(const QString& uuid, const Value& record,
                                        const QHash<QString, QBWordPtr>& liveWords,
                                        const QBCaptionContextPtr& context) {
  CaptionPageRecord result;
  result.page = std::make_shared<QBCaptionPage>(context);
  result.page->setUuid(uuid);
  result.hasContent = applyCaptionPageRecord(result.page, record, liveWords);
  return result;
}

// Refills an existing page in place, so pointers to it stay valid. The result says whether any
// line ended up with custom text or at least one live word.
bool applyCaptionPageRecord(const QBCaptionPagePtr& page, const Value& record,
                            const QHash<QString, QBWordPtr>& liveWords) {
  // Released before the lines are rebuilt, or words the new record no longer names would go on
  // pointing here. A word that already points to another page keeps that link.
  for (const QBWordPtr& word : page->words())
    if (word->captionPage() == page) word->setCaptionPage(nullptr);
  page->setStartFrame(integer(record, key::kStartFrame));
  page->setEndFrame(integer(record, key::kEndFrame));
  const qint64 position = integer(record, key::kPosition);
  // A position outside the enumeration's storage is no position the application wrote.
  if (position >= std::numeric_limits<int32_t>::min() && position <= std::numeric_limits<int32_t>::max())
    page->setPosition(static_cast<int32_t>(position));
  page->setManualTimingAdjustments(static_cast<uint64_t>(integer(record, key::kManualTimingAdjustments)));
  page->setVerticalOffset(integer(record, key::kVerticalOffset));

  // Cleared even when the record has no such key, as the writer leaves the key out for a page
  // without hand-set starts.
  page->manualLineStartUUIDs().clear();
  const Value manualLineStarts = record.child(key::kManualLineStarts);
  if (manualLineStarts.isObject())
    page->manualLineStartUUIDs().append(keysInAscendingOrderOfValue(manualLineStarts));

  page->captionLines().clear();
  const QBCaptionContextPtr context = page->context();
  const Value lines = record.child(key::kLines);
  // Lines are stored by uuid, so their sequence comes from the order number inside each one.
  const QStringList lineKeys =
      keysOrderedBy(lines, [](const Value& line) { return line.child(key::kOrder).toDouble(0); });
  bool hasContent = false;
  for (const QString& lineKey : lineKeys) {
    const Value lineRecord = lines.child(lineKey);
    auto line = std::make_shared<QBCaptionLine>(context);
    line->setUuid(lineKey);
    const Value runs = lineRecord.child(key::kCustomTextRuns);
    if (!runs.isNull()) {
      QBStyledText custom = customtext::attributedCustomTextFromRuns(runs);
      if (!custom.text.isEmpty()) line->setCustomText(std::move(custom));
    }
    if (!line->isCustom()) {
      for (const QString& wordUUID : keysInAscendingOrderOfValue(lineRecord.child(key::kWordUUIDs))) {
        // A uuid with no live word is skipped. The places after it need no change, since they
        // served just to sort.
        const QBWordPtr word = liveWords.value(wordUUID);
        if (!word) continue;
        line->words().append(word);
        // The link goes both ways. If a word is named by several pages, it points to the one
        // applied last.
        word->setCaptionPage(page);
      }
    }
    // A line whose words are all gone is still kept on the page, but does not count as content.
    hasContent = hasContent || line->isCustom() || !line->words().isEmpty();
    page->captionLines().append(line);
  }
  return hasContent;
}

namespace {

// The record of a page under the uuids it has now (serializedDataForCaptionPage gives the missing
// ones first).
Value captionPageRecordAsIs(const QBCaptionPage& page) {
  // Frames, position and lines are always written; the other three keys appear just when they hold
  // something. captionPageCertainlyMatchesRecord relies on the same rule, so a key added or made
  // optional here must be changed there too.
  Value::Object record;
  record.insert_or_assign(key::kStartFrame, Value(page.startFrame()));
  record.insert_or_assign(key::kEndFrame, Value(page.endFrame()));
  record.insert_or_assign(key::kPosition, Value(page.position()));
  if (page.verticalOffset() != 0) record.insert_or_assign(key::kVerticalOffset, Value(page.verticalOffset()));
  if (page.manualTimingAdjustments() != 0)
    record.insert_or_assign(key::kManualTimingAdjustments, Value(page.manualTimingAdjustments()));
  if (!page.manualLineStartUUIDs().isEmpty()) {
    Value::Object starts;
    qint64 place = 0;
    for (const QString& uuid : page.manualLineStartUUIDs()) starts.insert_or_assign(uuid, Value(place++));
    record.insert_or_assign(key::kManualLineStarts, Value(std::move(starts)));
  }
  Value::Object lines;
  qint64 order = 0;
  for (const QBCaptionLinePtr& line : page.captionLines()) {
    Value::Object entry{{key::kOrder, Value(order++)}};
    if (line->customText()) {
      entry.insert_or_assign(key::kCustomTextRuns, customtext::customTextRunsFromAttributedString(*line->customText()));
    } else {
      Value::Object words;
      qint64 place = 0;
      for (const QBWordPtr& word : line->words()) {
        // A word without a uuid is left out but still uses up its place: a, one without a uuid,
        // then b gives {a: 0, b: 2}. Read back, b still follows a.
        if (!word->uuid().isEmpty()) words.insert_or_assign(word->uuid(), Value(place));
        ++place;
      }
      entry.insert_or_assign(key::kWordUUIDs, Value(std::move(words)));
    }
    // Keyed by uuid, so two lines with an empty one would overwrite each other; this is why
    // missing uuids are given beforehand.
    lines.insert_or_assign(line->uuid(), Value(std::move(entry)));
  }
  record.insert_or_assign(key::kLines, Value(std::move(lines)));
  return Value(std::move(record));
}

// The stored value must be held as an integer. A number of another kind answers false here, which
// leaves the decision to the comparison with a built record.
bool isInteger(const Value::Object& map, const QString& name, qint64 expected) {
  const auto at = map.find(name);
  return at != map.end() && at->second.isInt() && at->second.toInt() == expected;
}

// Whether `map` is exactly {uuid: place} of the uuids in order (uuids without text left out but
// counted). Repeated uuids answer false.
template <typename List, typename UUIDOf>
bool isPlaceMap(const Value& value, const List& list, UUIDOf uuidOf) {
  // For a, b the map must be {a: 0, b: 1}. A repeated uuid has to fail, because one key cannot
  // hold two places.
  if (!value.isObject()) return false;
  const Value::Object& map = value.toObject();
  size_t named = 0;
  qint64 place = 0;
  for (const auto& item : list) {
    const QString& uuid = uuidOf(item);
    if (!uuid.isEmpty()) {
      ++named;
      if (!isInteger(map, uuid, place)) return false;
    }
    ++place;
  }
  // Each uuid in the list was found, so equal sizes mean the map has no further keys.
  return map.size() == named;
}

// True only when the page's record is certainly `record`: every key checked in place. Anything
// unusual (repeated uuids) answers false and leaves the question to a built record.
bool captionPageCertainlyMatchesRecord(const QBCaptionPage& page, const Value& record) {
  if (!record.isObject()) return false;
  const Value::Object& map = record.toObject();
  const bool hasOffset = page.verticalOffset() != 0;
  const bool hasManual = page.manualTimingAdjustments() != 0;
  const bool hasStarts = !page.manualLineStartUUIDs().isEmpty();
  // Four keys are always there: both frames, the position and the lines. A page with an offset and
  // hand-set starts must have six. Once the size fits and each expected key is found, no unknown
  // key can be left over.
  if (map.size() != size_t(4 + (hasOffset ? 1 : 0) + (hasManual ? 1 : 0) + (hasStarts ? 1 : 0))) return false;
  if (hasStarts) {
    const auto startsAt = map.find(key::kManualLineStarts);
    if (startsAt == map.end() ||
        !isPlaceMap(startsAt->second, page.manualLineStartUUIDs(), [](const QString& uuid) -> const QString& { return uuid; }))
      return false;
  }
  if (!isInteger(map, key::kStartFrame, page.startFrame()) || !isInteger(map, key::kEndFrame, page.endFrame()) ||
      !isInteger(map, key::kPosition, page.position()))
    return false;
  if (hasOffset && !isInteger(map, key::kVerticalOffset, page.verticalOffset())) return false;
  if (hasManual && !isInteger(map, key::kManualTimingAdjustments, qint64(page.manualTimingAdjustments()))) return false;
  const auto linesAt = map.find(key::kLines);
  if (linesAt == map.end() || !linesAt->second.isObject()) return false;
  const Value::Object& lines = linesAt->second.toObject();
  if (lines.size() != size_t(page.captionLines().size())) return false;
  qint64 order = 0;
  for (const QBCaptionLinePtr& line : page.captionLines()) {
    const auto entryAt = lines.find(line->uuid());
    if (entryAt == lines.end() || !entryAt->second.isObject()) return false;
    const Value::Object& entry = entryAt->second.toObject();
    // Two keys exactly: the order, and either the text runs or the word uuids.
    if (entry.size() != 2 || !isInteger(entry, key::kOrder, order++)) return false;
    if (line->customText()) {
      const auto runsAt = entry.find(key::kCustomTextRuns);
      // The runs have no in-place check, so they are built for this one line and compared whole.
      if (runsAt == entry.end() || runsAt->second != customtext::customTextRunsFromAttributedString(*line->customText()))
        return false;
      continue;
    }
    const auto wordsAt = entry.find(key::kWordUUIDs);
    if (wordsAt == entry.end() ||
        !isPlaceMap(wordsAt->second, line->words(), [](const QBWordPtr& word) -> const QString& { return word->uuid(); }))
      return false;
  }
  return true;
}

}  // namespace

// Takes the page as mutable because missing uuids are written into it. They stay there, so saving
// the same page again uses the same keys instead of making new lines in the database.
Value serializedDataForCaptionPage(QBCaptionPage& page) {
  if (page.uuid().isEmpty()) page.setUuid(createUUID());
  for (const QBCaptionLinePtr& line : page.captionLines())
    if (line->uuid().isEmpty()) line->setUuid(createUUID());
  return captionPageRecordAsIs(page);
}

// Tries the in-place check first, so an unchanged page usually costs no built record. A no from
// that check is not final, while a yes is.
bool captionPageMatchesRecord(const QBCaptionPage& page, const Value& record) {
  if (captionPageCertainlyMatchesRecord(page, record)) return true;
  // A line without a uuid would get a new one, which no record holds.
  for (const QBCaptionLinePtr& line : page.captionLines())
    if (line->uuid().isEmpty()) return false;
  // Settles what the in-place check leaves open, such as a repeated uuid, by building the record a
  // save would write.
  return captionPageRecordAsIs(page) == record;
}

// Links both ways: words are marked as overridden and pages are pointed at the new override, so
// the call changes the objects passed in. Uuids missing from either lookup are skipped, and the
// override is returned even if both its lists end up empty.
QBCaptionWordsOverridePtr wordsOverrideFromRecord(const QString& uuid, const Value& record,
                                                  const QHash<QString, QBWordPtr>& liveWords,
                                                  const QHash<QString, QBCaptionPagePtr>& pages,
                                                  const QBCaptionContextPtr& context) {
  auto wordsOverride = std::make_shared<QBCaptionWordsOverride>();
  wordsOverride->setUuid(uuid);
  wordsOverride->setContext(context);
  for (const QString& wordUUID : keysInAscendingOrderOfValue(record.child(key::kOverriddenWordUUIDs))) {
    const QBWordPtr word = liveWords.value(wordUUID);
    if (!word) continue;
    word->setIsOverridden(true);
    wordsOverride->overriddenWords().append(word);
  }
  for (const QString& pageUUID : keysInAscendingOrderOfValue(record.child(key::kPageUUIDs))) {
    const QBCaptionPagePtr page = pages.value(pageUUID);
    if (!page) continue;
    page->setWordsOverride(wordsOverride);
    wordsOverride->captionPages().append(page);
  }
  return wordsOverride;
}

Value wordsOverrideRecord(const QBCaptionWordsOverride& wordsOverride) {
  // Serves both lists. Null entries and those without a uuid are left out but counted, so the
  // remaining ones keep their true places, as in a page's words.
  const auto places = [](const auto& records) {
    Value::Object map;
    qint64 place = 0;
    for (const auto& record : records) {
      if (record && !record->uuid().isEmpty()) map.insert_or_assign(record->uuid(), Value(place));
      ++place;
    }
    return Value(std::move(map));
  };
  return Value(Value::Object{{key::kOverriddenWordUUIDs, places(wordsOverride.overriddenWords())},
                             {key::kPageUUIDs, places(wordsOverride.captionPages())}});
}

// Frames are stored as the keys themselves. The keys "10", "9", "abc", "-5" and "-1" give -1, 9,
// 10: text that is no number and anything below -1 is dropped.
std::vector<qint64> shotChangeFramesFromKeys(const QStringList& keys) {
  std::vector<qint64> frames;
  frames.reserve(size_t(keys.size()));
  for (const QString& text : keys) {
    bool ok = false;
    // Out of range is a failed read here, never a wrapped value.
    const qint64 frame = text.trimmed().toLongLong(&ok, 10);
    if (ok && frame >= -1) frames.push_back(frame);
  }
  // Sorted as numbers, because as text "10" would come before "9".
  std::sort(frames.begin(), frames.end());
  return frames;
}

// An empty list is written as the single key "-1", so the record always has a key.
// shotChangeFramesFromKeys lets that -1 through, so such a record reads back as a list holding -1,
// not as an empty one.
clouddb::Value shotChangesRecord(const std::vector<qint64>& frames) {
  Value::Object record;
  if (frames.empty()) {
    record.emplace(QStringLiteral("-1"), Value(true));
  } else {
    // emplace ignores a key that is already there, so a repeated frame is written once.
    for (const qint64 frame : frames) record.emplace(QString::number(frame), Value(true));
  }
  return Value(std::move(record));
}

}  // namespace transcriptrecords
