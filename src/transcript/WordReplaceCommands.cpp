#include "transcript/WordEditingController.h"

#include "transcript/WordReplaceText.h"

void WordEditingController::editWordsToNewString(const WordList&, const QString&) {}
void WordEditingController::replaceWordsWithCustomWord(const QString&) {}
void WordEditingController::copy() {}
void WordEditingController::copyWithMetadata() {}
void WordEditingController::paste() {}
