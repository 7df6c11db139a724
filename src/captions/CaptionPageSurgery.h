#pragma once

#include "captions/QBCaptionTiming.h"
#include "model/QBModelFwd.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// Surgery on the caption pages of the open file, after word edits and by hand: homes for words
// that lost their page, pages for words that fall between pages, moving words across a page
// edge, cutting a page in two, keeping every page to one speaker range, setting a page's times
// again from its words, and the hand edits of lines and pages.
//
// Every operation keeps three things in step: the lines and their words, the page each word
// belongs to (`QBWord::captionPage`), and the page's hand-set line starts and hand-set timing
// bits, so that later relayouts and the timing rules keep what the user did. A page edge that
// now follows another word is taken from that word and loses its hand-set bit; an edge taken over
// from an emptied neighbour keeps that neighbour's bit.
//
// It works on a page list it is given and on a QBCaptionTiming, so it runs without the
// application state; the captions manager hands it the open file's. Nothing is saved, no undo is
// registered and nothing is redrawn here. Without a usable frame duration every frame conversion
// fails: page times are then left as they are rather than set from the failure value.
class CaptionPageSurgery {
 public:
  using Pages = std::vector<QBCaptionPagePtr>;
  using Anchors = QHash<QString, QBWordPtr>;

  // What the surgery reads of the open file besides its timing.
  struct Environment {
    // Frame conversions, settings as frames, shot changes, the Lyrics and custom-page tests, the
    // speaker range at a time, the issue marks and the log.
    QBCaptionTiming timing;
    // Given to every page and line made here.
    QBCaptionContextPtr context;
    // A fresh identifier; unset: createUUID().
    std::function<QString()> createUUID;
    // The words that take part in the layout, in transcript order, and the test of membership.
    std::span<const QBWordPtr> sourceWords;
    std::function<bool(const QBWord&)> isSourceWord;
    // The transcript's words, ordered by start.
    std::span<const QBWordPtr> transcriptWords;
    // The media's end in frames: the limit after the last page.
    int64_t mediaEndFrame = 0;
    // Words added on the timeline may push back a hand-set page end.
    bool gapBornWordsAreNewlyAuthored = false;
    // The page maker: new pages, timed, for a run of source words between two pages given in media
    // milliseconds (-1: no page before; the largest 64-bit value: no page after).
    std::function<Pages(const std::vector<QBWordPtr>&, int64_t, int64_t)> createCaptionPagesForWords;
  };

  CaptionPageSurgery(Pages& pages, const Environment& environment) : pages_(pages), env_(environment) {}

  // --- Homes for words and pages for words between pages ---
  // The first page (not custom, with lines) whose words' span holds the word's start frame, end
  // excluded, and that is in the word's speaker range; a page of another range is logged and
  // passed over. Null when none.
  QBCaptionPagePtr adoptingCaptionPageForUnhousedWord(const QBWordPtr& word) const;
  // The same for each of the words (null where none), the list walked once. With `spansOfAllPages`,
  // also answers the span of every listed page's words in list order: the frames of its first
  // word's start and last word's end (a page without words: its own start and end). Nothing when
  // there are no words.
  struct WordSpan {
    int64_t first = 0;
    int64_t last = 0;
  };
  // With `pagesOfAnotherRange`, a page of another range that a word falls in is answered there
  // (null where none) instead of being logged: the caller cuts it at its speaker seam.
  std::vector<QBCaptionPagePtr> adoptingCaptionPagesForUnhousedWords(
      const std::vector<QBWordPtr>& words, std::vector<WordSpan>* spansOfAllPages = nullptr,
      std::vector<QBCaptionPagePtr>* pagesOfAnotherRange = nullptr) const;
  // Puts the word right after the nearest transcript word before it that the page holds, else at
  // the front of the page's first line (a page without lines first gets one). Times and hand-set
  // line starts are left to the caller's reflow and re-derivation.
  void adoptWord(const QBWordPtr& word, const QBCaptionPagePtr& page) const;
  // New pages for runs of consecutive source words that have no page, fitted between their
  // neighbours and inserted into the list; a previous page whose end gives way joins `trimmed`.
  Pages createCaptionPagesForGapBornWords(const std::vector<QBWordPtr>& words, Pages& trimmed);

