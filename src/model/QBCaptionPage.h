#pragma once

#include "model/QBModelFwd.h"
#include "model/QBProperty.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>

// Bits of QBCaptionPage::issueCategories.
enum QBCaptionIssueCategory : uint64_t {
  QBCaptionIssueCategoryReadingSpeed = 1,
  QBCaptionIssueCategoryDurationTooShort = 2,
  QBCaptionIssueCategoryDurationTooLong = 4,
  QBCaptionIssueCategoryShotChange = 8,
  QBCaptionIssueCategoryLineLength = 16,
  QBCaptionIssueCategoryTooManyLines = 32,
  QBCaptionIssueCategoryGapTooShort = 64,
};

// Bits of QBCaptionPage::manualTimingAdjustments: which edges were set by hand.
enum QBManualTimingAdjustment : uint64_t {
  QBManualTimingAdjustmentStart = 1,
  QBManualTimingAdjustmentEnd = 2,
};

// Position of a page: 10 x row + column; rows 0 bottom, 1 middle, 2 top; columns 0 left,
// 1 centre, 2 right.
enum QBCaptionPosition : int32_t {
  QBCaptionPositionBottomLeft = 0,
  QBCaptionPositionBottomCenter = 1,
  QBCaptionPositionBottomRight = 2,
  QBCaptionPositionMiddleLeft = 10,
  QBCaptionPositionMiddleCenter = 11,
  QBCaptionPositionMiddleRight = 12,
  QBCaptionPositionTopLeft = 20,
  QBCaptionPositionTopCenter = 21,
  QBCaptionPositionTopRight = 22,
};

// One caption on screen: a few lines shown from a start frame to an end frame of the video.
class QBCaptionPage {
 public:
  QBCaptionPage() = default;
  explicit QBCaptionPage(const QBCaptionContextPtr& context) : m_context(context) {}
  QBCaptionPage(const QBCaptionPage&) = delete;
  QBCaptionPage& operator=(const QBCaptionPage&) = delete;

  // The open file as the page sees it; set by whoever makes the page. Not owned.
  QB_WEAK_PROPERTY(QBCaptionContext, context, setContext)

  // The lines, top to bottom.
  QB_MUTABLE_PROPERTY(QList<QBCaptionLinePtr>, captionLines, setCaptionLines)
  QB_PROPERTY(double, cps, setCps, 0)  // characters per second (calculateReadingSpeed)
  QB_PROPERTY(uint64_t, issueCategories, setIssueCategories, 0)  // QBCaptionIssueCategory bits
  QB_PROPERTY(int32_t, position, setPosition, 0)                 // QBCaptionPosition
  QB_PROPERTY(int64_t, verticalOffset, setVerticalOffset, 0)     // percent, open captions
  // The view that draws the page on the timeline; not owned.
  QB_PROPERTY(QPointer<QObject>, timelineCaptionView, setTimelineCaptionView)
  QB_PROPERTY(QString, uuid, setUuid)  // key under captions/pages
  QB_PROPERTY(uint64_t, manualTimingAdjustments, setManualTimingAdjustments, 0)
  // uuids of the words that start a line by hand, in order, each once.
  QB_MUTABLE_PROPERTY(QStringList, manualLineStartUUIDs, setManualLineStartUUIDs)
  // The override whose custom pages include this page; null for ordinary pages.
  QB_WEAK_PROPERTY(QBCaptionWordsOverride, wordsOverride, setWordsOverride)
  // Open-caption animation phases; null for closed captions.
  QB_PROPERTY(QBOpenCaptionPageTimingPtr, openTiming, setOpenTiming)
  QB_PROPERTY(double, wpm, setWpm, 0)  // words per minute (calculateReadingSpeed)

 public:
  // Frames of the open file's video. The setters also store start / end in media
  // milliseconds, unless the context cannot convert (no usable frame duration, no context):
  // then start / end keep their previous values.
  int64_t startFrame() const { return m_startFrame; }
  void setStartFrame(int64_t frame);
  int64_t endFrame() const { return m_endFrame; }
  void setEndFrame(int64_t frame);
  int64_t start() const { return m_start; }
  int64_t end() const { return m_end; }

  // Recomputes wpm and cps and asks the timeline view to redraw; both 0 unless start < end.
  void calculateReadingSpeed();
  // Characters counted for cps: all UTF-16 code units of the assembled lines when the file's
  // setting counts spaces and punctuation, else those of characters that are neither.
  int64_t readingSpeedCharacterCount() const;
  // Words counted for wpm.
  int64_t wordCount() const;
  // Pieces of the text between whitespace and line breaks that hold a letter, mark or digit.
  static int64_t wordCountForText(const QString& text);
  // The assembled text of each line (prefix included), in line order.
  QStringList assembledLines() const;
  // All words of the lines, in line order.
  QList<QBWordPtr> words() const;
  // The first word of the first line with words, the last of the last; null without words.
  QBWordPtr firstWord() const;
  QBWordPtr lastWord() const;

 private:
  int64_t m_startFrame = 0;
  int64_t m_endFrame = 0;
  int64_t m_start = 0;
  int64_t m_end = 0;
};
