/*
 * Turns the state of live words and ranges into leaf paths with values, held in a map until commit
 * hands them to the store as one update. Texts, times and statuses are read from the objects at
 * the moment of the call, so a command changes a word first and writes it afterwards; deletion and
 * single flags are passed in instead.
 */
#include "transcript/WordRecordWriter.h"

#include "cloud/TranscriptRecords.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "transcript/WordRecordStore.h"

namespace key = transcriptrecords::key;

namespace {

QString wordPath(const QBWord& word, const QString& field) {
  return QStringLiteral("words/%1/%2").arg(word.uuid(), field);
}

// A flag stored only when set: false removes the key, so a record reads the same either way.
clouddb::Value trueOrNull(bool value) { return value ? clouddb::Value(true) : clouddb::Value(); }

// Null when the word has no group, which removes a group id stored earlier.
clouddb::Value groupIdOrNull(const QBWord& word) {
  return word.groupId().isEmpty() ? clouddb::Value() : clouddb::Value(word.groupId());
}

}  // namespace

// The paragraph flag is stored as false when unset, unlike the verbatim flag, whose key is
// removed.
void WordRecordWriter::writeRestoredWord(const QBWord& word) {
  set(wordPath(word, key::kEnd), word.end());
  set(wordPath(word, key::kName), word.name());
  set(wordPath(word, key::kNewParagraph), word.newParagraph());
  set(wordPath(word, key::kStart), word.start());
  set(wordPath(word, key::kStatus), word.status());
  set(wordPath(word, key::kGroupId), groupIdOrNull(word));
  set(wordPath(word, key::kVerbatimOnly), trueOrNull(word.verbatimOnly()));
}

void WordRecordWriter::writeEditedWord(const QBWord& word) {
  writeRestoredWord(word);
  set(wordPath(word, key::kFavorite), trueOrNull(word.favorite()));
}

// Stores false as a value rather than removing the key, unlike writeFlag.
void WordRecordWriter::writeDeleted(const QBWord& word, bool deleted) { set(wordPath(word, key::kDeleted), deleted); }

void WordRecordWriter::writeName(const QBWord& word) { set(wordPath(word, key::kName), word.name()); }

void WordRecordWriter::writeNewParagraph(const QBWord& word) {
  set(wordPath(word, key::kNewParagraph), word.newParagraph());
}

void WordRecordWriter::writeEndNameStatus(const QBWord& word) {
  set(wordPath(word, key::kEnd), word.end());
  set(wordPath(word, key::kName), word.name());
  set(wordPath(word, key::kStatus), word.status());
}

void WordRecordWriter::writeGroupId(const QBWord& word) { set(wordPath(word, key::kGroupId), groupIdOrNull(word)); }

void WordRecordWriter::writeFlag(const QBWord& word, const QString& field, bool value) {
  set(wordPath(word, field), trueOrNull(value));
}

void WordRecordWriter::writeRangeStart(const QBSpeakerRange& range) {
  set(QStringLiteral("speaker_ranges/%1/%2").arg(range.uuid(), key::kStart), range.start());
}

void WordRecordWriter::writeRangeDeleted(const QBSpeakerRange& range, bool deleted) {
  set(QStringLiteral("speaker_ranges/%1/%2").arg(range.uuid(), key::kDeleted), deleted);
}

// The explicit clear is needed because a moved-from map is left in an unspecified state;
// afterwards the same writer can collect another update.
void WordRecordWriter::commit(WordRecordStore& store) {
  if (!values_.empty()) store.write(std::move(values_));
  values_.clear();
}
