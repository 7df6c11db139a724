/*
 * Shows the files list: a header with search field and status filter, a table whose rows are
 * painted by a delegate, and a message panel laid over the table. User actions go to the table
 * model (search, filter) or to the files list controller (open, restore, change status); the
 * model's signals then drive what is shown. Painting, clicks and tool tips share the same row
 * geometry, so a change to it reaches all three. One timer turns the spinners, and it runs while
 * the model reports a shown file that needs one. Inserted and removed rows are animated, and a
 * model reset ends the removal slides.
 */
#include "cloud/QBFilesViewController.h"

#include "state/AppState.h"
#include "cloud/CloudResources.h"
#include "cloud/FilesListController.h"
#include "cloud/FilesListRules.h"
#include "cloud/QBFilesTableModel.h"
#include "model/QBFile.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// Text appearance kinds of a row: not yet transcribed, selected, transcribed and not selected.
enum TextKind { kNotTranscribed = 0, kSelected = 1, kUnselected = 2 };

// The not-transcribed grey carries its own alpha of 0.5; a caller that sets another alpha replaces
// that value rather than multiplying it.
QColor detailColour(TextKind kind) {
  switch (kind) {
    case kNotTranscribed: {
      QColor c(0x8e, 0x8e, 0x93);
      c.setAlphaF(0.5f);
      return c;
    }
    case kSelected:
      return QColor(235, 235, 235);
    case kUnselected:
      return QColor(114, 114, 114);
  }
  return QColor(114, 114, 114);
}

const QColor kListBackground(0x26, 0x26, 0x29);
const QColor kRowSeparator(0x33, 0x33, 0x37);
const QColor kHoverBackground(0x2e, 0x2e, 0x32);
const QColor kNameColour(0xec, 0xec, 0xee);
const QColor kContainerBackground(77, 77, 77);  // white 0.3

