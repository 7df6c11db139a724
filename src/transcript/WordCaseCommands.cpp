/*
 * Applies the case changes that wordcase works out to the live words and makes them undoable. A
 * command computes its walk, apply sets and writes the texts in one commit, and finish refreshes
 * the display, registers the undo and stamps the file. undoCase puts the old texts back from
 * holder words and registers redoCase, which runs the command again and so leads to a new undo
 * step. Words and holders are matched by index throughout, so both lists must keep their order and
 * length. changeNextWordCase stands apart: it changes one word inside another command's update.
 */
#include "transcript/WordCaseCommands.h"

#include "model/QBWord.h"
#include "platform/system/UndoManager.h"
#include "transcript/WordCapitals.h"
#include "transcript/WordEditingHost.h"
#include "transcript/WordRecordWriter.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

QString actionName(const char* text) { return QCoreApplication::translate("WordCaseCommands", text); }

}  // namespace

WordCaseCommands::OriginalWords WordCaseCommands::apply(const wordcase::CaseWalk& walk) const {
  OriginalWords originals(walk.originalNames.size());
  for (size_t i = 0; i < walk.originalNames.size(); ++i) {
    // The slot stays null, which tells undoCase to leave that word alone.
    if (!walk.originalNames[i]) continue;
    originals[i] = std::make_shared<QBWord>();
    originals[i]->setName(*walk.originalNames[i]);
  }
  WordRecordWriter writer;
  for (const wordcase::NameChange& change : walk.changes) {
    change.word->setName(change.after);
    writer.writeName(*change.word);
  }
  writer.commit(c_.records);
  return originals;
}

void WordCaseCommands::editWordsToLowercase(const WordList& words, bool shouldReloadRow) {
  const wordcase::CaseWalk walk = wordcase::lowercaseWalk(words, c_.language());
  OriginalWords originals = apply(walk);
  // When no text changed, there is no undo step and the file is not stamped.
  if (walk.changed() && shouldReloadRow)
    finish(Command::Lowercase, words, std::move(originals), walk.lengthChanged, shouldReloadRow);
}

bool WordCaseCommands::editWordsToUppercaseFirst(const WordList& words, bool shouldReloadRow,
                                                 bool lowercasingRemainder) {
  const wordcase::CaseWalk walk = wordcase::uppercaseFirstWalk(words, lowercasingRemainder, c_.language());
  OriginalWords originals = apply(walk);
  if (walk.changed() && shouldReloadRow)
    finish(Command::UppercaseFirst, words, std::move(originals), walk.lengthChanged, shouldReloadRow);
  return walk.changed();
}

// Upper-case all finishes even when no word had a text: an undo step with nothing to restore.
void WordCaseCommands::editWordsToUppercaseAll(const WordList& words, bool shouldReloadRow) {
  const wordcase::CaseWalk walk = wordcase::uppercaseAllWalk(words);
  // The compiler may evaluate these arguments in either order; that is harmless, as apply takes
  // the walk as const and leaves lengthChanged untouched.
  finish(Command::UppercaseAll, words, apply(walk), walk.lengthChanged, shouldReloadRow);
}

// Shared by the commands and their undo, after the new texts are set. "hello" to "HELLO" keeps 5
// units, so the && skips the relayout and the captions display is not reloaded.
void WordCaseCommands::refresh(const WordList& words, bool lengthChanged) const {
  c_.host.updateNameCaptionForWords(words);
  // Only a change of length can move words to other caption pages.
  const bool pagesChanged = lengthChanged && c_.host.relayoutCaptionPagesForEditedWords(words);
  c_.host.reloadRowsForWords(words);
  if (pagesChanged) c_.host.reloadCaptionsDisplay();
}

void WordCaseCommands::finish(Command command, const WordList& words, OriginalWords originalWords, bool lengthChanged,
                              bool shouldReloadRow) {
  UndoManager& undo = c_.undoManager;
  if (shouldReloadRow) {
    refresh(words, lengthChanged);
    // Playback resumes only outside a redo. A redo of the two upper-case commands moves the player
    // to the first word instead.
    if (!undo.isRedoing())
      c_.host.resumePlayback();
    else if (command != Command::Lowercase && !words.empty() && words.front())
      c_.host.locateMediaFileToMilliseconds(words.front()->start(), nullptr);
  }
  QString name;
  switch (command) {
    case Command::Lowercase: name = actionName("Lowercase All"); break;
    case Command::UppercaseFirst: name = actionName("Uppercase First Character(s)"); break;
    case Command::UppercaseAll: name = actionName("Uppercase All"); break;
  }
  {
    const UndoGroup group(&undo, name);
    // The step holds the words and holders through shared pointers, so they stay alive as long as
    // it does. It also uses `this`, so this object must still exist when the step runs.
    undo.registerUndo(this, [this, command, words, originalWords = std::move(originalWords), shouldReloadRow] {
      undoCase(command, words, originalWords, shouldReloadRow);
    });
  }
  c_.stampFile();
}

