#pragma once

#include "app/state/AppState.h"
#include "model/QBFile.h"
#include "platform/clouddb/Database.h"

#include <QString>

#include <functional>

class UndoManager;
class WordEditingHost;

// What a word command acting outside a typed edit works on: the shared state, the application
// around it (rows, captions, player, selection), the undo manager and the open file's stamp.
struct WordCommandContext {
  AppState& ad;
  WordEditingHost& host;
  UndoManager& undoManager;
  std::function<void()> updateCurrentFileTimestamp;

  void stampFile() const {
    if (updateCurrentFileTimestamp) updateCurrentFileTimestamp();
  }
  QString language() const { return ad.currentFile() ? ad.currentFile()->language() : QString(); }
  // transcripts/<file>, the node a command's one update goes to (WordRecordWriter::commit).
  clouddb::Reference transcriptNode() const {
    return ad.wordsMetadataRef().isValid() ? ad.wordsMetadataRef().parent() : clouddb::Reference();
  }
};
