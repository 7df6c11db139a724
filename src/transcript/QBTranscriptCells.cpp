/*
 * Draws and runs the two kinds of cell in the transcript table: the speaker band with its name,
 * menu and delete button, and the words cell around a text view. Each cell is bound to a range by
 * `configure` and let go by `prepareForReuse`, so one widget serves many rows in turn. The speaker
 * cell does not change the range itself: menu picks and delete presses leave as signals carrying
 * the bound range, and the cell then shows what the handlers left. Handlers may rebind the cell
 * while a signal is still being delivered, which is why the range is compared again afterwards.
 */
#include "QBTranscriptCells.h"

#include "widgets/Icons.h"
#include "widgets/SharedViews.h"
#include "state/AppState.h"
#include "state/TextMetrics.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "platform/system/MainQueue.h"
#include "transcript/QBTextView.h"
#include "transcript/SpeakerRangeControls.h"

#include <QActionGroup>
#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QToolButton>
#include <QVariantAnimation>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// Space left and right of the name on its tab.
constexpr int kTabPadding = 8;
// The delete button: a square at the band's right end, inset from it.
constexpr int kDeleteButtonSize = 18;
constexpr int kDeleteButtonInset = 6;

}  // namespace

// ---- QBSpeakerNameBackground ------------------------------------------------------------------

QBSpeakerNameBackground::QBSpeakerNameBackground(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("speakerNameBackground"));
  // The fill is decoration only; the mouse acts on whatever lies beneath it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void QBSpeakerNameBackground::setBackgroundColor(const QColor& colour) {
  backgroundColor_ = colour;
  update();
}

// The radius is rounded to whole units: a height of 22 gives 4.4 and so 4, a height of 23 gives
// 4.6 and so 5. Each curve's first control point is its own start and the second is the sharp
// corner, which pulls the curve closer to the corner than a circular arc would go.
QPainterPath QBSpeakerNameBackground::tabPath(const QRectF& b) {
  const double r = std::round(static_cast<float>(0.2 * b.height()));
  QPainterPath path;
  path.moveTo(b.right(), b.top());
  path.lineTo(b.left() + r, b.top());
  path.cubicTo(b.left() + r, b.top(), b.left(), b.top(), b.left(), b.top() + r);
  path.lineTo(b.left(), b.bottom() - r);
  path.cubicTo(b.left(), b.bottom() - r, b.left(), b.bottom(), b.left() + r, b.bottom());
  path.lineTo(b.right(), b.bottom());
  path.closeSubpath();
  return path;
}

void QBSpeakerNameBackground::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // As a QRectF the right and bottom edges are the true ones; QRect's own right() and bottom() lie
  // one unit short.
  painter.fillPath(tabPath(QRectF(rect())), backgroundColor_);
}

// ---- QBTableCellViewSpeakerRange -------------------------------------------------------------

QBTableCellViewSpeakerRange::QBTableCellViewSpeakerRange(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("speakerView"));
  nameBackground_ = new QBSpeakerNameBackground(this);
  popup_ = new QBPopUpButton(this);
  popup_->setObjectName(QStringLiteral("speakerPopup"));
  // Without focus, a click on the pop-up leaves the keyboard where it was.
  popup_->setFocusPolicy(Qt::NoFocus);
  // The pop-up shows the speaker's name; its menu is the speaker menu, not the combo box's list.
  popup_->installEventFilter(this);
  nameBackground_->hide();
  // Moves without a button pass through the row to the table, which shows the delete button of
  // the row under the mouse; untracked, Qt would drop them here.
  setMouseTracking(true);

  auto* deleteButton = new QToolButton(this);
  deleteButton->setObjectName(QStringLiteral("deleteSpeakerRangeButton"));
  deleteButton->setAutoRaise(true);
  deleteButton->setFocusPolicy(Qt::NoFocus);
  deleteButton->setIcon(Icons::named(QStringLiteral("sr_delete_range"), QColor(0x80, 0x80, 0x84)));
  deleteButton->setIconSize(QSize(kDeleteButtonSize, kDeleteButtonSize));
  deleteButton->setToolTip(tr("Delete speaker range"));
  deleteButton_ = deleteButton;
  deleteOpacity_ = new QGraphicsOpacityEffect(deleteButton_);
  deleteOpacity_->setOpacity(0);
  deleteButton_->setGraphicsEffect(deleteOpacity_);
  // Hidden as well as transparent: opacity affects only the drawing, and a shown button at opacity
  // 0 would still take clicks.
  deleteButton_->hide();
  connect(deleteButton_, &QAbstractButton::clicked, this, [this] {
    // The range is read at the click, so a reused cell reports the row it shows now, and an
    // unbound one reports nothing.
    if (range_) emit deleteSpeakerRangePressed(range_);
  });
  deleteFade_ = new QVariantAnimation(this);
  deleteFade_->setDuration(kFadeMilliseconds);
  connect(deleteFade_, &QVariantAnimation::valueChanged, deleteOpacity_,
          [this](const QVariant& value) { deleteOpacity_->setOpacity(value.toDouble()); });
}

