// The captions manager's reflow of one page: the page keeps exactly its words, times, hand-set
// starts and place in the list; only its division into lines and the speaker prefix on its first
// line are laid out again (closed captions by the scored line search confined to the page, open
// captions by the open-caption layout).

#include "captions/QBCaptionsManager.h"

#include "captions/CaptionLayoutEngine.h"
#include "captions/CaptionsLog.h"
#include "captions/OpenCaptionEngine.h"
#include "captions/QBClosedCaptionLayout.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBCaptionWordsOverride.h"
#include "model/QBFile.h"
#include "model/QBWord.h"
#include "state/AppState.h"

#include <algorithm>

QString QBCaptionsManager::liveSpeakerPrefixForCaptionPageAtIndex(int64_t index, const QBWordPtr& firstWord) const {
  if (!firstWord) return QStringLiteral("");
  const QBSpeakerRangePtr range = speakerRangeAtTime(firstWord->start());
  if (!range) return QStringLiteral("");
  // The range of the nearest page before that yields one: its first word's, or for a page without
  // words (custom text) the first word its override covers.
  QBSpeakerRangePtr before;
  if (const auto& pages = ad_.captionPages()) {
    for (int64_t i = std::min<int64_t>(index, static_cast<int64_t>(pages->size())) - 1; i >= 0 && !before; --i) {
      const QBCaptionPage& page = *(*pages)[static_cast<size_t>(i)];
      const QList<QBWordPtr> words = page.words();
      if (!words.isEmpty()) {
        before = speakerRangeAtTime(words.first()->start());
      } else if (const QBCaptionWordsOverridePtr wordsOverride = page.wordsOverride()) {
        if (!wordsOverride->overriddenWords().isEmpty()) {
          before = speakerRangeAtTime(wordsOverride->overriddenWords().first()->start());
        }
      }
    }
  }
  if (range == before) return QStringLiteral("");
  const QBFilePtr& file = ad_.currentFile();
  return formattedSpeakerPrefixForRange(range, file ? file->captionsSpeakerMode() : QString());
}

std::set<int64_t> QBCaptionsManager::manualStartIndexesForWords(const std::vector<QBWordPtr>& words,
                                                                const QStringList& manualStartUUIDs) {
  std::set<int64_t> indexes;
  if (manualStartUUIDs.isEmpty() || words.size() < 2) return indexes;
  // The first word begins the page anyway.
  for (size_t k = 1; k < words.size(); ++k) {
    if (!words[k]->uuid().isEmpty() && manualStartUUIDs.contains(words[k]->uuid()))
      indexes.insert(static_cast<int64_t>(k));
  }
  return indexes;
}

std::optional<QList<QBCaptionLayoutLineCandidate>> QBCaptionsManager::collapsedLineCandidatesForWords(
    const std::vector<QBWordPtr>& words, const std::set<int64_t>& manualStartIndexes, int64_t speakerNameLength) {
  if (words.empty()) return std::nullopt;
  const int64_t n = speakerNameLength;
  const CaptionLayoutWords layoutWords = QBClosedCaptionLayout::layoutWordsForWords(words);
  const QBCaptionForcedBreaks noForcedBreaks(layoutWords.count(), {});

  // 1. The page's words as one speaker's fragments.
  const auto fragments = closedCaptionLayout().fragmentSpansForSingleSpeakerWords(words);
  const QBCaptionNaturalLineScores natural =
      QBCaptionLayoutEngine(captionLayoutParameters()).naturalLineScoresForFragments(fragments, layoutWords.count());

  // 2. Lines within the one page, never across a hand-set start.
  setLineLayoutIsScopedToSinglePage(true);
  setLineLayoutManualStartIndexes(manualStartIndexes);
  QBCaptionLayoutLineMemo lineMemo;
  const QBCaptionLayoutLineResult lineResult = QBCaptionLayoutEngine(captionLayoutParameters())
                                                   .bestLineLayoutForWords(layoutWords, noForcedBreaks, natural, 0,
                                                                           n, lineMemo);
  setLineLayoutIsScopedToSinglePage(false);
  setLineLayoutManualStartIndexes({});

  // 3.-4. The page search over those lines, without rebalancing; every line of every page.
  QBCaptionLayoutPageMemo pageMemo;
  QBCaptionLayoutEngine pageEngine(captionLayoutParameters());
  const QBCaptionLayoutResult pageResult =
      pageEngine.bestPageLayoutForLines(lineResult.lines, layoutWords, noForcedBreaks, nullptr, 0, n, pageMemo);
  QList<QBCaptionLayoutLineCandidate> candidates;
  for (const QBCaptionLayoutPageCandidate& page : pageResult.pages) candidates.append(page.lines);
  if (candidates.isEmpty()) return std::nullopt;

  // 5. The collapse: neighbouring lines that fit one line together join, unless a pause of a
  // second or more or a hand-set start lies between them. The prefix counts against the first
  // line only while it is the only one.
  const int64_t maxChars = maxCharsPerLine();
  QList<QBCaptionLayoutLineCandidate> lines{candidates.first()};
  for (qsizetype i = 1; i < candidates.size(); ++i) {
    const QBCaptionLayoutLineCandidate& v = candidates[i];
    const QBCaptionLayoutLineCandidate u = lines.last();
    const int64_t joined = u.length + v.length + 1;
    const int64_t budget = maxChars - (lines.size() == 1 ? n : 0);
    const QBWordPtr& first = words[static_cast<size_t>(v.startIndex)];
    if (joined <= budget && first->layoutGapBeforeMs() <= 999 && !manualStartIndexes.count(v.startIndex)) {
      lines.last() = makeLineCandidate(u.startIndex, v.endIndex, joined, 0);
    } else {
      lines.append(v);
    }
  }

  // 6. Two lines without hand-set starts are balanced.
  if (lines.size() == 2 && manualStartIndexes.empty()) {
    setLineLayoutIsScopedToSinglePage(true);
    QBCaptionLayoutEngine balance(captionLayoutParameters());
    lines = balance.rebalancedLinesForTwoLinePageLines(lines, layoutWords, noForcedBreaks, natural, n);
    setLineLayoutIsScopedToSinglePage(false);
  }
  return lines;
}

