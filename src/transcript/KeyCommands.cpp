#include "KeyCommands.h"

namespace keycommands {

bool viewerAllows(const KeyInput&) { return false; }
bool hidesAnimationPreview(const KeyInput&) { return false; }
KeyCommand commandFor(const KeyInput&, const KeyState&) { return {KeyCommand::PassOn}; }
KeyCommand commandForText(const QString&, const EditGuards&, const QString&) { return {}; }

}  // namespace keycommands