double QBTableCellViewSpeakerRange::deleteButtonOpacity() const { return deleteOpacity_->opacity(); }

// A fade in restarts from 0, while a fade out begins at the current opacity: hidden 150 ms into a
// fade in, the button goes from about 0.5 to 0 over the full 300 ms. A finished fade out leaves
// the button shown at opacity 0; taking it off is left to `hideDeleteSpeakerRangeButtonNow`.
void QBTableCellViewSpeakerRange::fadeDeleteButton(qint64 row, bool in) {
  deleteFade_->stop();
  if (in) {
    deleteOpacity_->setOpacity(0);
    deleteButton_->show();
  }
  const double target = in ? 1.0 : 0.0;
  deleteFade_->setStartValue(deleteOpacity_->opacity());
  deleteFade_->setEndValue(target);
  deleteFade_->start();
  // The end is reported on the main queue's clock, so the fade ends on time on a virtual clock as
  // well; a fade overtaken by another leaves the opacity to that one.
  const quint64 generation = ++fadeGeneration_;
  // Say a fade in starts at 0 ms as generation 1 and a fade out at 100 ms as generation 2. At 300
  // ms the first end finds 1 against 2 and only emits its signal; at 400 ms the second matches,
  // sets the opacity to 0 and emits.
  MainQueue::after(kFadeMilliseconds, this, [this, row, in, target, generation] {
    if (generation == fadeGeneration_) {
      deleteFade_->stop();
      deleteOpacity_->setOpacity(target);
    }
    emit deleteButtonFadeFinished(row, in);
  });
}

void QBTableCellViewSpeakerRange::showDeleteSpeakerRangeButton(qint64 row) { fadeDeleteButton(row, true); }

void QBTableCellViewSpeakerRange::hideDeleteSpeakerRangeButton(qint64 row) { fadeDeleteButton(row, false); }

void QBTableCellViewSpeakerRange::hideDeleteSpeakerRangeButtonNow() {
  deleteFade_->stop();
  deleteOpacity_->setOpacity(0);
  deleteButton_->hide();
}

void QBTableCellViewSpeakerRange::toggleHideInCaptions(QAction* item) {
  // The pick may make the row anew (and its menu with it).
  const QPointer<QAction> toggle(item);
  // A copy, because handlers of the signal below may reset or replace `range_` before it returns.
  const QBSpeakerRangePtr range = range_;
  if (!range) return;
  emit speakerMenuItemChosen(range, speakermenus::kTagHideInCaptions, nullptr);
  // If the cell now shows another range, the steps below would write this range's name and title
  // into the wrong row.
  if (range_ != range) return;
  // The title is read after the signal, so it follows the state the handlers left. The action is
  // gone if they had the menu refilled, which has already given the new item its title.
  if (toggle) toggle->setText(speakermenus::hideInCaptionsToggleTitle(range->hideInCaptions()));
  const QString name = range->speaker() ? range->speaker()->name() : QString();
  const int shown = popup_->findText(name);
  if (shown >= 0) popup_->setCurrentIndex(shown);
  update();
}

// Accepting ends the press here; QWidget's default ignores it, which would hand it on to the
// parent.
void QBTableCellViewSpeakerRange::mousePressEvent(QMouseEvent* event) { event->accept(); }

void QBTableCellViewSpeakerRange::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

