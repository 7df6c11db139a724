/*
 * Sends a command's changes as one update and, when the database refuses it, brings the
 * application back in line with the stored records. Each write notes which records it touched and
 * which undo registrations belong to it. On a refusal those registrations are dropped, the records
 * are read again, and the live objects are corrected and moved between the live and deleted
 * collections before the display is refreshed. Commands must write first and register their undo
 * step afterwards in the same turn, or the step falls outside the noted range.
 */
#include "transcript/WordRecordStore.h"

#include "app/state/AppState.h"
#include "cloud/TranscriptRecords.h"
#include "model/QBFile.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "platform/system/MainQueue.h"
#include "platform/system/UndoManager.h"
#include "transcript/WordEditingHost.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>
#include <limits>
#include <memory>
#include <unordered_map>

namespace key = transcriptrecords::key;

namespace {

// The live word takes the stored word's fields; what only the application keeps (its place in the
// row text, its caption page, the state of an open edit) stays.
void takeStoredFields(QBWord& live, const QBWord& stored) {
  live.setName(stored.name());
  live.setStart(stored.start());
  live.setEnd(stored.end());
  live.setStatus(stored.status());
  live.setBold(stored.bold());
  live.setItalic(stored.italic());
  live.setEmphasis(stored.emphasis());
  live.setFavorite(stored.favorite());
  live.setDeleted(stored.deleted());
  live.setNewParagraph(stored.newParagraph());
  live.setVerbatimOnly(stored.verbatimOnly());
  live.setGroupId(stored.groupId());
}

}  // namespace

WordRecordStore::WordRecordStore(AppState& ad, WordEditingHost& host, UndoManager& undoManager, QObject* parent)
    : QObject(parent), ad_(ad), host_(host), undoManager_(undoManager) {}

// Works on the path text alone: words/a1/name and words/a1/end together add a1 to the words once.
// Paths with fewer than two parts, or with another first part, add nothing.
WordRecordStore::Touched WordRecordStore::touchedBy(const std::map<QString, clouddb::Value>& values) {
  Touched touched;
  for (const auto& entry : values) {
    const QStringList keys = entry.first.split(QLatin1Char('/'));
    if (keys.size() < 2) continue;
    if (keys[0] == QLatin1String("words")) touched.words.insert(keys[1]);
    if (keys[0] == QLatin1String("speaker_ranges")) touched.ranges.insert(keys[1]);
  }
  return touched;
}

void WordRecordStore::write(std::map<QString, clouddb::Value> values) {
  const clouddb::Reference words = ad_.wordsMetadataRef();
  if (values.empty() || !words.isValid()) return;
  const clouddb::Reference node = words.parent();
  // Kept by uuid because the answer can arrive after another file has been opened.
  const QString fileUuid = ad_.currentFile() ? ad_.currentFile()->uuid() : QString();
  Touched touched = touchedBy(values);
  // A command registers its undo step after it writes, in the same turn: the step's registrations
  // are those numbered from here to the next write or the end of this turn, whichever comes first
  // (both before the database can answer).
  const quint64 firstUndo = undoManager_.registrationMark();
  // Closes the previous write's range if it is still open. With that write at mark 5 and this one
  // at mark 7, the earlier range becomes 5 to 7, so the two do not overlap.
  if (openUndoEnd_ && *openUndoEnd_ > firstUndo) *openUndoEnd_ = firstUndo;
  // The end is shared, not copied: the next write, the task posted below and the completion all
  // use this one number. The maximum stands for a range still open.
  auto endUndo = std::make_shared<quint64>(std::numeric_limits<quint64>::max());
  openUndoEnd_ = endUndo;
  QPointer<UndoManager> undo(&undoManager_);
  // This can only lower the end: one already set to 7 by a later write stays 7 when the turn ends
  // at mark 9.
  MainQueue::post(this, [endUndo, undo] {
    if (undo && *endUndo > undo->registrationMark()) *endUndo = undo->registrationMark();
  });
  QPointer<WordRecordStore> self(this);
  node.updateChildValues(std::move(values),
                         ad_.saveCompletion([self, fileUuid, node, touched = std::move(touched), firstUndo, endUndo](
                                                const clouddb::Error& error) {
                           if (error && self) self->refused(fileUuid, node, touched, firstUndo, *endUndo);
                         }));
}

