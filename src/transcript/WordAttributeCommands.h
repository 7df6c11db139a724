#pragma once

#include "state/StateTypes.h"
#include "transcript/WordAttributes.h"
#include "transcript/WordCommandContext.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

// The six attribute toggles of the editing toolbar on live words: each run writes the changed
// words in one update of the transcript node, registers the same toggle as its inverse (with the
// values it replaced, which undo and redo put back word by word) and redraws what shows the
// attribute. The buttons' state for the selection is computed here too.
class WordAttributeCommands {
 public:
  struct Hooks {
    // The window shows the buttons' state for the selection again.
    std::function<void()> refreshWordAttributeButtons;
    // A fresh group id (createUUID()).
    std::function<QString()> createUUID;
  };

  WordAttributeCommands(WordCommandContext context, Hooks hooks);
  ~WordAttributeCommands();

  // The button actions: the selected words toggled with kToggle. Bold, italic and emphasis do
  // nothing with an overridden word selected; verbatim only with a word of a Lyrics range selected.
  void buttonPressedToggle(wordattributes::WordFlag flag);
  void buttonPressedToggleGroupWords();

  // `originalWords`: per word, the value the run being undone or redone replaced; read only while
  // the undo manager is undoing or redoing (empty from the buttons).
  void toggleFlagForSelectedWords(wordattributes::WordFlag flag, const WordList& words, qint64 status,
                                  const std::vector<bool>& originalWords);
  void toggleGroupWordsForSelectedWords(const WordList& words, qint64 status, const std::vector<QString>& originalWords);

  // What the six buttons show for the current selection.
  wordattributes::AttributeButtons attributeButtons() const;

 private:
  bool selectionInLyricsRange(const WordList& words) const;
  // After a flag toggle: the rows, and the run selected again or the player located to it.
  void redrawAfterFlag(wordattributes::WordFlag flag, const WordList& words);
  // The verbatim-only toggle's caption work, page restore, inverse and redraw.
  void finishVerbatimOnly(const WordList& words, bool on, std::vector<bool> prior);
  void locateAndRefresh(const WordList& words);

  WordCommandContext c_;
  Hooks hooks_;
  // Lets a re-selection queued for the next turn know the commands are still there.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
