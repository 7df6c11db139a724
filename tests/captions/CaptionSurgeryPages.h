#pragma once

// Page lists for the page surgery tests, made without the application state from a one-line
// picture of the pages, and a dump of pages in the same picture.
//
// Picture: pages separated by " / ", lines by "|", words by spaces, e.g. "a1 a2|^a3 {SE} / #c / b4".
//   - Word i (counted over the whole picture) starts at i seconds and lasts 800 ms: frames 25 i to
//     25 i + 20 at 25 frames per second. Its name is the token without marks; its speaker range is
//     given by the name's first letter, a new range starting at each change of letter.
//   - "_x" is a transcript and source word on no page; "^x" a hand-set line start of its page.
//   - "{S}", "{E}", "{SE}" after a page: its hand-set start / end bits.
//   - "#c" alone is a custom page, "()" a page without lines, each taking the slot of one word
//     (frames 25 i to 25 i + 20).
//   - A page spans from its first word's start frame to its last word's end frame.
// Pages get uuids "p0", "p1", ...; pages and lines made by the surgery "n0", "n1", ...

#include <QHash>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <vector>

#include "CaptionTimingPages.h"
#include "captions/CaptionPageSurgery.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBSpeakerRange.h"
#include "model/QBStyledText.h"
#include "model/QBWord.h"

namespace surgerypages {

inline const MediaTime k25 = MediaTime::make(1, 25);

struct Doc {
  std::vector<QBWordPtr> words;
  std::vector<QBCaptionPagePtr> pages;
  std::vector<QBSpeakerRangePtr> ranges;
  QBCaptionContextPtr context = std::make_shared<timingpages::FrameContext>(k25);
  CaptionPageSurgery::Environment env;
  int made = 0;
  QStringList logLines;

