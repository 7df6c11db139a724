/*
 * Paints the sample tiles of the caption settings sheet and polices typing in its number fields.
 * The base tile's paintEvent fills a layer, has the virtual drawContent add the sample, and puts
 * the layer on screen at the opacity of the selection state. Each sample turns a marked phrase
 * into plain text and a range, gets its horizontal placement from the captioncontrols helpers, and
 * draws the text in runs. On the field side, the text is stored when the focus arrives, and a
 * printable key that leaves it unchanged sounds the beep.
 */
#include "captions/QBCaptionSettingsControls.h"

#include "opencaptions/OpenCaptionFonts.h"
#include "platform/system/MainQueue.h"
#include "widgets/Appearance.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>

namespace {

// The translation context is named outright because a free function has no tr(); the samples of
// both derived tiles are therefore looked up under the base tile's name.
QString sampleText(const char* source) { return QCoreApplication::translate("QBCaptionChoiceButton", source); }

QFont phraseFont() {
  QFont font = QApplication::font();
  font.setPointSizeF(QBCaptionChoiceButton::phraseFontSize());
  return font;
}

// The open sample's face: the condensed black face when installed, else the heavy system font.
QFont openSampleFont() {
  const OpenCaptionFace face = openCaptionFonts::resolvedFace(QStringLiteral("HelveticaNeue-CondensedBlack"));
  if (face.isValid()) {
    // The size 1 passed here does not last: the next line sets the size shared with the other
    // samples.
    QFont font = openCaptionFonts::fontForFace(face, 1);
    font.setPointSizeF(QBCaptionChoiceButton::phraseFontSize());
    return font;
  }
  QFont font = phraseFont();
  font.setWeight(QFont::Black);
  return font;
}

// Draws `phrase` at (x, baseline y) in runs: the marked word in `marked`, the rest in `rest`.
void drawRuns(QPainter& painter, const QFont& font, const QString& phrase, const captioncontrols::MarkedRange& range,
              QPointF origin, const QColor& marked, const QColor& rest) {
  const QFontMetricsF metrics(font);
  painter.setFont(font);
  // Without a marked range both borders lie at the phrase's end, so the first run draws everything
  // in `rest` and the other two are empty. A range at 13 of length 2 in a phrase of 27 characters
  // gives the runs 0-13, 13-15 and 15-27.
  const qsizetype start = range.found() ? qsizetype(range.location) : phrase.size();
  const qsizetype end = range.found() ? qsizetype(range.location + range.length) : phrase.size();
  double x = origin.x();
  const auto part = [&](qsizetype from, qsizetype to, const QColor& colour) {
    if (to <= from) return;
    const QString piece = phrase.mid(from, to - from);
    painter.setPen(colour);
    painter.drawText(QPointF(x, origin.y()), piece);
    // Moves the pen on by the piece just drawn, so the three calls below must stay in reading
    // order.
    x += metrics.horizontalAdvance(piece);
  };
  part(0, start, rest);
  part(start, end, marked);
  part(end, phrase.size(), rest);
}

}  // namespace

// --- QBCaptionChoiceButton ---

QBCaptionChoiceButton::QBCaptionChoiceButton(QWidget* parent) : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
}

void QBCaptionChoiceButton::setSelected(bool selected) {
  // The sheet sets this on every model change, so an equal value must not cost a repaint. A click
  // does not change the flag by itself; it goes to the model first.
  if (selected == selected_) return;
  selected_ = selected;
  update();
}

double QBCaptionChoiceButton::phraseFontSize() { return QApplication::font().pointSizeF() * 3; }

QColor QBCaptionChoiceButton::fillColor() const { return QColor::fromRgbF(1, 1, 1, 0.7f); }

void QBCaptionChoiceButton::drawContent(QPainter&) const {}

double QBCaptionChoiceButton::contentOriginXForWidth(double width, int hug) const {
  // The parameter `width` is the sample's width and hides the widget's own, hence `this->width()`.
  return captioncontrols::contentOriginXForWidth(0, this->width(), width, hug);
}

