#pragma once

#include "state/StateTypes.h"
#include "model/QBModelFwd.h"

#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

// Which caption page each word touched by a word edit belongs to before the caption engine lays
// the touched pages out again, and which hand-set page edges no longer hold.
namespace wordedits {

// One caption record: a word of the edit (not deleted) with its page and its times before the
// edit. A word taken in before the edit goes to the front, one taken in after to the back.
struct CaptionRecord {
  QBCaptionPagePtr page;  // null when the word lay on no page
  qint64 start = 0;
  qint64 end = 0;
  qint64 wordIndex = -1;  // the record word's index in the transcript's words (-1: not found)
};

// A touched word as the homing reads it.
struct HomingWord {
  qint64 start = 0;
  qint64 wordIndex = -1;  // in the transcript's words (-1: not found)
};

// The home page of each word (null for none): inside a record's time, in the pause between two
// records (the paragraph rule, `startsParagraph` asked by transcript index), else the first
// record's page before it, the last record's page after.
std::vector<QBCaptionPagePtr> homePages(const std::vector<CaptionRecord>& records,
                                        const std::vector<HomingWord>& words,
                                        const std::function<bool(qint64 wordIndex)>& startsParagraph);

// A touched word that keeps a page after homing: its times and that page.
struct HomedWord {
  qint64 start = 0;
  qint64 end = 0;
  QBCaptionPagePtr page;
};

// One hand-set edge to release: clear `bits` of the page's manualTimingAdjustments.
struct ReleasedEdge {
  QBCaptionPagePtr page;
  quint64 bits = 0;
};

// For each record page left without a homed word, the nearest homed word's page takes its words:
// that page's edge facing it (start when it comes after, end when before; order by `pageIndex`,
// -1 for a page not in the page list) is released.
std::vector<ReleasedEdge> releasedEdges(const std::vector<CaptionRecord>& records,
                                        const std::vector<HomedWord>& homed,
                                        const std::function<qint64(const QBCaptionPagePtr&)>& pageIndex);

// What the caption steps of a commit ask of the application.
struct HomingCalls {
  // The snapshot of every page, taken after homing and before any page changes.
  std::function<std::shared_ptr<const void>()> snapshot;
  // Lays the pages of the touched words out again; true when a page changed.
  std::function<bool(const WordList& touched)> relayout;
  std::function<qint64(const QBCaptionPagePtr&)> pageIndex;     // in the page list, -1 for none
  std::function<qint64(const QBWordPtr&)> wordIndex;            // in the transcript's words
  std::function<bool(qint64 wordIndex)> startsParagraph;        // newParagraph of words[index]
};

struct HomingOutcome {
  std::shared_ptr<const void> snapshot;
  bool pagesChanged = false;
};

// The caption steps on live words: marks the touched words, sets their homed pages, takes the
// snapshot, releases edges, asks for the relayout, then clears the marks and homed pages again.
HomingOutcome homeAndRelayout(const WordList& touched, const std::vector<CaptionRecord>& records,
                              const HomingCalls& calls);

}  // namespace wordedits
