#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <tuple>
#include <utility>
#include <unordered_set>
#include <vector>

#include "captions/CaptionSettingsChange.h"
#include "captions/QBAttributedText.h"
#include "captions/CaptionPageSurgery.h"
#include "captions/QBCaptionRecords.h"
#include "captions/QBCaptionTiming.h"
#include "model/MediaTime.h"
#include "model/QBCaptionContext.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBFile.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "platform/clouddb/Value.h"
#include "platform/system/MainQueue.h"

class AppState;
class CaptionDisplayPlayer;
class CaptionDisplayView;
class CaptionEditingController;
class CaptionTimelineViews;
class QBCaptionLayer;
class OpenCaptionEngine;
class UserDefaults;
struct QBCaptionLayoutParameters;
class QBClosedCaptionLayout;
class QBCaptionsManager;

// Page uuid -> page record (CaptionPageStore.h).
using QBCaptionPageSnapshots = QHash<QString, clouddb::Value>;

// What the pages and lines of the open file see of it, answered by the engine: frame conversion,
// the reading-speed setting and the Lyrics rules.
class QBCaptionEngineContext : public QBCaptionContext {
 public:
  explicit QBCaptionEngineContext(const QBCaptionsManager& engine) : engine_(engine) {}
  const QBCaptionsManager& engine() const { return engine_; }

  int64_t convertFramesToMilliseconds(int64_t frame) const override;
  bool cpsIncludesSpacesAndPunctuation() const override;
  bool isLyricsLine(const QBCaptionLine& line) const override;
  std::optional<QString> lyricsPageStartCapitalizedText(const QString& text) const override;
  QString applyLyricsAssemblyRulesToLine(const QBCaptionLine& line, const QString& text) const override;

 private:
  const QBCaptionsManager& engine_;
};

// The styled text of a caption line, for callers that hold the line but not the engine (the
// caption layer, the timeline, the exports): the engine is found through the line's context; a
// line without the engine's context is assembled without the Lyrics rules.
QBAttributedText attributedAssembledWordsWithAttributes(const QBCaptionLine& line, const QVariantMap& attributes);

// The one caption engine: lays the open file's words out into closed-caption lines and pages,
// times them in frames, keeps them in step with edits, shows the page at the play time over the
// video and drives open captions. It reaches the open file through the shared state.
class QBCaptionsManager : public QObject {
  Q_OBJECT

 public:
  static constexpr int64_t kNoFrame = -1;
  static constexpr int64_t kUnknownNextFrame = std::numeric_limits<int64_t>::max();

  // Start-word bits of a classification: a line may well start with the word; a strong start word;
  // a unit opener. A word gets 1, 3 or 7.
  enum StartWordBits : uint32_t { kStartWord = 1, kStrongStartWord = 2, kUnitOpener = 4 };

  // Reads the layout trace switches from `defaults` (they are not registered, so they are off
  // unless set by hand; read only here, so a change takes effect at the next launch).
  QBCaptionsManager(AppState& ad, UserDefaults& defaults, QObject* parent = nullptr);
  ~QBCaptionsManager() override;

  AppState& ad() const { return ad_; }
  UserDefaults& defaults() const { return defaults_; }

  // --- Lifecycle ---
  const QBFilePtr& file() const { return file_; }
  void setFile(QBFilePtr file);
  // Forgets the file, the page and line shown, the source words, the start-word lists and their
  // classifications, and the pages of a running batch; any open-caption preview under way ends
  // with them.
  void reset();
  // Ends the style, template hover and animation previews at once, restoring nothing.
  void dropOpenCaptionPreviews();
  void resetCaptionFastHighlightTiming();

  // The live speaker range that contains the time (from its start up to the next range's start),
  // or null before the first range and in a file without ranges. Binary search.
  QBSpeakerRangePtr speakerRangeAtTime(qint64 milliseconds) const;

  // The open file's limits and caption type.
  int64_t maxCharsPerLine() const;
  int64_t maxLinesPerPage() const;
  bool isCaptionTypeOpen() const;

  // --- Source words ---
  void rebuildStartWordClassifications();
  // Start-word lists, source words, caption texts, start-word flags, silences and break weights,
  // in that order; every full build and relayout begins with it.
  void prepareCaptionSourceWordsForLayout();
  static bool isInsideGroupAtIndex(int64_t i, std::span<const QBWordPtr> words);
  static bool isNonFinalRepeatAtIndex(int64_t i, std::span<const QBWordPtr> words);

  // --- Relayout after word edits (QBCaptionsManager+Relayout.cpp, CaptionSourcePreparation.cpp) ---
  // The preparation again for edited words only: the caption and clean texts of their speaker
  // ranges, which of those words are source words, their start-word flags, and the silences and
  // break weights from the source word before them to the one after. Its results equal the full
  // preparation's; it runs the full one instead when nothing is prepared yet or the file, its
  // language, words mode, words overrides or speaker ranges changed since the last preparation.
  void prepareCaptionSourceWordsForEditedWords(std::span<const QBWordPtr> words);
  // The next relayout prepares in full (words may have changed without one, outside captions mode).
  void forgetCaptionSourcePreparation() { preparedSourceKey_.reset(); }
  // Whether the last preparation was the incremental one (for the tests and the benchmark).
  bool lastSourcePreparationWasIncremental() const { return lastPreparationIncremental_; }
  // Brings the pages back into step with edited words without building them again; true when the
  // pages changed. The words passed may include new and deleted words; `removingPages` are pages
  // that go (the custom pages of a removed words override). The hand-set timing carry is cleared
  // on every return. Callers take the page snapshot for undo before and save nothing themselves.
  bool relayoutCaptionPagesForEditedWords(const std::vector<QBWordPtr>& words);
  bool relayoutCaptionPagesForEditedWords(const std::vector<QBWordPtr>& words,
                                          const std::vector<QBCaptionPagePtr>& removingPages);
  // For callers that prepared the source words themselves.
  bool relayoutCaptionPagesForEditedWordsUsingPreparedSourceWords(const std::vector<QBWordPtr>& words,
                                                                 const std::vector<QBCaptionPagePtr>& removingPages);
  // The relayout itself: prepared source words and no overridden word expected.
  bool integrateCaptionPagesForEditedWords(const std::vector<QBWordPtr>& words,
                                           const std::vector<QBCaptionPagePtr>& removingPages);
  // While a relayout runs, the statistics and the word move flags wait for its end (one refresh
  // instead of one per reflowed page).
  bool relayoutRunInProgress() const { return relayoutRunDepth_ > 0; }