// Hides the cut end of a phrase by painting the fill colour over it, so it has to be called after
// the text is drawn.
void QBCaptionChoiceButton::drawEdgeFadeForHug(QPainter& painter, int hug) const {
  constexpr double kFadeWidth = 50;
  QColor clear = fillColor();
  clear.setAlphaF(0);
  if (captioncontrols::fadesLeftEdge(hug)) {
    QLinearGradient gradient(0, 0, kFadeWidth, 0);
    gradient.setColorAt(0, fillColor());
    gradient.setColorAt(1, clear);
    painter.fillRect(QRectF(0, 0, kFadeWidth, height()), gradient);
  }
  if (captioncontrols::fadesRightEdge(hug)) {
    // Runs from the right edge inwards: on a tile 220 wide, from the full fill colour at 220 to
    // clear at 170.
    QLinearGradient gradient(width(), 0, width() - kFadeWidth, 0);
    gradient.setColorAt(0, fillColor());
    gradient.setColorAt(1, clear);
    painter.fillRect(QRectF(width() - kFadeWidth, 0, kFadeWidth, height()), gradient);
  }
}

void QBCaptionChoiceButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath tile;
  tile.addRoundedRect(QRectF(rect()), 6, 6);

  // The tile is drawn whole into a layer first, so that an unselected one fades as one picture
  // (the fades and the sample do not show through one another).
  QImage layer(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
  // The image is sized in device pixels while drawing stays in widget coordinates: at a ratio of
  // 2, a 220 x 96 tile gets 440 x 192 pixels.
  layer.setDevicePixelRatio(devicePixelRatioF());
  // A new QImage has undefined pixels, and those outside the rounded corners are not painted
  // later.
  layer.fill(Qt::transparent);
  {
    // The inner block ends this painter before the layer is drawn as a picture.
    QPainter content(&layer);
    content.setRenderHint(QPainter::Antialiasing);
    content.setRenderHint(QPainter::TextAntialiasing);
    content.fillPath(tile, fillColor());
    // Set once the fill is done, so that phrases and fades running to the tile's edge stay inside
    // the rounded corners.
    content.setClipPath(tile);
    drawContent(content);
  }
  painter.setOpacity(selected_ ? 1.0 : 0.6);
  painter.drawImage(QPointF(0, 0), layer);
  painter.setOpacity(1.0);

  if (selected_) {
    QPen outline(Appearance::kBrandColour, 2);
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    // The inset of 1 is half the pen's width, which keeps the whole stroke inside the widget; the
    // radius shrinks from 6 to 5 to follow the tile's corner.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
  }
}

// --- Words tile ---

void QBCaptionChoiceButtonWords::setVerbatim(bool verbatim) {
  verbatim_ = verbatim;
  update();
}

QColor QBCaptionChoiceButtonWords::fillColor() const { return QColor::fromRgbF(0.36f, 0.36f, 0.36f, 1); }

void QBCaptionChoiceButtonWords::drawContent(QPainter& painter) const {
  captioncontrols::MarkedRange range;
  const QString phrase = captioncontrols::phraseFromMarkedString(sampleText("yes it seems {uh} really good"), &range);
  const int hug = captioncontrols::hugForMarkedRange(range, phrase.size());
  const QFont font = phraseFont();
  const QFontMetricsF metrics(font);
  const double width = metrics.horizontalAdvance(phrase);
  const double x = contentOriginXForWidth(width, hug);
  const double top = height() / 2.0 - metrics.height() / 2;
  const QColor grey = QColor::fromRgbF(0.88f, 0.88f, 0.88f, 1);
  // Both runs get the same grey; the range serves only the hug and the strike-through here.
  drawRuns(painter, font, phrase, range, QPointF(x, top + metrics.ascent()), grey, grey);
  if (!verbatim_ && range.found()) {
    // The clean sample strikes the hesitation out with a thick near-white line.
    const double from = x + metrics.horizontalAdvance(phrase.left(qsizetype(range.location)));
    const double length = metrics.horizontalAdvance(phrase.mid(qsizetype(range.location), qsizetype(range.length)));
    // Half the x-height above the baseline is the middle of the lowercase letters.
    const double y = top + metrics.ascent() - metrics.xHeight() / 2;
    painter.setPen(QPen(QColor::fromRgbF(0.95f, 0.95f, 0.95f, 1), std::max(2.0, metrics.lineWidth() * 2)));
    painter.drawLine(QPointF(from, y), QPointF(from + length, y));
  }
  drawEdgeFadeForHug(painter, hug);
}

// --- Type tile ---

void QBCaptionChoiceButtonType::setOpen(bool open) {
  open_ = open;
  update();
}

QColor QBCaptionChoiceButtonType::fillColor() const { return QColor::fromRgbF(1, 1, 1, 0.7f); }

