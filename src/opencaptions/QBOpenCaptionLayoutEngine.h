#pragma once

#include "captions/CaptionLayoutEngine.h"
#include "captions/CaptionLayoutWords.h"
#include "model/QBModelFwd.h"
#include "opencaptions/OpenCaptionFonts.h"

#include <QFont>
#include <QHash>
#include <QTextCharFormat>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

class AppState;
class QBCaptionsManager;
class QBCaptionLine;

// A candidate line: words startIndex..endIndex (inclusive) of the words being laid out.
struct QBOpenLineCandidate {
  int64_t startIndex = 0;
  int64_t endIndex = 0;
  double width = 0;  // the words with the inter-word gaps between them, in virtual units
  double score = 0;  // first the natural score of exactly this range, then the line score
};
using QBOpenLines = QList<QBOpenLineCandidate>;

struct QBOpenPageCandidate {
  QBOpenLines lines;  // one to three consecutive lines
  double score = 0;
};

struct QBOpenLineResult {
  QBOpenLines lines;
  double score = 0;
};

struct QBOpenPageResult {
  QList<QBOpenPageCandidate> pages;
  double score = 0;
};

// A run of consecutive fragments: [first, first + count).
struct QBOpenFragmentGroup {
  int64_t first = 0;
  int64_t count = 0;
  friend bool operator==(const QBOpenFragmentGroup&, const QBOpenFragmentGroup&) = default;
};

// Lays open captions out by the measured width of their words, on a virtual frame 1000 units on
// its short side whatever the video's pixel size: the caption rect, the font and attributes of a
// word, its display text and width, the overflow tests, and the breaking of a speaker batch into
// lines and pages (display type Lines) or word chunks (display type Words).
//
// The manager's own engine reads the open file's template, area and alignments on every use;
// scratch engines (previews, the exporter, thumbnails) carry overrides. One engine serves one
// thread at a time: its width cache and search state are unguarded.
class QBOpenCaptionLayoutEngine {
 public:
  explicit QBOpenCaptionLayoutEngine(QBCaptionsManager& manager);

  // Text is measured (and typeset for drawing) at this pixel size and scaled, so that every size
  // gets the same shapes and widths.
  static constexpr int kMeasuringPixelSize = 1024;

  QBCaptionsManager& manager() const { return manager_; }
  AppState& ad() const;

  // --- Sources and overrides ---
  const QBOpenCaptionAreaPtr& captionAreaOverride() const { return captionAreaOverride_; }
  void setCaptionAreaOverride(QBOpenCaptionAreaPtr area) { captionAreaOverride_ = std::move(area); }
  const QBOpenCaptionTemplatePtr& templateOverride() const { return templateOverride_; }
  void setTemplateOverride(QBOpenCaptionTemplatePtr t) { templateOverride_ = std::move(t); }
  bool assignsWordsToPages() const { return assignsWordsToPages_; }
  void setAssignsWordsToPages(bool value) { assignsWordsToPages_ = value; }
  bool trace() const { return trace_; }
  void setTrace(bool value) { trace_ = value; }

  QBOpenCaptionTemplatePtr openTemplate() const;
  QBOpenCaptionAreaPtr captionArea() const;
  int64_t verticalAlignment() const;
  int64_t horizontalAlignment() const;

  // --- Geometry (virtual units) ---
  double aspectMultiplier() const;
  bool isPortrait() const;
  double frameWidth() const;
  double captionRectWidth() const;
  double lineBudget() const { return captionRectWidth(); }
  double capHeight() const;
  double baseTextSize() const;
  double drawnFontSizeForBoundsSize(double width, double height) const;

  // --- Words ---
  double variationFactorForWord(const QBWord& word) const;
  QString displayTextForWord(const QBWord& word) const;

  // --- Fonts and attributes ---
  // The template's face (the default font's when it names none or none is installed).
  OpenCaptionFace baseFace() const;
  // The face of a style: bold by the family weight search, then italic.
  OpenCaptionFace faceForStyle(bool bold, bool italic) const;
  QFont fontOfSize(double size, bool bold, bool italic) const;
  // Absolute letter spacing of the kern at that size (tracking x size).
  double kernAtSize(double size) const;
  // The run format text is measured and drawn with: the font and, when not 0, the kern.
  QTextCharFormat textFormatOfSize(double size, bool bold, bool italic) const;
  QTextCharFormat textFormatForWord(const QBWord& word, double size) const;
  QTextCharFormat baseTextFormatAtSize(double size) const { return textFormatOfSize(size, false, false); }
  double interWordGapAtSize(double size) const;
  double separatorSpaceKernAtSize(double size) const;

