/*
 * Sets up and resets the caption engine, answers basic questions about the open file and prepares
 * the source words that the layout works on. The preparation chooses between the live transcript
 * and a private snapshot, then writes caption texts, start-word flags, silences and break weights
 * to the words. sourceWords and isSourceWord answer from that choice, so they are only as current
 * as the last preparation. Pages and lines reach the same engine through the context class, which
 * holds a reference to it.
 */
#include "captions/QBCaptionsManager.h"

#include <algorithm>

#include "state/AppState.h"
#include "state/DefaultsKeys.h"
#include "captions/CaptionTextHelpers.h"
#include "captions/CaptionWordText.h"
#include "captions/QBCaptionLayer.h"
#include "model/QBCaptionSettings.h"
#include "model/QBCaptionWordsOverride.h"
#include "model/QBText.h"
#include "model/QBTimeConversions.h"
#include "platform/system/UserDefaults.h"

namespace {

// The accessors below return references, so the empty answer has to be an object that outlives the
// call.
const std::vector<QBWordPtr> kNoWords;
const std::vector<QBSpeakerRangePtr> kNoRanges;

}  // namespace

int64_t QBCaptionEngineContext::convertFramesToMilliseconds(int64_t frame) const {
  const QBFilePtr& file = engine_.ad().currentFile();
  // Without a file there is no frame duration to convert with. The result is then a marker, not a
  // time, and should not enter arithmetic.
  if (!file) return QBIntegerMax;
  return qbtime::convertFramesToMilliseconds(frame, file->videoFrameDuration());
}

bool QBCaptionEngineContext::cpsIncludesSpacesAndPunctuation() const {
  const QBFilePtr& file = engine_.ad().currentFile();
  return file && file->captionSettings() && file->captionSettings()->cpsIncludesSpacesAndPunctuation();
}

bool QBCaptionEngineContext::isLyricsLine(const QBCaptionLine& line) const { return engine_.isLyricsLine(line); }

std::optional<QString> QBCaptionEngineContext::lyricsPageStartCapitalizedText(const QString& text) const {
  return engine_.lyricsPageStartCapitalizedText(text);
}

QString QBCaptionEngineContext::applyLyricsAssemblyRulesToLine(const QBCaptionLine& line, const QString& text) const {
  return engine_.applyLyricsAssemblyRulesToLine(line, text);
}

// The context is created while the manager is still under construction, which works because its
// constructor only stores the reference. It is shared with pages and lines, so none of them may
// ask it anything once the manager is gone.
QBCaptionsManager::QBCaptionsManager(AppState& ad, UserDefaults& defaults, QObject* parent)
    : QObject(parent),
      ad_(ad),
      defaults_(defaults),
      context_(std::make_shared<QBCaptionEngineContext>(*this)),
      captionLayer_(std::make_unique<QBCaptionLayer>(this)) {
  currentCaptionPageIndex_ = -1;
  captionLayoutTrace_ = defaults.boolForKey(DefaultsKeys::QBCaptionLayoutTrace);
  captionLayoutSweep_ = defaults.boolForKey(DefaultsKeys::QBCaptionLayoutSweep);
  resetCaptionFastHighlightTiming();
}

// Defined here because the header only declares QBCaptionLayer, and destroying the unique_ptr
// needs the complete type.
QBCaptionsManager::~QBCaptionsManager() = default;

// Does not change what the methods below read: limits, caption type and preparation go by the
// shared state's current file.
void QBCaptionsManager::setFile(QBFilePtr file) { file_ = std::move(file); }

void QBCaptionsManager::reset() {
  dropOpenCaptionPreviews();
  file_.reset();
  currentCaptionPage_.reset();
  currentCaptionLine_.reset();
  // With the flag off and the own list empty, sourceWords answers nothing. Left on, it would go on
  // showing the transcript.
  sourceIsTranscript_ = false;
  ownSourceWords_.clear();
  sourceWordSet_.clear();
  startWords_.clear();
  startWordsStrong_.clear();
  startWordsUnitOpeners_.clear();
  startWordClassifications_.reset();
  captionLinesNew_.reset();
  captionPagesNew_.reset();
  currentCaptionPageIndex_ = -1;
  // Forces the next preparation to run in full, since the flags and lists it would build on are
  // gone.
  preparedSourceKey_.reset();
  resetCaptionFastHighlightTiming();
}