 private:
  // What a preparation depends on besides the words themselves.
  struct SourcePreparationKey {
    const QBFile* file = nullptr;
    const void* transcript = nullptr;
    QString language;
    QString wordsMode;
    // An override as the source sees it: the words it holds out and their first and last start.
    struct Override {
      const void* wordsOverride = nullptr;
      qsizetype words = 0;
      int64_t firstStart = 0;
      int64_t lastStart = 0;
      bool operator==(const Override&) const = default;
    };
    std::vector<Override> overrides;
    bool anyOverridden = false;
    std::vector<std::tuple<const void*, int64_t, const void*, bool>> ranges;
    // Everything but the overrides, which may change with the edited words' window.
    bool sameSourceAs(const SourcePreparationKey& other) const {
      return file == other.file && transcript == other.transcript && language == other.language &&
             wordsMode == other.wordsMode && ranges == other.ranges;
    }
  };
  SourcePreparationKey currentSourcePreparationKey() const;
  void rememberFullSourcePreparation();
  // `changedOverrides` are the overrides made, removed or changed since the last preparation: each
  // must lie within the edited words' window (else false, nothing changed), and a transcript that
  // is its own source list while words are overridden (`anyOverridden`) takes the full preparation.
  bool prepareCaptionSourceWordsIncrementally(std::span<const QBWordPtr> words,
                                              std::span<const SourcePreparationKey::Override> changedOverrides,
                                              bool anyOverridden);
  // Source words from index `sourceFrom` up to `sourceUntil`: their silences, walking the
  // transcript from `transcriptFrom` with `previous` (null for none) the source word before.
  void assignLayoutGaps(size_t transcriptFrom, size_t sourceFrom, size_t sourceUntil, QBWordPtr previous);
  std::optional<SourcePreparationKey> preparedSourceKey_;
  bool lastPreparationIncremental_ = false;
  int relayoutRunDepth_ = 0;

 public:

  // --- Caption lines: the lyrics rules and the styled assembly ---
  // A word line of closed captions whose first word starts in a range of the Lyrics speaker.
  bool isLyricsLine(const QBCaptionLine& line) const;
  // One word's caption text with the start-of-page capital, or nothing when the word (a Dutch
  // clitic) passes the capital on to the next word.
  std::optional<QString> lyricsPageStartCapitalizedText(const QString& text) const;
  // A lyrics line's plain text without one trailing comma and with its notes.
  QString applyLyricsAssemblyRulesToLine(const QBCaptionLine& line, const QString& text) const;
  // The styled text of a line over the base attributes (keys in QBAttributedText.h).
  QBAttributedText attributedAssembledWordsWithAttributes(const QBCaptionLine& line,
                                                          const QVariantMap& attributes) const;
  // What pages and lines see of the open file: frame conversion, the reading-speed setting and
  // the lyrics rules above. Give it to every page and line made for the open file.
  QBCaptionContextPtr captionContext() const { return context_; }

  // --- Caption text of the open file's words ---
  QString lyricsNoteString() const;
  bool lyricsTextIsItalic() const;
  QString defaultLyricsSpeakerName() const;
  void updateNameCaptionForWords(std::span<const QBWordPtr> words) const;
  void applyLyricsNameCaptionRulesForWords(std::span<const QBWordPtr> words) const;
  void calculateBreakWeightsForWords(std::span<const QBWordPtr> words) const;
  // The clean transcript of the open file (the exports reuse it).
  std::vector<QBWordPtr> createCleanTranscriptData() const;
  static int64_t getEndTimeForSpeakerRange(const QBSpeakerRangePtr& range, std::span<const QBSpeakerRangePtr> ranges);
  QString nameUppercasingFirstCharacter(const QString& text, bool lowercasingRemainder) const;
  bool isDutchApostropheClitic(const QString& text) const;

  // --- Closed-caption layout (QBCaptionsManager+Layout.cpp) ---
  // The fragments of one speaker's words, in order.
  std::vector<QBCaptionFragmentPtr> createCaptionFragmentsForSingleSpeakerWords(std::span<const QBWordPtr> words) const;
  // Lays out every fragment group of one speaker batch; the pages go to captionPagesNew.
  void appendCaptionPagesForFragments(const std::vector<QBCaptionFragmentPtr>& fragments, const QString& speakerName);
  // Lays out one fragment group; the prefix goes on its first page when it is the range's first.
  void layoutFragmentGroupAsCaptionPages(const std::vector<QBCaptionFragmentPtr>& fragments,
                                         const QString& speakerName, bool isFirstFragmentInRange);
  // What the line and page search reads of the open file and of the manager's switches.
  QBCaptionLayoutParameters captionLayoutParameters() const;
  QBClosedCaptionLayout closedCaptionLayout() const;
  // Speaker-name prefixes in the file's caption type.
  QString formattedSpeakerPrefixForName(const QString& name, const QString& mode) const;
  QString formattedSpeakerPrefixForRange(const QBSpeakerRangePtr& range, const QString& mode) const;
  bool speakerPrefixLengthChangesFromMode(const QString& fromMode, const QString& toMode) const;

  // --- The full build (QBCaptionsManager+Build.cpp) ---
  // Lays every page of the open file out anew from its words around the custom pages, carrying
  // hand-set times, positions and offsets over, and times the pages. Saves nothing: the callers
  // save, redraw and recompute statistics.
  void createAllCaptionPages();
  // New pages, timed, for a run of source words (location < 0: none) between two pages given in
  // media milliseconds (-1: no page before; kUnknownNextFrame: no page after).
  std::vector<QBCaptionPagePtr> createCaptionPagesForSourceWordsInRange(int64_t location, int64_t length,
                                                                       int64_t previousPageEnd, int64_t nextPageStart);
  std::vector<QBCaptionPagePtr> createCaptionPagesForWords(const std::vector<QBWordPtr>& words, int64_t previousPageEnd,
                                                           int64_t nextPageStart);
  // Lays the words of one speaker range out into captionPagesNew (open, lyrics or closed).
  void appendCaptionPagesForSpeakerBatch(const std::vector<QBWordPtr>& batch, const QString& speakerPrefix,
                                         const QBSpeakerRangePtr& range);
  void clampOuterEdgesForOpenCaptionPages(const std::vector<QBCaptionPagePtr>& pages, int64_t previousPageEndFrame,
                                          int64_t nextPageStartFrame) const;
  // Lyrics: one page per sung line, with as many caption lines as the line takes.
  void appendLyricsCaptionPagesForWords(const std::vector<QBWordPtr>& words);
  bool captionPageIsLyrics(const QBCaptionPage& page) const;
  // Whether the word takes part in the layout (by mark, not by a walk of the source words).
  bool isSourceWord(const QBWord& word) const;