void QBTableCellViewSpeakerRange::mouseMoveEvent(QMouseEvent* event) {
  // A drag stops here; a plain move goes on to the table, which shows the row's delete button.
  if (event->buttons() != Qt::NoButton) {
    event->accept();
  } else {
    event->ignore();
  }
}

bool QBTableCellViewSpeakerRange::eventFilter(QObject* watched, QEvent* event) {
  // The second press of a quick pair arrives as a double click, so both types are caught. Any
  // button is swallowed, which keeps the combo box from opening its own list, but only the left
  // one opens the speaker menu.
  if (watched == popup_ && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
    if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) openSpeakerMenu();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void QBTableCellViewSpeakerRange::buildMenu(const speakermenus::SpeakerRangeMenu& model) {
  if (!model.built) return;  // an index beyond the ranges leaves the menu as it was
  // The menu is made once and refilled later, so the closing signal is connected a single time and
  // the pointer from `speakerMenu()` stays valid across rebuilds.
  if (!menu_) {
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("speakerMenu"));
    connect(menu_, &QMenu::aboutToHide, this, &QBTableCellViewSpeakerRange::speakerMenuClosed);
  }
  menu_->clear();
  // `clear()` removes the actions but not the submenus, which are children of the menu and would
  // pile up with each rebuild. They are deleted later, not at once, since a rebuild may be running
  // inside a pick from one of them.
  for (QMenu* old : menu_->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) old->deleteLater();
  auto addItem = [this](QMenu* into, const speakermenus::MenuItem& item, bool selected) {
    QAction* action = into->addAction(item.title);
    action->setData(item.tag);
    if (selected) {
      action->setCheckable(true);
      action->setChecked(true);
    }
    // Tag and speaker are copied for the handler because `item` belongs to the caller's model,
    // which need not outlive this call. `range_` is read only when the item is picked.
    const QBSpeakerPtr speaker = item.speaker;
    const int tag = item.tag;
    if (tag == speakermenus::kTagHideInCaptions) {
      connect(action, &QAction::triggered, this, [this, action] { toggleHideInCaptions(action); });
      // `toggleHideInCaptions` emits the pick itself; going on to the general connection would
      // send it twice.
      return;
    }
    connect(action, &QAction::triggered, this, [this, tag, speaker] { emit speakerMenuItemChosen(range_, tag, speaker); });
  };
  for (size_t i = 0; i < model.items.size(); ++i) {
    const speakermenus::MenuItem& item = model.items[i];
    if (item.separator) {
      menu_->addSeparator();
    } else if (!item.submenu.empty()) {
      QMenu* submenu = menu_->addMenu(item.title);
      submenu->setObjectName(QStringLiteral("mergeMenu"));
      for (const speakermenus::MenuItem& target : item.submenu) addItem(submenu, target, false);
    } else {
      // The selected index counts separators and submenus too: with a name, a separator and a
      // name, index 2 checks the last. A negative index checks none.
      addItem(menu_, item, int(i) == model.selected);
    }
  }
}

void QBTableCellViewSpeakerRange::openSpeakerMenu() {
  if (!menu_ || !popup_->isEnabled() || menu_->isVisible()) return;
  // `popup()` returns at once, unlike `exec()`, so `configure` can finish while the menu is open.
  menu_->popup(popup_->mapToGlobal(QPoint(0, popup_->height())));
}

double QBTableCellViewSpeakerRange::popupCenterYForTextSize(double textSize) {
  // The fraction is dropped before the comparison: 14.9 counts as 14 and gives 1.0, while 16 falls
  // through to 4.0.
  const int size = static_cast<int>(textSize);
  return size == 14 ? 1.0 : size == 18 ? 2.5 : 4.0;
}