void QBCaptionsManager::reflowLinesForCaptionPage(const QBCaptionPagePtr& page) {
  // 1.-2. A Lyrics page keeps its sung lines.
  if (!page) return;
  const QList<QBWordPtr> pageWords = page->words();
  if (pageWords.isEmpty()) return;
  if (captionPageIsLyrics(*page)) {
    page->calculateReadingSpeed();
    return;
  }

  // 3.
  const std::vector<QBWordPtr> words(pageWords.begin(), pageWords.end());
  int64_t index = -1;
  if (const auto& pages = ad_.captionPages()) {
    const auto it = std::find(pages->begin(), pages->end(), page);
    if (it != pages->end()) index = it - pages->begin();
  }
  const QString prefix = liveSpeakerPrefixForCaptionPageAtIndex(index, words.front());
  const std::set<int64_t> manualStarts = manualStartIndexesForWords(words, page->manualLineStartUUIDs());

  // 4.-5. The words of each new line.
  std::vector<std::vector<QBWordPtr>> lineWords;
  if (isCaptionTypeOpen()) {
    std::optional<std::vector<std::vector<QBWordPtr>>> open;
    if (openLayoutEngine_) open = openLayoutEngine_->reflowedLineWordsForPageWords(words, manualStarts, prefix);
    if (!open || open->empty()) {
      qCInfo(lcCaptions).noquote()
          << QStringLiteral("caption reflow: no open layout for '%1' — existing lines kept (expected unreachable)")
                 .arg(words.front()->nameCaption());
      return;
    }
    lineWords = std::move(*open);
  } else {
    const auto candidates = collapsedLineCandidatesForWords(words, manualStarts, prefix.size());
    if (!candidates) {
      qCInfo(lcCaptions).noquote()
          << QStringLiteral("caption reflow: no layout for '%1' — existing lines kept (expected unreachable)")
                 .arg(words.front()->nameCaption());
      return;
    }
    for (const QBCaptionLayoutLineCandidate& candidate : *candidates) {
      lineWords.emplace_back(words.begin() + candidate.startIndex, words.begin() + candidate.endIndex + 1);
    }
  }

  // 6.-7. New lines (the page writer gives them uuids); the page keeps everything else.
  QList<QBCaptionLinePtr> lines;
  for (const std::vector<QBWordPtr>& line : lineWords) {
    auto made = std::make_shared<QBCaptionLine>(context_);
    for (const QBWordPtr& word : line) {
      made->words().append(word);
      word->setCaptionPage(page);
    }
    if (lines.isEmpty() && !prefix.isEmpty()) made->setSpeakerName(prefix);
    lines.append(made);
  }
  page->setCaptionLines(lines);
  page->calculateReadingSpeed();
  recalculateCaptionStats();
  updateWordMoveIndicators();
}