  // --- Page timing in frames ---
  // The open file's timing: its settings as frames, the shot changes and the lyrics test.
  QBCaptionTiming captionTiming() const;
  void adjustTimingForCaptionPages(std::vector<QBCaptionPagePtr>& pages, int64_t previousPageEndFrame,
                                   int64_t nextPageStartFrame) const;
  // The last-line floor over all pages of the open file; the pages it changed, in order.
  std::vector<QBCaptionPagePtr> enforceLineStripOverlapFloor() const;
  // The shot-change and reading-speed passes of the timing (QBCaptionTiming holds the rules).
  void applyShotChangeBoundaryAdjustments(std::vector<QBCaptionPagePtr>& pages, int64_t previousPageEndFrame,
                                          int64_t nextPageStartFrame, int64_t minGapFrames,
                                          int64_t shotChangeBoundary, int64_t minDuration) const;
  void applyReadingSpeedRemediesToCaptionPages(std::vector<QBCaptionPagePtr>& pages, int64_t previousPageEndFrame,
                                               int64_t nextPageStartFrame) const;

  // --- Shot changes and seams (QBCaptionsManager+Issues.cpp) ---
  // The pages of the open file with a start or end not clear of a cut; empty without settings,
  // with B below 1 or without a usable frame duration.
  std::vector<QBCaptionPagePtr> captionPagesWithIllegalShotChangeEdges() const;
  // Adjusts each given page still in the page list alone against its current neighbours, then
  // reloads the timeline and shows the caption at the play time again. Changes the pages in
  // memory only: the caller saves them and registers undo.
  void fixShotChangeTimingForPages(const std::vector<QBCaptionPagePtr>& pages);
  // The seam between two neighbouring pages, for the caption editing commands and the timeline.
  void snapShotChangeTransitionFromPage(const QBCaptionPagePtr& a, const QBCaptionPagePtr& z, int64_t minGapFrames,
                                        int64_t shotChangeBoundary, int64_t minDuration) const;
  void resolveIllegalShotChangeEdgesFromPage(const QBCaptionPagePtr& a, const QBCaptionPagePtr& z,
                                             int64_t minGapFrames, int64_t shotChangeBoundary,
                                             int64_t minDuration) const;
  // After words or lines moved between A and Z (either may be null).
  void adjustCrossPageMoveSeamFromPage(const QBCaptionPagePtr& a, const QBCaptionPagePtr& z) const;

  // --- Issues and statistics ---
  // The issue marks of one page (one look-up of its place in the page list for the gap test).
  void updateIssueCategoriesForPage(const QBCaptionPagePtr& page) const;
  // Every page's marks and pagesWithIssues.
  void recalculateCaptionPageIssues();
  // Open-caption timing (open captions), statistics of the pages that are not lyrics, issues,
  // then the issues button.
  void recalculateCaptionStats();
  // The same after a change of some pages of a list whose marks were up to date: the statistics,
  // the marks of the changed pages and of the page after each, pagesWithIssues and the issues
  // button. Open captions take the whole refresh.
  void recalculateCaptionStatsForChangedPages(const std::vector<QBCaptionPagePtr>& changed);
  // The reading-speed statistics of the pages that are not lyrics.
  void recalculateReadingSpeedStats();

  // --- Word move flags ---
  // Recomputes the flags of the pages someone can see, or clears every flag when closed captions
  // have no line limit; other pages keep their flags until they are ensured.
  void updateWordMoveIndicators();
  // A page is seen when its timeline view is on the timeline or it holds the current word.
  bool captionPageHasMoveIndicatorReaderAtIndex(int64_t index) const;
  void ensureMoveIndicatorsForCaptionPage(const QBCaptionPagePtr& page);
  void ensureMoveIndicatorsForCaptionPageAtIndex(int64_t index);
  void computeMoveIndicatorsForCaptionPageAtIndex(int64_t index);

  // --- The full rebuild ---
  // All pages laid out anew (undo cleared), or made from page snapshots; then statistics, one
  // save, the timeline and a forced redisplay.
  void rebuildAllCaptionPages();
  void rebuildAllCaptionPagesFromSnapshots(const std::optional<QVariantMap>& snapshots, bool clearingUndoHistory);
  // The same, with the pages made by `replacePages` (laid out anew when it is empty).
  void rebuildAllCaptionPagesReplacingWith(const std::function<void()>& replacePages, bool clearingUndoHistory);

  // --- Caption settings changes (QBCaptionsManager+Settings.cpp) ---
  // The tier of a settings change (CaptionSettingsChange.h); needs no manager.
  static QBCaptionSettingsChangeTier changeTierFromSettings(const QBCaptionSettings* oldSettings,
                                                            const QString& oldWordsMode, const QString& oldCaptionType,
                                                            const QBCaptionSettings* newSettings,
                                                            const QString& newWordsMode, const QString& newCaptionType);
  // Runs the operation of the tier (the new settings are already the open file's); any other value
  // does nothing.
  void applyCaptionSettingsChangeForTier(int64_t tier);
  // Tier 1: reading speeds, statistics and issue marks anew; no page moves.
  void recomputeCaptionComplianceForSettingsChange();
  // Tier 2: the lines of each run of pages of one speaker range regrouped into pages under the new
  // line limit, no line broken anew; custom and lyrics pages stay as they are. Clears the undo
  // history (unless there are no pages) and saves every page.
  void redistributeCaptionLinesAcrossPages();
  // The pages whose first line has custom text.
  int64_t customCaptionPageCount() const;
  // Takes every custom page out of the page list and every words override away, in memory and in
  // the store; the removed pages leave the store with the next save of all pages.
  void removeCustomCaptionPagesAndOverrides();

  // --- A range laid out again under the rules that now hold for it (QBCaptionsManager+Regime.cpp) ---
  // After a range was given or taken the Lyrics speaker, by the range's words: the rebuild, then
  // the display after a speaker change. Nothing for no words.
  void relayoutCaptionPagesForLyricsTransitionWithRangeWords(const std::vector<QBWordPtr>& words);
  // The pages from the first to the last that starts with one of the words are laid out again in
  // place, carrying over page uuids, hand-set edges, positions and offsets by anchor word, and
  // saved in one update. False when nothing changed (a custom page among them refuses).
  bool rebuildCaptionPagesUnderCurrentRegimeForRangeWords(const std::vector<QBWordPtr>& words);
  // In captions mode: the caption texts of every word, the speaker names on the pages, the move
  // flags, the timeline, a forced redisplay and the caption buttons.
  void refreshCaptionDisplayAfterSpeakerChange();
  // The pages `replaced`, which stand in the page list from `first` on, give way to `made`: the
  // shown page let go, the new pages bound to their words, measured and marked, one save, then
  // statistics, move flags and caption buttons.
  void replaceCaptionPagesAtIndex(int64_t first, const std::vector<QBCaptionPagePtr>& replaced,
                                  const std::vector<QBCaptionPagePtr>& made);

  // Caption editing: saves, snapshots and the toolbar refreshes; set at launch. Not owned.
  CaptionEditingController* captionEditing() const { return captionEditing_; }
  void setCaptionEditing(CaptionEditingController* editing) { captionEditing_ = editing; }

