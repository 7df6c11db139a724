#pragma once

// What the caption toolbar acts on and how its seven buttons and two counts look. Pure: the
// controller gathers the inputs, the toolbar view applies the state.

#include "model/QBModelFwd.h"
#include "state/StateTypes.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace captiontoolbar {

// The page a selection of several words lies on: null when the selection holds no word of a page
// among `pages`, spans two pages, or lies on a custom page. Words without a page, or on a page no
// longer among `pages`, are skipped.
QBCaptionPagePtr selectionPage(const WordList& selected, const std::vector<QBCaptionPagePtr>& pages,
                               const std::function<bool(const QBCaptionPagePtr&)>& isCustomPage);
// The one line of `page` holding the selected words that lie on it; null without a page, when the
// words sit on two lines, or when no line holds one of them.
QBCaptionLinePtr selectionLine(const QBCaptionPagePtr& page, const WordList& selected);

// The word handed to the move to the previous line: with several words selected, the last selected
// word of the selection line when the selection begins that line and the word may move; otherwise
// the current word while there is a toolbar page and it may move.
QBWordPtr wordMoveAnchorPrevious(bool multipleWordsSelected, const WordList& selected,
                                 const QBCaptionLinePtr& selectionLine, const QBWordPtr& currentWord,
                                 bool hasContextPage);
// The mirror: the first selected word when the selection reaches the line's end.
QBWordPtr wordMoveAnchorNext(bool multipleWordsSelected, const WordList& selected,
                             const QBCaptionLinePtr& selectionLine, const QBWordPtr& currentWord, bool hasContextPage);

enum class Tint { Normal, Warning };

struct ButtonState {
  bool enabled = false;
  Tint tint = Tint::Normal;
  bool operator==(const ButtonState&) const = default;
};

// The images of the split button: a page split when the current word begins a line, else a line
// split.
inline constexpr const char* kSplitPageImage = "cpn-tb-split-page";
inline constexpr const char* kSplitLineImage = "cpn-tb-split-line";

struct CaptionToolbarState {
  ButtonState moveWordPreviousLine;
  ButtonState moveWordNextLine;
  ButtonState splitPage;
  ButtonState mergePagePrevious;
  ButtonState mergePageNext;
  ButtonState moveLineToPreviousPage;
  ButtonState moveLineToNextPage;
  // The number of words each word move takes, empty without an anchor.
  QString moveWordPreviousLineCount;
  QString moveWordNextLineCount;
  // Set only while split is enabled; otherwise the button keeps the image and tool tip it has.
  QString splitImage;
  QString splitToolTip;
  bool operator==(const CaptionToolbarState&) const = default;
};

struct CaptionToolbarInput {
  std::vector<QBCaptionPagePtr> pages;  // the open file's pages in order
  QBCaptionPagePtr page;                // the toolbar's page: the selection page or the context page
  bool multipleWordsSelected = false;
  QBCaptionLinePtr selectionLine;  // with several words selected
  QBWordPtr currentWord;
  QBWordPtr previousAnchor;
  QBWordPtr nextAnchor;
  int64_t maxLinesPerPage = 0;
  std::function<bool(const QBCaptionPagePtr&)> isCustomPage;
  // Whether the speaker ranges holding the two words have the same speaker.
  std::function<bool(const QBWordPtr&, const QBWordPtr&)> sameSpeaker;
};

// Everything disabled with normal tints and empty counts without a page; otherwise each control by
// its rule (see the definitions).
CaptionToolbarState captionToolbarState(const CaptionToolbarInput& input);

}  // namespace captiontoolbar
