/*
 * Decides which page, line and word the caption toolbar acts on, and which of its buttons are
 * enabled, tinted or counted. A selection is first narrowed to one page, then to one line of that
 * page, then to an anchor word at the line's beginning or end. captionToolbarState takes these
 * results as inputs and compares the page with its neighbours in the list. Nothing here changes a
 * page or a word; the move flags are read from the words, so they have to be current before the
 * anchors are asked for.
 */
#include "CaptionToolbarRules.h"

#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBWord.h"
#include "widgets/ToolTips.h"

#include <QCoreApplication>

#include <algorithm>

namespace captiontoolbar {

namespace {

bool contains(const std::vector<QBCaptionPagePtr>& pages, const QBCaptionPagePtr& page) {
  return std::find(pages.begin(), pages.end(), page) != pages.end();
}

QBWordPtr firstWordOf(const QBCaptionPagePtr& page) {
  // Looks at the first line alone: if that line is null or has no words the result is null, even
  // when a later line has words. lastWordOf does the same with the last line. The merge rules hand
  // these results to the speaker test, which may therefore receive null words.
  if (!page || page->captionLines().isEmpty() || !page->captionLines().first()) return nullptr;
  const QList<QBWordPtr>& words = page->captionLines().first()->words();
  return words.isEmpty() ? nullptr : words.first();
}
QBWordPtr lastWordOf(const QBCaptionPagePtr& page) {
  if (!page || page->captionLines().isEmpty() || !page->captionLines().last()) return nullptr;
  const QList<QBWordPtr>& words = page->captionLines().last()->words();
  return words.isEmpty() ? nullptr : words.last();
}

QBCaptionLinePtr lineHolding(const QBCaptionPagePtr& page, const QBWordPtr& word) {
  if (!page || !word) return nullptr;
  // Null lines are passed over, and the first line that contains the word wins.
  for (const QBCaptionLinePtr& line : page->captionLines())
    if (line && line->words().contains(word)) return line;
  return nullptr;
}

// The first and the last selected word that lie in the line, in selection order.
std::pair<QBWordPtr, QBWordPtr> selectedEndsIn(const QBCaptionLinePtr& line, const WordList& selected) {
  // Both stay null when no selected word lies in the line; with one such word both are that word.
  // So a caller that has checked one of them may use the other. Since the anchors compare them
  // with the line's ends, the selection is expected in the order of the line.
  QBWordPtr first, last;
  for (const QBWordPtr& word : selected) {
    if (!line->words().contains(word)) continue;
    if (!first) first = word;
    last = word;
  }
  return {first, last};
}

}  // namespace

QBCaptionPagePtr selectionPage(const WordList& selected, const std::vector<QBCaptionPagePtr>& pages,
                               const std::function<bool(const QBCaptionPagePtr&)>& isCustomPage) {
  QBCaptionPagePtr found;
  for (const QBWordPtr& word : selected) {
    const QBCaptionPagePtr page = word ? word->captionPage() : nullptr;
    if (!page || !contains(pages, page)) continue;
    // Words on pages A, none, A give A, while A, B give null as soon as B is met. The custom test
    // waits until one page is left, so it is asked at most once.
    if (found && page != found) return nullptr;
    found = page;
  }
  if (found && isCustomPage && isCustomPage(found)) return nullptr;
  return found;
}

QBCaptionLinePtr selectionLine(const QBCaptionPagePtr& page, const WordList& selected) {
  if (!page) return nullptr;
  QBCaptionLinePtr found;
  for (const QBWordPtr& word : selected) {
    // Words on other pages are ignored here, whereas selectionPage gives up on them. The line is
    // thus judged by the words of `page` alone.
    if (!word || word->captionPage() != page) continue;
    const QBCaptionLinePtr line = lineHolding(page, word);
    if (!line) continue;
    if (found && line != found) return nullptr;
    found = line;
  }
  return found;
}

QBWordPtr wordMoveAnchorPrevious(bool multipleWordsSelected, const WordList& selected,
                                 const QBCaptionLinePtr& selectionLine, const QBWordPtr& currentWord,
                                 bool hasContextPage) {
  if (!multipleWordsSelected)
    return hasContextPage && currentWord && currentWord->canMoveToPreviousLine() ? currentWord : nullptr;
  if (!selectionLine || selectionLine->words().isEmpty()) return nullptr;
  const auto [first, last] = selectedEndsIn(selectionLine, selected);
  // In a line "a b c d" with "a b" selected, `first` is the line's first word and the anchor is
  // "b", the word next to those that stay. With "b c" selected there is no anchor, because "a"
  // would be left in front of the moved words.
  if (!first || selectionLine->words().first() != first || !last->canMoveToPreviousLine()) return nullptr;
  return last;
}

QBWordPtr wordMoveAnchorNext(bool multipleWordsSelected, const WordList& selected,
                             const QBCaptionLinePtr& selectionLine, const QBWordPtr& currentWord, bool hasContextPage) {
  if (!multipleWordsSelected)
    return hasContextPage && currentWord && currentWord->canMoveToNextLine() ? currentWord : nullptr;
  if (!selectionLine || selectionLine->words().isEmpty()) return nullptr;
  const auto [first, last] = selectedEndsIn(selectionLine, selected);
  // With "c d" selected in "a b c d" the anchor is "c", and its own flag decides whether the move
  // is allowed.
  if (!last || selectionLine->words().last() != last || !first->canMoveToNextLine()) return nullptr;
  return first;
}

CaptionToolbarState captionToolbarState(const CaptionToolbarInput& in) {
  CaptionToolbarState state;
  const QBCaptionPagePtr& page = in.page;
  const auto it = page ? std::find(in.pages.begin(), in.pages.end(), page) : in.pages.end();
  // Covers both a null page and one that is not in the list. The neighbours below are reached from
  // this iterator, which must point at a real entry.
  if (it == in.pages.end()) return state;

  const auto isCustom = [&](const QBCaptionPagePtr& p) { return in.isCustomPage && in.isCustomPage(p); };
  // Missing callbacks do not block anything: without `isCustomPage` no page counts as custom, and
  // without `sameSpeaker` all words count as having the same speaker.
  const auto sameSpeaker = [&](const QBWordPtr& a, const QBWordPtr& b) { return !in.sameSpeaker || in.sameSpeaker(a, b); };
  const QBCaptionPagePtr previous = it == in.pages.begin() ? nullptr : *(it - 1);
  const QBCaptionPagePtr next = it + 1 == in.pages.end() ? nullptr : *(it + 1);
  const int64_t lines = page->captionLines().size();
  const auto warningWhen = [](bool warn) { return warn ? Tint::Warning : Tint::Normal; };

  // The word moves and their counts, over the lines of the page that hold the anchors.
  if (const QBWordPtr& anchor = in.previousAnchor) {
    // The count is the words from the line's beginning up to the anchor: an anchor "b" in "a b c
    // d" has index 1, so 2. For the next line it runs from the anchor to the end: "c" has index 2,
    // so 4 - 2 = 2.
    state.moveWordPreviousLine = {true, warningWhen(anchor->moveToPreviousLineOverflowsDestination())};
    if (const QBCaptionLinePtr line = lineHolding(page, anchor))
      state.moveWordPreviousLineCount = QString::number(line->words().indexOf(anchor) + 1);
  }
  if (const QBWordPtr& anchor = in.nextAnchor) {
    state.moveWordNextLine = {true, warningWhen(anchor->moveToNextLineOverflowsDestination())};
    if (const QBCaptionLinePtr line = lineHolding(page, anchor))
      state.moveWordNextLineCount = QString::number(line->words().size() - line->words().indexOf(anchor));
  }

  // Split: one word at most, not the page's first word; the image and tool tip say what it splits.
  if (!in.multipleWordsSelected && in.currentWord && in.currentWord != firstWordOf(page)) {
    state.splitPage.enabled = true;
    const QList<QBCaptionLinePtr>& pageLines = page->captionLines();
    // The page's first word has been ruled out above, so a match means that the word begins a
    // later line and the cut falls between two lines.
    const bool beginsLine = std::any_of(pageLines.begin(), pageLines.end(), [&](const QBCaptionLinePtr& line) {
      return line && !line->words().isEmpty() && line->words().first() == in.currentWord;
    });
    state.splitImage = QLatin1String(beginsLine ? kSplitPageImage : kSplitLineImage);
    state.splitToolTip = toolTipWithText(
        QCoreApplication::translate("MainWindow", beginsLine ? "Split caption" : "Split line"), shortcut::kOption, u'S');
  }

  // The merges have no line limit: past the maximum they only warn.
  const bool mergesBack = previous && !isCustom(page) && !isCustom(previous) &&
                          sameSpeaker(firstWordOf(page), lastWordOf(previous));
  // The words that meet at the page boundary must share a speaker, and neither page may be custom.
  // With a maximum of 2, a page of 1 line and a neighbour of 2 make 3 and warn, while 1 and 1 make
  // 2 and do not.
  const bool mergesOn = next && !isCustom(page) && !isCustom(next) && sameSpeaker(lastWordOf(page), firstWordOf(next));
  if (mergesBack)
    state.mergePagePrevious = {true, warningWhen(lines + previous->captionLines().size() > in.maxLinesPerPage)};
  if (mergesOn) state.mergePageNext = {true, warningWhen(lines + next->captionLines().size() > in.maxLinesPerPage)};

  // The line moves: the line in question is the selection line, or the line of the current word.
  const QBCaptionLinePtr line = in.multipleWordsSelected ? in.selectionLine : lineHolding(page, in.currentWord);
  // A line can cross a page boundary only where a merge would be allowed, and only from the edge
  // that touches it. The only line of a page is both first and last, so it may go either way. The
  // neighbour gains one line, so with a maximum of 2 it warns when it already has 2.
  if (line) {
    if (mergesBack && page->captionLines().first() == line)
      state.moveLineToPreviousPage = {true, warningWhen(previous->captionLines().size() >= in.maxLinesPerPage)};
    if (mergesOn && page->captionLines().last() == line)
      state.moveLineToNextPage = {true, warningWhen(next->captionLines().size() >= in.maxLinesPerPage)};
  }
  return state;
}

}  // namespace captiontoolbar