  QBWordPtr word(const QString& name) const {
    for (const QBWordPtr& w : words)
      if (w->name() == name) return w;
    return nullptr;
  }
  QBCaptionPagePtr pageOf(const QString& name) const {
    const QBWordPtr w = word(name);
    return w ? w->captionPage() : nullptr;
  }
};

// A Doc from a picture, with an environment of 25 frames per second, a gap of 2 frames, no hold,
// no minimum duration and no cuts; the page maker lays a run out as one page of one line.
inline std::unique_ptr<Doc> makeDoc(const QString& picture) {
  auto doc = std::make_unique<Doc>();
  Doc& d = *doc;
  int64_t slot = 0;
  QChar rangeLetter;
  for (QString pageText : picture.split(QStringLiteral(" / "), Qt::SkipEmptyParts)) {
    uint64_t manual = 0;
    const qsizetype brace = pageText.indexOf(QLatin1Char('{'));
    if (brace >= 0) {
      const QString bits = pageText.mid(brace);
      if (bits.contains(QLatin1Char('S'))) manual |= QBManualTimingAdjustmentStart;
      if (bits.contains(QLatin1Char('E'))) manual |= QBManualTimingAdjustmentEnd;
      pageText = pageText.left(brace).trimmed();
    }
    auto page = std::make_shared<QBCaptionPage>(d.context);
    page->setUuid(QStringLiteral("p%1").arg(d.pages.size()));
    page->setPosition(QBCaptionPositionBottomCenter);
    if (pageText == QLatin1String("#c") || pageText == QLatin1String("()")) {
      if (pageText == QLatin1String("#c")) {
        auto line = std::make_shared<QBCaptionLine>(d.context);
        line->setCustomText(QBStyledText(QStringLiteral("[Music]")));
        page->captionLines().append(line);
      }
      page->setStartFrame(25 * slot);
      page->setEndFrame(25 * slot + 20);
      ++slot;
      d.pages.push_back(page);
      continue;
    }
    for (const QString& lineText : pageText.split(QLatin1Char('|'))) {
      auto line = std::make_shared<QBCaptionLine>(d.context);
      for (QString token : lineText.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const bool off = token.startsWith(QLatin1Char('_'));
        const bool start = token.startsWith(QLatin1Char('^'));
        if (off || start) token = token.mid(1);
        auto w = std::make_shared<QBWord>();
        w->setName(token);
        w->setNameCaption(token);
        w->setUuid(QStringLiteral("w%1").arg(d.words.size()));
        w->setStart(1000 * slot);
        w->setEnd(1000 * slot + 800);
        ++slot;
        if (token.at(0) != rangeLetter) {
          rangeLetter = token.at(0);
          auto range = std::make_shared<QBSpeakerRange>();
          range->setUuid(QString(rangeLetter));
          range->setStart(w->start());
          d.ranges.push_back(range);
        }
        d.words.push_back(w);
        if (off) continue;
        if (start) page->manualLineStartUUIDs().append(w->uuid());
        line->words().append(w);
        w->setCaptionPage(page);
      }
      if (!line->words().isEmpty()) page->captionLines().append(line);
    }
    if (page->captionLines().isEmpty()) continue;
    const QList<QBWordPtr> pageWords = page->words();
    page->setStartFrame(pageWords.first()->start() / 40);
    page->setEndFrame(pageWords.last()->end() / 40);
    page->setManualTimingAdjustments(manual);
    d.pages.push_back(page);
  }

  QBCaptionTiming& t = d.env.timing;
  t.frameDuration = k25;
  t.hasCaptionSettings = true;
  t.captionTypeIsClosed = true;
  t.minGapFrames = 2;
  t.lengthFloorFrames = 5;
  t.cageFrames = 8;
  Doc* self = &d;
  t.speakerRangeAtTime = [self](int64_t ms) -> QBSpeakerRangePtr {
    QBSpeakerRangePtr found;
    for (const QBSpeakerRangePtr& r : self->ranges)
      if (r->start() <= ms) found = r;
    return found;
  };
  t.log = [self](const QString& line) { self->logLines << line; };
  d.env.context = d.context;
  d.env.createUUID = [self] { return QStringLiteral("n%1").arg(self->made++); };
  d.env.sourceWords = d.words;
  d.env.transcriptWords = d.words;
  d.env.mediaEndFrame = 25 * slot + 100;
  d.env.createCaptionPagesForWords = [self](const std::vector<QBWordPtr>& run, int64_t previousEnd, int64_t nextStart) {
    self->logLines << QStringLiteral("maker %1 %2").arg(previousEnd).arg(nextStart);
    auto page = std::make_shared<QBCaptionPage>(self->context);
    page->setUuid(QStringLiteral("n%1").arg(self->made++));
    auto line = std::make_shared<QBCaptionLine>(self->context);
    for (const QBWordPtr& w : run) line->words().append(w);
    page->captionLines().append(line);
    page->setStartFrame(self->env.timing.millisecondsToFrames(run.front()->start()));
    page->setEndFrame(self->env.timing.millisecondsToFrames(run.back()->end()));
    return std::vector<QBCaptionPagePtr>{page};
  };
  return doc;
}

// The pictured form of pages with their frames: "[0-70 SE] a1 a2|^a3 / [75-95] #c". A word whose
// page is not the page that holds it is marked "!", a line without words that is no custom line
// "()", a page without lines "(none)".
inline QString dump(const std::vector<QBCaptionPagePtr>& pages) {
  QStringList out;
  for (const QBCaptionPagePtr& page : pages) {
    QString bits;
    if (page->manualTimingAdjustments() & QBManualTimingAdjustmentStart) bits += QLatin1Char('S');
    if (page->manualTimingAdjustments() & QBManualTimingAdjustmentEnd) bits += QLatin1Char('E');
    QString text = QStringLiteral("[%1-%2%3] ")
                       .arg(page->startFrame())
                       .arg(page->endFrame())
                       .arg(bits.isEmpty() ? QString() : QLatin1Char(' ') + bits);
    QStringList lines;
    for (const QBCaptionLinePtr& line : page->captionLines()) {
      if (line->isCustom()) {
        lines << QStringLiteral("#c");
        continue;
      }
      QStringList words;
      for (const QBWordPtr& w : line->words()) {
        QString name = w->name();
        if (page->manualLineStartUUIDs().contains(w->uuid())) name.prepend(QLatin1Char('^'));
        if (w->captionPage() != page) name.append(QLatin1Char('!'));
        words << name;
      }
      lines << (words.isEmpty() ? QStringLiteral("()") : words.join(QLatin1Char(' ')));
    }
    text += lines.isEmpty() ? QStringLiteral("(none)") : lines.join(QLatin1Char('|'));
    out << text;
  }
  return out.join(QStringLiteral(" / "));
}

}  // namespace surgerypages