  // --- Hand-set timing carry ---
  void seedManualTimingCarryForFreedWords(const std::vector<QBWordPtr>& words, int64_t startFrame, int64_t endFrame);
  void clearManualTimingCarry();
  void seedManualAdjustmentsForNewCaptionPages(const std::vector<QBCaptionPagePtr>& pages) const;
  void clearCaptionPageReferencesForPages(const std::vector<QBCaptionPagePtr>& pages) const;
  static void rebindWordsForCaptionPage(const QBCaptionPagePtr& page);

  // --- Page surgery: the pages kept in step with word edits and hand edits of pages ---
  // (QBCaptionsManager+Reflow.cpp, +Surgery.cpp; the rules themselves are CaptionPageSurgery's.)
  // None of these saves, registers undo or refreshes the display: their callers do. Each works on
  // the open file's page list.
  //
  // Reflow of one page: the speaker prefix the page at `index` shows now with `firstWord` first
  // ("" when none); the indexes (never 0) of the words that begin a line by hand; the closed
  // line division of one page's words (nothing when the layout gives no line); and the reflow,
  // which lays the page's lines out again within its words, times and place.
  QString liveSpeakerPrefixForCaptionPageAtIndex(int64_t index, const QBWordPtr& firstWord) const;
  static std::set<int64_t> manualStartIndexesForWords(const std::vector<QBWordPtr>& words,
                                                      const QStringList& manualStartUUIDs);
  std::optional<QList<QBCaptionLayoutLineCandidate>> collapsedLineCandidatesForWords(
      const std::vector<QBWordPtr>& words, const std::set<int64_t>& manualStartIndexes, int64_t speakerNameLength);
  void reflowLinesForCaptionPage(const QBCaptionPagePtr& page);
  // Homes for words that lost their page, pages for words between pages, and the seam transfers.
  // The gap-born pages go into the page list; a previous page whose end they trimmed joins
  // `trimmedNeighbours` once. The front cut off by the extraction is not inserted.
  QBCaptionPagePtr adoptingCaptionPageForUnhousedWord(const QBWordPtr& word);
  std::vector<QBCaptionPagePtr> adoptingCaptionPagesForUnhousedWords(
      const std::vector<QBWordPtr>& words, std::vector<CaptionPageSurgery::WordSpan>* spansOfAllPages = nullptr,
      std::vector<QBCaptionPagePtr>* pagesOfAnotherRange = nullptr);
  void adoptWord(const QBWordPtr& word, const QBCaptionPagePtr& page);
  // Each word into its page, in the order given.
  void adoptWords(const std::vector<std::pair<QBWordPtr, QBCaptionPagePtr>>& adoptions);
  std::vector<QBCaptionPagePtr> createCaptionPagesForGapBornWords(const std::vector<QBWordPtr>& words,
                                                                  std::vector<QBCaptionPagePtr>& trimmedNeighbours);
  QBCaptionPagePtr extractLeadingWordsBeforeWord(const QBWordPtr& word, const QBCaptionPagePtr& page);
  void transferSeamWords(const std::vector<QBWordPtr>& words, const QBCaptionPagePtr& fromPage,
                         const QBCaptionPagePtr& toPage, bool leading);
  // No page keeps words of two speaker ranges: the pages it changes or creates join `pages` and
  // the anchor tables (page uuid to the word that counts as its unchanged first / last word); the
  // new pages are inserted into the page list and returned.
  std::vector<QBCaptionPagePtr> resolveSpeakerSeamsForPages(std::vector<QBCaptionPagePtr>& pages,
                                                            QHash<QString, QBWordPtr>& startAnchors,
                                                            QHash<QString, QBWordPtr>& endAnchors);
  // Sets the page's start and / or end again from its words and the timing rules, within what
  // its neighbours leave; may pull back the end of a previous page among `pagesBeingRederived`.
  void rederiveTimingForCaptionPage(const QBCaptionPagePtr& page, bool rederiveStart, bool rederiveEnd,
                                    const std::vector<QBCaptionPagePtr>& pagesBeingRederived);
  // Hand edits of pages. Each refuses what it cannot do whole (true: the pages changed). A page
  // emptied by a move or merge stays in the list without lines; a page made by a split is
  // returned outside it: the caller removes or inserts it.
  bool applyMoveWordToPreviousLine(const QBWordPtr& word);
  bool applyMoveWordToNextLine(const QBWordPtr& word);
  bool mergePageWithNext(const QBCaptionPagePtr& page);
  bool mergePageWithPrevious(const QBCaptionPagePtr& page);
  bool moveFirstLineOfPageToPreviousPage(const QBCaptionPagePtr& page);
  bool moveLastLineOfPageToNextPage(const QBCaptionPagePtr& page);
  QBCaptionPagePtr splitPageAtWord(const QBWordPtr& word);
  // The forced split (the speaker seams) does not mark the new page's first word as a hand-set
  // line start.
  QBCaptionPagePtr splitPageAtWordForced(const QBWordPtr& word, bool forced);
  bool splitLineAtWord(const QBWordPtr& word);
  // What the page surgery reads of the open file: its timing, the source and transcript words,
  // the media's end and the page maker.
  CaptionPageSurgery::Environment captionPageSurgeryEnvironment();

  // The open-caption layout, none until open captions are laid out; the spare one, when set, is
  // used instead. Not owned.
  OpenCaptionEngine* openLayoutEngine() const { return openLayoutEngine_; }
  void setOpenLayoutEngine(OpenCaptionEngine* engine) { openLayoutEngine_ = engine; }
  OpenCaptionEngine* scratchOpenLayoutEngine() const { return scratchOpenLayoutEngine_; }
  void setScratchOpenLayoutEngine(OpenCaptionEngine* engine) { scratchOpenLayoutEngine_ = engine; }
  // The timeline's page and word views; none until the timeline builds them. Not owned.
  CaptionTimelineViews* timelineViews() const { return timelineViews_; }
  void setTimelineViews(CaptionTimelineViews* views) { timelineViews_ = views; }

  void applySpeakerNamesToLoadedCaptionPages();
  bool isCustomCaptionPage(const QBCaptionPagePtr& page) const;