  // --- Seams ---
  // Cuts the words before `word` off the front of the page into a new page (not inserted), which
  // takes the page's start and its hand-set start bit. Null when `word` is the page's first or
  // not on it.
  QBCaptionPagePtr extractLeadingWordsBeforeWord(const QBWordPtr& word, const QBCaptionPagePtr& page) const;
  // Moves edge words of `from` onto `to`: leading, `from`'s front onto the end of the previous
  // page; otherwise `from`'s back onto the front of the next page.
  void transferSeamWords(const std::vector<QBWordPtr>& words, const QBCaptionPagePtr& from,
                         const QBCaptionPagePtr& to, bool leading) const;
  // Leaves no touched page with words of two speaker ranges: the longest run stays, every other
  // run joins the neighbouring page of its own range or becomes a page of its own (inserted next
  // to it). Changed and new pages join `touched`; anchors record the edges that did not move.
  // Answers the new pages.
  Pages resolveSpeakerSeamsForPages(Pages& touched, Anchors& startAnchors, Anchors& endAnchors);

  // --- Times ---
  // Sets the page's end and / or start again from its words under the hold, minimum duration,
  // minimum gap and shot-change rules, within its neighbours; a previous page among `rederived`
  // whose end is not hand-set may be pulled back to make room.
  void rederiveTimingForCaptionPage(const QBCaptionPagePtr& page, bool rederiveStart, bool rederiveEnd,
                                    const Pages& rederived) const;

  // --- Hand edits (each answers whether the pages changed; a refusal changes nothing) ---
  // The word and the words before it on its line go to the end of the line before (the previous
  // page's last line at the page's first line); the word and those after it to the front of the
  // line after. Refused when there is no such line, it holds no words, or is of another range.
  bool applyMoveWordToPreviousLine(const QBWordPtr& word) const;
  bool applyMoveWordToNextLine(const QBWordPtr& word) const;
  // The page's lines go into its neighbour, which takes the page's outer edge; the page stays in
  // the list without lines. Refused unless both pages hold words of one range at the join.
  bool mergePageWithNext(const QBCaptionPagePtr& page) const;
  bool mergePageWithPrevious(const QBCaptionPagePtr& page) const;
  bool moveFirstLineOfPageToPreviousPage(const QBCaptionPagePtr& page) const;
  bool moveLastLineOfPageToNextPage(const QBCaptionPagePtr& page) const;
  // A new page (not inserted) from the word to the page's end, which takes the page's end; the
  // word becomes a hand-set line start unless forced. Refused at the page's first word.
  QBCaptionPagePtr splitPageAtWord(const QBWordPtr& word, bool forced) const;
  // The line divided before the word, which becomes a hand-set line start. Refused at a line's
  // first word.
  bool splitLineAtWord(const QBWordPtr& word) const;

  // The words' index in `words` (ordered by start), found by start; -1 when absent.
  static int64_t indexOfWordByStart(std::span<const QBWordPtr> words, const QBWord& word);

 private:
  int64_t indexOfPage(const QBCaptionPagePtr& page) const;
  int64_t sourceIndexOf(const QBWord& word) const;
  QString newUUID() const;
  void log(const QString& line) const;
  // The start (end) frame of a page set from the start (end) of a word, unless it cannot convert.
  void setStartFromWord(QBCaptionPage& page, const QBWordPtr& word) const;
  void setEndFromWord(QBCaptionPage& page, const QBWordPtr& word) const;
  QBCaptionLinePtr newLine() const;
  QBSpeakerRangePtr rangeAt(int64_t milliseconds) const;
  bool isCustom(const QBCaptionPage& page) const;

  Pages& pages_;
  const Environment& env_;
};