void WordCaseCommands::undoCase(Command command, const WordList& words, const OriginalWords& originalWords,
                                bool shouldReloadRow) {
  bool lengthChanged = false;
  WordRecordWriter writer;
  // Stops at the shorter list, so a mismatch in length cannot read past either end.
  for (size_t i = 0; i < words.size() && i < originalWords.size(); ++i) {
    const QBWordPtr& holder = originalWords[i];
    if (!holder || !words[i]) continue;
    // Must come before setName: afterwards both lengths would be equal and the relayout would be
    // skipped.
    if (words[i]->name().size() != holder->name().size()) lengthChanged = true;
    words[i]->setName(holder->name());
    writer.writeName(*words[i]);
  }
  writer.commit(c_.records);
  // No holders are passed on: the redo computes its walk afresh from the texts just restored and
  // makes new ones.
  c_.undoManager.registerUndo(this, [this, command, words, shouldReloadRow] { redoCase(command, words, shouldReloadRow); });
  if (shouldReloadRow) {
    refresh(words, lengthChanged);
    if (!words.empty() && words.front()) c_.host.locateMediaFileToMilliseconds(words.front()->start(), nullptr);
  }
  c_.stampFile();
}

// The redo of upper-case first lower-cases the remainder whatever the command was given.
void WordCaseCommands::redoCase(Command command, const WordList& words, bool shouldReloadRow) {
  switch (command) {
    case Command::Lowercase: return editWordsToLowercase(words, shouldReloadRow);
    case Command::UppercaseFirst: editWordsToUppercaseFirst(words, shouldReloadRow, true); return;
    case Command::UppercaseAll: return editWordsToUppercaseAll(words, shouldReloadRow);
  }
}

// Null for a null word, for the first word of the file, for a word not in the list and when no
// words are loaded.
QBWordPtr WordCaseCommands::previousWord(const QBWordPtr& word) const {
  if (!word || !c_.ad.words()) return nullptr;
  const WordList& all = *c_.ad.words();
  // Sorted by start: look from the first word starting at the same time.
  auto at = std::lower_bound(all.begin(), all.end(), word->start(),
                             [](const QBWordPtr& w, qint64 start) { return w->start() < start; });
  // Several words may share a start. With starts 100, 200, 200 and the last word wanted,
  // lower_bound gives index 1, this search moves on to index 2, and the word before it is at index
  // 1.
  at = std::find(at, all.end(), word);
  // Searches the whole list when the word does not turn up from that position on, as can happen if
  // the list is out of order.
  if (at == all.end()) at = std::find(all.begin(), all.end(), word);
  return at == all.end() || at == all.begin() ? nullptr : *std::prev(at);
}

bool WordCaseCommands::canLowercaseWord(const QBWordPtr& word) const {
  return wordcase::canLowercaseWord(word, previousWord(word), c_.language());
}

// The rule needs the file's words to find the neighbour, so with none loaded the capital stays on
// `word`.
QBWordPtr WordCaseCommands::wordTakingCapitalForWord(const QBWordPtr& word) const {
  if (!c_.ad.words()) return word;
  return wordcapitals::wordTakingCapitalForWord(
      word, *c_.ad.words(), [this](const QBWordPtr& w) { return c_.host.speakerRangeForWord(w); }, c_.language());
}

std::optional<wordcase::NameChange> WordCaseCommands::changeNextWordCase(const QBWordPtr& next,
                                                                         wordcase::NextWordCase kind,
                                                                         WordRecordWriter& writer) {
  // The word before `next` is looked up here because lower-casing depends on whether both belong
  // to the same word group.
  std::optional<wordcase::NameChange> change =
      wordcase::nextWordCaseChange(next, previousWord(next), kind, c_.language());
  if (!change) return std::nullopt;
  // The live word changes now, but its record waits in `writer` until the caller commits. `change`
  // already holds the old text, so `before` survives this call.
  next->setName(change->after);
  writer.writeName(*next);
  return change;
}