void QBTableCellViewSpeakerRange::configure(const QBSpeakerRangePtr& range,
                                            const SpeakersController::SpeakerRangePopup& popup, double textSize,
                                            double lineHeight) {
  range_ = range;
  lineHeight_ = lineHeight;
  QFont font = TextMetrics::systemFontOfSize(textSize);
  font.setBold(true);
  popup_->setFont(font);
  // A reused cell still holds the last row's titles, and `addItems` appends.
  popup_->clear();
  popup_->addItems(popup.titles);
  const QString name = range && range->speaker() ? range->speaker()->name() : QString();
  if (popup.selected >= 0) {
    popup_->setCurrentIndex(popup.selected);
  } else {
    // The title is the speaker's name even when the list does not hold it.
    popup_->addItem(name);
    popup_->setCurrentIndex(popup_->count() - 1);
  }
  nameBackground_->setBackgroundColor(popup.color ? toQColor(*popup.color) : QColor(Qt::gray));
  buildMenu(popup.menu);
  // A file only viewed offers no speaker changes.
  popup_->setEnabled(popup.enabled);
  popupLeading_ = -237.5;
  popupCenterY_ = popupCenterYForTextSize(textSize);
  // Placed only after font, title and offsets are set, as `place()` measures the current title in
  // the current font. The menu opens last, since it hangs from the pop-up's final position and a
  // disabled pop-up refuses it.
  place();
  if (popup.showMenu) openSpeakerMenu();
}

void QBTableCellViewSpeakerRange::prepareForReuse() {
  // Let go first, so that if hiding an open menu below emits `speakerMenuClosed`, `objectValue()`
  // is already null.
  range_.reset();
  // Keeps a pending fade end from changing the opacity once the cell shows another row; its signal
  // still goes out, with the old row's number.
  ++fadeGeneration_;
  hideDeleteSpeakerRangeButtonNow();
  popup_->hidePopup();
  if (menu_) menu_->hide();
}

void QBTableCellViewSpeakerRange::place() {
  const QFontMetrics metrics(popup_->font());
  const int nameWidth = metrics.horizontalAdvance(popup_->currentText());
  const int popupHeight = metrics.height() + 2;
  const double centre = std::floor(static_cast<float>(width() * 0.5f));
  const int x = static_cast<int>(std::lround(centre + popupLeading_));
  const int y = static_cast<int>(std::lround(height() / 2.0 - popupHeight / 2.0 + popupCenterY_));
  popup_->setGeometry(x, y, nameWidth + 4, popupHeight);
  // The tab starts at the band's left edge and runs past the name.
  const int left = static_cast<int>(centre - kBandWidth / 2);
  nameBackground_->setGeometry(left, 0, x + nameWidth + kTabPadding - left, height());
  const int right = static_cast<int>(centre + kBandWidth / 2);
  deleteButton_->setGeometry(right - kDeleteButtonInset - kDeleteButtonSize,
                             (height() - kDeleteButtonSize) / 2, kDeleteButtonSize, kDeleteButtonSize);
}

// The name comes from the range, not from the pop-up's text, and its width is rounded up so the
// value passed on is never less than the name needs. Without a speaker the width is 0.
speakerrowgeometry::Tab QBTableCellViewSpeakerRange::tab() const {
  const QFontMetricsF metrics(popup_->font());
  const double nameWidth = range_ && range_->speaker() ? std::ceil(metrics.horizontalAdvance(range_->speaker()->name())) : 0;
  return speakerrowgeometry::tabForRow(width(), height(), lineHeight_ > 0 ? lineHeight_ : height(), nameWidth);
}

void QBTableCellViewSpeakerRange::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The same rounding down of the centre as in `place()`, so that at odd widths the band still
  // lines up with the controls on it.
  const double x = std::floor(static_cast<float>(width() * 0.5f)) - kBandWidth / 2;
  painter.fillRect(QRectF(x, 0, kBandWidth, height()), bandColor());
  // A range without a speaker has no tab, arrows or rule.
  if (!range_ || !range_->speaker()) return;
  const QColor colour = nameBackground_->backgroundColor();
  const speakerrowgeometry::Tab t = tab();
  const double lh = lineHeight_ > 0 ? lineHeight_ : height();
  const double r = t.radius;
  // Unlike `tabPath`, this outline also rounds the bottom right corner; only the top right one
  // stays square.
  QPainterPath path;
  path.moveTo(t.right, 0);
  path.lineTo(t.left + r, 0);
  path.cubicTo(t.left + r, 0, t.left, 0, t.left, r);
  path.lineTo(t.left, lh - r);
  path.cubicTo(t.left, lh - r, t.left, lh, t.left + r, lh);
  path.lineTo(t.right - r, lh);
  path.cubicTo(t.right - r, lh, t.right, lh, t.right, lh - r);
  path.lineTo(t.right, 0);
  path.closeSubpath();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(path, colour);
  // Centred in the line height, not the row's height, so the arrows stay within the tab when the
  // row is taller than a line.
  const QRectF arrows(t.right - t.iconWidth - 2, (lh - t.iconHeight) * 0.5, t.iconWidth, t.iconHeight);
  Icons::named(QStringLiteral("popup-arrows-vector"), Qt::white)
      .paint(&painter, arrows.toAlignedRect(), Qt::AlignCenter);
  // Smoothing would blur the ends of the rule when they fall on fractions of a pixel.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.fillRect(QRectF(t.ruleLeft, 0, t.ruleWidth, 2), colour);
}

