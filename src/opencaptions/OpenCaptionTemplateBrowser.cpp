/*
 * Supplies the data and pictures a template list needs, without any widget: free functions that
 * keep no state between calls. The list, filter, hit-test and ring functions work on plain values.
 * The thumbnail path goes further: it copies a template, builds an unsaved sample page, lays it
 * out with a private engine and scales the rendered frame onto a grey image.
 */
#include "OpenCaptionTemplateBrowser.h"

#include <QCoreApplication>
#include <QPainter>
#include <cmath>

#include "captions/QBCaptionsManager.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBTimeConversions.h"
#include "model/QBWord.h"
#include "opencaptions/OpenCaptionAreas.h"
#include "opencaptions/QBOpenCaptionLayoutEngine.h"
#include "opencaptions/QBOpenCaptionRenderer.h"
#include "opencaptions/QBOpenCaptionTemplate.h"

namespace openCaptionTemplateBrowser {

namespace {

// The frame the sample is drawn in, and the 16:9 area's aspect multiplier.
constexpr double kFrameWidth = 640;
constexpr double kFrameHeight = 360;
constexpr double kLandscapeAspect = 0.5625;
constexpr qint64 kSampleWordMs = 400;

}  // namespace

// Null saved templates are skipped. The others are copied, so a change to an entry's style does
// not reach the saved template it came from.
std::vector<Entry> entries(const std::vector<QBOpenCaptionTemplatePtr>& savedTemplates) {
  std::vector<Entry> list;
  for (const QBOpenCaptionTemplatePtr& saved : savedTemplates) {
    if (saved) list.push_back({saved->copy(), true});
  }
  for (const QBOpenCaptionTemplatePtr& builtIn : QBOpenCaptionTemplate::builtInTemplates()) list.push_back({builtIn, false});
  return list;
}

qint64 filterFromStoredValue(const QVariant& stored) {
  // The settings file gives numbers back as their text after a restart, so a whole-number text
  // counts as the number; anything else (a flag, a word) selects All.
  if (!stored.isValid() || stored.typeId() == QMetaType::Bool) return kFilterAll;
  // Text such as "1.5" or an empty string fails the conversion, and a whole number outside the
  // three tags, such as 7, is refused below. Both end as All, so a stale setting cannot hide the
  // whole list.
  bool number = false;
  const qint64 tag = stored.toString().trimmed().toLongLong(&number);
  if (!number) return kFilterAll;
  return tag == kFilterAll || tag == 0 || tag == 1 ? tag : kFilterAll;
}

bool isShown(qint64 displayType, qint64 filter) { return filter == kFilterAll || displayType == filter; }

qint64 cellIndexAtY(double y, const std::vector<Cell>& cells) {
  for (size_t i = 0; i < cells.size(); ++i) {
    // Neighbouring cells share a boundary halfway across their gap. With cells at 0 to 100 and 108
    // to 208 it is 104: y = 104 gives the first cell and 104.5 the second. The cells must be in
    // ascending order for this.
    const double upper = i == 0 ? cells[i].top : (cells[i - 1].bottom + cells[i].top) / 2;
    const double lower = i + 1 == cells.size() ? cells[i].bottom : (cells[i].bottom + cells[i + 1].top) / 2;
    if (y > upper && y <= lower) return cells[i].tag;
  }
  return -1;
}

RingState ringFor(qint64 index, const QString& uuid, const QString& currentUUID, bool currentModified,
                  qint64 hoveredIndex) {
  const bool current = !currentModified && !currentUUID.isEmpty() && uuid == currentUUID;
  // Hover is tested first, so the current template shows the hover ring while the pointer is over
  // it.
  if (index == hoveredIndex) return {3, Ring::Hover};
  if (current) return {3, Ring::Brand};
  return {};
}

QStringList sampleWordTexts(qint64 displayType) {
  const QString text = displayType == 1 ? QCoreApplication::translate("OpenCaptionStyle", "Captions!")
                                        : QCoreApplication::translate("OpenCaptionStyle", "Great captions start here.");
  // The translated text is split at single spaces, so the number of sample words depends on the
  // language, and callers must take it from the list.
  return text.split(u' ');
}

QBCaptionPagePtr samplePageForDisplayType(QBCaptionsManager& manager, qint64 displayType) {
  auto page = std::make_shared<QBCaptionPage>(manager.captionContext());
  page->setUuid(createUUID());
  auto line = std::make_shared<QBCaptionLine>(manager.captionContext());
  line->setUuid(createUUID());
  const QStringList texts = sampleWordTexts(displayType);
  const qint64 n = texts.size();
  for (qint64 i = 0; i < n; ++i) {
    auto word = std::make_shared<QBWord>();
    word->setUuid(createUUID());
    word->setName(texts[i]);
    word->setNameCaption(texts[i]);
    // Counts back from zero: four words start at -1600, -1200, -800 and -400 ms, and the last ends
    // at 0.
    word->setStart((i - n) * kSampleWordMs);
    word->setEnd(word->start() + kSampleWordMs);
    line->words().append(word);
  }
  page->captionLines().append(line);
  return page;
}

QImage thumbnailForTemplate(QBCaptionsManager& manager, const QBOpenCaptionTemplate& style, QSizeF points) {
  const int width = static_cast<int>(std::round(points.width() * 2));
  const int height = static_cast<int>(std::round(points.height() * 2));
  if (width < 1 || height < 1) return {};
  // The settings below go to a copy, so the caller's template keeps its own size and fill.
  const QBOpenCaptionTemplatePtr sample = style.copy();
  sample->setTextSize(0.2);
  sample->setShrinkToFit(true);
  sample->setSizeMode(0);
  sample->setFillFraction(0);

  // A scratch engine: the file's own layout, bakes and area stay as they are.
  QBOpenCaptionLayoutEngine engine(manager);
  engine.setTemplateOverride(sample);
  engine.setCaptionAreaOverride(openCaptionArea::builtInAreaForAspectMultiplier(kLandscapeAspect));
  const QBOpenCaptionRenderer renderer(engine);
  const QBCaptionPagePtr page = samplePageForDisplayType(manager, sample->displayType());
  QRectF block;
  const QImage picture = renderer.newImageForCaptionPage(*page, *sample, {kFrameWidth, kFrameHeight}, 1, &block);

  QImage thumbnail(width, height, QImage::Format_ARGB32_Premultiplied);
  if (thumbnail.isNull()) return {};
  thumbnail.fill(QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1));
  if (!picture.isNull()) {
    // The block's vertical centre (y up), or the frame's without a block, on the thumbnail's.
    const double k = width / kFrameWidth;
    // The offset that brings the block's centre to the middle. At the default size k is 1 and the
    // height 206; without a block d is 180 - 103.2 = 76.8 and top is 206 - 283.2 = -77.2, which
    // puts frame row 180 at about 102.8. The scaling by k keeps this true for other sizes of the
    // same proportions.
    const double d = block.isNull() ? kFrameHeight / 2 - kThumbnailHeight : block.center().y() - kThumbnailHeight;
    QPainter p(&thumbnail);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double top = height - (kFrameHeight - d) * k;
    p.drawImage(QRectF(0, top, kFrameWidth * k, kFrameHeight * k), picture);
  }
  // Set after painting, so the painter above worked in raw pixels. The size check above also rules
  // out a division by zero: a width of at least one pixel needs at least 0.25 points.
  thumbnail.setDevicePixelRatio(width / points.width());
  return thumbnail;
}

}  // namespace openCaptionTemplateBrowser
