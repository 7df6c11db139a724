/*
 * Turns one speaker's words into caption pages. Each word is first reduced to a plain record of
 * layout facts at the same index, and the grouping and the search work on those records. The batch
 * is cut into groups of consecutive fragments, each group is searched by itself, and the
 * candidates that come back hold word indexes, which are resolved against the group's own word
 * list to build lines and pages. Along the way the words themselves are written to: they get new
 * caption offsets and a link to their new page.
 */
#include "captions/QBClosedCaptionLayout.h"

#include "captions/CaptionFragmentLayout.h"
#include "captions/CaptionWordText.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBText.h"
#include "model/QBTimeConversions.h"
#include "model/QBWord.h"

QBClosedCaptionLayout::QBClosedCaptionLayout(QBClosedCaptionLayoutEnvironment environment)
    : env_(std::move(environment)) {}

CaptionLayoutWords QBClosedCaptionLayout::layoutWordsForWords(const std::vector<QBWordPtr>& words) {
  return CaptionLayoutWords(layoutFactsForWords(words));
}

// Record i describes word i, and later steps index both lists with the same numbers, so no word
// may be skipped here. Every pointer is dereferenced and must not be null.
std::vector<CaptionLayoutWord> QBClosedCaptionLayout::layoutFactsForWords(const std::vector<QBWordPtr>& words) {
  std::vector<CaptionLayoutWord> out;
  out.reserve(words.size());
  for (size_t i = 0; i < words.size(); ++i) {
    const QBWord& w = *words[i];
    CaptionLayoutWord l;
    l.text = w.nameCaption().isNull() ? QStringLiteral("") : w.nameCaption();
    l.groupId = w.groupId();
    l.breakWeight = w.layoutBreakWeight();
    l.sentenceBreak = w.layoutSentenceBreak();
    l.gapBeforeMs = w.layoutGapBeforeMs();
    l.isStartWord = w.isStartWord();
    l.isStrongStartWord = w.isStrongStartWord();
    l.isUnitOpenerStartWord = w.isUnitOpenerStartWord();
    // Reads the text stored above, so it must follow that assignment; a null caption is tested as
    // an empty string.
    l.punctuated = qbtext::hasPausingOrStoppingPunctuation(l.text);
    // Depends on the word's place in this array, not on the word alone, so the answer holds only
    // for the array passed in.
    l.nonFinalRepeat = captionwords::isNonFinalRepeatAtIndex(static_cast<int64_t>(i), words);
    l.start = w.start();
    l.end = w.end();
    out.push_back(std::move(l));
  }
  return out;
}

// Offsets are inclusive at both ends. For "Hi" and "there" the words get 0 to 1 and 3 to 7, and
// the result is 8. An empty caption gets an end one below its start and still takes up its
// separating space.
int64_t QBClosedCaptionLayout::setCaptionCharacterOffsets(const std::vector<QBWordPtr>& words) {
  int64_t start = 0;
  for (const auto& word : words) {
    const int64_t length = word->nameCaption().size();
    word->setCharacterStartCaption(start);
    word->setCharacterEndCaption(start + length - 1);
    start = start + length - 1 + 2;
  }
  // After the last word, start already counts a space that isn't there, so one is taken off: 9
  // becomes 8 for "Hi there".
  return words.empty() ? 0 : start - 1;
}

std::vector<QBCaptionFragmentSpan> QBClosedCaptionLayout::fragmentSpansForSingleSpeakerWords(
    const std::vector<QBWordPtr>& words) const {
  return CaptionFragmentLayout::fragmentSpansForWords(layoutWordsForWords(words), env_.languageIsSpanish);
}

