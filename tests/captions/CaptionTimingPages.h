#pragma once

// Pages for the timing tests, made without the application state: a context that converts frames
// at a fixed frame duration, and pages whose words carry the text and times a case needs.

#include <QString>
#include <QStringList>

#include <memory>

#include "model/MediaTime.h"
#include "model/QBCaptionContext.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBTimeConversions.h"
#include "model/QBWord.h"

namespace timingpages {

// Frames to milliseconds at a fixed frame duration, as the open file would answer; every
// character counts for the reading speed.
class FrameContext : public QBCaptionContext {
 public:
  explicit FrameContext(MediaTime frameDuration) : frameDuration_(frameDuration) {}
  int64_t convertFramesToMilliseconds(int64_t frame) const override {
    return qbtime::convertFramesToMilliseconds(frame, frameDuration_);
  }
  bool cpsIncludesSpacesAndPunctuation() const override { return true; }

 private:
  MediaTime frameDuration_;
};

struct PageShape {
  int64_t startFrame = 0;
  int64_t endFrame = 0;
  // One line per entry; the words (split at spaces) share the span from wordStartMs to wordEndMs
  // evenly, in order.
  QStringList lines;
  int64_t wordStartMs = 0;
  int64_t wordEndMs = 0;
  uint64_t manual = 0;
};

inline QBCaptionPagePtr makePage(const QBCaptionContextPtr& context, const PageShape& shape) {
  auto page = std::make_shared<QBCaptionPage>(context);
  QList<QStringList> lineWords;
  qsizetype count = 0;
  for (const QString& text : shape.lines) {
    lineWords.append(text.split(QLatin1Char(' '), Qt::SkipEmptyParts));
    count += lineWords.last().size();
  }
  const int64_t each = count > 0 ? (shape.wordEndMs - shape.wordStartMs) / count : 0;
  qsizetype index = 0;
  for (const QStringList& texts : lineWords) {
    auto line = std::make_shared<QBCaptionLine>(context);
    for (const QString& text : texts) {
      auto word = std::make_shared<QBWord>();
      word->setName(text);
      word->setNameCaption(text);
      word->setStart(shape.wordStartMs + index * each);
      word->setEnd(++index == count ? shape.wordEndMs : shape.wordStartMs + index * each);
      word->setCaptionPage(page);
      line->words().append(word);
    }
    page->captionLines().append(line);
  }
  page->setStartFrame(shape.startFrame);
  page->setEndFrame(shape.endFrame);
  page->setManualTimingAdjustments(shape.manual);
  page->calculateReadingSpeed();
  return page;
}

// "start-end" of each page, separated by spaces.
inline QString frames(const std::vector<QBCaptionPagePtr>& pages) {
  QStringList out;
  for (const auto& page : pages) out << QStringLiteral("%1-%2").arg(page->startFrame()).arg(page->endFrame());
  return out.join(QLatin1Char(' '));
}

}  // namespace timingpages
