#pragma once

#include "captions/CaptionLayoutEngine.h"
#include "captions/CaptionLayoutWords.h"
#include "model/QBModelFwd.h"

#include <QString>
#include <functional>
#include <vector>

// What the closed-caption layout of one batch needs of the open file and the captions manager.
struct QBClosedCaptionLayoutEnvironment {
  QBCaptionLayoutParameters parameters;  // limits, switches, reading speed, trace
  QBCaptionContextPtr context;           // given to every new page and line
  // Media milliseconds to video frames of the open file.
  std::function<int64_t(int64_t)> millisecondsToFrames;
  bool languageIsSpanish = false;
};

// The closed-caption layout on the transcript's own words: fragments and fragment groups of one
// speaker batch, the search over each group, and the pages made from its result. The captions
// manager's layout operations are answered by this class.
class QBClosedCaptionLayout {
 public:
  explicit QBClosedCaptionLayout(QBClosedCaptionLayoutEnvironment environment);

  QBClosedCaptionLayoutEnvironment& environment() { return env_; }

  // The layout's view of a words array, with its prefix arrays; built anew for each array.
  static CaptionLayoutWords layoutWordsForWords(const std::vector<QBWordPtr>& words);

  // Sets each word's caption offsets in the words' caption texts joined by single spaces, and
  // answers the length of that text.
  static int64_t setCaptionCharacterOffsets(const std::vector<QBWordPtr>& words);

  // The fragments of one speaker's words, as runs of consecutive words.
  std::vector<QBCaptionFragmentSpan> fragmentSpansForSingleSpeakerWords(const std::vector<QBWordPtr>& words) const;

  // Lays out every fragment group of a batch (`words` cut into `fragments`) and appends the pages
  // to `pages`; the prefix goes on the first page of the batch's first group.
  void appendCaptionPagesForFragments(const std::vector<QBWordPtr>& words,
                                      const std::vector<QBCaptionFragmentSpan>& fragments, const QString& speakerName,
                                      std::vector<QBCaptionPagePtr>& pages);

  // One fragment group: `words` are the words of its fragments, `fragments` index into them.
  void layoutFragmentGroupAsCaptionPages(const std::vector<QBWordPtr>& words,
                                         const std::vector<QBCaptionFragmentSpan>& fragments,
                                         const QString& speakerName, bool isFirstFragmentInRange,
                                         std::vector<QBCaptionPagePtr>& pages);

  // A new page of the candidate's lines of `words`, the prefix on its first line, provisional
  // frames from its words, and its reading speed.
  QBCaptionPagePtr captionPageForPageCandidate(const QBCaptionLayoutPageCandidate& candidate,
                                               const std::vector<QBWordPtr>& words, const QString& speakerName) const;

 private:
  static std::vector<CaptionLayoutWord> layoutFactsForWords(const std::vector<QBWordPtr>& words);
  void layoutGroup(const std::vector<QBWordPtr>& words, const CaptionLayoutWords& layoutWords,
                   const std::vector<QBCaptionFragmentSpan>& fragments, const QString& speakerName,
                   bool isFirstFragmentInRange, std::vector<QBCaptionPagePtr>& pages);

  QBClosedCaptionLayoutEnvironment env_;
};
