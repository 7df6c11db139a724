#include "transcript/WordPunctuationCommands.h"

WordPunctuationCommands::WordPunctuationCommands(AppState& ad, WordEditingHost& host, UndoManager& undoManager,
                                                 Hooks hooks)
    : ad_(ad), host_(host), undoManager_(undoManager), hooks_(std::move(hooks)) {}

void WordPunctuationCommands::editWords(const WordList&, const QString&) {}
void WordPunctuationCommands::wrapWords(wordpunctuation::Wrap, const WordList&) {}
