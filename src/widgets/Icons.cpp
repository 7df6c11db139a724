#include "Icons.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <QPixmap>
#include <functional>
#include <map>

namespace Icons {

namespace {

using Draw = std::function<void(QPainter&)>;  // draws on a 24 x 24 canvas

void chevron(QPainter& p, double x, double y, bool left, double size = 5) {
  QPainterPath path;
  const double d = left ? -size : size;
  path.moveTo(x - d * 0.5, y - size);
  path.lineTo(x + d * 0.5, y);
  path.lineTo(x - d * 0.5, y + size);
  p.drawPath(path);
}

void verticalChevron(QPainter& p, double x, double y, bool up, double size = 5) {
  QPainterPath path;
  const double d = up ? -size : size;
  path.moveTo(x - size, y - d * 0.5);
  path.lineTo(x, y + d * 0.5);
  path.lineTo(x + size, y - d * 0.5);
  p.drawPath(path);
}

void lines(QPainter& p, int count, double top, double gap, double left = 6, double right = 18) {
  for (int i = 0; i < count; ++i) p.drawLine(QPointF(left, top + i * gap), QPointF(right, top + i * gap));
}

// Speaker range: a person's head over a bar, with an arrow up or down.
// A bar at the top (up) or bottom with an arrow pointing at it: a range start moved to the word.
void rangeStartArrow(QPainter& p, bool up) {
  const double bar = up ? 5 : 19, tip = up ? 8 : 16, tail = up ? 19 : 5, barb = up ? 3.5 : -3.5;
  p.drawLine(QPointF(6, bar), QPointF(18, bar));
  p.drawLine(QPointF(12, tail), QPointF(12, tip));
  p.drawLine(QPointF(12, tip), QPointF(8.5, tip + barb));
  p.drawLine(QPointF(12, tip), QPointF(15.5, tip + barb));
}

void rangeIcon(QPainter& p, bool previous) {
  p.drawEllipse(QPointF(9, 9), 3, 3);
  p.drawArc(QRectF(4, 13, 10, 8), 0, 180 * 16);
  verticalChevron(p, 18, previous ? 10 : 14, previous, 3.5);
}

// Sentence: lines of text with an arrow up or down.
void sentenceIcon(QPainter& p, bool previous) {
  lines(p, 3, 7, 5, 4, 14);
  verticalChevron(p, 19, previous ? 10 : 14, previous, 3.5);
}

// Caption page: a rounded caption box with an arrow left or right.
void captionPageIcon(QPainter& p, bool previous) {
  p.drawRoundedRect(QRectF(previous ? 9 : 3, 6, 12, 12), 2, 2);
  chevron(p, previous ? 5 : 19, 12, previous, 3.5);
}

// Two diagonal arrows: out to the corners (enter full screen) or in from them (leave it).
void diagonalArrows(QPainter& p, bool outward) {
  const auto arrow = [&p, outward](QPointF corner, QPointF inner) {
    const QPointF tip = outward ? corner : inner;
    const QPointF tail = outward ? inner : corner;
    p.drawLine(tail, tip);
    const QPointF d = (tail - tip) / 1.6;  // back along the shaft, split into the two barbs
    p.drawLine(tip, tip + QPointF(d.x(), 0));
    p.drawLine(tip, tip + QPointF(0, d.y()));
  };
  arrow(QPointF(5, 5), QPointF(10.5, 10.5));
  arrow(QPointF(19, 19), QPointF(13.5, 13.5));
}

// A filled triangle against a bar: skip to the end or back to the start.
void skipEnd(QPainter& p, bool forward) {
  QPainterPath path;
  const double base = forward ? 6 : 18, tip = forward ? 16 : 8;
  path.moveTo(base, 6);
  path.lineTo(tip, 12);
  path.lineTo(base, 18);
  path.closeSubpath();
  p.setBrush(p.pen().color());
  p.drawPath(path);
  p.drawRect(QRectF(forward ? 17 : 5, 6, 2, 12));
}

// Caption line: one line inside a box with an arrow left or right.
void captionLineIcon(QPainter& p, bool previous) {
  p.drawLine(QPointF(previous ? 10 : 4, 12), QPointF(previous ? 20 : 14, 12));
  chevron(p, previous ? 5 : 19, 12, previous, 3.5);
}

// Two rounded links of a chain, crossing diagonally.
void chainLinks(QPainter& p) {
  p.save();
  p.translate(12, 12);
  p.rotate(-45);
  p.drawRoundedRect(QRectF(-9.5, -3, 10, 6), 3, 3);
  p.drawRoundedRect(QRectF(-0.5, -3, 10, 6), 3, 3);
  p.restore();
}

// A page at (x, y).
void page(QPainter& p, double x, double y, double w, double h) { p.drawRoundedRect(QRectF(x, y, w, h), 1.5, 1.5); }

// A gear: a ring with eight teeth.
void gear(QPainter& p) {
  p.drawEllipse(QPointF(12, 12), 5, 5);
  p.drawEllipse(QPointF(12, 12), 1.8, 1.8);
  for (int i = 0; i < 8; ++i) {
    p.save();
    p.translate(12, 12);
    p.rotate(i * 45.0);
    p.drawLine(QPointF(0, -5), QPointF(0, -8));
    p.restore();
  }
}

// The caption toolbar's images: pages are boxes, lines are strokes inside them.
// Two pages side by side, the arrow pointing into the page that stays.
void mergePages(QPainter& p, bool previous) {
  page(p, 2.5, 7, 8, 10);
  page(p, 13.5, 7, 8, 10);
  chevron(p, 12, 12, previous, 2.5);
}

// A page with two lines, the first (previous) or last (next) leaving it.
void lineToPage(QPainter& p, bool previous) {
  const double box = previous ? 10 : 3;
  page(p, box, 5, 11, 14);
  p.drawLine(QPointF(box + 3, 9), QPointF(box + 8, 9));
  p.drawLine(QPointF(box + 3, 15), QPointF(box + 8, 15));
  chevron(p, previous ? 5 : 19, previous ? 9 : 15, previous, 3);
}

// Two lines, a word block moving up to the previous or down to the next.
void wordToLine(QPainter& p, bool previous) {
  p.drawLine(QPointF(3, 7), QPointF(13, 7));
  p.drawLine(QPointF(3, 17), QPointF(13, 17));
  p.save();
  p.setBrush(p.pen().color());
  p.drawRect(QRectF(15, previous ? 15.5 : 5.5, 5, 3));
  p.restore();
  verticalChevron(p, 17.5, 12, previous, 2.5);
}

// The split: two pages apart at a cut, or one page whose line breaks in two.
void splitPage(QPainter& p) {
  page(p, 2.5, 7, 7.5, 10);
  page(p, 14, 7, 7.5, 10);
  QPen dashed = p.pen();
  dashed.setStyle(Qt::DashLine);
  dashed.setWidthF(1.2);
  p.save();
  p.setPen(dashed);
  p.drawLine(QPointF(12, 3), QPointF(12, 21));
  p.restore();
}
void splitLine(QPainter& p) {
  page(p, 3, 5, 18, 14);
  p.drawLine(QPointF(6, 10), QPointF(18, 10));
  p.drawLine(QPointF(6, 15), QPointF(12, 15));
  chevron(p, 15.5, 15, false, 2);
}

// The caption position: a 3 x 3 grid whose cell at (row from the bottom, column) is filled; none
// draws the grid alone.
void captionPosition(QPainter& p, int row, int column) {
  p.drawRoundedRect(QRectF(3, 3, 18, 18), 2, 2);
  if (row < 0) {
    p.drawLine(QPointF(9, 12), QPointF(15, 12));
    return;
  }
  p.save();
  const QColor colour = p.pen().color();
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawRect(QRectF(3.8 + column * 6, 3.8 + (2 - row) * 6, 4.4, 4.4));
  p.restore();
}

// The position popover's larger picture: a video frame with a caption bar in the cell at (row from
// the bottom, column), solid when it is the page's position ("on"), faint otherwise.
void captionLargePosition(QPainter& p, int row, int column, bool on) {
  p.drawRoundedRect(QRectF(1.5, 5.5, 21, 13), 1.5, 1.5);
  p.save();
  QColor colour = p.pen().color();
  if (!on) colour.setAlphaF(0.35f);
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawRoundedRect(QRectF(3.5 + column * 6, 7.6 + (2 - row) * 3.6, 5, 2.2), 0.6, 0.6);
  p.restore();
}

const std::map<QString, Draw>& drawings() {
  static const std::map<QString, Draw> table = {
      {"NSGoBackTemplate", [](QPainter& p) { chevron(p, 11, 12, true, 6); }},
      {"slider.horizontal.3",
       [](QPainter& p) {
         lines(p, 3, 7, 5, 4, 20);
         p.setBrush(p.pen().color());
         p.drawEllipse(QPointF(15, 7), 2, 2);
         p.drawEllipse(QPointF(8, 12), 2, 2);
         p.drawEllipse(QPointF(13, 17), 2, 2);
       }},
      {"person.crop.circle",
       [](QPainter& p) {
         p.drawEllipse(QPointF(12, 12), 9, 9);
         p.drawEllipse(QPointF(12, 10), 3, 3);
         p.drawArc(QRectF(6.5, 14, 11, 8), 20 * 16, 140 * 16);
       }},
      {"eye",
       [](QPainter& p) {
         QPainterPath path;
         path.moveTo(3, 12);
         path.quadTo(12, 3, 21, 12);
         path.quadTo(12, 21, 3, 12);
         p.drawPath(path);
         p.drawEllipse(QPointF(12, 12), 2.5, 2.5);
       }},
      {"exclamationmark.triangle",
       [](QPainter& p) {
         QPainterPath path;
         path.moveTo(12, 4);
         path.lineTo(21, 20);
         path.lineTo(3, 20);
         path.closeSubpath();
         p.drawPath(path);
         p.drawLine(QPointF(12, 10), QPointF(12, 14));
         p.drawPoint(QPointF(12, 17));
       }},
      {"play.fill",
       [](QPainter& p) {
         QPainterPath path;
         path.moveTo(8, 5);
         path.lineTo(19, 12);
         path.lineTo(8, 19);
         path.closeSubpath();
         p.setBrush(p.pen().color());
         p.drawPath(path);
       }},
      {"pause.fill",
       [](QPainter& p) {
         p.setBrush(p.pen().color());
         p.drawRect(QRectF(7, 5, 3.5, 14));
         p.drawRect(QRectF(13.5, 5, 3.5, 14));
       }},
      {"backward.word", [](QPainter& p) { chevron(p, 9, 12, true); chevron(p, 15, 12, true); }},
      {"forward.word", [](QPainter& p) { chevron(p, 9, 12, false); chevron(p, 15, 12, false); }},
      {"backward.frame",
       [](QPainter& p) {
         p.drawLine(QPointF(7, 6), QPointF(7, 18));
         chevron(p, 14, 12, true);
       }},
      {"forward.frame",
       [](QPainter& p) {
         p.drawLine(QPointF(17, 6), QPointF(17, 18));
         chevron(p, 10, 12, false);
       }},
      {"bold", [](QPainter& p) { p.setFont(QFont("Noto Sans", 11, QFont::Black)); p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, "B"); }},
      {"italic",
       [](QPainter& p) {
         QFont f("Noto Serif", 12);
         f.setItalic(true);
         p.setFont(f);
         p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, "I");
       }},
      {"emphasis",
       [](QPainter& p) {
         p.setFont(QFont("Noto Sans", 11, QFont::Bold));
         p.drawText(QRectF(0, -2, 24, 24), Qt::AlignCenter, "E");
         p.drawLine(QPointF(7, 19), QPointF(17, 19));
       }},
      {"star",
       [](QPainter& p) {
         QPainterPath path;
         for (int i = 0; i < 10; ++i) {
           const double r = (i % 2) ? 3.6 : 8.5;
           const double a = -M_PI / 2 + i * M_PI / 5;
           const QPointF pt(12 + r * std::cos(a), 12.5 + r * std::sin(a));
           i ? path.lineTo(pt) : path.moveTo(pt);
         }
         path.closeSubpath();
         p.drawPath(path);
       }},
      {"previous_range", [](QPainter& p) { rangeIcon(p, true); }},
      {"next_range", [](QPainter& p) { rangeIcon(p, false); }},
      {"previous_sentence", [](QPainter& p) { sentenceIcon(p, true); }},
      {"next_sentence", [](QPainter& p) { sentenceIcon(p, false); }},
      {"previous_caption_page", [](QPainter& p) { captionPageIcon(p, true); }},
      {"next_caption_page", [](QPainter& p) { captionPageIcon(p, false); }},
      {"previous_caption-line", [](QPainter& p) { captionLineIcon(p, true); }},
      {"next_caption_line", [](QPainter& p) { captionLineIcon(p, false); }},
      {"arrow.up.left.and.arrow.down.right", [](QPainter& p) { diagonalArrows(p, true); }},
      {"arrow.down.right.and.arrow.up.left", [](QPainter& p) { diagonalArrows(p, false); }},
      {"backward.end.fill", [](QPainter& p) { skipEnd(p, false); }},
      {"forward.end.fill", [](QPainter& p) { skipEnd(p, true); }},
      {"link", chainLinks},
      {"arrow.counterclockwise",
       [](QPainter& p) {
         p.drawArc(QRectF(5, 5, 14, 14), 100 * 16, 290 * 16);
         p.drawLine(QPointF(10.5, 5.2), QPointF(7, 3));
         p.drawLine(QPointF(10.5, 5.2), QPointF(8, 8.5));
       }},
      {"camera",
       [](QPainter& p) {
         p.drawRoundedRect(QRectF(3, 7, 18, 12), 2, 2);
         p.drawRect(QRectF(9, 4.5, 6, 2.5));
         p.drawEllipse(QPointF(12, 13), 3.5, 3.5);
       }},
      {"chevron.backward", [](QPainter& p) { chevron(p, 12, 12, true, 6); }},
      {"chevron.forward", [](QPainter& p) { chevron(p, 12, 12, false, 6); }},
      {"chevron.left", [](QPainter& p) { chevron(p, 12, 12, true, 5); }},
      {"chevron.right", [](QPainter& p) { chevron(p, 12, 12, false, 5); }},
      {"xmark",
       [](QPainter& p) {
         QPen bold = p.pen();
         bold.setWidthF(2.6);
         p.setPen(bold);
         p.drawLine(QPointF(7, 7), QPointF(17, 17));
         p.drawLine(QPointF(17, 7), QPointF(7, 17));
       }},
      {"NSAddTemplate",
       [](QPainter& p) {
         p.drawLine(QPointF(12, 6), QPointF(12, 18));
         p.drawLine(QPointF(6, 12), QPointF(18, 12));
       }},
      {"doc.on.doc", [](QPainter& p) { page(p, 8, 3, 11, 14); page(p, 4, 7, 11, 14); }},
      {"doc.on.clipboard",
       [](QPainter& p) {
         page(p, 5, 5, 14, 16);
         p.drawRoundedRect(QRectF(9, 3, 6, 4), 1, 1);
       }},
      {"gearshape", gear},
      {"checkmark",
       [](QPainter& p) {
         QPainterPath path;
         path.moveTo(5.5, 12.5);
         path.lineTo(10, 17);
         path.lineTo(18.5, 7);
         p.drawPath(path);
       }},
      {"cpn-tb-merge-previous", [](QPainter& p) { mergePages(p, true); }},
      {"cpn-tb-merge-next", [](QPainter& p) { mergePages(p, false); }},
      {"cpn-tb-line-previous", [](QPainter& p) { lineToPage(p, true); }},
      {"cpn-tb-line-next", [](QPainter& p) { lineToPage(p, false); }},
      {"cpn-tb-word-previous", [](QPainter& p) { wordToLine(p, true); }},
      {"cpn-tb-word-next", [](QPainter& p) { wordToLine(p, false); }},
      {"cpn-tb-split-page", splitPage},
      {"cpn-tb-split-line", splitLine},
      {"caption-small-none", [](QPainter& p) { captionPosition(p, -1, -1); }},
      {"caption-small-bottom-left", [](QPainter& p) { captionPosition(p, 0, 0); }},
      {"caption-small-bottom-center", [](QPainter& p) { captionPosition(p, 0, 1); }},
      {"caption-small-bottom-right", [](QPainter& p) { captionPosition(p, 0, 2); }},
      {"caption-small-middle-left", [](QPainter& p) { captionPosition(p, 1, 0); }},
      {"caption-small-middle-center", [](QPainter& p) { captionPosition(p, 1, 1); }},
      {"caption-small-middle-right", [](QPainter& p) { captionPosition(p, 1, 2); }},
      {"caption-small-top-left", [](QPainter& p) { captionPosition(p, 2, 0); }},
      {"caption-small-top-center", [](QPainter& p) { captionPosition(p, 2, 1); }},
      {"caption-small-top-right", [](QPainter& p) { captionPosition(p, 2, 2); }},
      {"caption-large-bottom-left-on", [](QPainter& p) { captionLargePosition(p, 0, 0, true); }},
      {"caption-large-bottom-center-on", [](QPainter& p) { captionLargePosition(p, 0, 1, true); }},
      {"caption-large-bottom-right-on", [](QPainter& p) { captionLargePosition(p, 0, 2, true); }},
      {"caption-large-middle-left-on", [](QPainter& p) { captionLargePosition(p, 1, 0, true); }},
      {"caption-large-middle-center-on", [](QPainter& p) { captionLargePosition(p, 1, 1, true); }},
      {"caption-large-middle-right-on", [](QPainter& p) { captionLargePosition(p, 1, 2, true); }},
      {"caption-large-top-left-on", [](QPainter& p) { captionLargePosition(p, 2, 0, true); }},
      {"caption-large-top-center-on", [](QPainter& p) { captionLargePosition(p, 2, 1, true); }},
      {"caption-large-top-right-on", [](QPainter& p) { captionLargePosition(p, 2, 2, true); }},
      {"caption-large-bottom-left-off", [](QPainter& p) { captionLargePosition(p, 0, 0, false); }},
      {"caption-large-bottom-center-off", [](QPainter& p) { captionLargePosition(p, 0, 1, false); }},
      {"caption-large-bottom-right-off", [](QPainter& p) { captionLargePosition(p, 0, 2, false); }},
      {"caption-large-middle-left-off", [](QPainter& p) { captionLargePosition(p, 1, 0, false); }},
      {"caption-large-middle-center-off", [](QPainter& p) { captionLargePosition(p, 1, 1, false); }},
      {"caption-large-middle-right-off", [](QPainter& p) { captionLargePosition(p, 1, 2, false); }},
      {"caption-large-top-left-off", [](QPainter& p) { captionLargePosition(p, 2, 0, false); }},
      {"caption-large-top-center-off", [](QPainter& p) { captionLargePosition(p, 2, 1, false); }},
      {"caption-large-top-right-off", [](QPainter& p) { captionLargePosition(p, 2, 2, false); }},
      // The speaker-range controls: a range start moved up to the current word, a new range, and
      // the next range's start moved down to it.
      {"sr_change_current", [](QPainter& p) { rangeStartArrow(p, true); }},
      {"sr_add_new",
       [](QPainter& p) {
         p.drawEllipse(QPointF(12, 12), 8, 8);
         p.drawLine(QPointF(12, 8), QPointF(12, 16));
         p.drawLine(QPointF(8, 12), QPointF(16, 12));
       }},
      {"sr_change_next", [](QPainter& p) { rangeStartArrow(p, false); }},
      // A speaker row: the arrows of its speaker pop-up, and its delete button.
      {"popup-arrows-vector",
       [](QPainter& p) {
         p.setPen(QPen(p.pen().color(), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
         p.drawPolyline(QPolygonF({QPointF(7, 10), QPointF(12, 5), QPointF(17, 10)}));
         p.drawPolyline(QPolygonF({QPointF(7, 14), QPointF(12, 19), QPointF(17, 14)}));
       }},
      {"sr_delete_range",
       [](QPainter& p) {
         p.drawEllipse(QPointF(12, 12), 9, 9);
         p.drawLine(QPointF(8.5, 8.5), QPointF(15.5, 15.5));
         p.drawLine(QPointF(15.5, 8.5), QPointF(8.5, 15.5));
       }},
      // The words-override button: a caption box with a pen (add), or with a tick (applied).
      {"override_add",
       [](QPainter& p) {
         p.drawRoundedRect(QRectF(3, 7, 18, 11), 2, 2);
         p.drawLine(QPointF(7, 12.5), QPointF(17, 12.5));
         p.drawLine(QPointF(15, 3), QPointF(21, 3));
         p.drawLine(QPointF(18, 0.5), QPointF(18, 5.5));
       }},
      {"override_applied",
       [](QPainter& p) {
         p.drawRoundedRect(QRectF(3, 7, 18, 11), 2, 2);
         p.drawLine(QPointF(8, 12.5), QPointF(11, 15));
         p.drawLine(QPointF(11, 15), QPointF(16, 9.5));
       }},
  };
  return table;
}

// "previous_range_off" and "previous_range_on" share one drawing; the pressed form is brighter.
QString baseName(const QString& name, bool* pressed) {
  *pressed = false;
  if (name.endsWith("_on")) {
    *pressed = true;
    return name.chopped(3);
  }
  if (name.endsWith("_off")) return name.chopped(4);
  return name;
}

// The word and frame buttons flash under their image names but draw their glyphs.
QString glyphOf(const QString& base) {
  static const std::map<QString, QString> aliases = {{"previous_word", "backward.word"},
                                                     {"next_word", "forward.word"},
                                                     {"previous_frame", "backward.frame"},
                                                     {"next_frame", "forward.frame"}};
  const auto it = aliases.find(base);
  return it == aliases.end() ? base : it->second;
}

}  // namespace

QIcon named(const QString& name, const QColor& colour) {
  bool pressed = false;
  const auto it = drawings().find(glyphOf(baseName(name, &pressed)));
  if (it == drawings().end()) return {};
  QIcon icon;
  for (int scale : {1, 2}) {
    QPixmap pixmap(24 * scale, 24 * scale);
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = pressed ? QColor(0x5a, 0x9c, 0xf8) : colour;
    p.setPen(QPen(c, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    it->second(p);
    p.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

QPixmap badge(const QString& name, const QSize& size, qreal devicePixelRatio, const QColor& colour) {
  const bool open = name == QLatin1String("badge-captions-open");
  if ((!open && name != QLatin1String("badge-captions-closed")) || size.isEmpty()) return {};
  const qreal scale = std::max<qreal>(1, devicePixelRatio);
  QPixmap pixmap(size * scale);
  pixmap.setDevicePixelRatio(scale);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF tag = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.75, 0.75, -0.75, -0.75);
  // Closed captions: the letters inside an outline; open (burned-in) captions: cut out of a filled tag.
  p.setPen(QPen(colour, 1.5));
  p.setBrush(open ? QBrush(colour) : Qt::NoBrush);
  p.drawRoundedRect(tag, 3.5, 3.5);
  QFont font(QStringLiteral("Noto Sans"));
  font.setPixelSize(std::max(6, int(size.height() * 0.55)));
  font.setWeight(QFont::Black);
  p.setFont(font);
  if (open) p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
  p.setPen(open ? QColor(Qt::black) : colour);
  p.drawText(tag, Qt::AlignCenter, open ? QStringLiteral("OC") : QStringLiteral("CC"));
  p.end();
  return pixmap;
}

QCursor cursorNamed(const QString& name) {
  // "cursor-scrub": a vertical playhead with two arrows pointing outwards (drag left or right);
  // "cursor-resize-left" and "cursor-resize-right": an edge with one arrow, the way it may move.
  // Hot spot at the centre of the 32 x 32 image.
  const bool scrub = name == QLatin1String("cursor-scrub");
  const bool left = name == QLatin1String("cursor-resize-left");
  const bool right = name == QLatin1String("cursor-resize-right");
  if (!scrub && !left && !right) return {};
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const double barX = scrub ? 16 : (left ? 20 : 12);
  for (const auto& [colour, width] : {std::pair{QColor(Qt::black), 3.5}, std::pair{QColor(Qt::white), 1.6}}) {
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(barX, 6), QPointF(barX, 26));
    if (scrub || left) chevron(p, barX - 7, 16, true, 4);
    if (scrub || right) chevron(p, barX + 7, 16, false, 4);
  }
  p.end();
  return QCursor(pixmap, 16, 16);
}

}  // namespace Icons
