#include "KeyHandler.h"

#include "app/state/AppState.h"
#include "transcript/KeyHandlerNeighbours.h"

KeyHandler::KeyHandler(AppState& ad, KeyHandlerNeighbours& neighbours) : ad_(ad), n_(neighbours) {}

KeyDisposition KeyHandler::keyDown(const KeyInput&) { return KeyDisposition::PassOn; }
KeyDisposition KeyHandler::keyUp(const KeyInput&) { return KeyDisposition::PassOn; }
void KeyHandler::flagsChanged(Qt::KeyboardModifiers) {}
void KeyHandler::insertText(const QString&) {}
KeyState KeyHandler::currentState() const { return {EditGuards::of(ad_)}; }
void KeyHandler::blockReturnEnterKeyPress(AppState&) {}
