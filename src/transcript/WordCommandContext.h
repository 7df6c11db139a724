#pragma once

#include "app/state/AppState.h"
#include "model/QBFile.h"
#include "platform/clouddb/Database.h"

#include <QString>

#include <functional>

class UndoManager;
class WordEditingHost;
class WordRecordStore;

// What a word command acting outside a typed edit works on: the shared state, the application
// around it (rows, captions, player, selection), the undo manager, the open file's stamp and
// where its records are written (WordRecordWriter::commit).
struct WordCommandContext {
  AppState& ad;
  WordEditingHost& host;
  UndoManager& undoManager;
  std::function<void()> updateCurrentFileTimestamp;
  WordRecordStore& records;

  void stampFile() const {
    if (updateCurrentFileTimestamp) updateCurrentFileTimestamp();
  }
  QString language() const { return ad.currentFile() ? ad.currentFile()->language() : QString(); }
};