void QBCaptionsManager::resetCaptionFastHighlightTiming() {
  currentCaptionPageStartFrame_ = kNoFrame;
  currentCaptionPageEndFrame_ = kNoFrame;
  nextCaptionPageStartFrame_ = kUnknownNextFrame;
}

const std::vector<QBWordPtr>& QBCaptionsManager::transcriptWords() const {
  return ad_.words() ? *ad_.words() : kNoWords;
}

const std::vector<QBSpeakerRangePtr>& QBCaptionsManager::speakerRanges() const {
  return ad_.speakerRanges() ? *ad_.speakerRanges() : kNoRanges;
}

// Relies on the ranges being sorted by start. With starts 0, 5000 and 9000 and the time 5000, the
// search tests 5000 (lower becomes 2), then 9000 (upper becomes 2), and returns the second range.
QBSpeakerRangePtr QBCaptionsManager::speakerRangeAtTime(qint64 milliseconds) const {
  const std::vector<QBSpeakerRangePtr>& ranges = speakerRanges();
  // The first range that starts after the time; the range before it holds the time.
  size_t lower = 0;
  size_t upper = ranges.size();
  while (lower < upper) {
    const size_t middle = lower + (upper - lower) / 2;
    // The equality gives a range its own first millisecond; among ranges with the same start, the
    // last one wins.
    if (ranges[middle]->start() <= milliseconds) {
      lower = middle + 1;
    } else {
      upper = middle;
    }
  }
  return lower == 0 ? nullptr : ranges[lower - 1];
}

// Answers 0 without a file or settings, which a caller cannot tell from a stored 0.
int64_t QBCaptionsManager::maxCharsPerLine() const {
  const QBFilePtr& file = ad_.currentFile();
  return file && file->captionSettings() ? file->captionSettings()->maxCharactersPerLine() : 0;
}

int64_t QBCaptionsManager::maxLinesPerPage() const {
  const QBFilePtr& file = ad_.currentFile();
  return file && file->captionSettings() ? file->captionSettings()->maxLinesPerPage() : 0;
}

bool QBCaptionsManager::isCaptionTypeOpen() const {
  const QBFilePtr& file = ad_.currentFile();
  return file && file->captionType() == QLatin1String("open");
}

// Returns a reference, not a copy: the next preparation or reset may change the list behind it, so
// don't hold it across either.
const std::vector<QBWordPtr>& QBCaptionsManager::sourceWords() const {
  return sourceIsTranscript_ ? transcriptWords() : ownSourceWords_;
}

bool QBCaptionsManager::isInsideGroupAtIndex(int64_t i, std::span<const QBWordPtr> words) {
  return captionwords::isInsideGroupAtIndex(i, words);
}

bool QBCaptionsManager::isNonFinalRepeatAtIndex(int64_t i, std::span<const QBWordPtr> words) {
  return captionwords::isNonFinalRepeatAtIndex(i, words);
}

// Entries come from the general list alone; the other two only add bits. A word in all three gets
// 1 + 2 + 4 = 7, one in the general and strong lists gets 3. A unit opener that is not strong
// stays at 1, and a strong word missing from the general list gets no entry.
void QBCaptionsManager::rebuildStartWordClassifications() {
  if (startWords_.isEmpty()) {
    startWordClassifications_.reset();
    return;
  }
  QSet<QString> strong;
  for (const QString& word : startWordsStrong_) strong.insert(captiontext::foldedStartWordKey(word));
  QSet<QString> unitOpeners;
  for (const QString& word : startWordsUnitOpeners_) unitOpeners.insert(captiontext::foldedStartWordKey(word));
  QHash<QString, uint32_t> classifications;
  for (const QString& word : startWords_) {
    const QString key = captiontext::foldedStartWordKey(word);
    uint32_t value = kStartWord;
    if (strong.contains(key)) {
      value |= kStrongStartWord;
      if (unitOpeners.contains(key)) value |= kUnitOpener;
    }
    // Words that fold to the same key overwrite each other harmlessly, as the bits depend on the
    // key alone.
    classifications.insert(key, value);
  }
  startWordClassifications_ = std::move(classifications);
}