void QBTableCellViewSpeakerRange::resizeEvent(QResizeEvent*) { place(); }

// ---- QBTableCellViewWords --------------------------------------------------------------------

QBTableCellViewWords::QBTableCellViewWords(AppState& ad, QWidget* parent) : QWidget(parent), ad_(ad) {
  setObjectName(QStringLiteral("wordView"));
  textView_ = new QBTextView(this);
  textView_->setState(&ad);
  // Made after the text view so that it stacks above it: the label spans 12 to 26 and the text
  // view begins at 20.
  indicator_ = new QLabel(QStringLiteral(">"), this);
  indicator_->setObjectName(QStringLiteral("preFirstWordIndicator"));
  indicator_->hide();
}

// The range must not be null here, unlike in the speaker cell's `configure`. Colours, font and
// line height are read from the state at this call, so a later change there needs another
// `configure` to reach the cell.
void QBTableCellViewWords::configure(const QBSpeakerRangePtr& range) {
  range_ = range;
  QBRowPaint colors;
  colors.text = toQColor(ad_.defaultTextColor());
  colors.dimmed = toQColor(ad_.dimmedTextColor());
  colors.strikethrough = toQColor(ad_.strikethroughTextColor());
  colors.overriddenTint = toQColor(ad_.overriddenWordTintColor());
  textView_->setColors(colors);
  textView_->setRowText(range->text());
  // The range now points back at this cell's view; `prepareForReuse` has to undo this before the
  // cell moves on.
  range->setTextView(textView_);

  indicator_->setFont(TextMetrics::systemFontOfSize(ad_.textSizeDisplay()));
  QPalette palette = indicator_->palette();
  palette.setColor(QPalette::WindowText, toQColor(ad_.brandColor()));
  indicator_->setPalette(palette);
  indicator_->setGeometry(12, 2, 14, static_cast<int>(std::ceil(ad_.lineHeightDisplay())));
}

void QBTableCellViewWords::prepareForReuse() {
  ad_.appendDebugCharacterEditing(QStringLiteral("\nprepareForReuse called for speakerRange %1\n")
                                      .arg(QString::asprintf("%p", static_cast<const void*>(range_.get()))));
  if (range_) {
    if (ad_.currentTextView() && ad_.currentTextView() == textView_) {
      ad_.appendDebugCharacterEditing(QStringLiteral("*****\nin prepareForReuse self.currentTextView assigned to nil\n"));
      ad_.setCurrentTextView(nullptr);
    }
    // Another cell may have been configured with the same range in the meantime; its view must
    // stay linked.
    if (range_->textView() == textView_) range_->setTextView(nullptr);
  }
  // Dropped only now, as the unlinking above and the first log entry need the range.
  range_.reset();
  indicator_->hide();
  textView_->removeHighlight();
  textView_->setRowText(nullptr);
  textView_->setCharacterLocks(-1, -1);
  ad_.appendDebugCharacterEditing(QStringLiteral("*****\nin prepareForReuse lower/upperCharacterLock was set to -1\n"));
}

void QBTableCellViewWords::resizeEvent(QResizeEvent*) {
  // Only the height follows the cell; the width stays fixed however wide the cell is.
  textView_->setGeometry(static_cast<int>(kTextLeft), static_cast<int>(kTextTop), static_cast<int>(QBTextView::kWidth),
                         height());
}

#include "moc_QBTranscriptCells.cpp"
