#pragma once

#include "transcript/KeyCommands.h"

#include <QString>

class AppState;
class KeyHandlerNeighbours;

// What a key handler does with an event: took it, or passes it on to the next handler.
enum class KeyDisposition { Taken, PassOn };

// The transcript and captions screens' keyboard outside text editing: the key-down steps and the
// command table, the Escape chain of key-up, the modifier changes of the files list and the typed
// text. The widget only translates its events; main thread only.
class KeyHandler {
 public:
  KeyHandler(AppState& ad, KeyHandlerNeighbours& neighbours);

  KeyDisposition keyDown(const KeyInput& input);
  KeyDisposition keyUp(const KeyInput& input);
  void flagsChanged(Qt::KeyboardModifiers modifiers);
  // Text committed by the keyboard or an input method.
  void insertText(const QString& text);

  // The text an input method is composing; the handler never shows it.
  bool hasMarkedText() const { return !markedText_.isEmpty(); }
  const QString& markedText() const { return markedText_; }
  void setMarkedText(const QString& text) { markedText_ = text; }
  void unmarkText() { markedText_.clear(); }

  // The state the command table reads now.
  KeyState currentState() const;

  // Return and Enter do nothing for 0.3 s after one was taken (here or by the editing text view).
  static constexpr int kReturnEnterBlockMs = 300;
  static void blockReturnEnterKeyPress(AppState& ad);

 private:
  AppState& ad_;
  KeyHandlerNeighbours& n_;
  QString markedText_;
};
