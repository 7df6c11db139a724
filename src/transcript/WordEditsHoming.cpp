/*
 * Decides which caption page each edited word goes to, then has the caller's relayout act on that
 * choice. homeAndRelayout drives the steps: homePages picks a page per word from the records'
 * times and paragraph starts, releasedEdges finds pages that lost their words, and the edges it
 * names are cleared before the relayout. The choice travels on the live words as a temporary mark
 * and homed page, both removed at the end.
 */
#include "transcript/WordEditsHoming.h"

#include "model/QBCaptionPage.h"
#include "model/QBWord.h"

#include <algorithm>
#include <optional>

namespace wordedits {

namespace {

// The page of a word lying in the pause between record k-1 and record k: decided by a paragraph
// start among the transcript words between the two; nothing when the rule cannot tell.
std::optional<QBCaptionPagePtr> pageInPause(const std::vector<CaptionRecord>& records, size_t k, const HomingWord& word,
                                            const std::function<bool(qint64)>& startsParagraph) {
  // The scan runs from previous + 1 up to and including next, and the first paragraph start splits
  // the pause. With records at indexes 10 and 14 and a paragraph at 12, word 11 goes to the
  // earlier page and word 12 to the later one.
  const qint64 previous = records[k - 1].wordIndex;
  const qint64 next = records[k].wordIndex;
  if (previous < 0 || next < 0 || word.wordIndex < 0 || previous >= next || !startsParagraph) return std::nullopt;
  for (qint64 q = previous + 1; q <= next; ++q) {
    if (startsParagraph(q)) return word.wordIndex >= q ? records[k].page : records[k - 1].page;
  }
  return std::nullopt;
}

QBCaptionPagePtr homePage(const std::vector<CaptionRecord>& records, const HomingWord& word,
                          const std::function<bool(qint64)>& startsParagraph) {
  // Record times are half-open, so a word starting exactly at a record's end is not inside it.
  // Where records overlap, the first one wins.
  for (const auto& record : records) {
    if (record.start <= word.start && word.start < record.end) return record.page;
  }
  for (size_t k = 1; k < records.size(); ++k) {
    if (records[k - 1].end <= word.start && word.start < records[k].start) {
      if (auto page = pageInPause(records, k, word, startsParagraph)) return *page;
      // An undecided pause falls through to the ends below, where a start not before the first
      // record gives the last record's page.
      break;
    }
  }
  if (records.empty()) return nullptr;
  return word.start < records.front().start ? records.front().page : records.back().page;
}

// The homed word nearest to [spanStart, spanEnd]: the first overlapping it, else the closest, the
// earlier one on a tie.
const HomedWord& nearestWord(const std::vector<HomedWord>& homed, qint64 spanStart, qint64 spanEnd) {
  for (const auto& word : homed) {
    if (word.end > spanStart && word.start < spanEnd) return word;
  }
  // homed must not be empty here; releasedEdges returns early in that case.
  const HomedWord* nearest = &homed.front();
  qint64 best = 0;
  bool first = true;
  for (const auto& word : homed) {
    // Nothing overlaps by now, so the word lies wholly on one side. For a span of 1000 to 2000,
    // words ending at 900 and starting at 2100 are both 100 away.
    const qint64 distance = word.start < spanEnd ? spanStart - word.end : word.start - spanEnd;
    if (first || distance < best) {
      nearest = &word;
      best = distance;
      first = false;
    }
  }
  return *nearest;
}

}  // namespace

std::vector<QBCaptionPagePtr> homePages(const std::vector<CaptionRecord>& records, const std::vector<HomingWord>& words,
                                        const std::function<bool(qint64 wordIndex)>& startsParagraph) {
  std::vector<QBCaptionPagePtr> pages;
  pages.reserve(words.size());
  for (const auto& word : words) pages.push_back(homePage(records, word, startsParagraph));
  return pages;
}

std::vector<ReleasedEdge> releasedEdges(const std::vector<CaptionRecord>& records, const std::vector<HomedWord>& homed,
                                        const std::function<qint64(const QBCaptionPagePtr&)>& pageIndex) {
  std::vector<QBCaptionPagePtr> pages;
  for (const auto& record : records) {
    if (record.page && std::find(pages.begin(), pages.end(), record.page) == pages.end()) pages.push_back(record.page);
  }
  std::vector<ReleasedEdge> edges;
  if (pages.size() < 2 || homed.empty()) return edges;
  for (const auto& page : pages) {
    const bool keepsWord = std::any_of(homed.begin(), homed.end(), [&](const HomedWord& w) { return w.page == page; });
    if (keepsWord) continue;
    qint64 spanStart = 0, spanEnd = 0;
    bool any = false;
    for (const auto& record : records) {
      if (record.page != page) continue;
      spanStart = any ? std::min(spanStart, record.start) : record.start;
      spanEnd = any ? std::max(spanEnd, record.end) : record.end;
      any = true;
    }
    if (spanStart > spanEnd) continue;
    const QBCaptionPagePtr& target = nearestWord(homed, spanStart, spanEnd).page;
    const qint64 targetIndex = pageIndex ? pageIndex(target) : -1;
    const qint64 pageAt = pageIndex ? pageIndex(page) : -1;
    // The facing side can only be told when both pages have a position in the page list.
    if (targetIndex < 0 || pageAt < 0 || targetIndex == pageAt) continue;
    // The target took over the page's words on the side facing it: its edge there must follow them.
    edges.push_back({target, targetIndex > pageAt ? quint64(QBManualTimingAdjustmentStart)
                                                  : quint64(QBManualTimingAdjustmentEnd)});
  }
  return edges;
}

HomingOutcome homeAndRelayout(const WordList& touched, const std::vector<CaptionRecord>& records,
                              const HomingCalls& calls) {
  HomingOutcome outcome;
  std::vector<HomingWord> words;
  words.reserve(touched.size());
  for (const auto& word : touched) {
    word->setPlacedByCurrentEdit(true);
    words.push_back({word->start(), calls.wordIndex ? calls.wordIndex(word) : -1});
  }
  const auto homes = homePages(records, words, calls.startsParagraph);
  for (size_t x = 0; x < touched.size(); ++x) {
    if (homes[x]) touched[x]->setEditHomedCaptionPage(homes[x]);
  }

  // Must come before the edges are cleared, or the snapshot would be taken of pages already
  // changed.
  if (calls.snapshot) outcome.snapshot = calls.snapshot();

  std::vector<HomedWord> homed;
  for (const auto& word : touched) {
    // A deleted word does not count as keeping its page, though it was homed above and is still
    // passed to relayout.
    if (word->deleted()) continue;
    QBCaptionPagePtr page = word->editHomedCaptionPage();
    if (!page) page = word->captionPage();
    if (page) homed.push_back({word->start(), word->end(), std::move(page)});
  }
  for (const auto& edge : releasedEdges(records, homed, calls.pageIndex))
    edge.page->setManualTimingAdjustments(edge.page->manualTimingAdjustments() & ~edge.bits);

  if (calls.relayout) outcome.pagesChanged = calls.relayout(touched);

  for (const auto& word : touched) {
    word->setEditHomedCaptionPage(nullptr);
    word->setPlacedByCurrentEdit(false);
  }
  return outcome;
}

}  // namespace wordedits
