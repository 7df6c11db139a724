/*
 * Draws a check box beside a rich-text title and sends each left press either to a link or to the
 * base class. The title lives in up to three documents: the one given with its links, a copy
 * without anchors for drawing and measuring, and a laid-out copy for finding links. The last is
 * built on the first question about links and dropped when the title or size changes. It must wrap
 * at the same width and margin as the drawn copy, or the link boxes would drift away from the
 * words on screen.
 */
#include "QBLinkCheckbox.h"

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

namespace {

// Every character of `document` without its anchor.
void removeLinks(QTextDocument& document) {
  QTextCursor cursor(&document);
  cursor.select(QTextCursor::Document);
  // Merging overwrites just the properties set here, so the bold or colour that marks the linked
  // words survives.
  QTextCharFormat plain;
  plain.setAnchor(false);
  plain.setAnchorHref(QString());
  cursor.mergeCharFormat(plain);
}

// Only web addresses are opened.
QUrl openableUrl(const QString& href) {
  const QUrl url(href, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return QUrl();
  const QString scheme = url.scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https") ? url : QUrl();
}

// The link of the character at `position`.
QString hrefAt(QTextDocument& document, int position) {
  QTextCursor cursor(&document);
  // `position` counts from the start of the document, not of the block: for character 4 the cursor
  // goes to 5.
  cursor.setPosition(position + 1);  // the format of the character before the cursor
  return cursor.charFormat().anchorHref();
}

}  // namespace

QBLinkCheckbox::QBLinkCheckbox(QWidget* parent) : QCheckBox(parent), displayedTitle_(std::make_unique<QTextDocument>()) {
  displayedTitle_->setDocumentMargin(0);
  // Without tracking, move events come only while a button is held, and the hand would not show on
  // hovering.
  setMouseTracking(true);
  opener_ = [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

QBLinkCheckbox::~QBLinkCheckbox() = default;

void QBLinkCheckbox::setAttributedTitle(const QTextDocument& title) {
  linkedTitle_.reset(title.clone());
  displayedTitle_.reset(title.clone());
  displayedTitle_->setDocumentMargin(0);
  removeLinks(*displayedTitle_);
  // The base class gets the plain words, so text() still answers although this class draws the
  // title itself.
  QCheckBox::setText(title.toPlainText());
  invalidateLinkLayout();
  updateGeometry();
  update();
}

void QBLinkCheckbox::setTitle(const QString& title) {
  // A null linkedTitle_ marks a plain title: ensureLinkLayout then clones the displayed one, and
  // changeEvent knows it may rebuild it.
  linkedTitle_.reset();
  displayedTitle_ = std::make_unique<QTextDocument>();
  displayedTitle_->setDocumentMargin(0);
  // The document does not follow the widget's font by itself, which is why changeEvent sets the
  // title anew after a font change.
  displayedTitle_->setDefaultFont(font());
  displayedTitle_->setPlainText(title);
  QCheckBox::setText(title);
  invalidateLinkLayout();
  updateGeometry();
  update();
}

int QBLinkCheckbox::titleLeft() const {
  return style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this) +
         style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, this);
}

// With an indicator of 16 and a spacing of 6 the title starts at 22; a widget narrower than that
// gets a width of 0, not a negative one.
QRect QBLinkCheckbox::titleRect() const { return QRect(titleLeft(), 0, std::max(0, width() - titleLeft()), height()); }

void QBLinkCheckbox::invalidateLinkLayout() {
  linkLayout_.reset();
  // The pointer follows the new layout at the next move.
  unsetCursor();
}

void QBLinkCheckbox::ensureLinkLayout() {
  if (linkLayout_) return;
  // Works on a clone, so the margin and width set below leave the document behind linkedTitle() as
  // it was given.
  linkLayout_.reset((linkedTitle_ ? linkedTitle_ : displayedTitle_)->clone());
  linkLayout_->setDocumentMargin(0);
  linkLayout_->setTextWidth(titleRect().width());
  linkLayout_->documentLayout();  // lays the text out now
  displayedTitle_->setTextWidth(titleRect().width());
}

QUrl QBLinkCheckbox::linkAtPoint(const QPoint& point) {
  ensureLinkLayout();
  // From here on the point is in the title's coordinates, as are the block and line rectangles.
  const QPointF p = QPointF(point) - QPointF(titleRect().topLeft());
  QAbstractTextDocumentLayout* layout = linkLayout_->documentLayout();
  for (QTextBlock block = linkLayout_->begin(); block.isValid(); block = block.next()) {
    const QPointF origin = layout->blockBoundingRect(block).topLeft();
    const QTextLayout* text = block.layout();
    for (int i = 0; i < text->lineCount(); ++i) {
      const QTextLine line = text->lineAt(i);
      const QRectF lineRect = line.rect().translated(origin);
      if (p.y() < lineRect.top() || p.y() >= lineRect.bottom()) continue;
      // The index counts from the start of the block, so block.position() is added before the
      // format is looked up.
      const int character = line.xToCursor(p.x() - origin.x(), QTextLine::CursorOnCharacter);
      if (character < line.textStart() || character >= line.textStart() + line.textLength()) return QUrl();
      // Only the glyph's own box counts: the nearest glyph to a point beside the text is no hit.
      const qreal left = line.cursorToX(character) + origin.x();
      const qreal right = line.cursorToX(character + 1) + origin.x();
      // In right-to-left text the next character lies to the left, so the two edges may come
      // swapped: 50 and 42 still give the box from 42 to 50.
      if (p.x() < std::min(left, right) || p.x() >= std::max(left, right)) return QUrl();
      return openableUrl(hrefAt(*linkLayout_, block.position() + character));
    }
  }
  return QUrl();
}

QList<QRect> QBLinkCheckbox::linkCursorRects() {
  ensureLinkLayout();
  QList<QRect> rects;
  const QPointF titleOrigin = titleRect().topLeft();
  QAbstractTextDocumentLayout* layout = linkLayout_->documentLayout();
  for (QTextBlock block = linkLayout_->begin(); block.isValid(); block = block.next()) {
    // Here the title's offset is added to the origin, so the rectangles come out in widget
    // coordinates.
    const QPointF origin = layout->blockBoundingRect(block).topLeft() + titleOrigin;
    const QTextLayout* text = block.layout();
    for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
      const QTextFragment f = fragment.fragment();
      if (!f.isValid() || openableUrl(f.charFormat().anchorHref()).isEmpty()) continue;
      const int start = f.position() - block.position();
      const int end = start + f.length();
      // A link may wrap, so its range is cut against each line. A link over characters 8 to 20,
      // with lines covering 0 to 12 and 12 to 25, gives 8 to 12 and 12 to 20.
      for (int i = 0; i < text->lineCount(); ++i) {
        const QTextLine line = text->lineAt(i);
        const int from = std::max(start, line.textStart());
        int to = std::min(end, line.textStart() + line.textLength());
        // The space a line breaks at belongs to no word.
        while (to > from && block.text().at(to - 1).isSpace()) --to;
        if (from >= to) continue;
        const qreal x0 = line.cursorToX(from);
        const qreal x1 = line.cursorToX(to);
        rects.append(QRectF(origin.x() + std::min(x0, x1), origin.y() + line.y(), std::abs(x1 - x0), line.height())
                         .toAlignedRect());
      }
    }
  }
  return rects;
}