// A tool tip shown as the literal text, never interpreted as markup.
QString plainToolTip(const QString& text) {
  // Qt guesses from the text whether a tool tip is rich text. The wrapping paragraph settles that
  // as rich, and the escaping makes a file name such as <b>take</b> appear with its angle
  // brackets. The pre setting keeps runs of spaces and prevents wrapping.
  return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

// Names a status both for the pop-up drawn in a row and for the items of its menu, so the two
// agree. A status outside these four gives an empty title.
QString statusTitle(qint64 status) {
  switch (status) {
    case filesList::kStatusProcessing:
      return QBFilesViewController::tr("Processing");
    case filesList::kStatusTranscribed:
      return QBFilesViewController::tr("Transcribed");
    case filesList::kStatusVerified:
      return QBFilesViewController::tr("Verified");
    case filesList::kStatusExported:
      return QBFilesViewController::tr("Exported");
    default:
      return QString();
  }
}

// The fonts of a row's name and of its badges.
QFont nameFontFor(const QFont& base) {
  QFont font = base;
  // Sized in pixels because the name's rectangle has a fixed height of 20 pixels whatever the base
  // font is.
  font.setPixelSize(14);
  font.setWeight(QFont::DemiBold);
  return font;
}

// A badge's width for its text: the text with 5 pixels either side.
int badgeWidth(const QFontMetrics& fm, const QString& text) { return fm.horizontalAdvance(text) + 10; }

// Leaves its own pen, brush and font on the painter, so a caller has to set them again before
// drawing anything else.
void pill(QPainter* p, const QRect& r, const QString& text, const QColor& fg, const QColor& bg, const QFont& font) {
  p->setPen(Qt::NoPen);
  p->setBrush(bg);
  p->drawRoundedRect(r, 4, 4);
  p->setPen(fg);
  p->setFont(font);
  p->drawText(r, Qt::AlignCenter, text);
}

// The pop-up's up and down chevrons, as on the rows' status pop-ups.
void drawPopUpArrows(QPainter* p, const QPoint& c, const QColor& colour) {
  // Two open strokes around the centre c, each 6 pixels wide: the upper one has its tip 5 pixels
  // above c, the lower one 5 pixels below. The second moveTo keeps them from being joined by a
  // line.
  QPainterPath arrows;
  arrows.moveTo(c.x() - 3, c.y() - 2);
  arrows.lineTo(c.x(), c.y() - 5);
  arrows.lineTo(c.x() + 3, c.y() - 2);
  arrows.moveTo(c.x() - 3, c.y() + 2);
  arrows.lineTo(c.x(), c.y() + 5);
  arrows.lineTo(c.x() + 3, c.y() + 2);
  p->setBrush(Qt::NoBrush);
  p->setPen(QPen(colour, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p->drawPath(arrows);
}

// The status filter: a combo box drawn with the pop-up chevrons.
class FilterPopUpButton : public QComboBox {
 public:
  using QComboBox::QComboBox;

 protected:
  void paintEvent(QPaintEvent* event) override {
    // The base class draws frame and text first and the chevrons go on top. The style sheet set in
    // the view controller removes the combo box's native arrow, so these are the ones that show.
    QComboBox::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    drawPopUpArrows(&p, QPoint(width() - 14, height() / 2), isEnabled() ? QColor(0xb8, 0xb8, 0xbc) : QColor(0x6a, 0x6a, 0x70));
  }
};

// The rows from a removed row down, as they were drawn just before it left, sliding up over the
// table until the rows that follow it reach their new places; the removed row slides out under the
// row above. It shows what the table already holds, so it never takes a click.
class RowRemovalSlide : public QWidget {
 public:
  RowRemovalSlide(const QPixmap& rows, QWidget* viewport) : QWidget(viewport), rows_(rows) {
    // The view controller finds running slides by this name when the list is rebuilt; the two
    // strings must stay the same.
    setObjectName(QStringLiteral("rowRemovalSlide"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void setOffset(int offset) {
    offset_ = offset;
    setProperty("slideOffset", offset);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // A growing offset moves the picture up, and the widget's own edge cuts off what passes its
    // top. At offset 30 the first 30 pixel lines of the removed row are gone and the rows below
    // stand 30 pixels higher.
    painter.drawPixmap(0, -offset_, rows_);
  }

 private:
  QPixmap rows_;
  int offset_ = 0;
};

}  // namespace

// ---- Delegate ----------------------------------------------------------------------------------

QBFilesItemDelegate::QBFilesItemDelegate(AppState& ad, QObject* parent) : QStyledItemDelegate(parent), ad_(ad) {}

// The one source of a row's layout, used by painting, clicks, tool tips, the name editor and
// spinner repaints. For a row at 0,0 of 600 by 68 pixels: the thumbnail is 85 by 48 at x 14, the
// control starts at x 457, the spinner at 431, and the name runs from x 114 with a width of 305.
// The text takes what is left between thumbnail and spinner, so a narrow table shrinks the text
// and not the control.
QBFilesItemDelegate::Parts QBFilesItemDelegate::partsForRow(const QRect& row) {
  Parts p;
  const int thumbHeight = row.height() - 20;
  // Multiplying before dividing matters in whole numbers: 48 * 16 / 9 is 85, whereas 16 / 9 taken
  // first would be 1 and give a square.
  p.thumbnail = QRect(row.left() + 14, row.top() + 10, thumbHeight * 16 / 9, thumbHeight);
  p.control = QRect(row.right() - 14 - 128, row.center().y() - 12, 128, 24);
  p.spinner = QRect(p.control.left() - 26, row.center().y() - 8, 16, 16);
  const int textLeft = p.thumbnail.right() + 16;
  const int textRight = p.spinner.left() - 12;
  p.name = QRect(textLeft, row.top() + 13, textRight - textLeft, 20);
  p.badges = QRect(textLeft, row.top() + 37, textRight - textLeft, 18);
  p.details = p.badges;
  return p;
}

// Lays the badges out from the left and gives the remaining width to the details. With the area
// starting at x 114, a caption badge 25 wide ends at 138 and moves the details to 144; a version
// badge 22 wide then ends at 165 and moves them to 173. A badge that is absent keeps a null
// rectangle, which paint() tests for, and takes no room.
QBFilesItemDelegate::BadgeRects QBFilesItemDelegate::badgeRects(const QRect& badges, const QFont& font,
                                                                const QString& captionText, bool versionBadge) {
  const QFontMetrics fm(font);
  const auto badgeAt = [&](int left, const QString& text) {
    return QRect(left, badges.center().y() - 8, badgeWidth(fm, text), 16);
  };
  BadgeRects rects;
  rects.details = badges;
  if (!captionText.isEmpty()) {
    rects.caption = badgeAt(rects.details.left(), captionText);
    // setLeft moves the left edge alone: the right edge stays, so the details get narrower instead
    // of sliding towards the spinner.
    rects.details.setLeft(rects.caption.right() + 6);
  }
  if (versionBadge) {
    rects.version = badgeAt(rects.details.left(), QStringLiteral("v3"));
    rects.details.setLeft(rects.version.right() + 8);
  }
  return rects;
}

// Painting and tool tips both measure badges with this font. Different fonts would give different
// widths, and tips would no longer match the badge under the pointer.
QFont QBFilesItemDelegate::badgeFont(const QFont& base) {
  QFont font = base;
  font.setPixelSize(11);
  return font;
}

QString QBFilesItemDelegate::captionBadgeText(const QString& captionType) {
  if (captionType.isEmpty()) return {};
  // Any non-empty type other than "open" reads as closed; the model's caption role passes on just
  // "open", "closed" or an empty string.
  return captionType == QLatin1String("open") ? QStringLiteral("OC") : QStringLiteral("CC");
}

QSize QBFilesItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return QSize(option.rect.width(), kRowHeight);
}

void QBFilesItemDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QBFilePtr file = index.data(QBFilesTableModel::FileRole).value<QBFilePtr>();
  // An index that carries no file is left unpainted, background included.
  if (!file) return;
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  const QRect row = option.rect;
  const bool selected = option.state & QStyle::State_Selected;
  const bool processing = file->status() == filesList::kStatusProcessing;
  const bool transcribed = file->status() >= filesList::kStatusTranscribed;
  const bool deleted = file->deleted() > 0;
  // Being not yet transcribed wins over being selected, so such a row keeps its faded text even
  // with the selection colour behind it.
  const TextKind kind = !transcribed ? kNotTranscribed : selected ? kSelected : kUnselected;

  // Background and selection.
  QColor background = kListBackground;
  if (selected)
    background = brand_;
  else if ((option.state & QStyle::State_MouseOver) && transcribed)
    background = kHoverBackground;
  p->fillRect(row, background);
  // bottom() is the last pixel line inside the row, so the separator belongs to this row and is
  // not painted over by the next one.
  p->fillRect(QRect(row.left() + 14, row.bottom(), row.width() - 28, 1), kRowSeparator);

  const Parts parts = partsForRow(row);

  // Thumbnail on black, 16:9, faded while processing.
  p->setOpacity(processing ? 0.5 : 1.0);
  QPainterPath clip;
  clip.addRoundedRect(parts.thumbnail, 4, 4);
  p->fillPath(clip, Qt::black);
  QImage image = index.data(QBFilesTableModel::ThumbnailRole).value<QImage>();
  if (image.isNull()) {
    // A null image is the model's sign for "no thumbnail". If the placeholder cannot be found
    // either, the black box stays empty.
    if (const ImagePtr placeholder = cloudResources::imageNamed(QStringLiteral("files-thumbnail-placeholder")))
      image = *placeholder;
  }
  if (!image.isNull()) {
    // The whole picture is fitted and centred, never cropped. A 400 by 300 image in a box of 85 by
    // 48 becomes 64 by 48, with the black fill showing on both sides.
    const QSize scaled = image.size().scaled(parts.thumbnail.size(), Qt::KeepAspectRatio);
    QRect target(QPoint(0, 0), scaled);
    target.moveCenter(parts.thumbnail.center());
    // The inner save and restore confine the clip to the picture; left in place it would cut away
    // the name, badges and control drawn afterwards.
    p->save();
    p->setClipPath(clip);
    p->drawImage(target, image);
    p->restore();
  }
  // Ends the fading of the thumbnail, since opacity applies to everything painted later.
  p->setOpacity(1.0);

  // Name: only the alpha of its kind.
  const QFont nameFont = nameFontFor(option.font);
  QColor nameColour = selected ? QColor(Qt::white) : kNameColour;
  if (kind == kNotTranscribed) nameColour.setAlphaF(0.5f);
  p->setFont(nameFont);
  p->setPen(nameColour);
  // Elided in the middle so that both the start and the end of a long name stay readable, such as
  // a take number or an extension.
  const QString elided = QFontMetrics(nameFont).elidedText(file->name(), Qt::ElideMiddle, parts.name.width());
  p->drawText(parts.name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, elided);

  // Badges, then duration and type.
  const QFont small = badgeFont(option.font);
  const QColor detail = detailColour(kind);
  QColor badgeBackground = detail;
  // Replaces the alpha that detailColour may have set, so a row not yet transcribed gets the same
  // 0.18 background as a transcribed one.
  badgeBackground.setAlphaF(selected ? 0.25f : 0.18f);
  const QColor badgeText = selected ? QColor(235, 235, 235) : QColor(0xb8, 0xb8, 0xbc, kind == kNotTranscribed ? 128 : 255);
  const QString captionText = captionBadgeText(index.data(QBFilesTableModel::CaptionBadgeRole).toString());
  const BadgeRects badges =
      badgeRects(parts.badges, small, captionText, index.data(QBFilesTableModel::VersionBadgeRole).toBool());
  if (!badges.caption.isNull()) pill(p, badges.caption, captionText, badgeText, badgeBackground, small);
  if (!badges.version.isNull()) pill(p, badges.version, QStringLiteral("v3"), badgeText, badgeBackground, small);
  const QRect cursor = badges.details;
  QFont detailFont = option.font;
  detailFont.setPixelSize(12);
  p->setFont(detailFont);
  p->setPen(selected ? detail : QColor(0x9a, 0x9a, 0x9f, kind == kNotTranscribed ? 128 : 255));
  const QString duration = index.data(QBFilesTableModel::DurationTextRole).toString();
  const QString type = index.data(QBFilesTableModel::TypeTextRole).toString();
  // The separator appears only together with a type, so a file without one shows the bare
  // duration.
  const QString details = type.isEmpty() ? duration : duration + QStringLiteral("   ·   ") + type;
  p->drawText(cursor, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
              QFontMetrics(detailFont).elidedText(details, Qt::ElideRight, cursor.width()));

  // Right side: restore button, status pop-up or the processing state.
  QFont controlFont = option.font;
  controlFont.setPixelSize(12);
  p->setFont(controlFont);
  const QRect control = parts.control;
  // Deletion comes first: a deleted file gets the restore button whatever its status, and neither
  // status pop-up nor spinner. A file that is not deleted and whose status is below processing
  // gets no control at all.
  if (deleted) {
    p->setPen(QPen(selected ? QColor(255, 255, 255, 160) : QColor(0x5a, 0x5a, 0x60), 1));
    p->setBrush(selected ? QColor(255, 255, 255, 40) : QColor(0x34, 0x34, 0x38));
    // A one-pixel outline reaches one pixel past the rectangle on the right and bottom, so the
    // rectangle is made smaller to keep the frame inside the control.
    p->drawRoundedRect(control.adjusted(0, 0, -1, -1), 5, 5);
    p->setPen(selected ? Qt::white : QColor(0xe0, 0xe0, 0xe4));
    p->drawText(control, Qt::AlignCenter, QBFilesViewController::tr("Restore"));
  } else if (file->status() >= filesList::kStatusProcessing) {
    // The same test decides in editorEvent whether a click opens the menu, so a faded pop-up is
    // also one that does not respond.
    const bool enabled = filesList::statusPopUpIsEnabled(*file, ad_.isConnected());
    QColor frame = selected ? QColor(255, 255, 255, 90) : QColor(0x4a, 0x4a, 0x50);
    QColor fill = selected ? QColor(0, 0, 0, 40) : QColor(0x31, 0x31, 0x35);
    QColor text = selected ? QColor(Qt::white) : QColor(0xdc, 0xdc, 0xe0);
    if (!enabled) text.setAlphaF(0.45f);
    p->setPen(QPen(frame, 1));
    p->setBrush(fill);
    p->drawRoundedRect(control.adjusted(0, 0, -1, -1), 5, 5);
    p->setPen(text);
    // The margins keep the title 10 pixels from the left edge and clear of the chevrons, which are
    // centred 13 pixels in from the right.
    p->drawText(control.adjusted(10, 0, -22, 0), Qt::AlignLeft | Qt::AlignVCenter, statusTitle(file->status()));
    // The pop-up's arrows.
    drawPopUpArrows(p, QPoint(control.right() - 13, control.center().y()), text);
    if (processing) {
      // A running spinner: twelve spokes, the brightest at the current angle.
      const QPointF centre = QRectF(parts.spinner).center();
      for (int i = 0; i < 12; ++i) {
        p->save();
        p->translate(centre);
        p->rotate(spinnerAngle_ + i * 30);
        QColor spoke(0xd0, 0xd0, 0xd4);
        // Opacity climbs from 0.15 at spoke 0 to 1.0 at spoke 11; spoke 5 gets about 0.54. As the
        // angle grows by 30 degrees a step, the pattern turns clockwise by one spoke, the bright
        // end leading and the tail fading behind it.
        spoke.setAlphaF(static_cast<float>(0.15 + 0.85 * (i / 11.0)));
        p->setPen(QPen(spoke, 1.8, Qt::SolidLine, Qt::RoundCap));
        // Spokes reach 7 pixels from the centre, and the round cap adds 0.9, so they stay within
        // the 16-pixel spinner rectangle. That is the area updateSpinnerRects repaints; longer
        // spokes would leave traces outside it.
        p->drawLine(QPointF(0, -3.5), QPointF(0, -7));
        p->restore();
      }
    }
  }
  p->restore();
}

QWidget* QBFilesItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
  // The base class fills this field from the model's edit role and writes the typed text back
  // through setData, which passes it to the rename handler.
  auto* editor = new QLineEdit(parent);
  editor->setFrame(false);
  editor->setStyleSheet(QStringLiteral(
      "QLineEdit { background: #1b1b1e; color: #f0f0f2; border: 1px solid #5a8dee; border-radius: 4px;"
      " padding: 0 4px; font-size: 14px; font-weight: 600; }"));
  return editor;
}

void QBFilesItemDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                               const QModelIndex&) const {
  // Starts from the rectangle the name is drawn in. The 5 extra pixels on the left make room for
  // the editor's border of 1 and padding of 4, so the text stays close to where it was.
  editor->setGeometry(partsForRow(option.rect).name.adjusted(-5, -2, 0, 2));
}

// Handles the release of the left button over the row's control and leaves everything else to the
// base class. The control is painted rather than a real widget, so the hit test uses the layout
// that paint() used. Returning true marks the event as handled; a click on a disabled pop-up falls
// through to the base class.
bool QBFilesItemDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) {
  if (event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QBFilePtr file = index.data(QBFilesTableModel::FileRole).value<QBFilePtr>();
    const Parts parts = partsForRow(option.rect);
    if (file && mouse->button() == Qt::LeftButton && parts.control.contains(mouse->position().toPoint())) {
      if (file->deleted() > 0) {
        emit restoreClicked(index);
        return true;
      }
      if (filesList::statusPopUpIsEnabled(*file, ad_.isConnected())) {
        const auto* view = qobject_cast<const QWidget*>(option.widget);
        // The row's rectangle is in viewport coordinates while the widget here is the table view.
        // The two origins coincide because the table has no frame and both headers are hidden;
        // showing either would move the menu.
        const QPoint at = view ? view->mapToGlobal(parts.control.bottomLeft()) : parts.control.bottomLeft();
        emit statusPopUpClicked(index, at);
        return true;
      }
    }
  }
  return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool QBFilesItemDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) {
  const QBFilePtr file = index.data(QBFilesTableModel::FileRole).value<QBFilePtr>();
  if (!file || event->type() != QEvent::ToolTip) return QStyledItemDelegate::helpEvent(event, view, option, index);
  const QString tip = toolTipAt(option, index, event->pos());
  // An empty tip hides the one still on screen, which would otherwise describe the part the
  // pointer has just left.
  if (tip.isEmpty()) {
    QToolTip::hideText();
    return true;
  }
  QToolTip::showText(event->globalPos(), plainToolTip(tip), view);
  return true;
}