  // --- Pages in step with speaker changes (QBCaptionsManager+Speakers.cpp) ---
  // After the file's caption speaker mode was set: the ranges whose prefix length differs between
  // the modes are relaid out; true when pages changed.
  bool relayoutCaptionPagesForSpeakerModeChangeFromMode(const QString& fromMode, const QString& toMode);
  // The speakers whose name changes the engine follows (null is ignored; so is forgetting one that
  // is not followed). Names change only through the speakers controller, which reports each change
  // with `speakerNameDidChange`; for a followed speaker the relayout after the rename is posted to
  // the main queue, so it runs once the renaming code has finished its turn.
  void observeSpeaker(const QBSpeakerPtr& speaker);
  void unobserveSpeaker(const QBSpeakerPtr& speaker);
  bool isObservingSpeaker(const QBSpeakerPtr& speaker) const;
  void speakerNameDidChange(const QBSpeakerPtr& speaker, const QString& oldName);
  // The first page that shows one of a range's words (in word order; overridden words and pages
  // out of the page list do not count), and the given words that lie on it (all of them when
  // there is no such page).
  QBCaptionPagePtr firstCaptionPageForRangeWords(const std::vector<QBWordPtr>& words) const;
  std::vector<QBWordPtr> firstPageAnchorWordsForRangeWords(const std::vector<QBWordPtr>& words) const;
  // A null page, hand-set edges, hand-set line starts or custom text: work a relayout must keep.
  bool captionPageCarriesHandProvenance(const QBCaptionPagePtr& page) const;
  // The range's first page laid out again under its new prefix; a longer prefix that leaves that
  // machine-made page too long is absorbed into the machine-made pages that follow it in the
  // range. Needs prepared source words.
  bool relayoutCaptionPagesForSpeakerPrefixChangeInRangeWords(const std::vector<QBWordPtr>& words,
                                                             bool prefixLengthened);
  // The same for several ranges at once (each range's words with whether its prefix got longer).
  struct RangePrefixChange {
    std::vector<QBWordPtr> words;
    bool prefixLengthened = false;
  };
  bool relayoutCaptionPagesForSpeakerPrefixChanges(const std::vector<RangePrefixChange>& changes);
  bool rederiveCaptionPagesAbsorbingPrefixOverflowFromPage(const QBCaptionPagePtr& page,
                                                          const std::vector<QBWordPtr>& words);
  // Before a rename: keeps a snapshot of all pages when the rename changes the length of the
  // speaker's prefix (true), for the rename's undo, which the relayout after the rename registers.
  bool prepareCaptionPageRestoreForRenamedSpeaker(const QBSpeakerPtr& speaker, const QString& toName);
  void relayoutCaptionPagesForRenamedSpeaker(const QBSpeakerPtr& speaker, const QString& oldName);
  // Registers the caption-aware undo of a rename: the speaker, its name before and the pages
  // before. Set by the window; without it the snapshots are dropped.
  using RenamedSpeakerRestoreRegistrar =
      std::function<void(const QBSpeakerPtr&, const QString&, const QBCaptionPageSnapshots&)>;
  void setRenamedSpeakerRestoreRegistrar(RenamedSpeakerRestoreRegistrar registrar) {
    renamedSpeakerRestoreRegistrar_ = std::move(registrar);
  }
  // After a range was added, inserted, moved or given another speaker, or such a change undone
  // (prefixChangeOnly false), or its or its speaker's visibility in captions changed (true).
  bool relayoutCaptionPagesForSpeakerRange(const QBSpeakerRangePtr& range) {
    return relayoutCaptionPagesForSpeakerRange(range, false);
  }
  bool relayoutCaptionPagesForSpeakerRange(const QBSpeakerRangePtr& range, bool prefixChangeOnly);
  // The same for several ranges changed by one operation (a merge, an insertion, a moved start):
  // the words of every range that needs a new layout are laid out in one pass with one store
  // update and one refresh; prefix-only changes go to the call below. Whether any page changed.
  bool relayoutCaptionPagesForSpeakerRanges(const std::vector<QBSpeakerRangePtr>& ranges, bool prefixChangeOnly = false);
  // What the prefix-only relayout does for each range, for several ranges at once (a speaker's, or
  // every speaker's shown again): one preparation, one relayout of their first pages, one refresh.
  bool relayoutCaptionPagesForSpeakerRangePrefixes(const std::vector<QBSpeakerRangePtr>& ranges);
  // A page that holds one of the words holds words of more than one speaker range.
  bool captionPageStraddlesSpeakerSeamForWords(const std::vector<QBWordPtr>& words) const;
  // The transcript words from the range's start up to, not including, the next range's start.
  std::vector<QBWordPtr> captionRangeWordsForSpeakerRange(const QBSpeakerRangePtr& range) const;

  // --- The caption at the play time (QBCaptionsManager+Display.cpp) ---
  // The window's side of the display and the main player; set at launch. Without a view nothing
  // outside the layers is updated; without a player the rate is 0 and the time zero.
  CaptionDisplayView* displayView() const { return displayView_; }
  void setDisplayView(CaptionDisplayView* view) { displayView_ = view; }
  CaptionDisplayPlayer* displayPlayer() const { return displayPlayer_; }
  void setDisplayPlayer(CaptionDisplayPlayer* player) { displayPlayer_ = player; }
  double playerRate() const;
  MediaTime playerCurrentTime() const;
  // The closed-caption layer over the video, owned here; a widget of the window paints it.
  QBCaptionLayer* captionLayer() const { return captionLayer_.get(); }

  // Finds the page that covers the player's frame at `time` and shows it: on the closed-caption
  // layer (with per-line counts while paused) or on the open-caption layer, with the statistics
  // panel and the position button. Called on every playback tick; `isForced` after changes of
  // pages, settings or speakers and while scrubbing. Moving forward through the pages needs no
  // search, and the closed layer is drawn again only for a new page, a new mode or a forced call.
  void displayCaptionPageAtTime(const MediaTime& time, bool isForced);
  // Places the layers over the video's rectangle in the captions view (y-down).
  void viewerResizedToVideoRect(const QRectF& rect);
  // The dual preview while a seam between two pages is dragged: a gauge over each half (the page
  // before the seam above), for closed captions with settings and statistics; else hidden.
  void showDualPreviewGaugesForLeftPage(const QBCaptionPagePtr& leftPage, const QBCaptionPagePtr& rightPage);
  void hideDualPreviewGauges();
  void ensureDualPreviewGaugeViews();
  void positionDualPreviewGaugeContainers();
  // The pages the display searches: the template hover preview's pages while one is up, else the
  // open file's caption pages; ordered by start.
  std::vector<QBCaptionPagePtr> openCaptionDisplayPages() const;
  // The frames at which a page is first shown and stops being shown: its open-caption extent for
  // open captions that have one, else its own frames.
  int64_t displayStartFrameForCaptionPage(const QBCaptionPagePtr& page) const;
  int64_t displayEndFrameForCaptionPage(const QBCaptionPagePtr& page) const;
  // How many times the display searched the pages (the fast path does not search).
  int64_t captionPageSearchCount() const { return captionPageSearchCount_; }

  // --- Previews of open captions (QBCaptionsManager+OpenCaptionPreviews.cpp) ---
  // The style preview: while a value field is dragged, the page on screen alone is baked again
  // under the changed copy; the apply or endOpenCaptionTemplatePreview ends it.
  void previewOpenCaptionTemplate(const QBOpenCaptionTemplatePtr& style);
  void endOpenCaptionTemplatePreview();
  // Drops every page bake of open captions (the next display bakes anew).
  void invalidateOpenCaptionBakes();