void QBCaptionChoiceButtonType::drawContent(QPainter& painter) const {
  captioncontrols::MarkedRange range;
  const QString phrase =
      captioncontrols::phraseFromMarkedString(open_ ? sampleText("{Open} captions") : sampleText("{Closed} captions"), &range);
  const int hug = captioncontrols::hugForMarkedRange(range, phrase.size());
  const QFont font = open_ ? openSampleFont() : phraseFont();
  const QFontMetricsF metrics(font);
  const double width = metrics.horizontalAdvance(phrase);
  const double top = height() / 2.0 - metrics.height() / 2;
  const double baseline = top + metrics.ascent();

  if (open_) {
    const QColor yellow(254, 235, 0);
    QColor faded = yellow;
    faded.setAlphaF(0.5f);
    const double x = contentOriginXForWidth(width, hug);
    // The shadow: blur 6, 3 points along the diagonal, black at 60 %.
    const double offset = 3 / std::sqrt(2.0);
    // The shadow needs a layer of its own because only it is blurred; the letters drawn later stay
    // sharp. Its offset is 3 / √2, about 2.12, on each axis, which makes 3 along the diagonal.
    QImage shadow(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    shadow.setDevicePixelRatio(devicePixelRatioF());
    shadow.fill(Qt::transparent);
    {
      QPainter shadowPainter(&shadow);
      shadowPainter.setRenderHint(QPainter::TextAntialiasing);
      const QColor black = QColor::fromRgbF(0, 0, 0, 0.6f);
      drawRuns(shadowPainter, font, phrase, range, QPointF(x + offset, baseline + offset), black, black);
    }
    // Blurred by drawing it through a picture a quarter of its size, smoothly scaled back.
    const QImage small = shadow.scaled(shadow.size() / 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The target is the tile in widget coordinates, so a shadow of 440 x 192 pixels, reduced to
    // 110 x 48, is stretched back over the whole tile. The save and restore keep the smoothing
    // hint to this one picture.
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(size())), small);
    painter.restore();
    drawRuns(painter, font, phrase, range, QPointF(x, baseline), yellow, faded);
    return;
  }

  const captioncontrols::ClosedSampleBox box = captioncontrols::closedSampleBox(0, this->width(), width, hug);
  // Adds 6 above and below the text. With a line height of 40 the box is 52 high and, on a tile of
  // 96, reaches from 22 to 74 while the text starts at 28.
  const double boxHeight = metrics.height() + 12;
  painter.fillRect(QRectF(box.left, height() / 2.0 - boxHeight / 2, box.width, boxHeight), Qt::black);
  drawRuns(painter, font, phrase, range, QPointF(box.textX, baseline), Qt::white, Qt::white);
}

// --- QBLimitedNumberFormatter ---

QValidator::State QBLimitedNumberFormatter::validate(QString& input, int&) const {
  // Accepted text is reported as Acceptable and not as Intermediate, because QLineEdit holds back
  // editingFinished on Return for text that is not acceptable, and the sheet relies on that signal
  // to have the finished number judged.
  return captioncontrols::limitedNumberPartialStringValid(input, maxLength_, decimals_ > 0) ? Acceptable : Invalid;
}

// --- QBSelectAllTextField ---

QBSelectAllTextField::QBSelectAllTextField(QWidget* parent) : QLineEdit(parent) {
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void QBSelectAllTextField::focusInEvent(QFocusEvent* event) {
  // Taken on every focus gain, so the stored value is the one from the latest gain and not from
  // the last accepted entry.
  valueBeforeEditing_ = text();
  QLineEdit::focusInEvent(event);
  // After the click that gave the focus has placed the cursor: the whole text is then selected.
  if (window() && window()->isVisible()) {
    // The posted call runs later, when the field may already be gone; the guarded pointer is then
    // null and nothing is selected.
    QPointer<QBSelectAllTextField> self(this);
    MainQueue::post(this, [self] {
      if (self) self->selectAll();
    });
  }
}

// Backspace, Return and similar keys carry no printable text, so they stay silent even when they
// change nothing.
void QBSelectAllTextField::keyPressEvent(QKeyEvent* event) {
  const QString before = text();
  QLineEdit::keyPressEvent(event);
  // A printable key that changed nothing was refused by the validator.
  if (!event->text().isEmpty() && event->text().at(0).isPrint() && text() == before) {
    QApplication::beep();
  }
}

#include "moc_QBCaptionSettingsControls.cpp"