// Finds the text for the part of the row under the pointer and returns an empty string where there
// is nothing to say, such as over the thumbnail or in the gaps between badges.
QString QBFilesItemDelegate::toolTipAt(const QStyleOptionViewItem& option, const QModelIndex& index, const QPoint& at) {
  const QBFilePtr file = index.data(QBFilesTableModel::FileRole).value<QBFilePtr>();
  if (!file) return {};
  const Parts parts = partsForRow(option.rect);
  QString tip;
  if (parts.name.contains(at)) {
    // Only a name that does not fit has its tool tip.
    if (QFontMetrics(nameFontFor(option.font)).horizontalAdvance(file->name()) > parts.name.width())
      tip = file->name();
  } else if (parts.badges.contains(at)) {
    // The same rectangles the row is drawn with, so each tool tip belongs to what is under the pointer.
    const BadgeRects badges =
        badgeRects(parts.badges, badgeFont(option.font),
                   captionBadgeText(index.data(QBFilesTableModel::CaptionBadgeRole).toString()),
                   index.data(QBFilesTableModel::VersionBadgeRole).toBool());
    // The three rectangles do not overlap, as the details start after the last badge, so the order
    // of the tests does not affect the result.
    if (badges.caption.contains(at))
      tip = index.data(QBFilesTableModel::CaptionBadgeToolTipRole).toString();
    else if (badges.version.contains(at))
      tip = QBFilesViewController::tr("Transcribed with v3 or earlier");
    else if (badges.details.contains(at))
      tip = index.data(QBFilesTableModel::TypeToolTipRole).toString();
  } else if (!index.data(QBFilesTableModel::DeletedRole).toBool() &&
             (parts.control.contains(at) || parts.spinner.contains(at))) {
    // The status cell: why the file waits, when the service says.
    tip = index.data(QBFilesTableModel::StatusToolTipRole).toString();
  }
  return tip;
}