void QBClosedCaptionLayout::appendCaptionPagesForFragments(const std::vector<QBWordPtr>& words,
                                                           const std::vector<QBCaptionFragmentSpan>& fragments,
                                                           const QString& speakerName,
                                                           std::vector<QBCaptionPagePtr>& pages) {
  if (fragments.empty()) return;
  // The facts of the words are read once per batch; each group's search gets its own table.
  const std::vector<CaptionLayoutWord> facts = layoutFactsForWords(words);
  const CaptionLayoutWords batch(facts);
  const auto groups = CaptionFragmentLayout::fragmentGroups(fragments, batch, env_.parameters.maxCharsPerLine,
                                                            speakerName.size());
  for (const auto& group : groups) {
    // A group names a run of fragments: first 2 and count 3 cover fragments 2, 3 and 4. Its words
    // run from the start of the first fragment up to, but not including, endWord.
    const auto& firstFragment = fragments[static_cast<size_t>(group.first)];
    const auto& lastFragment = fragments[static_cast<size_t>(group.first + group.count - 1)];
    const int64_t firstWord = firstFragment.firstWord;
    const int64_t endWord = lastFragment.firstWord + lastFragment.wordCount;
    std::vector<QBWordPtr> groupWords(words.begin() + firstWord, words.begin() + endWord);
    std::vector<QBCaptionFragmentSpan> groupFragments(fragments.begin() + group.first,
                                                      fragments.begin() + group.first + group.count);
    // The search sees only the group's words, so fragment starts are rebased: in a group starting
    // at word 5, a fragment at word 7 now starts at 2.
    for (auto& f : groupFragments) f.firstWord -= firstWord;
    std::vector<CaptionLayoutWord> groupFacts(facts.begin() + firstWord, facts.begin() + endWord);
    // A stutter is judged within the words handed to the search: the group's last word has no next.
    groupFacts.back().nonFinalRepeat = false;
    layoutGroup(groupWords, CaptionLayoutWords(std::move(groupFacts)), groupFragments, speakerName,
                group.first == 0, pages);
  }
}

void QBClosedCaptionLayout::layoutFragmentGroupAsCaptionPages(const std::vector<QBWordPtr>& words,
                                                              const std::vector<QBCaptionFragmentSpan>& fragments,
                                                              const QString& speakerName,
                                                              bool isFirstFragmentInRange,
                                                              std::vector<QBCaptionPagePtr>& pages) {
  if (words.empty()) return;
  layoutGroup(words, layoutWordsForWords(words), fragments, speakerName, isFirstFragmentInRange, pages);
}

void QBClosedCaptionLayout::layoutGroup(const std::vector<QBWordPtr>& words, const CaptionLayoutWords& layoutWords,
                                        const std::vector<QBCaptionFragmentSpan>& fragments,
                                        const QString& speakerName, bool isFirstFragmentInRange,
                                        std::vector<QBCaptionPagePtr>& pages) {
  if (words.empty()) return;
  // Offsets restart at 0 for each group, so they are positions in the group's text, not in the
  // batch's.
  setCaptionCharacterOffsets(words);
  const QString prefix = isFirstFragmentInRange && !speakerName.isNull() ? speakerName : QStringLiteral("");
  QBCaptionLayoutEngine engine(env_.parameters);
  // Only the length of the prefix goes in; its text is put on the first page below.
  const auto result = engine.layoutFragmentGroup(fragments, layoutWords, prefix.size());
  for (qsizetype p = 0; p < result.pages.size(); ++p)
    pages.push_back(captionPageForPageCandidate(result.pages[p], words, p == 0 ? prefix : QStringLiteral("")));
}

QBCaptionPagePtr QBClosedCaptionLayout::captionPageForPageCandidate(const QBCaptionLayoutPageCandidate& candidate,
                                                                    const std::vector<QBWordPtr>& words,
                                                                    const QString& speakerName) const {
  auto page = std::make_shared<QBCaptionPage>(env_.context);
  page->setUuid(createUUID());
  page->setPosition(QBCaptionPositionBottomCenter);
  bool firstLine = true;
  for (const auto& lineCandidate : candidate.lines) {
    auto line = std::make_shared<QBCaptionLine>(env_.context);
    if (firstLine) line->setSpeakerName(speakerName);
    firstLine = false;
    // Both ends are inclusive: 3 to 5 takes three words.
    for (int64_t i = lineCandidate.startIndex; i <= lineCandidate.endIndex; ++i) {
      const QBWordPtr& word = words[static_cast<size_t>(i)];
      line->words().append(word);
      word->setCaptionPage(page);
    }
    page->captionLines().append(line);
  }
  const auto pageWords = page->words();
  // With no words or no converter, the page's frames are not set here.
  if (!pageWords.isEmpty() && env_.millisecondsToFrames) {
    page->setStartFrame(env_.millisecondsToFrames(pageWords.first()->start()));
    page->setEndFrame(env_.millisecondsToFrames(pageWords.last()->end()));
  }
  page->calculateReadingSpeed();
  return page;
}
