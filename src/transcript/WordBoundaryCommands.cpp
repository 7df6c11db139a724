#include "transcript/WordBoundaryCommands.h"

void WordBoundaryCommands::joinWords(const WordList&, const QString&) {}
void WordBoundaryCommands::addNewParagraphForWord(const QBWordPtr&) {}
void WordBoundaryCommands::deleteParagraphForWord(const QBWordPtr&) {}
void WordBoundaryCommands::unjoinWords(const WordList&, const QString&, const JoinHolder&) {}
