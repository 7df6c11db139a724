// Relayout after word edits: the pages that hold edited words, the pages that take in words that
// lost theirs, the neighbours of pages that go, and new pages for words between pages are brought
// back into step with the words; every other page keeps its lines, times and hand work. The full
// build never runs here.

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "captions/CaptionEditingController.h"
#include "captions/CaptionFrameMath.h"
#include "captions/CaptionPageOrder.h"
#include "captions/CaptionsLog.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBCaptionWordsOverride.h"
#include "state/AppState.h"

namespace {

constexpr uint64_t kStartSetByHand = QBManualTimingAdjustmentStart;
constexpr uint64_t kEndSetByHand = QBManualTimingAdjustmentEnd;

// An ordered list of pages, each once.
class PageList {
 public:
  bool add(const QBCaptionPagePtr& page) {
    if (!page || !members_.insert(page.get()).second) return false;
    pages_.push_back(page);
    return true;
  }
  bool contains(const QBCaptionPagePtr& page) const { return page && members_.count(page.get()) != 0; }
  void remove(const QBCaptionPagePtr& page) {
    if (!members_.erase(page.get())) return;
    pages_.erase(std::find(pages_.begin(), pages_.end(), page));
  }
  // After someone else appended to the vector.
  void resync() {
    std::vector<QBCaptionPagePtr> pages = std::move(pages_);
    pages_.clear();
    members_.clear();
    for (const QBCaptionPagePtr& page : pages) add(page);
  }
  std::vector<QBCaptionPagePtr>& pages() { return pages_; }
  const std::vector<QBCaptionPagePtr>& pages() const { return pages_; }
  bool empty() const { return pages_.empty(); }

 private:
  std::vector<QBCaptionPagePtr> pages_;
  std::unordered_set<const QBCaptionPage*> members_;
};

// Where each page of the page list stands. The list is kept in ascending start frame, so a page
// is first looked for where its start frame places it (a relayout touches a few pages of
// thousands); only a page not found there makes the index of the whole list, which then serves
// until the list changes.
class PageIndex {
 public:
  explicit PageIndex(const AppState& ad) : ad_(ad) {}
  void rebuild() {
    at_.clear();
    built_ = false;
  }
  int64_t indexOf(const QBCaptionPagePtr& page) const {
    if (!page) return -1;
    const std::vector<QBCaptionPagePtr>& all = pages();
    if (!built_) {
      const int64_t near = captionpages::placeOfCaptionPageNearItsStart(all, page.get());
      if (near >= 0) return near;
      at_.reserve(all.size());
      for (size_t i = 0; i < all.size(); ++i) at_.emplace(all[i].get(), static_cast<int64_t>(i));
      built_ = true;
    }
    const auto it = at_.find(page.get());
    return it == at_.end() ? -1 : it->second;
  }
  bool contains(const QBCaptionPagePtr& page) const { return indexOf(page) >= 0; }
  const std::vector<QBCaptionPagePtr>& pages() const {
    static const std::vector<QBCaptionPagePtr> none;
    return ad_.captionPages() ? *ad_.captionPages() : none;
  }
  QBCaptionPagePtr at(int64_t i) const {
    const std::vector<QBCaptionPagePtr>& all = pages();
    return i >= 0 && static_cast<size_t>(i) < all.size() ? all[static_cast<size_t>(i)] : nullptr;
  }

 private:
  const AppState& ad_;
  mutable std::unordered_map<const QBCaptionPage*, int64_t> at_;
  mutable bool built_ = false;
};

QBWordPtr firstWordOfPage(const QBCaptionPage& page) {
  for (const QBCaptionLinePtr& line : page.captionLines()) {
    if (!line->words().isEmpty()) return line->words().first();
  }
  return nullptr;
}

QBWordPtr lastWordOfPage(const QBCaptionPage& page) {
  const QList<QBCaptionLinePtr>& lines = page.captionLines();
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (!(*it)->words().isEmpty()) return (*it)->words().last();
  }
  return nullptr;
}