// ---- View controller -----------------------------------------------------------------------------

QBFilesViewController::QBFilesViewController(AppState& ad, FilesListController& controller, QWidget* parent)
    : QWidget(parent), ad_(ad), controller_(controller), model_(controller.filesView()) {
  // The selectors in the style sheet below match on object names. Renaming a widget here or
  // further down without its selector silently removes its styling.
  setObjectName(QStringLiteral("QBFilesViewController"));
  // A QWidget subclass does not paint a style sheet background by itself; this attribute makes it
  // do so.
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet(QStringLiteral(
      "#QBFilesViewController { background: #262629; border-radius: 10px; }"
      "#filesHeader { background: #2d2d31; border-top-left-radius: 10px; border-top-right-radius: 10px;"
      " border-bottom: 1px solid #38383c; }"
      "#filesHeader QLabel { color: #e8e8ea; font-size: 14px; font-weight: 600; }"
      "QLineEdit#searchField { background: #1c1c1f; color: #e8e8ea; border: 1px solid #424247; border-radius: 6px;"
      " padding: 3px 8px; font-size: 13px; selection-background-color: #3b6fd8; }"
      "QLineEdit#searchField:focus { border-color: #5a8dee; }"
      "QLineEdit#searchField:disabled, QComboBox#searchStatusPopUpButton:disabled { color: #6a6a70; }"
      "QComboBox#searchStatusPopUpButton { background: #1c1c1f; color: #e8e8ea; border: 1px solid #424247;"
      " border-radius: 6px; padding: 3px 10px; font-size: 13px; min-width: 120px; }"
      "QComboBox#searchStatusPopUpButton::drop-down { border: none; width: 20px; }"
      "QComboBox#searchStatusPopUpButton::down-arrow { image: none; width: 0; height: 0; }"
      "QComboBox QAbstractItemView { background: #2d2d31; color: #e8e8ea; selection-background-color: #3b6fd8; }"
      "QTableView#filesTable { background: #262629; border: none; outline: none; }"
      "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }"
      "QScrollBar::handle:vertical { background: rgba(255,255,255,70); border-radius: 3px; min-height: 30px; }"
      "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
      "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));

  // Header: title, search field and status filter.
  auto* header = new QWidget(this);
  header->setObjectName(QStringLiteral("filesHeader"));
  header->setAttribute(Qt::WA_StyledBackground, true);
  header->setFixedHeight(50);
  auto* title = new QLabel(tr("Files"), header);
  searchField_ = new QLineEdit(header);
  searchField_->setObjectName(QStringLiteral("searchField"));
  searchField_->setPlaceholderText(tr("Search"));
  searchField_->setClearButtonEnabled(true);
  searchField_->setMaximumWidth(300);
  searchStatusPopUpButton_ = new FilterPopUpButton(header);
  searchStatusPopUpButton_->setObjectName(QStringLiteral("searchStatusPopUpButton"));
  const std::pair<QString, qint64> filterItems[] = {
      {tr("All Files"), filesList::kFilterAll},         {tr("Processing"), filesList::kStatusProcessing},
      {tr("Transcribed"), filesList::kStatusTranscribed}, {tr("Verified"), filesList::kStatusVerified},
      {tr("Exported"), filesList::kStatusExported}};
  // The status travels as item data. The index cannot stand for it, because the separator added
  // next takes up an index too: it gets 5 and "Deleted" gets 6.
  for (const auto& [text, tag] : filterItems) searchStatusPopUpButton_->addItem(text, QVariant::fromValue<qint64>(tag));
  searchStatusPopUpButton_->insertSeparator(searchStatusPopUpButton_->count());
  searchStatusPopUpButton_->addItem(tr("Deleted"), QVariant::fromValue<qint64>(filesList::kFilterDeleted));
  auto* headerLayout = new QHBoxLayout(header);
  headerLayout->setContentsMargins(16, 8, 12, 8);
  headerLayout->setSpacing(10);
  headerLayout->addWidget(title);
  headerLayout->addStretch(1);
  headerLayout->addWidget(searchField_, 2);
  headerLayout->addWidget(searchStatusPopUpButton_);

  // Table.
  tableView_ = new QTableView(this);
  tableView_->setObjectName(QStringLiteral("filesTable"));
  // Set before the connections to the model further down. Qt calls slots in the order they were
  // connected, so the table has already taken in new or rebuilt rows when the handlers below
  // resize or select them.
  tableView_->setModel(&model_);
  delegate_ = new QBFilesItemDelegate(ad_, tableView_);
  tableView_->setItemDelegate(delegate_);
  tableView_->horizontalHeader()->hide();
  tableView_->verticalHeader()->hide();
  tableView_->horizontalHeader()->setStretchLastSection(true);
  // Fixed stops the user and the size hints from changing row heights, while resizeSection still
  // works from code; the slide of inserted rows depends on that.
  tableView_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  tableView_->verticalHeader()->setDefaultSectionSize(QBFilesItemDelegate::kRowHeight);
  tableView_->setShowGrid(false);
  tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
  tableView_->setSelectionMode(QAbstractItemView::SingleSelection);
  // A double click is left out on purpose of the ways to start editing a name, since it is
  // connected below to the controller.
  tableView_->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
  tableView_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  tableView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Without tracking, move events arrive only while a button is held, and the pointer shape set in
  // eventFilter would not follow the mouse.
  tableView_->setMouseTracking(true);
  tableView_->viewport()->setMouseTracking(true);
  // The filter sits on the viewport because that is the widget which receives the table's mouse
  // events.
  tableView_->viewport()->installEventFilter(this);
  tableView_->setFrameShape(QFrame::NoFrame);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(header);
  layout->addWidget(tableView_, 1);

  // The messages' container covers the table.
  noFilesContainer_ = new QWidget(this);
  // This panel is in no layout, so nothing moves it along with the table: placeOverlay has to copy
  // the table's geometry on a resize and before the panel is shown.
  noFilesContainer_->setObjectName(QStringLiteral("noFilesContainer"));
  noFilesContainer_->setAutoFillBackground(true);
  QPalette containerPalette = noFilesContainer_->palette();
  containerPalette.setColor(QPalette::Window, kListBackground);
  noFilesContainer_->setPalette(containerPalette);
  auto* messages = new QVBoxLayout(noFilesContainer_);
  loadingMessage_ = new QLabel(tr("Loading files…"), noFilesContainer_);
  noFilesMessage_ = new QLabel(noFilesContainer_);
  for (QLabel* label : {loadingMessage_, noFilesMessage_}) {
    // Plain text keeps a message with markup characters in it from being interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: #9a9aa0; font-size: 15px;"));
    messages->addWidget(label);
  }

  spinnerTimer_ = new QTimer(this);
  spinnerTimer_->setInterval(83);
  connect(spinnerTimer_, &QTimer::timeout, this, [this] {
    // The angle comes from the clock and not from counting ticks, so a late tick skips ahead
    // instead of slowing the turn. After 500 ms, 500 / 83 is step 6, or 180 degrees; twelve steps
    // make a full turn in about a second.
    delegate_->setSpinnerAngle(static_cast<int>(spinnerClock_.elapsed() / 83 % 12) * 30);
    updateSpinnerRects();
  });
  spinnerClock_.start();

  // What the user does.
  connect(searchField_, &QLineEdit::textChanged, &model_, &QBFilesTableModel::setSearchText);
  // activated reports choices made by the user, not index changes made in code, so resetting the
  // filter from the model does not come back here as a new search.
  connect(searchStatusPopUpButton_, &QComboBox::activated, this, [this](int item) {
    model_.changeStatusSearch(searchStatusPopUpButton_->itemData(item).toLongLong());
  });
  connect(tableView_, &QAbstractItemView::doubleClicked, this,
          [this](const QModelIndex& index) { controller_.didDoubleClickOnRow(index.row()); });
  connect(delegate_, &QBFilesItemDelegate::statusPopUpClicked, this, &QBFilesViewController::showStatusMenu);
  connect(delegate_, &QBFilesItemDelegate::restoreClicked, this, [this](const QModelIndex& index) {
    const QBFilePtr file = model_.fileAtRow(index.row());
    // Deletion is tested again on the file itself, so a file that is no longer deleted is not
    // restored a second time.
    if (file && file->deleted() > 0) controller_.restoreFile(file);
  });

  // What the model asks for.
  connect(&model_, &QBFilesTableModel::refreshUIRequested, this, &QBFilesViewController::refreshUI);
  connect(&model_, &QBFilesTableModel::enableSearchRequested, this, &QBFilesViewController::enableSearch);
  connect(&model_, &QBFilesTableModel::searchControlsReset, this, [this] {
    // The model has already cleared its own text and filter and rebuilds the list right after this
    // signal. With their signals blocked, the controls follow without asking for another search.
    const QSignalBlocker blockField(searchField_);
    const QSignalBlocker blockFilter(searchStatusPopUpButton_);
    searchField_->clear();
    searchStatusPopUpButton_->setCurrentIndex(searchStatusPopUpButton_->findData(QVariant::fromValue<qint64>(0)));
  });
  // The selected file stays selected across a rebuild of the shown list while it is still shown.
  connect(&model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
    // Read before the reset, because the table's selection does not survive it and row numbers may
    // mean other files afterwards. The file itself is remembered instead of its row.
    const QModelIndexList rows = tableView_->selectionModel()->selectedRows();
    selectedBeforeReset_ = rows.isEmpty() ? nullptr : model_.fileAtRow(rows.first().row());
  });
  connect(&model_, &QAbstractItemModel::modelReset, this, [this] {
    // With files the table shows; without, only the search controls come back.
    if (model_.rowCount() > 0)
      showTableView();
    else
      enableSearch(true);
    // With nothing remembered, or with the file filtered out, the row is -1 and the selection
    // stays empty.
    const int row = model_.rowOfFile(selectedBeforeReset_);
    if (row >= 0) tableView_->selectRow(row);
    selectedBeforeReset_.reset();
    updateSpinner();
  });
  // A file that joins the list slides in: its row grows from nothing to its full height.
  connect(&model_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
    for (int row = first; row <= last; ++row) {
      // Followed by its file, not its index: a rebuild of the list during the slide keeps the
      // file's row growing wherever it now is, rather than leaving it half open.
      const std::weak_ptr<QBFile> inserted = model_.fileAtRow(row);
      // Closed at once, so the row is not seen at full height before the first animation step.
      tableView_->verticalHeader()->resizeSection(row, 0);
      auto* slide = new QVariantAnimation(this);
      slide->setStartValue(0);
      slide->setEndValue(QBFilesItemDelegate::kRowHeight);
      slide->setDuration(filesList::kRowSlideMs);
      slide->setEasingCurve(QEasingCurve::OutCubic);
      connect(slide, &QVariantAnimation::valueChanged, this, [this, inserted](const QVariant& height) {
        // Once the file is gone or no longer shown the row is -1, and the remaining steps of the
        // animation do nothing.
        const int at = model_.rowOfFile(inserted.lock());
        if (at >= 0) tableView_->verticalHeader()->resizeSection(at, height.toInt());
      });
      slide->start(QAbstractAnimation::DeleteWhenStopped);
    }
    updateSpinner();
  });
  // A file that leaves the list slides up: the rows under it move up over its place.
  connect(&model_, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex&, int first, int last) {
    // Cleared first so that each early return below leaves no picture, which tells the rowsRemoved
    // handler to skip the slide.
    pendingSlide_ = {};
    QWidget* viewport = tableView_->viewport();
    if (!tableView_->isVisible() || model_.rowCount() == 0) return;
    const int top = tableView_->rowViewportPosition(first);
    int height = 0;
    // Heights are added up row by row because a row may still be growing from its own insertion
    // and be lower than kRowHeight.
    for (int row = first; row <= last; ++row) height += tableView_->rowHeight(row);
    // No slide when the first removed row starts above the visible area or lies below it.
    if (top < 0 || top >= viewport->height() || height <= 0) return;
    // The picture has to be taken now, while the rows are still in the model and on screen. It
    // reaches from the first removed row to the bottom of the viewport.
    pendingSlide_.rows = viewport->grab(QRect(0, top, viewport->width(), viewport->height() - top));
    pendingSlide_.top = top;
    pendingSlide_.height = height;
  });
  connect(&model_, &QAbstractItemModel::rowsRemoved, this, [this] {
    if (!pendingSlide_.rows.isNull()) {
      auto* ghost = new RowRemovalSlide(pendingSlide_.rows, tableView_->viewport());
      ghost->setGeometry(0, pendingSlide_.top, tableView_->viewport()->width(), pendingSlide_.rows.height());
      ghost->setOffset(0);
      ghost->show();
      auto* slide = new QVariantAnimation(ghost);
      slide->setStartValue(0);
      // Moving by the removed height brings the picture into line with the table beneath. If a row
      // 60 high leaves at y 120, the one pictured at 180 ends at 120, where the table now draws
      // it, so taking the picture away causes no jump.
      slide->setEndValue(pendingSlide_.height);
      slide->setDuration(filesList::kRowSlideMs);
      slide->setEasingCurve(QEasingCurve::InOutQuad);
      connect(slide, &QVariantAnimation::valueChanged, ghost,
              [ghost](const QVariant& offset) { ghost->setOffset(offset.toInt()); });
      // The animation is a child of the ghost, so deleting the ghost removes both.
      connect(slide, &QVariantAnimation::finished, ghost, &QObject::deleteLater);
      slide->start();
      pendingSlide_ = {};
    }
    updateSpinner();
  });
  // A rebuild of the list ends any slide: the ghost's rows are no longer the table's.
  connect(&model_, &QAbstractItemModel::modelReset, this, [this] {
    for (QWidget* ghost : tableView_->viewport()->findChildren<QWidget*>(QStringLiteral("rowRemovalSlide"),
                                                                           Qt::FindDirectChildrenOnly))
      ghost->deleteLater();
  });
  // The model sends this when a file starts opening or its row is reloaded, either of which may be
  // the first need for the timer or the last.
  connect(&model_, &QAbstractItemModel::dataChanged, this, [this] { updateSpinner(); });

  refreshUI();
}