  // --- Measurement (at the base text size) ---
  void invalidateMeasurementCacheIfStale();
  double uncachedWidthForString(const QString& text, double size, bool bold, bool italic) const;
  double measuredWidthForString(const QString& text, bool bold, bool italic);
  double interWordGap();
  double measuredWidthForWord(const QBWord& word);
  double measuredWidthForPrefix(const QString& prefix);
  double measuredWidthForWords(const QList<QBWordPtr>& words, const QString& speakerName);
  std::vector<double> wordWidthsForWords(const std::vector<QBWordPtr>& words);
  double widthForWords(const std::vector<double>& widths, int64_t fromIndex, int64_t toIndex);
  int64_t measuredWidthCacheSize() const { return static_cast<int64_t>(measuredWidthCache_.size()); }

  // --- Overflow tests ---
  bool shrinkToFitSilencesOverflow() const;
  bool captionLineOverflowsRect(const QBCaptionLine& line);
  bool receivingLineWouldOverflowWithWords(const QBCaptionLine& line, const std::vector<QBWordPtr>& words);

  // --- Breaking (QBOpenCaptionLayoutEngine+Breaking.cpp) ---
  // Lays one speaker batch out and appends its pages to `pages`, the prefix on the first page.
  void appendCaptionPagesForWords(const std::vector<QBWordPtr>& words, const QString& speakerName,
                                  std::vector<QBCaptionPagePtr>& pages);
  // The words of each line of a page laid out again with hand-set line starts (indexes into
  // `words`); nothing for no words.
  std::optional<std::vector<std::vector<QBWordPtr>>> reflowedLineWordsForPageWords(
      const std::vector<QBWordPtr>& words, const std::set<int64_t>& manualStartIndexes, const QString& speakerName);

  // The pieces of the search, on the words of one group (`words`, their facts and widths).
  struct Words {
    std::vector<QBWordPtr> words;
    CaptionLayoutWords facts;
    std::vector<double> widths;
    std::vector<double> sums;  // sums[i] = widths 0..i-1
    double gap = 0;
    int64_t count() const { return facts.count(); }
  };
  Words layoutWords(const std::vector<QBWordPtr>& words);
  // With widths measured before (one per word).
  Words layoutWords(const std::vector<QBWordPtr>& words, std::vector<double> widths);
  double widthOf(const Words& w, int64_t fromIndex, int64_t toIndex) const;

  std::vector<QBOpenFragmentGroup> layoutGroupRangesForFragments(const std::vector<QBCaptionFragmentPtr>& fragments,
                                                                 const QString& speakerName);
  // The same with each fragment's width given.
  std::vector<QBOpenFragmentGroup> layoutGroupRangesForFragments(const std::vector<QBCaptionFragmentPtr>& fragments,
                                                                 const QString& speakerName,
                                                                 const std::vector<double>& fragmentWidths);
  double widthForFragment(const QBCaptionFragmentPtr& fragment);
  QBCaptionForcedBreaks forcedPageBreakIndexesForFragments(const std::vector<QBCaptionFragmentPtr>& fragments,
                                                       const Words& w);
  bool shouldSkipForcedCommaBreakAtWordIndex(int64_t f, const Words& w) const;
  QBCaptionNaturalLineScores naturalLineScoresForFragments(const std::vector<QBCaptionFragmentPtr>& fragments);
  QBCaptionNaturalLineScores naturalLineScoresForFragments(const std::vector<QBCaptionFragmentPtr>& fragments,
                                                           const std::vector<double>& fragmentWidths) const;
  static QString lineRangeKeyFromStartIndex(int64_t startIndex, int64_t endIndex);
  static bool hasForcedBreakInsideLineCandidate(const QBOpenLineCandidate& line, const QBCaptionForcedBreaks& forced);
  bool lineCandidateViolatesMidLineCommaRule(const QBOpenLineCandidate& line, const Words& w) const;
  bool isValidBoundaryAfterWordIndex(int64_t i, const Words& w) const;
  static int64_t numberOfLinesSpannedByGroupAtWordIndex(int64_t i, const QBOpenLines& lines, const Words& w);
  bool isValidPageBoundaryAfterLineIndex(int64_t k, const QBOpenLines& lines, const Words& w) const;
  QBOpenLines lineCandidatesForWords(const Words& w, const QBCaptionForcedBreaks& forced,
                                     const QBCaptionNaturalLineScores& natural, int64_t fromIndex, double prefixWidth) const;
  QBOpenLineResult bestLineLayoutForWords(const Words& w, const QBCaptionForcedBreaks& forced,
                                          const QBCaptionNaturalLineScores& natural, double prefixWidth);
  // `rebalancing` null: two-line pages keep the lines of the line search. Every line lands on a
  // page: where no page candidate survives at a line, that line alone is a page.
  QBOpenPageResult bestPageLayoutForLines(const QBOpenLines& lines, const Words& w, const QBCaptionForcedBreaks& forced,
                                          const QBCaptionNaturalLineScores* rebalancing, double prefixWidth);
  QBOpenLines rebalancedLinesForTwoLinePageLines(const QBOpenLines& lines, const Words& w,
                                                 const QBCaptionForcedBreaks& forced,
                                                 const QBCaptionNaturalLineScores& natural, double prefixWidth);
  // Lays one group out into `pagesBeingBuilt`; the prefix goes on its first page when it starts
  // the batch.
  void layoutFragmentGroupAsCaptionPages(const std::vector<QBCaptionFragmentPtr>& fragments,
                                         const QString& speakerName, bool isFirstFragmentInRange);
  QBCaptionPagePtr captionPageForPageCandidate(const QBOpenPageCandidate& page, const std::vector<QBWordPtr>& words,
                                               const QString& speakerName) const;
  QString stringForWords(const Words& w, int64_t fromIndex, int64_t toIndex) const;

