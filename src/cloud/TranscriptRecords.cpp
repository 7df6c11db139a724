#include "TranscriptRecords.h"

#include "captions/CustomTextRuns.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBCaptionWordsOverride.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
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

QStringList keysInAscendingOrderOfValue(const Value& map) {
  return keysOrderedBy(map, [](const Value& value) { return value.toDouble(0); });
}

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
  if (groupId.isString()) word->setGroupId(groupId.toString());
  return word;
}

SpeakerRecord speakerFromRecord(const QString& uuid, const Value& record) {
  SpeakerRecord result;
  result.speaker = std::make_shared<QBSpeaker>();
  QBSpeaker& speaker = *result.speaker;
  speaker.setUuid(uuid);
  if (speaker.isLyrics()) {
    speaker.setColor(QStringLiteral("lyrics"));
  } else {
    const Value color = record.child(key::kColor);
    const Value name = record.child(key::kName);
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

CaptionPageRecord captionPageFromRecord(const QString& uuid, const Value& record,
                                        const QHash<QString, QBWordPtr>& liveWords,
                                        const QBCaptionContextPtr& context) {
  CaptionPageRecord result;
  auto page = std::make_shared<QBCaptionPage>(context);
  result.page = page;
  page->setUuid(uuid);
  page->setStartFrame(integer(record, key::kStartFrame));
  page->setEndFrame(integer(record, key::kEndFrame));
  const qint64 position = integer(record, key::kPosition);
  // A position outside the enumeration's storage is no position the application wrote.
  if (position >= std::numeric_limits<int32_t>::min() && position <= std::numeric_limits<int32_t>::max())
    page->setPosition(static_cast<int32_t>(position));
  page->setManualTimingAdjustments(static_cast<uint64_t>(integer(record, key::kManualTimingAdjustments)));
  page->setVerticalOffset(integer(record, key::kVerticalOffset));

  const Value manualLineStarts = record.child(key::kManualLineStarts);
  if (manualLineStarts.isObject())
    page->manualLineStartUUIDs().append(keysInAscendingOrderOfValue(manualLineStarts));

  const Value lines = record.child(key::kLines);
  const QStringList lineKeys =
      keysOrderedBy(lines, [](const Value& line) { return line.child(key::kOrder).toDouble(0); });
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
        const QBWordPtr word = liveWords.value(wordUUID);
        if (!word) continue;
        line->words().append(word);
        word->setCaptionPage(page);
      }
    }
    result.hasContent = result.hasContent || line->isCustom() || !line->words().isEmpty();
    page->captionLines().append(line);
  }
  return result;
}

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

std::vector<qint64> shotChangeFramesFromKeys(const QStringList& keys) {
  std::vector<qint64> frames;
  frames.reserve(size_t(keys.size()));
  for (const QString& text : keys) {
    bool ok = false;
    // Out of range is a failed read here, never a wrapped value.
    const qint64 frame = text.trimmed().toLongLong(&ok, 10);
    if (ok && frame >= -1) frames.push_back(frame);
  }
  std::sort(frames.begin(), frames.end());
  return frames;
}

clouddb::Value shotChangesRecord(const std::vector<qint64>& frames) {
  Value::Object record;
  if (frames.empty()) {
    record.emplace(QStringLiteral("-1"), Value(true));
  } else {
    for (const qint64 frame : frames) record.emplace(QString::number(frame), Value(true));
  }
  return Value(std::move(record));
}

}  // namespace transcriptrecords