  // The template hover preview: the words around the playhead laid out under the hovered template,
  // a stretch around the playhead looping muted. Hovering another template switches it and keeps
  // the position, mute state and words of the first hover; hiding puts them back.
  void showOpenCaptionTemplateHoverPreview(const QBOpenCaptionTemplatePtr& hovered);
  void hideOpenCaptionTemplateHoverPreview();
  // A template was clicked: the loop stops and the position returns, without a redisplay or a
  // bake invalidation (the apply that follows does both).
  void dropOpenCaptionTemplateHoverPreviewForApply();
  // The source words a hover preview lays out around the time.
  std::vector<QBWordPtr> hoverPreviewWindowWordsAroundTime(const MediaTime& time);
  bool openCaptionHoverPreviewUp() const { return openCaptionHoverPreviewTemplate_ != nullptr; }

  // The animation preview: after an animation change while paused (and the user default
  // QBAutoPreviewAfterAnimationChange on), the stretch around the playhead loops muted with the
  // file's template. Every handler of an animation control calls the first, mid-drag or not,
  // before it applies its change.
  void openCaptionAnimationPreviewFieldActionIsMidDrag(bool midDrag);
  void showOpenCaptionAnimationPreview();
  void startOpenCaptionAnimationPreviewLoop();
  bool openCaptionAnimationPreviewUp() const { return openCaptionAnimationPreviewUp_; }
  // Ends the animation preview, putting the playhead back when `restoringPosition`; the completion
  // runs exactly once, after the position is back (at once when nothing is up or sought).
  void hideOpenCaptionAnimationPreviewRestoringPosition(bool restoringPosition,
                                                        std::function<void()> completion = nullptr);

  // The shared loop: its bounds around a time over the preview's pages, the seek to its start and
  // play, the playback tick and the stop.
  bool hoverPreviewLoopAroundTime(const MediaTime& time, MediaTime& start, MediaTime& end);
  void seekHoverPreviewToLoopStartAndPlay();
  bool openCaptionHoverPreviewPlaying() const { return previewPlaying_; }
  bool openCaptionHoverPreviewLooping() const { return previewLooping_; }
  bool openCaptionHoverPreviewSeeking() const { return previewSeeking_; }
  MediaTime openCaptionHoverPreviewLoopStart() const { return previewLoopStart_; }
  MediaTime openCaptionHoverPreviewLoopEnd() const { return previewLoopEnd_; }
  void tickOpenCaptionHoverPreviewPlaybackAtTime(const MediaTime& time);
  void stopOpenCaptionHoverPreviewPlaybackRestoringPosition(bool restoringPosition);

  // --- The open file's open-caption settings (QBCaptionsManager+OpenCaptions.cpp) ---
  // Each answer is computed on every read from the open file, the user defaults and the viewer's
  // shape, with its fallback when no file is open.
  // The built-in with that uuid (a new template), else a copy of the user's saved one, else null.
  QBOpenCaptionTemplatePtr openCaptionTemplateWithUUID(const QString& uuid) const;
  // The template the user default QBCaptionsDefaultOpenTemplateUUID names, else the first built-in.
  QBOpenCaptionTemplatePtr defaultOpenCaptionTemplate() const;
  // The open file's own template: the first read gives a file without one a copy of the default
  // (saved with the next save), and later reads answer that same object, so callers that change a
  // template change a copy. The default with no file open.
  QBOpenCaptionTemplatePtr openCaptionTemplate() const;
  // The template differs from the built-in or saved template of its uuid, or has none.
  bool isOpenCaptionTemplateModified() const;
  // The file's area, else the built-in area for the viewer's shape.
  QBOpenCaptionAreaPtr captionArea() const;
  // 0 top, 1 middle, 2 bottom: the file's choice, else middle for a viewer more than 0.99 as
  // tall as wide and bottom otherwise.
  int64_t openCaptionVerticalAlignment() const;
  // 0 left, 1 centre, 2 right: the file's, centre with no file open.
  int64_t openCaptionHorizontalAlignment() const;
  // 0 standard, 1 reels/shorts: a built-in area's own, else the file's.
  int64_t openCaptionSafeArea() const;
  // What the live layer draws with: the hover preview's template while one is up.
  QBOpenCaptionTemplatePtr openCaptionDrawTemplate() const;
  // The template-browser hover preview's template; none until the previews are built.
  const QBOpenCaptionTemplatePtr& openCaptionHoverPreviewTemplate() const { return openCaptionHoverPreviewTemplate_; }
  // The display page whose display frames cover frame f (the end frame excluded), by bisection.
  QBCaptionPagePtr openCaptionPageAtFrame(int64_t f) const;
  double viewerAspectMultiplier() const;

  // --- Changes of the open file's open-caption settings (QBCaptionsManager+OpenCaptionChanges.cpp) ---
  // Each registers its undo, saves the settings and does only the work the change needs. None
  // changes anything while the open file is only viewed: the store would refuse the write, and
  // the template, area or pages in memory would then differ from what is stored.
  enum OpenTemplateApplyTier : int64_t { kOpenTemplateRestyle = 0, kOpenTemplateRetime = 1, kOpenTemplateRelayout = 2 };
  // 2 when either is absent or the display type or measured words differ; 1 when the timing
  // values (or whether the active word stays highlighted) differ; else 0.
  static int64_t openTemplateApplyTierFromTemplate(const QBOpenCaptionTemplatePtr& from,
                                                   const QBOpenCaptionTemplatePtr& to);
  // Equal dictionaries, uuids and names (absent counting as empty); two absent are the same.
  static bool isSameOpenCaptionTemplate(const QBOpenCaptionTemplatePtr& a, const QBOpenCaptionTemplatePtr& b);
  // Applies a copy of the template to the open file under the undo name; the undo carries the
  // page snapshots only when the pages are laid out again.
  void applyOpenCaptionTemplate(const QBOpenCaptionTemplatePtr& openTemplate, const QString& actionName);
  // The undo of every change above: restores the values given and registers its own reverse for
  // exactly those.
  void restoreOpenCaptionSettings(const QBOpenCaptionTemplatePtr& openTemplate, const QBOpenCaptionAreaPtr& area,
                                  std::optional<int64_t> maxLinesPerPage, std::optional<int64_t> verticalAlignment,
                                  std::optional<int64_t> horizontalAlignment,
                                  const std::optional<QBCaptionPageSnapshots>& pageSnapshots);
  void applyCaptionArea(const QBOpenCaptionAreaPtr& area) { applyCaptionArea(area, true); }
  void applyCaptionArea(const QBOpenCaptionAreaPtr& area, bool registersUndo);
  void applyOpenCaptionMaxLinesPerPage(int64_t count);
  // -1 (automatic) always applies: it is compared with the resolved alignment.
  void applyOpenCaptionVerticalAlignment(int64_t alignment);
  void applyOpenCaptionHorizontalAlignment(int64_t alignment);

