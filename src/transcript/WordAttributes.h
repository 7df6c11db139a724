#pragma once

#include "state/StateTypes.h"
#include "transcript/WordCapitals.h"
#include "transcript/WordCase.h"

#include <QString>

#include <functional>
#include <vector>

// The word attributes the editing toolbar sets (favourite range, bold, italic, emphasis, group,
// verbatim only) and the two file-wide removals, pure: which state a toggle chooses, which words a
// grouping touches, what the six buttons show for a selection and which texts a removal of full
// stops gives. The commands apply them (WordAttributeCommands, WordRemovals).
namespace wordattributes {

// The five attributes stored as a flag: `true` while set, the key absent when clear.
enum class WordFlag { Favorite, Bold, Italic, Emphasis, VerbatimOnly };

bool flagOf(const QBWord& word, WordFlag flag);
void setFlag(QBWord& word, WordFlag flag, bool value);
// The word record's key of the flag.
QString recordKey(WordFlag flag);
// The undo step's name for switching the flag on or off.
QString actionName(WordFlag flag, bool on);

// Some word lies under a words override (its text is the override's, not the transcript's).
bool wordsContainOverriddenWord(const WordList& words);

// The status a toggle is called with: the buttons ask it to choose (kToggle), undo and redo pass
// the state to set.
constexpr qint64 kToggle = -1;
constexpr qint64 kClear = 0;
constexpr qint64 kSet = 1;

// The flag's new state: with kToggle off when every word already has it (a mixed list is
// switched on), otherwise the status itself.
bool newState(const WordList& words, WordFlag flag, qint64 status);
// The status the inverse of a run that chose `on` is registered with.
inline qint64 inverseStatus(bool on) { return on ? kClear : kSet; }

// What one run of the group toggle does.
struct GroupPlan {
  bool grouping = false;
  // The group id every affected word gets: a fresh id when grouping, empty when ungrouping.
  QString newGroupId;
  // Grouping: the given words. Ungrouping from the button: every word of the file in a group that
  // one of the given words belongs to, in file order, so each such group is dissolved whole.
  // Ungrouping from undo: the given words.
  WordList affected;
  // "Group Words" when no given word was grouped, "Ungroup Words" otherwise.
  QString actionName;
};
// `createUUID` is asked only when the run groups.
GroupPlan groupPlan(const WordList& words, qint64 status, const WordList& fileWords,
                    const std::function<QString()>& createUUID);

// One toolbar button: checked, enabled, hidden.
struct ButtonState {
  bool on = false;
  bool enabled = false;
  bool hidden = false;
  bool operator==(const ButtonState&) const = default;
};

// What the six attribute buttons show.
struct AttributeButtons {
  ButtonState favorite, bold, italic, emphasis, groupWords, verbatimOnly;
  bool operator==(const AttributeButtons&) const = default;
};

// What the buttons depend on besides the selected words.
struct ButtonFacts {
  WordList selection;
  bool captionEditorPopoverOpen = false;
  bool isViewingOnly = false;
  // Some selected word lies in a range of the Lyrics speaker.
  bool selectionInLyricsRange = false;
  // The open file's caption type is "open": the emphasis button stands in the favourite's place.
  bool captionTypeOpen = false;
};
AttributeButtons attributeButtons(const ButtonFacts& facts);
// The file's caption type is "open".
bool isCaptionTypeOpen(const QBFilePtr& file);

// The words of `words` with the favourite flag, in order.
WordList favoriteWords(const WordList& words);

// Removing full stops from the whole file: each word (in file order) ending in "." loses that one
// character; unless it is the last word or the file is German, the word taking the sentence
// capital for the word after it is then lower-cased as a whole when wordcase::canLowercaseWord
// allows it (judged on the text it has at that moment). Words with an empty text are skipped.
// Answers the words whose text changes, in file order, with their texts before and after.
std::vector<wordcase::NameChange> punctuationRemovals(const WordList& words, const QString& language,
                                                      const wordcapitals::RangeOfWord& rangeOf);

// The warning both removals ask the user to confirm.
struct RemovalWarning {
  QString message;
  QString informativeText;
  QString removeButton;
  QString cancelButton;
};
RemovalWarning removeFavoriteRangesWarning();
RemovalWarning removePunctuationWarning();

}  // namespace wordattributes
