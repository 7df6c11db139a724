/*
 * Decides, word by word, whether the head or tail of a caption line can move to the neighbouring
 * line and whether it would fit there. The flags of a page are cleared first, then each line is
 * compared with the line before and after it, looking across page borders. The results are stored
 * on the shared word objects, so they go stale when lines, pages or rules change and must then be
 * computed again.
 */
#include "captions/CaptionMoveIndicators.h"

#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBWord.h"

namespace moveindicators {

namespace {

// Without a speaker lookup all words count as one speaker's, so speakers block no move.
bool sameSpeaker(const Rules& rules, int64_t oneTime, int64_t otherTime) {
  if (!rules.speakerAtTime) return true;
  return rules.speakerAtTime(oneTime) == rules.speakerAtTime(otherTime);
}

// The room a receiving line's text takes: its length plus the joining space when it has text.
int64_t receivingLength(const QBCaptionLine& line) {
  const int64_t length = line.assembledWords().size();
  return length > 0 ? length + 1 : 0;
}

bool overflows(const Rules& rules, const QBCaptionLine& receiving, const std::vector<QBWordPtr>& run,
               int64_t runLength, int64_t receivingRoom) {
  // With open captions the character limit is ignored, and a missing callback means nothing
  // overflows.
  if (rules.open) return rules.openWouldOverflow && rules.openWouldOverflow(receiving, run);
  // With a limit of 32 and a receiving text of 20, the room taken is 21: a run of 11 still fits,
  // one of 12 overflows.
  return runLength + receivingRoom > rules.maxCharactersPerLine;
}

}  // namespace

void clearFlags(const QBCaptionPage& page) {
  for (const QBCaptionLinePtr& line : page.captionLines()) {
    for (const QBWordPtr& word : line->words()) {
      word->setCanMoveToPreviousLine(false);
      word->setCanMoveToNextLine(false);
      word->setMoveToPreviousLineOverflowsDestination(false);
      word->setMoveToNextLineOverflowsDestination(false);
    }
  }
}

void computeForPageAtIndex(const std::vector<QBCaptionPagePtr>& pages, size_t index, const Rules& rules) {
  if (index >= pages.size()) return;
  const QBCaptionPage& page = *pages[index];
  // Must come first, because the loop below only ever grants a move and skips lines that have no
  // eligible neighbour.
  clearFlags(page);
  const QList<QBCaptionLinePtr>& lines = page.captionLines();
  for (qsizetype k = 0; k < lines.size(); ++k) {
    const QBCaptionLine& line = *lines[k];
    const QList<QBWordPtr>& words = line.words();
    if (words.isEmpty()) continue;
    // Only the directly adjacent page is consulted; if it has no lines, there is no neighbour in
    // that direction.
    const QBCaptionLine* previous = nullptr;
    if (k > 0) previous = lines[k - 1].get();
    else if (index > 0 && !pages[index - 1]->captionLines().isEmpty()) previous = pages[index - 1]->captionLines().last().get();
    const QBCaptionLine* next = nullptr;
    if (k + 1 < lines.size()) next = lines[k + 1].get();
    else if (index + 1 < pages.size() && !pages[index + 1]->captionLines().isEmpty())
      next = pages[index + 1]->captionLines().first().get();

    // To the next line: the word and every word after it, the run growing at its front.
    if (next && !next->words().isEmpty() && sameSpeaker(rules, words.last()->start(), next->words().first()->start())) {
      const int64_t room = receivingLength(*next);
      QString run;
      std::vector<QBWordPtr> moving;
      // Going backwards makes each step add one word, so the words "to go" are measured as "go"
      // (2), then "to go" (5). Inserting at the front keeps the moving words in reading order.
      for (qsizetype i = words.size() - 1; i >= 0; --i) {
        const QBWordPtr& word = words[i];
        run = run.isEmpty() ? word->nameCaption() : word->nameCaption() + QLatin1Char(' ') + run;
        moving.insert(moving.begin(), word);
        word->setCanMoveToNextLine(true);
        // An overflow does not withdraw the permission to move; both flags can be true together.
        word->setMoveToNextLineOverflowsDestination(overflows(rules, *next, moving, run.size(), room));
      }
    }

    // To the previous line: the word and every word before it, the run growing at its end.
    if (previous && !previous->words().isEmpty() &&
        sameSpeaker(rules, words.first()->start(), previous->words().last()->start())) {
      const int64_t room = receivingLength(*previous);
      QString run;
      std::vector<QBWordPtr> moving;
      for (const QBWordPtr& word : words) {
        if (!run.isEmpty()) run += QLatin1Char(' ');
        run += word->nameCaption();
        moving.push_back(word);
        word->setCanMoveToPreviousLine(true);
        word->setMoveToPreviousLineOverflowsDestination(overflows(rules, *previous, moving, run.size(), room));
      }
    }
  }
}

}  // namespace moveindicators
