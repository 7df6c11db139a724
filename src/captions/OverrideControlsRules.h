#pragma once

#include <QList>
#include <QString>

// What the words-override button over the transcript shows and what its add action refuses,
// apart from the widgets: pure answers over the facts of the selected words.
namespace overridecontrols {

// What caption editing knows of one selected word.
struct WordFacts {
  bool overridden = false;
  bool hasRange = false;     // the word lies in one of the file's speaker ranges
  bool inLyricsRange = false;
  bool hasPage = false;      // the word has a caption page
};

// The add action's checks, in their order; each refusal writes its log line.
enum class AddRefusal {
  None,
  NotCaptionsMode,
  ViewOnly,
  NoCaptionPages,
  NoWordsSelected,
  AlreadyOverridden,
  LyricsRange,
  NoCaptionPageTouched,
};
AddRefusal addRefusal(bool captionsMode, bool viewOnly, bool hasCaptionPages, const QList<WordFacts>& words);
// The log line of a refusal ("" for None).
QString logLine(AddRefusal refusal);

enum class Form { Hidden, Add, Edit };
struct RefreshInput {
  bool captionsMode = false;
  bool playerStopped = true;  // the rate exactly 0
  bool beforeFirstWord = false;
  bool editingWord = false;
  bool captionTypeOpen = false;
  bool viewOnly = false;
  QList<WordFacts> words;  // the selection, or the current word alone
};
// Hidden unless in captions mode, stopped, past the first word, no word edit, closed captions and
// an editable file; then the edit form on an overridden first word, the add form when the first
// word lies in a range that is not Lyrics, no word is overridden or in a Lyrics range and some
// word has a page; hidden otherwise.
Form form(const RefreshInput& input);

}  // namespace overridecontrols
