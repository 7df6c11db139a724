#pragma once

#include "app/state/StateTypes.h"
#include "platform/clouddb/Database.h"

#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <set>

class AppState;
class UndoManager;
class WordEditingHost;

// The one way the word commands write the open file's word and speaker-range records
// (WordRecordWriter::commit), and what happens when the database refuses such a write: the user
// is told (AppState::saveCompletion), the undo step the command registered along with the write
// is taken out of the history, and the words and ranges the write touched take back what the
// database holds for them, so the rows show it again.
//
// What the database holds is read back rather than worked out from the command's own undo data:
// writes that were made after the refused one and still wait are part of the client's view, and
// so of what is read, while an inverse worked out per command would undo them too when two
// commands touched one word.
class WordRecordStore : public QObject {
  Q_OBJECT

 public:
  WordRecordStore(AppState& ad, WordEditingHost& host, UndoManager& undoManager, QObject* parent = nullptr);

  // One update of `values` (leaf paths relative to transcripts/<file>: words/<uuid>/<key> and
  // speaker_ranges/<uuid>/<key>) on the open file's transcript node; nothing without one. The undo
  // steps registered from now until the next write or the end of the current turn of the event
  // loop belong to it.
  void write(std::map<QString, clouddb::Value> values);

  // The uuids of the words and ranges that leaf paths of a transcript update name.
  struct Touched {
    std::set<QString> words;
    std::set<QString> ranges;
  };
  static Touched touchedBy(const std::map<QString, clouddb::Value>& values);

  // Puts the live records of the open transcript back as stored: each touched word takes its
  // stored fields (one without a stored record, never written, is no live word), moving between
  // the live words and the tombstones as its `deleted` flag says; each touched range takes its
  // start and flag. Then the rows (or the whole table, when ranges came or went) are drawn again.
  void putBack(const Touched& touched, const clouddb::Value& storedWords, const clouddb::Value& storedRanges);

 signals:
  // A refused write's records have been put back (tests wait for it).
  void recordsPutBack();

 private:
  void refused(const QString& fileUuid, const clouddb::Reference& node, const Touched& touched, quint64 firstUndo,
               quint64 endUndo);

  AppState& ad_;
  WordEditingHost& host_;
  UndoManager& undoManager_;
  std::shared_ptr<quint64> openUndoEnd_;  // where the last write's undo registrations end, once known
};