  // --- Scores (QBOpenCaptionLayoutEngine+Breaking.cpp) ---
  double scoreLineCandidate(const QBOpenLineCandidate& line, const Words& w) const;
  double scorePageCandidate(const QBOpenPageCandidate& page, const Words& w, double prefixWidth) const;
  static bool gapBeforeWordIndexIsPhraseBoundary(int64_t k, const Words& w);
  bool lineLayoutIsScopedToSinglePage() const { return lineLayoutIsScopedToSinglePage_; }
  void setLineLayoutIsScopedToSinglePage(bool value) { lineLayoutIsScopedToSinglePage_ = value; }
  bool pageScoreComparesBreaksWithinPage() const { return pageScoreComparesBreaksWithinPage_; }
  void setPageScoreComparesBreaksWithinPage(bool value) { pageScoreComparesBreaksWithinPage_ = value; }

  // --- Word chunks for display type Words (QBOpenCaptionLayoutEngine+Chunks.cpp) ---
  bool isWords() const;
  static std::set<int64_t> fragmentEndIndexesForFragments(const std::vector<QBCaptionFragmentPtr>& fragments);
  static bool wordIsSingleCharacterAtIndex(int64_t i, const Words& w);
  QBOpenLines chunksForWords(const Words& w, const std::set<int64_t>& fragmentEnds, const std::set<int64_t>& hardStarts,
                             double prefixWidth) const;
  void appendChunkedPagesForWords(const Words& w, const std::vector<QBCaptionFragmentPtr>& fragments,
                                  const QString& speakerName, double prefixWidth);
  std::vector<std::vector<QBWordPtr>> chunkedLineWordsForPageWords(const Words& w,
                                                                   const std::vector<QBCaptionFragmentPtr>& fragments,
                                                                   const std::set<int64_t>& manualStartIndexes,
                                                                   const QString& speakerName);

 private:
  void logTrace(const QString& line) const;
  // One group of a batch whose word and fragment widths are measured already.
  void layoutGroup(const std::vector<QBCaptionFragmentPtr>& fragments, const QString& speakerName,
                   bool isFirstFragmentInRange, std::vector<double> wordWidths,
                   const std::vector<double>& fragmentWidths);
  // The cached width, the cache already validated for this call.
  double cachedWidthForString(const QString& text, bool bold, bool italic);
  int64_t maxLinesPerPage() const;
  // What stays the same for one layout run, set up once at its start rather than for every
  // candidate: the caption rect's width (the built-in area and the face it comes from) and the
  // open file's words by address (so that the size variation of a word costs no scan). Absent
  // outside a layout; an inner scope uses its outer one's.
  class LayoutRunScope {
   public:
    explicit LayoutRunScope(QBOpenCaptionLayoutEngine& engine);
    ~LayoutRunScope();
    LayoutRunScope(const LayoutRunScope&) = delete;
    LayoutRunScope& operator=(const LayoutRunScope&) = delete;

   private:
    QBOpenCaptionLayoutEngine& engine_;
    std::unordered_map<const QBWord*, int64_t> indexes_;
    bool owns_ = false;
  };
  const std::unordered_map<const QBWord*, int64_t>* wordIndexes_ = nullptr;
  std::optional<double> runRectWidth_;
  double uncachedCaptionRectWidth() const;

  QBCaptionsManager& manager_;
  QBOpenCaptionAreaPtr captionAreaOverride_;
  QBOpenCaptionTemplatePtr templateOverride_;
  bool assignsWordsToPages_ = true;
  bool lineLayoutIsScopedToSinglePage_ = false;
  bool pageScoreComparesBreaksWithinPage_ = false;
  std::set<int64_t> lineLayoutManualStartIndexes_;
  std::vector<QBCaptionPagePtr>* pagesBeingBuilt_ = nullptr;
  QHash<QString, double> measuredWidthCache_;
  double cachedMeasurementSize_ = -1.0;
  QString cachedTemplateIdentity_;
  double cachedInterWordGap_ = 0;
  // Cap height over size of each face, read once.
  mutable QHash<QString, double> capHeightRatios_;
  bool trace_ = false;
};