  // --- Style snapshots: template copies per file, never saved ---
  static constexpr int64_t kNoSnapshotIndex = std::numeric_limits<int64_t>::max();
  // The open file's list (a fresh one after another file was opened).
  const std::vector<QBOpenCaptionTemplatePtr>& openCaptionSnapshots();
  int64_t openCaptionSnapshotCursor() { openCaptionSnapshots(); return openCaptionSnapshotCursor_; }
  void takeOpenCaptionSnapshot();
  // Negative steps back, others forward; kNoSnapshotIndex when there is none. Back from a style
  // changed since the cursor's snapshot returns to that snapshot first.
  int64_t openCaptionSnapshotIndexForStep(int64_t step);
  void recallOpenCaptionSnapshotAtIndex(int64_t index);
  void clearOpenCaptionSnapshots();

  // --- State ---
  // The viewer's drawing surfaces, owned by the window; set at launch.
  QObject* openCaptionLayer() const { return openCaptionLayer_; }
  void setOpenCaptionLayer(QObject* layer) { openCaptionLayer_ = layer; }
  QObject* openCaptionAreaOverlay() const { return openCaptionAreaOverlay_; }
  void setOpenCaptionAreaOverlay(QObject* overlay) { openCaptionAreaOverlay_ = overlay; }
  QObject* openCaptionPreviewLabel() const { return openCaptionPreviewLabel_; }
  void setOpenCaptionPreviewLabel(QObject* label) { openCaptionPreviewLabel_ = label; }

  // Trace lines of the layout search are logged; the full build logs every page when it ends.
  bool captionLayoutTrace() const { return captionLayoutTrace_; }
  bool captionLayoutSweep() const { return captionLayoutSweep_; }

  const std::vector<QBCaptionPagePtr>& pagesWithIssues() const { return pagesWithIssues_; }
  void setPagesWithIssues(std::vector<QBCaptionPagePtr> pages) { pagesWithIssues_ = std::move(pages); }

  // Set to an empty list at the start of every batch layout, to nothing by reset.
  std::optional<std::vector<QBCaptionLinePtr>>& captionLinesNew() { return captionLinesNew_; }
  std::optional<std::vector<QBCaptionPagePtr>>& captionPagesNew() { return captionPagesNew_; }

  const QBCaptionLinePtr& currentCaptionLine() const { return currentCaptionLine_; }
  void setCurrentCaptionLine(QBCaptionLinePtr line) { currentCaptionLine_ = std::move(line); }
  const QBCaptionPagePtr& currentCaptionPage() const { return currentCaptionPage_; }
  void setCurrentCaptionPage(QBCaptionPagePtr page) { currentCaptionPage_ = std::move(page); }
  qint64 currentCaptionPageIndex() const { return currentCaptionPageIndex_; }
  void setCurrentCaptionPageIndex(qint64 index) { currentCaptionPageIndex_ = index; }
  int64_t currentCaptionPageStartFrame() const { return currentCaptionPageStartFrame_; }
  void setCurrentCaptionPageStartFrame(int64_t frame) { currentCaptionPageStartFrame_ = frame; }
  int64_t currentCaptionPageEndFrame() const { return currentCaptionPageEndFrame_; }
  void setCurrentCaptionPageEndFrame(int64_t frame) { currentCaptionPageEndFrame_ = frame; }
  int64_t nextCaptionPageStartFrame() const { return nextCaptionPageStartFrame_; }
  void setNextCaptionPageStartFrame(int64_t frame) { nextCaptionPageStartFrame_ = frame; }

  double fontSize() const { return fontSize_; }
  void setFontSize(double size) { fontSize_ = size; }
  double lineSpacingOffset() const { return lineSpacingOffset_; }
  void setLineSpacingOffset(double offset) { lineSpacingOffset_ = offset; }

  bool gapBornWordsAreNewlyAuthored() const { return gapBornWordsAreNewlyAuthored_; }
  void setGapBornWordsAreNewlyAuthored(bool value) { gapBornWordsAreNewlyAuthored_ = value; }

  // The words that take part in the layout. In the verbatim words mode without overrides this is
  // the transcript's own word list, so insertions and deletions show in it at once; otherwise a
  // snapshot taken by the last preparation. Empty before the first preparation and after reset.
  const std::vector<QBWordPtr>& sourceWords() const;
  bool sourceWordsAreTranscriptWords() const { return sourceIsTranscript_; }

  // The start-word lists of the file's language (empty when it has none).
  const QStringList& startWords() const { return startWords_; }
  const QStringList& startWordsStrong() const { return startWordsStrong_; }
  const QStringList& startWordsUnitOpeners() const { return startWordsUnitOpeners_; }
  void setStartWords(QStringList words) { startWords_ = std::move(words); }
  void setStartWordsStrong(QStringList words) { startWordsStrong_ = std::move(words); }
  void setStartWordsUnitOpeners(QStringList words) { startWordsUnitOpeners_ = std::move(words); }
  // Folded word to start-word bits; nothing when the language has no lists.
  const std::optional<QHash<QString, uint32_t>>& startWordClassifications() const { return startWordClassifications_; }
  // The bits of a caption text, trimmed and folded; 0 when it has none.
  uint32_t startWordClassificationForText(const QString& captionText) const;

  // The hand-set timing carry, by anchor word uuid; filled only for the relayout that reads it.
  // An empty table is the same as none.
  QHash<QString, int64_t>& manualStartFrameForAnchorWordUUID() { return manualStartFrameForAnchorWordUUID_; }
  QHash<QString, int64_t>& manualEndFrameForAnchorWordUUID() { return manualEndFrameForAnchorWordUUID_; }
  QHash<QString, int64_t>& manualPositionForAnchorWordUUID() { return manualPositionForAnchorWordUUID_; }
  QHash<QString, int64_t>& verticalOffsetForWordUUID() { return verticalOffsetForWordUUID_; }
  QHash<QString, QString>& pageUUIDForAnchorWordUUID() { return pageUUIDForAnchorWordUUID_; }