// Keeps the stripping cheap: the page's words are walked once, without building its word list.
bool pageHasSourceWord(const QBCaptionPage& page, const QBCaptionsManager& engine) {
  for (const QBCaptionLinePtr& line : page.captionLines()) {
    for (const QBWordPtr& word : line->words()) {
      if (engine.isSourceWord(*word)) return true;
    }
  }
  return false;
}

// Clears the run's mark when the run ends, on every path.
class RunScope {
 public:
  explicit RunScope(int& depth) : depth_(depth) { ++depth_; }
  ~RunScope() { end(); }
  void end() {
    if (!ended_) --depth_;
    ended_ = true;
  }

 private:
  int& depth_;
  bool ended_ = false;
};

}  // namespace

bool QBCaptionsManager::relayoutCaptionPagesForEditedWords(const std::vector<QBWordPtr>& words) {
  return relayoutCaptionPagesForEditedWords(words, {});
}

bool QBCaptionsManager::relayoutCaptionPagesForEditedWords(const std::vector<QBWordPtr>& words,
                                                           const std::vector<QBCaptionPagePtr>& removingPages) {
  if (!ad_.captionPages() || ad_.captionPages()->empty() || (words.empty() && removingPages.empty())) {
    clearManualTimingCarry();
    return false;
  }
  prepareCaptionSourceWordsForEditedWords(words);
  const bool changed = relayoutCaptionPagesForEditedWordsUsingPreparedSourceWords(words, removingPages);
  if (changed && captionEditing_) captionEditing_->nudgePlayheadToCurrentWordPageAfterCaptionEdit();
  return changed;
}

bool QBCaptionsManager::relayoutCaptionPagesForEditedWordsUsingPreparedSourceWords(
    const std::vector<QBWordPtr>& words, const std::vector<QBCaptionPagePtr>& removingPages) {
  if (!ad_.captionPages() || ad_.captionPages()->empty() || (words.empty() && removingPages.empty())) {
    clearManualTimingCarry();
    return false;
  }
  // Overridden words show custom pages: they are left out (the caller's list is not changed).
  std::vector<QBWordPtr> kept;
  kept.reserve(words.size());
  for (const QBWordPtr& word : words) {
    if (word && !word->isOverridden()) kept.push_back(word);
  }
  const bool changed = (!kept.empty() || !removingPages.empty()) && integrateCaptionPagesForEditedWords(kept, removingPages);
  // A carry seeded for this run must not reach a later, unrelated layout.
  clearManualTimingCarry();
  return changed;
}

