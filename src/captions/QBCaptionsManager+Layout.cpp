// The captions manager's closed-caption layout: fragments and fragment groups of a speaker
// batch, the line and page search over each group, and the speaker-name prefixes.

#include "state/AppState.h"
#include "captions/CaptionLayoutEngine.h"
#include "captions/CaptionsLog.h"
#include "captions/QBCaptionSpeakerPrefixes.h"
#include "captions/QBCaptionsManager.h"
#include "captions/QBClosedCaptionLayout.h"
#include "model/QBCaptionSettings.h"
#include "model/QBFile.h"
#include "model/QBText.h"
#include "model/QBTimeConversions.h"

#include <QDebug>

// Feeds the manager's state to the closed-caption layout and to the speaker-prefix helpers, which
// do the actual work. closedCaptionLayout() builds a new layout object on each call from the
// current file, its settings and the manager's own fields, so a changed setting reaches the next
// call without any invalidation. Fragments made from one speaker's words are later flattened back
// into one word list plus index spans, the form in which the layout takes them. Both page methods
// then hand over captionPagesNew_, which they share and create when it is absent.
QBCaptionLayoutParameters QBCaptionsManager::captionLayoutParameters() const {
  QBCaptionLayoutParameters p;
  p.maxCharsPerLine = maxCharsPerLine();
  p.maxLinesPerPage = maxLinesPerPage();
  p.lyricsLineBudgetReduction = lyricsLineBudgetReduction_;
  p.lineLayoutManualStartIndexes = lineLayoutManualStartIndexes_;
  p.lineLayoutIsScopedToSinglePage = lineLayoutIsScopedToSinglePage_;
  p.pageScoreComparesBreaksWithinPage = pageScoreComparesBreaksWithinPage_;
  const QBFilePtr& file = ad_.currentFile();
  p.captionTypeClosed = file && file->captionType() == QLatin1String("closed");
  p.minGapMs = QBIntegerMax;  // no file, no frame duration: the "no value" sentinel
  if (file) {
    if (const QBCaptionSettingsPtr& settings = file->captionSettings()) {
      p.maxCharactersPerSecond = settings->maxCharactersPerSecond();
      p.maxWordsPerMinute = settings->maxWordsPerMinute();
      p.minCaptionDurationSeconds = settings->minCaptionDurationSeconds();
      const MediaTime frameDuration = file->videoFrameDuration();
      // The setting is in frames: it is adjusted for high frame rates first and converted to
      // milliseconds second, both with the same frame duration, so that the two steps agree.
      p.minGapMs = qbtime::convertFramesToMilliseconds(
          qbtime::convertFramesForHighFrameRate(settings->minGapFrames(), frameDuration), frameDuration);
    }
  }
  // The lambda captures nothing, so the parameters may outlive this manager.
  if (captionLayoutTrace_) p.trace = [](const QString& line) { qCInfo(lcCaptions).noquote() << line; };
  return p;
}

QBClosedCaptionLayout QBCaptionsManager::closedCaptionLayout() const {
  QBClosedCaptionLayoutEnvironment env;
  env.parameters = captionLayoutParameters();
  env.context = context_;
  const QBFilePtr file = ad_.currentFile();
  // The lambda holds its own file pointer, so a layout keeps converting with the file it was built
  // for even if the current file changes. Without a file each duration becomes 0 frames.
  env.millisecondsToFrames = [file](int64_t ms) {
    return file ? qbtime::convertMillisecondsToFrames(ms, file->videoFrameDuration()) : int64_t(0);
  };
  env.languageIsSpanish = file && qbtext::languageIs(file->language(), QStringLiteral("es"));
  return QBClosedCaptionLayout(std::move(env));
}