// The undo steps go first, whether or not the file is still open. Only then are the records read
// again, and putBack runs from the callback of the last read asked for.
void WordRecordStore::refused(const QString& fileUuid, const clouddb::Reference& node, const Touched& touched,
                              quint64 firstUndo, quint64 endUndo) {
  // Neither undo nor redo may replay a step that never reached the database.
  undoManager_.removeGroupsRegisteredBetween(firstUndo, endUndo);
  auto stillOpen = [this, fileUuid] { return ad_.currentFile() && ad_.currentFile()->uuid() == fileUuid; };
  if (!stillOpen()) return;  // the file was closed since: its records are read again when it opens
  struct Stored {
    clouddb::Value words;
    clouddb::Value ranges;
  };
  auto stored = std::make_shared<Stored>();
  QPointer<WordRecordStore> self(this);
  auto finish = [self, stored, touched, stillOpen] {
    // Checked again because the file can be closed, or the store destroyed, while the reads are
    // under way.
    if (!self || !stillOpen()) return;
    self->putBack(touched, stored->words, stored->ranges);
    emit self->recordsPutBack();
  };
  auto cannotRead = [](const clouddb::Error& error) {
    qWarning().noquote() << "The transcript could not be read back after a refused change:" << error.message;
  };
  // Single reads answer in the order asked: the ranges' answer comes last.
  const bool ranges = !touched.ranges.empty();
  node.child(QStringLiteral("words")).readOnce(
      [stored, ranges, finish](const clouddb::Snapshot& snapshot) {
        stored->words = snapshot.value();
        if (!ranges) finish();
      },
      cannotRead);
  if (ranges) {
    node.child(QStringLiteral("speaker_ranges")).readOnce(
        [stored, finish](const clouddb::Snapshot& snapshot) {
          stored->ranges = snapshot.value();
          finish();
        },
        cannotRead);
  }
}

// Edits copies of the collections and hands them back to the state near the end. The word and
// range objects themselves are changed in place, so whoever else holds them sees the stored values
// too.
void WordRecordStore::putBack(const Touched& touched, const clouddb::Value& storedWords,
                              const clouddb::Value& storedRanges) {
  WordList live = ad_.words().value_or(WordList{});
  WordSet tombstones = ad_.wordsDeleted().value_or(WordSet{});
  // The touched words by uuid. emplace keeps the first entry, so a live word wins over a tombstone
  // with the same uuid.
  std::unordered_map<QString, QBWordPtr> held;
  for (const QBWordPtr& word : live)
    if (touched.words.count(word->uuid())) held.emplace(word->uuid(), word);
  for (const QBWordPtr& word : tombstones)
    if (touched.words.count(word->uuid())) held.emplace(word->uuid(), word);

  WordList changed;
  for (const QString& uuid : touched.words) {
    const auto at = held.find(uuid);
    if (at == held.end()) continue;  // a word the application no longer holds
    const QBWordPtr& word = at->second;
    // A record without a name is no word: one the refused write would have made was never stored.
    if (const QBWordPtr record = transcriptrecords::wordFromRecord(uuid, storedWords.child(uuid))) {
      takeStoredFields(*word, *record);
    } else {
      word->setDeleted(true);
    }
    word->setLockTiming(false);
    // The flag now says where the word belongs, and isLive where it is. After a refused deletion
    // the stored record is not deleted while the word sits in the tombstones, so it moves back to
    // the live words.
    const bool isLive = std::find(live.begin(), live.end(), word) != live.end();
    if (word->deleted() && isLive) {
      std::erase(live, word);
      tombstones.insert(word);
    } else if (!word->deleted() && !isLive) {
      tombstones.erase(word);
      live.push_back(word);
    }
    changed.push_back(word);
  }
  // Needed because returning words were added at the end and start times may have changed. Words
  // with equal starts keep their order.
  std::stable_sort(live.begin(), live.end(), [](const QBWordPtr& a, const QBWordPtr& b) { return a->start() < b->start(); });

  bool rangesCameOrWent = false;
  if (!touched.ranges.empty()) {
    std::vector<QBSpeakerRangePtr> ranges = ad_.speakerRanges().value_or(std::vector<QBSpeakerRangePtr>{});
    SpeakerRangeSet deletedRanges = ad_.speakerRangesDeleted().value_or(SpeakerRangeSet{});
    // A separate list to walk, since the loop moves ranges between the two collections.
    std::vector<QBSpeakerRangePtr> all = ranges;
    all.insert(all.end(), deletedRanges.begin(), deletedRanges.end());
    for (const QBSpeakerRangePtr& range : all) {
      if (!touched.ranges.count(range->uuid())) continue;
      const clouddb::Value record = storedRanges.child(range->uuid());
      // A range without a stored record keeps its present state.
      if (record.isNull()) continue;
      range->setStart(record.child(key::kStart).toInt(range->start()));
      const bool deleted = record.child(key::kDeleted).toBool();
      // The start has been taken by now; only a changed flag moves the range.
      if (deleted == range->deleted()) continue;
      range->setDeleted(deleted);
      rangesCameOrWent = true;
      if (deleted) {
        std::erase(ranges, range);
        deletedRanges.insert(range);
      } else {
        deletedRanges.erase(range);
        ranges.push_back(range);
      }
    }
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const QBSpeakerRangePtr& a, const QBSpeakerRangePtr& b) { return a->start() < b->start(); });
    ad_.setSpeakerRanges(std::move(ranges));
    ad_.setSpeakerRangesDeleted(std::move(deletedRanges));
  }
  ad_.setWords(std::move(live));
  ad_.setWordsDeleted(std::move(tombstones));

  if (host_.isModeCaptions()) {
    host_.updateNameCaptionForWords(changed);
    if (host_.relayoutCaptionPagesForEditedWords(changed)) host_.reloadCaptionsDisplay();
  }
  if (rangesCameOrWent) {
    host_.reloadTranscriptTable();
  } else {
    host_.reloadRowsForWords(changed);
  }
}