void QBFilesViewController::setBrandColor(const QColor& colour) {
  delegate_->setBrandColor(colour);
  // The delegate cannot repaint by itself; the selected row keeps the old colour until the
  // viewport is redrawn.
  tableView_->viewport()->update();
}

void QBFilesViewController::refreshUI() {
  // The model decides what is to be seen and this method applies it. It runs once at the end of
  // construction and then on the model's request, which is posted after a rebuild.
  const filesList::Presentation shown = model_.presentation();
  noFilesContainer_->setVisible(shown.containerVisible);
  loadingMessage_->setVisible(shown.loadingMessageVisible);
  noFilesMessage_->setVisible(shown.noFilesMessageVisible);
  noFilesMessage_->setText(shown.noFilesMessage);
  if (shown.containerVisible) {
    // Placed and raised whenever it is shown, as the table may have moved while the panel was
    // hidden.
    placeOverlay();
    noFilesContainer_->raise();
  }
}

void QBFilesViewController::enableSearch(bool enabled) {
  searchField_->setEnabled(enabled);
  searchStatusPopUpButton_->setEnabled(enabled);
}

void QBFilesViewController::showTableView() {
  // Hides the panel straight away when a rebuild finds files, ahead of the posted refreshUI.
  noFilesContainer_->hide();
  enableSearch(true);
}

