#include "transcript/WordEditsController.h"

WordEditsController::WordEditsController(AppState& ad, WordEditingHost& host, UndoManager& undoManager, Hooks hooks,
                                         QObject* parent)
    : QObject(parent), ad_(ad), host_(host), undoManager_(undoManager), hooks_(std::move(hooks)) {}

std::optional<ProcessedEditedWords> WordEditsController::processEditedWords() {
  return ProcessedEditedWords::failed(QStringLiteral("NoChange"));
}

qint64 WordEditsController::editWords(WordList selectedWords, WordList editedWords, bool extended) {
  return editWords(std::move(selectedWords), std::move(editedWords), extended, nullptr);
}

void WordEditsController::deleteWords(const WordList&) {}

qint64 WordEditsController::editWords(WordList, WordList, bool, const QBWordEditUndoData*) { return -1; }

void WordEditsController::undoEditWords(WordList, bool, const QBWordEditUndoData*, bool) {}
