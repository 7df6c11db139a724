#pragma once

#include "state/StateTypes.h"
#include "transcript/WordCommandContext.h"

#include <QString>

// The commands that move the boundaries between words: joining two neighbouring words into one
// (the second stays as a tombstone for the undo) and adding or removing a paragraph break. Each is
// written at once in one update and registers its inverse.
class WordBoundaryCommands {
 public:
  explicit WordBoundaryCommands(WordCommandContext context) : c_(std::move(context)) {}

  // Exactly two words, neither under a words override: the first takes both texts joined by
  // `withString` and the second's end; the second is deleted. One undo step "Join Words".
  void joinWords(const WordList& words, const QString& withString);
  void addNewParagraphForWord(const QBWordPtr& word);
  void deleteParagraphForWord(const QBWordPtr& word);

 private:
  // `originalFirstWord`: a holder word carrying only the first word's end, text and status from
  // before the join.
  void unjoinWords(const WordList& words, const QString& withString, const QBWordPtr& originalFirstWord);
  // Sets and writes the flag and registers the opposite change as the undo.
  void setParagraph(const QBWordPtr& word, bool newParagraph);

  WordCommandContext c_;
};
