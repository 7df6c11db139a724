#pragma once

#include "transcript/WordAttributes.h"
#include "transcript/WordCommandContext.h"

#include <functional>
#include <memory>

// The two menu commands that change every word of the open file once the user has confirmed a
// warning: all favourite ranges removed, and the final full stop of every word with the next
// word's capital. Each writes the whole file in one update, registers no undo, and has the
// transcript table built again on the next turn.
class WordRemovals {
 public:
  explicit WordRemovals(WordCommandContext context);
  ~WordRemovals();

  void removeFavoriteRanges();
  void removePunctuation();

 private:
  // Shows the warning; `remove` runs after "Remove" while the same file is still open and editable.
  void confirm(const wordattributes::RemovalWarning& warning, std::function<void()> remove);
  void removeFavoriteRangesConfirmed();
  void removePunctuationConfirmed();
  void finish(const char* selector);

  WordCommandContext c_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