void QBFilesViewController::setFocusOnTableView() { tableView_->setFocus(Qt::OtherFocusReason); }

void QBFilesViewController::scrollToTop() { tableView_->scrollToTop(); }

int QBFilesViewController::selectedRow() const {
  const QModelIndexList rows = tableView_->selectionModel()->selectedRows();
  // The table allows a single selected row, so the first entry is the whole selection; -1 stands
  // for none.
  return rows.isEmpty() ? -1 : rows.first().row();
}

void QBFilesViewController::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeOverlay();
}

// Table and panel have the same parent, so the geometry can be copied without mapping coordinates.
void QBFilesViewController::placeOverlay() { noFilesContainer_->setGeometry(tableView_->geometry()); }

bool QBFilesViewController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tableView_->viewport() && event->type() == QEvent::MouseMove) {
    // Rows still being processed cannot be used: the pointer says so.
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // Below the last row rowAt gives -1 and fileAtRow a null file, so the pointer returns to its
    // normal shape there.
    const QBFilePtr file = model_.fileAtRow(tableView_->rowAt(mouse->position().toPoint().y()));
    if (file && file->status() == filesList::kStatusProcessing)
      tableView_->viewport()->setCursor(Qt::ForbiddenCursor);
    else
      tableView_->viewport()->unsetCursor();
  }
  // The event is watched and not consumed: the table still gets it for its hover effect.
  return QWidget::eventFilter(watched, event);
}