// The layout decides the splits and returns index runs into the batch; this turns each run into a
// fragment. A span with firstWord 3 and wordCount 2 takes batch[3] and batch[4], joins their
// captions with one space, starts with the first word and ends with the last. Each span must
// therefore hold at least one word.
std::vector<QBCaptionFragmentPtr> QBCaptionsManager::createCaptionFragmentsForSingleSpeakerWords(
    std::span<const QBWordPtr> words) const {
  const std::vector<QBWordPtr> batch(words.begin(), words.end());
  const auto spans = closedCaptionLayout().fragmentSpansForSingleSpeakerWords(batch);
  std::vector<QBCaptionFragmentPtr> fragments;
  fragments.reserve(spans.size());
  for (const auto& span : spans) {
    auto fragment = std::make_shared<QBCaptionFragment>();
    QStringList texts;
    for (int64_t i = span.firstWord; i < span.firstWord + span.wordCount; ++i) {
      const QBWordPtr& word = batch[static_cast<size_t>(i)];
      fragment->words.append(word);
      texts << word->nameCaption();
    }
    fragment->assembledWords = texts.join(QLatin1Char(' '));
    // Taken from the span, not measured on assembledWords, so later steps work with the length the
    // layout itself computed.
    fragment->length = span.length;
    fragment->start = fragment->words.first()->start();
    fragment->end = fragment->words.last()->end();
    fragments.push_back(std::move(fragment));
  }
  return fragments;
}

namespace {

// The words of consecutive fragments and each fragment's run among them.
void flattenFragments(const std::vector<QBCaptionFragmentPtr>& fragments, std::vector<QBWordPtr>& words,
                      std::vector<QBCaptionFragmentSpan>& spans) {
  for (const auto& fragment : fragments) {
    if (!fragment) continue;
    QBCaptionFragmentSpan span;
    // Read before the words are appended: after fragments of 3 and 2 words the third one starts at
    // index 5.
    span.firstWord = static_cast<int64_t>(words.size());
    span.wordCount = fragment->words.size();
    span.length = fragment->length;
    for (const auto& word : fragment->words) words.push_back(word);
    // A fragment without words gets no span, and having added no words it does not shift the
    // indexes of those after it.
    if (span.wordCount > 0) spans.push_back(span);
  }
}

}  // namespace

void QBCaptionsManager::appendCaptionPagesForFragments(const std::vector<QBCaptionFragmentPtr>& fragments,
                                                       const QString& speakerName) {
  std::vector<QBWordPtr> words;
  std::vector<QBCaptionFragmentSpan> spans;
  flattenFragments(fragments, words, spans);
  // The vector must exist before it is dereferenced below; pages collected by earlier calls are
  // kept.
  if (!captionPagesNew_) captionPagesNew_ = std::vector<QBCaptionPagePtr>{};
  closedCaptionLayout().appendCaptionPagesForFragments(words, spans, speakerName, *captionPagesNew_);
}

void QBCaptionsManager::layoutFragmentGroupAsCaptionPages(const std::vector<QBCaptionFragmentPtr>& fragments,
                                                          const QString& speakerName, bool isFirstFragmentInRange) {
  std::vector<QBWordPtr> words;
  std::vector<QBCaptionFragmentSpan> spans;
  flattenFragments(fragments, words, spans);
  if (!captionPagesNew_) captionPagesNew_ = std::vector<QBCaptionPagePtr>{};
  closedCaptionLayout().layoutFragmentGroupAsCaptionPages(words, spans, speakerName, isFirstFragmentInRange,
                                                          *captionPagesNew_);
}

QString QBCaptionsManager::formattedSpeakerPrefixForName(const QString& name, const QString& mode) const {
  return QBCaptionSpeakerPrefixes::formattedSpeakerPrefixForName(name, mode);
}

QString QBCaptionsManager::formattedSpeakerPrefixForRange(const QBSpeakerRangePtr& range, const QString& mode) const {
  return QBCaptionSpeakerPrefixes::formattedSpeakerPrefixForRange(range, mode, isCaptionTypeOpen(),
                                                                  lyricsNoteString());
}

bool QBCaptionsManager::speakerPrefixLengthChangesFromMode(const QString& fromMode, const QString& toMode) const {
  return QBCaptionSpeakerPrefixes::speakerPrefixLengthChangesFromMode(speakerRanges(), fromMode, toMode,
                                                                      isCaptionTypeOpen(), lyricsNoteString());
}

// Works on the loaded pages in place and finds each speaker by time in milliseconds. Without a
// file the mode is a null string.
void QBCaptionsManager::applySpeakerNamesToLoadedCaptionPages() {
  if (!ad_.captionPages()) return;
  const QBFilePtr& file = ad_.currentFile();
  const QString mode = file ? file->captionsSpeakerMode() : QString();
  QBCaptionSpeakerPrefixes::applySpeakerNamesToCaptionPages(
      *ad_.captionPages(), mode, [this](int64_t ms) { return speakerRangeAtTime(ms); }, isCaptionTypeOpen(),
      lyricsNoteString());
}