  int64_t lyricsLineBudgetReduction() const { return lyricsLineBudgetReduction_; }
  void setLyricsLineBudgetReduction(int64_t value) { lyricsLineBudgetReduction_ = value; }
  bool pageScoreComparesBreaksWithinPage() const { return pageScoreComparesBreaksWithinPage_; }
  void setPageScoreComparesBreaksWithinPage(bool value) { pageScoreComparesBreaksWithinPage_ = value; }
  bool lineLayoutIsScopedToSinglePage() const { return lineLayoutIsScopedToSinglePage_; }
  void setLineLayoutIsScopedToSinglePage(bool value) { lineLayoutIsScopedToSinglePage_ = value; }
  const std::set<int64_t>& lineLayoutManualStartIndexes() const { return lineLayoutManualStartIndexes_; }
  void setLineLayoutManualStartIndexes(std::set<int64_t> indexes) { lineLayoutManualStartIndexes_ = std::move(indexes); }

  // Page snapshots (page uuid to page record) taken before a speaker rename.
  const std::optional<QBCaptionPageSnapshots>& pendingRenameCaptionPagesBefore() const {
    return pendingRenameCaptionPagesBefore_;
  }

 signals:
  // The page shown over the video changed, or must be drawn again.
  void captionDisplayChanged();

 private:
  // The ends of a speaker relayout: without a layout, the move flags, timeline and buttons; after
  // one, the display refreshed when pages changed, else the names of custom pages among the words.
  void refreshAfterSpeakerChangeWithoutLayout();
  bool finishSpeakerRelayout(bool changed, const std::vector<QBWordPtr>& words);
  QString language() const;
  QString lyricsFormat() const;
  const std::vector<QBWordPtr>& transcriptWords() const;
  const std::vector<QBSpeakerRangePtr>& speakerRanges() const;

  AppState& ad_;
  UserDefaults& defaults_;
  QBCaptionContextPtr context_;
  std::unique_ptr<QBCaptionLayer> captionLayer_;
  CaptionDisplayView* displayView_ = nullptr;
  CaptionDisplayPlayer* displayPlayer_ = nullptr;
  int64_t captionPageSearchCount_ = 0;
  // The hover preview's pages while the display searches them.
  std::vector<QBCaptionPagePtr> hoverDisplayPages_;
  const std::vector<QBCaptionPagePtr>& displayPages();
  void showCaptionPage(const QBCaptionPagePtr& page, int64_t index, const std::vector<QBCaptionPagePtr>& pages,
                       const MediaTime& frameTime, bool isForced, bool paused);
  QPointer<QObject> openCaptionLayer_;
  QPointer<QObject> openCaptionAreaOverlay_;
  QPointer<QObject> openCaptionPreviewLabel_;
  bool openCaptionAnimationPreviewUp_ = false;
  QBOpenCaptionTemplatePtr openCaptionHoverPreviewTemplate_;
  // The loop previews' state.
  std::vector<QBWordPtr> hoverPreviewWindowWords_;
  bool previewLooping_ = false;
  bool previewPlaying_ = false;
  bool previewSeeking_ = false;
  MediaTime previewLoopStart_ = MediaTime::invalid();
  MediaTime previewLoopEnd_ = MediaTime::invalid();
  MediaTime previewSavedTime_ = MediaTime::invalid();
  bool previewSavedMuted_ = false;
  std::function<void()> animationPreviewRestoreCompletion_;
  MainQueue::Token animationPreviewShowRequest_;
  void startPreviewLoopFrom(const MediaTime& start, const MediaTime& end);
  void setOpenCaptionPreviewLabelShown(bool shown);
  void runOpenCaptionAnimationPreviewRestoreCompletion();
  void cancelOpenCaptionAnimationPreviewShowRequest() { animationPreviewShowRequest_.cancel(); }
  void endHoverPreview(bool redisplays);
  std::vector<QBOpenCaptionTemplatePtr> openCaptionSnapshotsStorage_;
  int64_t openCaptionSnapshotCursor_ = -1;
  std::optional<QString> openCaptionSnapshotsFileUUID_;
  // The open file may be changed (not only viewed).
  bool openCaptionSettingsAreEditable() const;
  void redisplayCaptionAtPlayerTime();
  void persistCaptionSettings();
  void refreshCaptionControlsPanel();
  void markOpenCaptionAreaOverlayForRedraw();
  QBCaptionPageSnapshots snapshotsForAllCaptionPages();

  std::vector<QBCaptionPagePtr> pagesWithIssues_;
  std::optional<std::vector<QBCaptionLinePtr>> captionLinesNew_;
  std::optional<std::vector<QBCaptionPagePtr>> captionPagesNew_;
  static QBAttributedText assembleAttributed(const QBCaptionLine& line, const QVariantMap& attributes,
                                             const QBCaptionsManager* engine);
  friend QBAttributedText attributedAssembledWordsWithAttributes(const QBCaptionLine&, const QVariantMap&);

  QBCaptionLinePtr currentCaptionLine_;
  QBCaptionPagePtr currentCaptionPage_;
  qint64 currentCaptionPageIndex_ = -1;
  int64_t currentCaptionPageEndFrame_ = kNoFrame;
  int64_t currentCaptionPageStartFrame_ = kNoFrame;
  QBFilePtr file_;
  double fontSize_ = 0;
  double lineSpacingOffset_ = 0;
  bool gapBornWordsAreNewlyAuthored_ = false;
  int64_t nextCaptionPageStartFrame_ = kUnknownNextFrame;
  bool sourceIsTranscript_ = false;
  std::vector<QBWordPtr> ownSourceWords_;
  QStringList startWords_;
  QStringList startWordsStrong_;
  QStringList startWordsUnitOpeners_;
  QHash<QString, int64_t> manualStartFrameForAnchorWordUUID_;
  QHash<QString, int64_t> manualEndFrameForAnchorWordUUID_;
  QHash<QString, int64_t> manualPositionForAnchorWordUUID_;
  QHash<QString, int64_t> verticalOffsetForWordUUID_;
  QHash<QString, QString> pageUUIDForAnchorWordUUID_;
  int64_t lyricsLineBudgetReduction_ = 0;
  bool pageScoreComparesBreaksWithinPage_ = false;
  bool lineLayoutIsScopedToSinglePage_ = false;
  std::set<int64_t> lineLayoutManualStartIndexes_;
  std::optional<QHash<QString, uint32_t>> startWordClassifications_;
  bool captionLayoutTrace_ = false;
  bool captionLayoutSweep_ = false;
  // The source words by address when they are a snapshot (see isSourceWord).
  std::unordered_set<const QBWord*> sourceWordSet_;
  OpenCaptionEngine* openLayoutEngine_ = nullptr;
  OpenCaptionEngine* scratchOpenLayoutEngine_ = nullptr;
  CaptionTimelineViews* timelineViews_ = nullptr;
  CaptionEditingController* captionEditing_ = nullptr;
  // Speakers whose renames relay pages out, and the snapshot a pending rename took.
  std::unordered_set<const QBSpeaker*> observedSpeakers_;
  std::optional<QBCaptionPageSnapshots> pendingRenameCaptionPagesBefore_;
  RenamedSpeakerRestoreRegistrar renamedSpeakerRestoreRegistrar_;
};