void QBFilesViewController::showStatusMenu(const QModelIndex& index, const QPoint& globalBottomLeft) {
  const QBFilePtr file = model_.fileAtRow(index.row());
  if (!file) return;
  auto* menu = new QMenu(this);
  // popup() at the end returns at once, so the menu must outlive this method; it deletes itself
  // when it closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  for (const qint64 status : {filesList::kStatusTranscribed, filesList::kStatusVerified, filesList::kStatusExported}) {
    QAction* action = menu->addAction(statusTitle(status));
    action->setCheckable(true);
    action->setChecked(file->status() == status);
    action->setData(QVariant::fromValue<qint64>(status));
  }
  menu->addSeparator();
  menu->addAction(tr("Deleted"))->setData(QVariant::fromValue<qint64>(filesList::kStatusItemDeleted));
  // The list can change while the menu is open. A weak pointer neither keeps a dropped file alive
  // nor leaves the handler with a dangling one, and following the file instead of the row keeps
  // the choice on the right file if rows move.
  std::weak_ptr<QBFile> weak = file;
  connect(menu, &QMenu::triggered, this, [this, weak](QAction* action) {
    const QBFilePtr chosen = weak.lock();
    if (!chosen) return;
    controller_.changeFileStatusFromPopUp(chosen, action->data().toLongLong());
    // Reloaded after the change so that the row reads the new status. This does nothing if the
    // change took the file out of the shown list.
    model_.reloadFile(chosen);
  });
  menu->popup(globalBottomLeft);
}

void QBFilesViewController::updateSpinnerRects() {
  // Only the spinners turn: the rest of the rows stays as drawn.
  const QRect visible = tableView_->viewport()->rect();
  const std::vector<QBFilePtr>& shown = model_.filesSearchResults();
  for (int row = 0; row < static_cast<int>(shown.size()); ++row) {
    // Called on each timer tick, so rows without a spinner are passed over before their rectangle
    // is worked out.
    if (!model_.showsSpinner(shown[row])) continue;
    const QRect rowRect = tableView_->visualRect(model_.index(row, 0));
    if (rowRect.intersects(visible)) tableView_->viewport()->update(QBFilesItemDelegate::partsForRow(rowRect).spinner);
  }
}

void QBFilesViewController::updateSpinner() {
  bool anyProcessing = false;
  for (const QBFilePtr& file : model_.filesSearchResults())
    if (model_.showsSpinner(file)) anyProcessing = true;
  // An active timer is left alone: starting it again would restart its interval, and frequent
  // updates could keep pushing the next tick back.
  if (anyProcessing && !spinnerTimer_->isActive())
    spinnerTimer_->start();
  else if (!anyProcessing)
    spinnerTimer_->stop();
}

#include "moc_QBFilesViewController.cpp"
