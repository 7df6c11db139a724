#pragma once

#include <functional>

class AppState;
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
};
