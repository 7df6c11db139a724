#pragma once

#include "app/state/StateTypes.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/Value.h"

#include <QString>

#include <map>

class WordRecordStore;

// Collects what one word command changes in the word and speaker-range records of the open file
// and stores it as one multi-path update of the transcript node (transcripts/<file>). Every path
// is a leaf (words/<uuid>/<key>, speaker_ranges/<uuid>/<key>): the database refuses a path
// together with a path inside it, and leaves never nest. A later value for the same path replaces
// the earlier one; a null value removes the key.
class WordRecordWriter {
 public:
  // The eight keys of an edited word: end, name, new_paragraph, start, status, then group_id (null
  // when none), favorite and verbatim_only (true, or null when false).
  void writeEditedWord(const QBWord& word);
  // What undo puts back: the edited keys without favorite.
  void writeRestoredWord(const QBWord& word);
  void writeDeleted(const QBWord& word, bool deleted);
  // Single keys of the commands that change one field: the text, the paragraph flag; a join's
  // first word takes end, name and status together.
  void writeName(const QBWord& word);
  void writeNewParagraph(const QBWord& word);
  void writeEndNameStatus(const QBWord& word);
  void writeGroupId(const QBWord& word);
  // One of the flags stored as `true` while set (favorite, bold, …): false removes the key.
  void writeFlag(const QBWord& word, const QString& key, bool value);
  void writeRangeStart(const QBSpeakerRange& range);
  void writeRangeDeleted(const QBSpeakerRange& range, bool deleted);

  bool isEmpty() const { return values_.empty(); }
  const std::map<QString, clouddb::Value>& values() const { return values_; }
  // One updateChildValues on the open file's transcript node with everything collected, through
  // `store`, which puts the records back should the database refuse it (nothing when empty or no
  // file is open); the writer is empty afterwards.
  void commit(WordRecordStore& store);

 private:
  void set(const QString& path, clouddb::Value value) { values_[path] = std::move(value); }

  std::map<QString, clouddb::Value> values_;
};