uint32_t QBCaptionsManager::startWordClassificationForText(const QString& captionText) const {
  if (!startWordClassifications_) return 0;
  const QString trimmed = captiontext::trimmedWordText(captionText);
  if (trimmed.isEmpty()) return 0;
  // The key must be folded by the same function as in the rebuild, or listed words would not be
  // found.
  return startWordClassifications_->value(captiontext::foldedStartWordKey(trimmed), 0);
}

// The order of the steps matters: flags are looked up by caption text, so the texts come first,
// and silences and break weights need the final choice of source words.
void QBCaptionsManager::prepareCaptionSourceWordsForLayout() {
  const QBFilePtr& file = ad_.currentFile();
  const QString language = file ? file->language() : QString();
  const QString wordsMode = file ? file->wordsMode() : QString();

  // 1. The start-word lists of the file's language.
  startWords_ = ad_.startWords().value(language);
  startWordsStrong_ = ad_.startWordsStrong().value(language);
  startWordsUnitOpeners_ = ad_.startWordsUnitOpeners().value(language);
  rebuildStartWordClassifications();

  // 2.-3. The transcript itself, or in the clean words mode the clean transcript's words.
  const std::vector<QBWordPtr>& transcript = transcriptWords();
  const std::vector<QBSpeakerRangePtr>& ranges = speakerRanges();
  if (wordsMode == QLatin1String("clean")) {
    sourceIsTranscript_ = false;
    ownSourceWords_ = captionwords::createCleanTranscriptData(transcript, ranges, language);
  } else {
    sourceIsTranscript_ = true;
    ownSourceWords_.clear();
  }

  // 4. The caption text of every transcript word (in the clean mode step 3 has just made the
  // clean texts current).
  captionwords::assignNameCaptionForWords(transcript, ranges, wordsMode);

  // 5. Overridden words show custom pages instead.
  if (ad_.captionWordsOverrides() && !ad_.captionWordsOverrides()->empty()) {
    // Collected in a separate list because sourceWords() may be ownSourceWords_ itself, which must
    // not change while it is being walked.
    std::vector<QBWordPtr> kept;
    for (const QBWordPtr& word : sourceWords()) {
      if (!word->isOverridden()) kept.push_back(word);
    }
    // From here on the source is a snapshot, even in the verbatim mode, so later transcript
    // insertions show only after another preparation.
    sourceIsTranscript_ = false;
    ownSourceWords_ = std::move(kept);
  }
  // Bound only now, after the overrides may have switched the list; an earlier reference could
  // name the wrong one.
  const std::vector<QBWordPtr>& source = sourceWords();
  sourceWordSet_.clear();
  if (!sourceIsTranscript_) {
    sourceWordSet_.reserve(source.size());
    for (const QBWordPtr& word : source) sourceWordSet_.insert(word.get());
  }

  // 6. Start-word flags. All three are cleared first, so a word edited out of the lists loses
  // them at the next preparation.
  for (const QBWordPtr& word : source) {
    // For example, bits of 3 set the first two flags and clear the third; 0 clears all three.
    const uint32_t bits = startWordClassificationForText(word->nameCaption());
    word->setIsStartWord(bits != 0);
    word->setIsStrongStartWord((bits & kStrongStartWord) != 0);
    word->setIsUnitOpenerStartWord((bits & kUnitOpener) != 0);
  }

  // 7. The silence before each source word.
  assignLayoutGaps(0, 0, source.size(), nullptr);

  // 8. Break weights.
  captionwords::calculateBreakWeightsForWords(source);
  // Recorded last, once every step is done, because the incremental preparation builds on these
  // results.
  rememberFullSourcePreparation();
}

bool QBCaptionsManager::isSourceWord(const QBWord& word) const {
  // The transcript's own list holds every live word; a snapshot is marked in the set.
  return sourceIsTranscript_ ? !word.deleted() : sourceWordSet_.count(&word) != 0;
}

// Judged by the first line alone; a null page or one emptied of its lines is not custom.
bool QBCaptionsManager::isCustomCaptionPage(const QBCaptionPagePtr& page) const {
  return page && !page->captionLines().isEmpty() && page->captionLines().first()->isCustom();
}


#include "moc_QBCaptionsManager.cpp"