bool QBCaptionsManager::integrateCaptionPagesForEditedWords(const std::vector<QBWordPtr>& words,
                                                            const std::vector<QBCaptionPagePtr>& removingPages) {
  RunScope run(relayoutRunDepth_);
  PageIndex index(ad_);
  const QBCaptionTiming timing = captionTiming();
  auto isSource = [this](const QBWordPtr& word) { return word && isSourceWord(*word); };
  auto firstWordStartFrame = [&timing](const QBCaptionPage& page) {
    const QBWordPtr first = firstWordOfPage(page);
    return first ? timing.millisecondsToFrames(first->start()) : page.startFrame();
  };
  auto lastWordEndFrame = [&timing](const QBCaptionPage& page) {
    const QBWordPtr last = lastWordOfPage(page);
    return last ? timing.millisecondsToFrames(last->end()) : page.endFrame();
  };
  auto refreshPage = [&](const QBCaptionPagePtr& page) {
    page->calculateReadingSpeed();
    const int64_t i = index.indexOf(page);
    const QBCaptionPagePtr previous = index.at(i - 1);
    page->setIssueCategories(timing.issueCategoriesForPage(*page, i > 0 ? previous.get() : nullptr));
  };
  std::unordered_set<const QBCaptionPage*> removing;
  for (const QBCaptionPagePtr& page : removingPages) {
    if (page) removing.insert(page.get());
  }

  // 1. Touched pages and unhoused words.
  PageList touched;
  std::vector<QBWordPtr> unhoused;
  std::unordered_set<const QBWord*> unhousedSet;
  auto addUnhoused = [&](const QBWordPtr& word) {
    if (unhousedSet.insert(word.get()).second) unhoused.push_back(word);
  };
  for (const QBWordPtr& word : words) {
    const QBCaptionPagePtr page = word->captionPage();
    if (page && index.contains(page)) {
      touched.add(page);
      const QBCaptionPagePtr homed = word->editHomedCaptionPage();
      if (homed && homed != page && index.contains(homed) && isSource(word)) addUnhoused(word);
    } else if (isSource(word)) {
      addUnhoused(word);
    }
  }

  // 2. In transcript order.
  if (unhoused.size() > 1) {
    const std::vector<QBWordPtr>& transcript = transcriptWords();
    std::unordered_map<const QBWord*, size_t> order;
    for (size_t i = 0; i < transcript.size(); ++i) {
      if (unhousedSet.count(transcript[i].get())) order.emplace(transcript[i].get(), i);
    }
    std::stable_sort(unhoused.begin(), unhoused.end(), [&order](const QBWordPtr& a, const QBWordPtr& b) {
      const auto ia = order.find(a.get());
      const auto ib = order.find(b.get());
      const size_t x = ia == order.end() ? SIZE_MAX : ia->second;
      const size_t y = ib == order.end() ? SIZE_MAX : ib->second;
      return x < y;
    });
  }

  // 3. A home for each unhoused word, or it is gap-born.
  std::vector<std::pair<QBWordPtr, QBCaptionPagePtr>> adoptions;
  std::unordered_set<const QBCaptionPage*> homes;
  std::vector<QBWordPtr> gapBorn;
  // Nothing changes the pages in this step: the words without an edit home find theirs with one
  // walk of the page list, and the words' spans of the pages that stay are taken once for the
  // overlap test of the words that find none.
  std::vector<QBWordPtr> seeking;
  for (const QBWordPtr& word : unhoused) {
    const QBCaptionPagePtr home = word->editHomedCaptionPage();
    if (!home || !index.contains(home) || removing.count(home.get())) seeking.push_back(word);
  }
  // Words typed on the timeline into a pause of another speaker range's page made a speaker seam
  // there (their range, and the range after them): that page is touched, so the seam step below
  // cuts it, and the words get a page of their own between its parts.
  const bool cutAtNewSeams = gapBornWordsAreNewlyAuthored_;
  std::vector<CaptionPageSurgery::WordSpan> spans;
  std::vector<QBCaptionPagePtr> ofAnotherRange;
  const std::vector<QBCaptionPagePtr> found =
      adoptingCaptionPagesForUnhousedWords(seeking, &spans, cutAtNewSeams ? &ofAnotherRange : nullptr);
  size_t nextFound = 0;
  std::vector<std::pair<int64_t, int64_t>> wordSpans;
  bool wordSpansTaken = false;
  std::unordered_set<const QBWord*> bornAtSeams;
  for (const QBWordPtr& word : unhoused) {
    QBCaptionPagePtr home = word->editHomedCaptionPage();
    QBCaptionPagePtr straddled;
    if (!home || !index.contains(home) || removing.count(home.get())) {
      if (cutAtNewSeams) straddled = ofAnotherRange[nextFound];
      home = found[nextFound++];
    }
    if (home) {
      adoptions.emplace_back(word, home);
      homes.insert(home.get());
      touched.add(home);
      continue;
    }
    if (straddled && !removing.count(straddled.get())) {
      touched.add(straddled);
      bornAtSeams.insert(word.get());
      continue;
    }
    if (!wordSpansTaken) {
      // The spans the home search took, when it walked this list; else they are taken here.
      wordSpansTaken = true;
      const std::vector<QBCaptionPagePtr>& listed = index.pages();
      const bool known = spans.size() == listed.size();
      for (size_t i = 0; i < listed.size(); ++i) {
        if (removing.count(listed[i].get())) continue;
        if (known) wordSpans.emplace_back(spans[i].first, spans[i].last);
        else wordSpans.emplace_back(firstWordStartFrame(*listed[i]), lastWordEndFrame(*listed[i]));
      }
    }
    const int64_t wordStart = timing.millisecondsToFrames(word->start());
    const int64_t wordEnd = timing.millisecondsToFrames(word->end());
    for (const auto& [first, last] : wordSpans) {
      if (last > wordStart && first < wordEnd) {
        qCWarning(lcCaptions).noquote()
            << QStringLiteral("caption integrator: declined — '%1' has no page but overlaps an existing one "
                              "(expected unreachable)")
                   .arg(word->nameCaption());
        return false;
      }
    }
    gapBorn.push_back(word);
  }

  // 4. Nothing to touch.
  if (touched.empty() && gapBorn.empty() && removing.empty()) return false;

  // 5. The edge words each page had before this run.
  QHash<QString, QBWordPtr> startAnchors;
  QHash<QString, QBWordPtr> endAnchors;
  for (const QBCaptionPagePtr& page : touched.pages()) {
    if (const QBWordPtr first = firstWordOfPage(*page)) startAnchors.insert(page->uuid(), first);
    if (const QBWordPtr last = lastWordOfPage(*page)) endAnchors.insert(page->uuid(), last);
  }

  // 6. No page keeps the words of two speaker ranges.
  const std::vector<QBCaptionPagePtr> seamPages = resolveSpeakerSeamsForPages(touched.pages(), startAnchors, endAnchors);
  touched.resync();
  index.rebuild();

  // The words whose page the seam step cut now lie between pages: they are gap-born, in
  // transcript order with the others.
  if (!bornAtSeams.empty()) {
    std::unordered_set<const QBWord*> stillCovered;
    for (const QBCaptionPagePtr& page : index.pages()) {
      if (removing.count(page.get())) continue;
      const int64_t first = firstWordStartFrame(*page);
      const int64_t last = lastWordEndFrame(*page);
      for (const QBWordPtr& word : unhoused) {
        if (!bornAtSeams.count(word.get())) continue;
        if (last > timing.millisecondsToFrames(word->start()) && first < timing.millisecondsToFrames(word->end()))
          stillCovered.insert(word.get());
      }
    }
    std::unordered_set<const QBWord*> born(bornAtSeams);
    for (const QBWordPtr& word : gapBorn) born.insert(word.get());
    gapBorn.clear();
    for (const QBWordPtr& word : unhoused) {
      if (!born.count(word.get())) continue;
      if (stillCovered.count(word.get())) {
        qCWarning(lcCaptions).noquote()
            << QStringLiteral("caption integrator: '%1' still overlaps a page after its speaker seam — left without a "
                              "page (expected unreachable)")
                   .arg(word->nameCaption());
        continue;
      }
      gapBorn.push_back(word);
    }
  }

  // 7. The pages that go: those asked for that are still listed, then each touched page that has
  // no source word left and is no word's new home.
  PageList toRemove;
  for (const QBCaptionPagePtr& page : removingPages) {
    if (index.contains(page)) toRemove.add(page);
  }
  for (const QBCaptionPagePtr& page : touched.pages()) {
    if (!homes.count(page.get()) && !pageHasSourceWord(*page, *this)) toRemove.add(page);
  }
  for (const QBCaptionPagePtr& page : toRemove.pages()) touched.remove(page);

  // 8. The neighbours of the pages that go: the next page is checked for its speaker prefix, and
  // a neighbour that kept exactly the minimum gap to a removed page may grow into the room.
  PageList nextNeighbours;
  PageList previousMinGapNeighbours;
  PageList nextMinGapNeighbours;
  // The pages that stay on either side of each page that goes: their neighbour changes.
  PageList besideRemoved;
  auto removePagesFromList = [&](const std::vector<QBCaptionPagePtr>& pages) {
    if (pages.empty()) return;
    std::unordered_set<const QBCaptionPage*> going;
    for (const QBCaptionPagePtr& page : pages) going.insert(page.get());
    for (const QBCaptionPagePtr& page : pages) {
      const int64_t i = index.indexOf(page);
      if (i < 0) continue;
      int64_t before = i - 1;
      while (index.at(before) && going.count(index.at(before).get())) --before;
      int64_t after = i + 1;
      while (index.at(after) && going.count(index.at(after).get())) ++after;
      besideRemoved.add(index.at(before));
      besideRemoved.add(index.at(after));
    }
    if (currentCaptionPage_ && going.count(currentCaptionPage_.get())) {
      currentCaptionPage_.reset();
      currentCaptionPageIndex_ = -1;
    }
    clearCaptionPageReferencesForPages(pages);
    std::vector<QBCaptionPagePtr> list = *ad_.captionPages();
    std::erase_if(list, [&going](const QBCaptionPagePtr& page) { return going.count(page.get()) != 0; });
    ad_.setCaptionPages(std::move(list));
    index.rebuild();
  };
  if (!toRemove.empty()) {
    const int64_t minGap = timing.minGapFrames;
    for (const QBCaptionPagePtr& page : toRemove.pages()) {
      const int64_t i = index.indexOf(page);
      const QBCaptionPagePtr previous = index.at(i - 1);
      const QBCaptionPagePtr next = index.at(i + 1);
      const bool previousStays = previous && !toRemove.contains(previous);
      const bool nextStays = next && !toRemove.contains(next);
      if (nextStays) nextNeighbours.add(next);
      const bool roomGoesToGapBornWord = std::any_of(gapBorn.begin(), gapBorn.end(), [&](const QBWordPtr& word) {
        return page->startFrame() < timing.millisecondsToFrames(word->end()) &&
               timing.millisecondsToFrames(word->start()) < page->endFrame();
      });
      if (roomGoesToGapBornWord) continue;
      if (previousStays && previous->endFrame() == captionframes::sub(page->startFrame(), minGap))
        previousMinGapNeighbours.add(previous);
      if (nextStays && next->startFrame() == captionframes::add(page->endFrame(), minGap))
        nextMinGapNeighbours.add(next);
    }
    removePagesFromList(toRemove.pages());
  }

  // 9. The words that lost their page move into their homes (after the removals, before the
  // stripping below).
  adoptWords(adoptions);

  // 10. Each touched page keeps only its own source words, is laid out again within them, and has
  // the edges re-timed whose words changed.
  PageList startRederived;
  PageList endRederived;
  std::vector<QBCaptionPagePtr> emptied;
  for (const QBCaptionPagePtr& page : touched.pages()) {
    const QBWordPtr oldFirst = startAnchors.value(page->uuid());
    const QBWordPtr oldLast = endAnchors.value(page->uuid());
    const QString oldName = page->captionLines().isEmpty() ? QString() : page->captionLines().first()->speakerName();

    QList<QBCaptionLinePtr>& lines = page->captionLines();
    for (const QBCaptionLinePtr& line : lines) {
      const QList<QBWordPtr> before = line->words();
      QList<QBWordPtr> stays;
      stays.reserve(before.size());
      for (const QBWordPtr& word : before) {
        const bool own = word->captionPage() == page;
        if (own && isSource(word)) {
          stays.push_back(word);
          continue;
        }
        if (own) {
          word->setCaptionPage(nullptr);
          page->manualLineStartUUIDs().removeAll(word->uuid());
        }
      }
      if (stays.size() != before.size()) line->setWords(stays);
    }
    lines.removeIf([](const QBCaptionLinePtr& line) { return line->words().isEmpty() && !line->customText(); });
    if (lines.isEmpty()) {
      // Nothing of the page is left to show: it goes with this run's removals, as the loader would
      // drop it when the file is opened again.
      emptied.push_back(page);
      continue;
    }
    if (!oldName.isEmpty() && lines.first()->speakerName().isEmpty()) lines.first()->setSpeakerName(oldName);

    reflowLinesForCaptionPage(page);

    const QBWordPtr first = firstWordOfPage(*page);
    const QBWordPtr last = lastWordOfPage(*page);
    const bool startKept = first == oldFirst || (first && first->placedByCurrentEdit());
    const bool endKept = last == oldLast || (last && last->placedByCurrentEdit());
    uint64_t manual = page->manualTimingAdjustments();
    if (!startKept) manual &= ~kStartSetByHand;
    if (!endKept) manual &= ~kEndSetByHand;
    page->setManualTimingAdjustments(manual);
    const bool rederiveStart =
        !startKept || (!(manual & kStartSetByHand) &&
                       (firstWordStartFrame(*page) < page->startFrame() || nextMinGapNeighbours.contains(page)));
    const bool rederiveEnd =
        !endKept || (!(manual & kEndSetByHand) &&
                     (lastWordEndFrame(*page) > page->endFrame() || previousMinGapNeighbours.contains(page)));
    if (rederiveStart) startRederived.add(page);
    if (rederiveEnd) endRederived.add(page);
    rederiveTimingForCaptionPage(page, rederiveStart, rederiveEnd, touched.pages());
    refreshPage(page);
  }
  for (const QBCaptionPagePtr& page : emptied) {
    touched.remove(page);
    toRemove.add(page);
  }
  if (!emptied.empty()) {
    removePagesFromList(emptied);
    for (const QBCaptionPagePtr& page : touched.pages()) refreshPage(page);
  }

  // 11. Neighbours that kept the minimum gap to a removed page grow into the freed room, never
  // shrink.
  PageList toSave;
  for (const QBCaptionPagePtr& page : touched.pages()) toSave.add(page);
  PageList minGapNeighbours;
  for (const QBCaptionPagePtr& page : previousMinGapNeighbours.pages()) minGapNeighbours.add(page);
  for (const QBCaptionPagePtr& page : nextMinGapNeighbours.pages()) minGapNeighbours.add(page);
  for (const QBCaptionPagePtr& page : minGapNeighbours.pages()) {
    if (touched.contains(page) || isCustomCaptionPage(page) || !index.contains(page)) continue;
    const uint64_t manual = page->manualTimingAdjustments();
    const bool rederiveStart = nextMinGapNeighbours.contains(page) && !(manual & kStartSetByHand);
    const bool rederiveEnd = previousMinGapNeighbours.contains(page) && !(manual & kEndSetByHand);
    if (!rederiveStart && !rederiveEnd) continue;
    const int64_t start = page->startFrame();
    const int64_t end = page->endFrame();
    rederiveTimingForCaptionPage(page, rederiveStart, rederiveEnd, touched.pages());
    if (page->startFrame() > start) page->setStartFrame(start);
    if (page->endFrame() < end) page->setEndFrame(end);
    if (page->startFrame() != start || page->endFrame() != end) {
      refreshPage(page);
      toSave.add(page);
    }
  }

  // 12. A seam between an end and a start that both moved: the end is derived once more against
  // the start as it now stands.
  for (const QBCaptionPagePtr& page : endRederived.pages()) {
    const int64_t i = index.indexOf(page);
    if (i < 0 || !startRederived.contains(index.at(i + 1))) continue;
    const int64_t end = page->endFrame();
    rederiveTimingForCaptionPage(page, false, true, touched.pages());
    if (page->endFrame() != end) refreshPage(page);
  }

  // 13. New pages for the words between pages.
  std::vector<QBCaptionPagePtr> added = seamPages;
  if (!gapBorn.empty()) {
    std::vector<QBCaptionPagePtr> trimmed = toSave.pages();
    const std::vector<QBCaptionPagePtr> made = createCaptionPagesForGapBornWords(gapBorn, trimmed);
    for (const QBCaptionPagePtr& page : trimmed) toSave.add(page);
    added.insert(added.end(), made.begin(), made.end());
    index.rebuild();
  }
  PageList addedPages;
  for (const QBCaptionPagePtr& page : added) addedPages.add(page);

  // 14. Speaker prefixes of the pages changed here and of the page after each.
  PageList toCheck;
  auto gather = [&](const std::vector<QBCaptionPagePtr>& pages) {
    for (const QBCaptionPagePtr& page : pages) {
      const int64_t i = index.indexOf(page);
      if (i < 0) continue;
      toCheck.add(page);
      toCheck.add(index.at(i + 1));
    }
  };
  gather(touched.pages());
  gather(added);
  gather(minGapNeighbours.pages());
  gather(nextNeighbours.pages());
  for (const QBCaptionPagePtr& page : toCheck.pages()) {
    if (page->captionLines().isEmpty()) continue;
    QBWordPtr first = firstWordOfPage(*page);
    if (!first) {
      if (const auto wordsOverride = page->wordsOverride(); wordsOverride && !wordsOverride->overriddenWords().isEmpty())
        first = wordsOverride->overriddenWords().first();
    }
    const QString prefix = liveSpeakerPrefixForCaptionPageAtIndex(index.indexOf(page), first);
    const QBCaptionLinePtr& firstLine = page->captionLines().first();
    if (prefix == firstLine->speakerName()) continue;
    firstLine->setSpeakerName(prefix);
    reflowLinesForCaptionPage(page);
    refreshPage(page);
    if (!addedPages.contains(page)) toSave.add(page);
  }

  // 15. The last-line floor where this run changed the list: at each page changed, added or beside
  // a removed one, and at the page before each (whose next page changed). Every other page kept
  // itself and its next page, and with them its floor.
  std::vector<size_t> floorPlaces;
  auto placeAround = [&](const QBCaptionPagePtr& page) {
    const int64_t i = index.indexOf(page);
    if (i < 0) return;
    if (i > 0) floorPlaces.push_back(static_cast<size_t>(i - 1));
    floorPlaces.push_back(static_cast<size_t>(i));
  };
  for (const QBCaptionPagePtr& page : toSave.pages()) placeAround(page);
  for (const QBCaptionPagePtr& page : added) placeAround(page);
  for (const QBCaptionPagePtr& page : besideRemoved.pages()) placeAround(page);
  std::sort(floorPlaces.begin(), floorPlaces.end());
  floorPlaces.erase(std::unique(floorPlaces.begin(), floorPlaces.end()), floorPlaces.end());
  if (ad_.captionPages()) {
    for (const QBCaptionPagePtr& page : timing.enforceLineStripOverlapFloor(*ad_.captionPages(), floorPlaces)) {
      if (!addedPages.contains(page)) toSave.add(page);
    }
  }

  // 16. One write of the removed, added and changed pages, then the refreshes the reflows left. A
  // page the seam step cut off that went again in this run (its words all gone) is no added page:
  // the store takes removals first, so listing it as added would store it.
  std::erase_if(added, [&](const QBCaptionPagePtr& page) { return !index.contains(page); });
  run.end();
  if (captionEditing_) captionEditing_->saveCaptionPageChanges(toRemove.pages(), added, toSave.pages());
  resetCaptionFastHighlightTiming();
  std::vector<QBCaptionPagePtr> changedPages = toSave.pages();
  changedPages.insert(changedPages.end(), added.begin(), added.end());
  changedPages.insert(changedPages.end(), besideRemoved.pages().begin(), besideRemoved.pages().end());
  recalculateCaptionStatsForChangedPages(changedPages);
  updateWordMoveIndicators();
  if (captionEditing_) captionEditing_->refreshCaptionButtons();
  return true;
}
