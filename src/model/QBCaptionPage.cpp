/*
 * Keeps a page's times in frames and milliseconds, derives its reading speeds and gathers text and
 * words from its lines. Setting a frame updates the matching millisecond time, and the speeds are
 * computed from those milliseconds. The setters do not refresh the speeds, so
 * calculateReadingSpeed has to be called after the times or lines change. Null lines are tolerated
 * throughout.
 */
#include "model/QBCaptionPage.h"

#include "model/QBCaptionContext.h"
#include "model/QBCaptionLine.h"
#include "model/QBText.h"
#include "model/RecordTimes.h"
#include "model/QBWord.h"

#include <QMetaObject>

void QBCaptionPage::setStartFrame(int64_t frame) {
  if (m_startFrame != frame) recordtimes::noteChange();
  m_startFrame = frame;
  // Runs even for an unchanged frame, so setting the same frame again refreshes the milliseconds
  // after the context or its frame duration has changed.
  if (const QBCaptionContextPtr ctx = context()) {
    const int64_t ms = ctx->convertFramesToMilliseconds(frame);
    if (ms != QBIntegerMax) m_start = ms;
  }
}

void QBCaptionPage::setEndFrame(int64_t frame) {
  if (m_endFrame != frame) recordtimes::noteChange();
  m_endFrame = frame;
  if (const QBCaptionContextPtr ctx = context()) {
    const int64_t ms = ctx->convertFramesToMilliseconds(frame);
    // The marker for "no conversion" must not be stored: as an end time it would give a huge
    // duration and speeds near 0.
    if (ms != QBIntegerMax) m_end = ms;
  }
}

void QBCaptionPage::calculateReadingSpeed() {
  if (m_start < m_end) {
    // The difference of two millisecond times fits a double exactly enough for a speed.
    const double duration = static_cast<double>(m_end) - static_cast<double>(m_start);
    // 5 words and 30 characters over 2000 ms give 5 * 60000 / 2000 = 150 wpm and 30 * 1000 / 2000
    // = 15 cps.
    m_wpm = static_cast<double>(wordCount()) * 60000.0 / duration;
    m_cps = static_cast<double>(readingSpeedCharacterCount()) * 1000.0 / duration;
    // The timeline view redraws itself through its update slot; the model does not know
    // widgets, so it asks by name.
    if (QObject* view = m_timelineCaptionView.data()) {
      // Looked up first because invoking a method the view does not have fails with a runtime
      // warning.
      if (view->metaObject()->indexOfMethod("update()") >= 0) {
        QMetaObject::invokeMethod(view, "update", Qt::DirectConnection);
      }
    }
  } else {
    m_wpm = 0;
    m_cps = 0;
  }
}

int64_t QBCaptionPage::readingSpeedCharacterCount() const {
  const QBCaptionContextPtr ctx = context();
  const bool includeAll = ctx && ctx->cpsIncludesSpacesAndPunctuation();
  int64_t count = 0;
  for (const QString& line : assembledLines()) {
    if (includeAll) {
      count += line.size();
      continue;
    }
    for (qsizetype i = 0; i < line.size();) {
      const qbtext::CodePoint cp = qbtext::codePointAt(line, i);
      // Adds code units, not characters, to match line.size() above: a surrogate pair counts 2 in
      // both modes.
      if (!qbtext::isWhitespaceOrPunctuation(cp.value)) count += cp.units;
      i += cp.units;
    }
  }
  return count;
}

int64_t QBCaptionPage::wordCount() const {
  int64_t count = 0;
  for (const QBCaptionLinePtr& line : m_captionLines) {
    if (!line) continue;
    count += wordCountForText(line->speakerName());
    if (line->customText()) {
      count += wordCountForText(line->customText()->text);
    } else {
      // Counts word objects, so a word holding only punctuation still counts here, though it would
      // not in custom text.
      count += line->words().size();
    }
  }
  return count;
}

int64_t QBCaptionPage::wordCountForText(const QString& text) {
  int64_t count = 0;
  bool inPiece = false;
  bool pieceCounts = false;
  // The extra pass at i == size closes the last piece. "Well - 2 go" has four pieces and counts 3,
  // as the dash holds nothing alphanumeric.
  for (qsizetype i = 0; i <= text.size();) {
    char32_t c = 0;
    qsizetype units = 1;
    const bool atEnd = i == text.size();
    if (!atEnd) {
      const qbtext::CodePoint cp = qbtext::codePointAt(text, i);
      c = cp.value;
      units = cp.units;
    }
    if (atEnd || qbtext::isWhitespaceOrNewline(c)) {
      if (inPiece && pieceCounts) ++count;
      inPiece = false;
      pieceCounts = false;
      if (atEnd) break;
    } else {
      inPiece = true;
      if (qbtext::isAlphanumeric(c)) pieceCounts = true;
    }
    i += units;
  }
  return count;
}

QStringList QBCaptionPage::assembledLines() const {
  QStringList lines;
  lines.reserve(m_captionLines.size());
  // A null line keeps an empty entry, so indexes match captionLines.
  for (const QBCaptionLinePtr& line : m_captionLines) lines.append(line ? line->assembledWords() : QString());
  return lines;
}

QBWordPtr QBCaptionPage::firstWord() const {
  for (const QBCaptionLinePtr& line : m_captionLines) {
    if (line && !line->words().isEmpty()) return line->words().first();
  }
  return nullptr;
}

QBWordPtr QBCaptionPage::lastWord() const {
  for (auto it = m_captionLines.crbegin(); it != m_captionLines.crend(); ++it) {
    if (*it && !(*it)->words().isEmpty()) return (*it)->words().last();
  }
  return nullptr;
}

QList<QBWordPtr> QBCaptionPage::words() const {
  QList<QBWordPtr> all;
  for (const QBCaptionLinePtr& line : m_captionLines) {
    if (line) all.append(line->words());
  }
  return all;
}