void QBLinkCheckbox::updateCursorAt(const QPoint& point) {
  for (const QRect& r : linkCursorRects()) {
    if (r.contains(point)) {
      setCursor(Qt::PointingHandCursor);
      return;
    }
  }
  unsetCursor();
}

void QBLinkCheckbox::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    const QUrl url = linkAtPoint(event->position().toPoint());
    // As the base class does not see this press, the button is not held down and the release that
    // follows cannot toggle it.
    if (!url.isEmpty()) {
      // The click ends here: the box keeps its state and sends nothing.
      opener_(url);
      event->accept();
      return;
    }
  }
  QCheckBox::mousePressEvent(event);
}

void QBLinkCheckbox::mouseMoveEvent(QMouseEvent* event) {
  updateCursorAt(event->position().toPoint());
  QCheckBox::mouseMoveEvent(event);
}

void QBLinkCheckbox::resizeEvent(QResizeEvent* event) {
  QCheckBox::resizeEvent(event);
  // A new width can wrap the title differently, so the old link boxes no longer hold.
  invalidateLinkLayout();
}

void QBLinkCheckbox::changeEvent(QEvent* event) {
  QCheckBox::changeEvent(event);
  // An attributed title is left alone, because rebuilding it from text() would lose its links and
  // formats.
  if (event->type() == QEvent::FontChange && !linkedTitle_) setTitle(text());
}

// The whole widget takes clicks, including the wrapped lines of the title and the space beside
// them.
bool QBLinkCheckbox::hitButton(const QPoint& pos) const { return rect().contains(pos); }

int QBLinkCheckbox::heightForWidth(int width) const {
  // Measures a clone, so that asking for a height does not change the wrap width of the drawn
  // title.
  std::unique_ptr<QTextDocument> measure(displayedTitle_->clone());
  measure->setDocumentMargin(0);
  // A text width of -1 would turn wrapping off, so it is kept at 1 or more: a width of 10 with the
  // title at 22 gives 1, not -12.
  measure->setTextWidth(std::max(1, width - titleLeft()));
  const int indicator = style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this);
  return std::max(indicator, int(std::ceil(measure->size().height())));
}

QSize QBLinkCheckbox::sizeHint() const {
  std::unique_ptr<QTextDocument> measure(displayedTitle_->clone());
  measure->setDocumentMargin(0);
  // Rounded up so that the last fraction of a pixel does not force a wrap: 140.3 becomes 141.
  const int textWidth = int(std::ceil(measure->idealWidth()));
  const int w = titleLeft() + textWidth;
  return QSize(w, heightForWidth(w));
}

QSize QBLinkCheckbox::minimumSizeHint() const { return QSize(titleLeft() + 20, heightForWidth(titleLeft() + 20)); }

void QBLinkCheckbox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  const int indicatorHeight = style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this);
  const int indicatorWidth = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this);
  QFontMetrics metrics(font());
  // The box sits on the first line of the title.
  option.rect = QRect(0, std::max(0, (metrics.height() - indicatorHeight) / 2), indicatorWidth, indicatorHeight);
  style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, this);

  const QRect title = titleRect();
  // Set on each paint, since the link layout, which also sets this width, may not have been built
  // since the last resize.
  displayedTitle_->setTextWidth(title.width());
  painter.translate(title.topLeft());
  QAbstractTextDocumentLayout::PaintContext context;
  // The document layout draws text that has no colour of its own in the palette's Text colour, so
  // the label colour is put there.
  context.palette = palette();
  context.palette.setColor(QPalette::Text, palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                                           QPalette::WindowText));
  context.clip = QRectF(0, 0, title.width(), title.height());
  displayedTitle_->documentLayout()->draw(&painter, context);
}

#include "moc_QBLinkCheckbox.cpp"
