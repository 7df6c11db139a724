/*
 * Shows the custom words as chips in a scrolling grid above a bar of buttons, and turns clicks,
 * drags and toggles into calls on the controller. Words flow from the controller's model: its
 * reset, insert and remove signals rebuild or patch `items_`, whose order must match the model's
 * rows because a chip's index is used as its row. Chips report clicks and drags to the panel,
 * which reads the controller's mode to decide what they mean. Selection is held by the chips and
 * reported as rows. setController has to run before the panel has words to show.
 */
#include "transcript/QBCustomWordsViewController.h"

#include "widgets/Popover.h"
#include "transcript/QBCustomWordsAddViewController.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDrag>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>

#include <cmath>

using namespace customwords;

namespace {
// Used for both placing the chips and measuring the flow's height; the two must agree or the last
// line loses its bottom margin.
const FlowInsets kGridInsets{10, 10, 10, 10};
constexpr double kInterItemSpacing = 6;
constexpr double kLineSpacing = 6;
// With 22-high buttons the 34-high bar leaves (34 - 22) / 2 = 6 pixels above and below them.
constexpr int kBarHeight = 34;
constexpr int kButtonHeight = 22;
constexpr int kEditButtonWidth = 44;
constexpr int kDeleteButtonWidth = 56;
constexpr int kToggleWidth = 64;

// Measuring and painting share this one font; if they differed, the words would no longer fit
// their chips.
const QFont& chipFont() {
  static const QFont font = [] {
    QFont f;
    f.setPixelSize(13);
    return f;
  }();
  return font;
}

const QFontMetricsF& chipMetrics() {
  // Built on first use instead of at program start, because fonts need the application object to
  // exist.
  static const QFontMetricsF metrics(chipFont());
  return metrics;
}

// Looks the text up under the class's own translation context and gives back the English when
// there is no translation.
QString panelText(const char* english) { return QCoreApplication::translate("QBCustomWordsViewController", english); }

// Our "SlideCarrier" image: the dark rounded slide a dragged chip rides on.
QPixmap slideCarrier(const QSize& size, qreal dpr) {
  // The pixmap is allocated in device pixels but drawn in logical ones: a 60 by 22 chip at ratio 2
  // gets 120 by 44 pixels, and the path below still uses 60 by 22.
  QPixmap pixmap(size * dpr);
  pixmap.setDevicePixelRatio(dpr);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  painter.fillPath(path, QColor(40, 40, 40, 200));
  painter.setPen(QPen(QColor(255, 255, 255, 90), 1));
  painter.drawPath(path);
  return pixmap;
}

QToolButton* barButton(const QString& text, const QString& objectName, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setText(text);
  button->setObjectName(objectName);
  // Clicking a bar button must not pull the keyboard focus away from the widget that has it.
  button->setFocusPolicy(Qt::NoFocus);
  button->setAutoRaise(true);
  return button;
}
}  // namespace

const QColor QBCustomWordsItem::kGrey{160, 160, 160};
const QColor QBCustomWordsItem::kHover{200, 200, 200};
const QColor QBCustomWordsViewController::kGridBackground{60, 60, 60};
const QColor QBCustomWordsViewController::kGridEditingBackground{139, 139, 139};

QBCustomWordsItem::QBCustomWordsItem(const QString& word, QBCustomWordsViewController* panel, QWidget* parent)
    : QWidget(parent), word_(word), panel_(panel), background_(kGrey) {
  setObjectName(QStringLiteral("QBCustomWordsItem"));
  setFont(chipFont());
  const QSizeF size = chipSize(chipMetrics().horizontalAdvance(word_));
  // The width is rounded up so that a fractional text width, say 48.3, gives 49 and does not
  // squeeze the word.
  size_ = QSize(int(std::ceil(size.width())), int(size.height()));
  resize(size_);
}

QSize QBCustomWordsItem::sizeHint() const { return size_; }

void QBCustomWordsItem::setBackground(const QColor& colour) {
  background_ = colour;
  update();
}

void QBCustomWordsItem::setSelected(bool selected) {
  selected_ = selected;
  // A hover fade still running would write its next colour over the selection colour.
  if (animation_) animation_->stop();
  setBackground(selected ? QColor(Qt::white) : kGrey);
}

// One animation per chip is created on first use and then reused. Hover callers pass the current
// colour as `from`, so a chip left halfway through its fade turns back from the shade it has
// reached without a jump.
void QBCustomWordsItem::animateBackground(const QColor& from, const QColor& to, int milliseconds) {
  if (!animation_) {
    animation_ = new QVariantAnimation(this);
    connect(animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setBackground(value.value<QColor>()); });
  }
  animation_->stop();
  animation_->setStartValue(from);
  animation_->setEndValue(to);
  animation_->setDuration(milliseconds);
  animation_->start();
}

void QBCustomWordsItem::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 3, 3);
  painter.fillPath(path, background_);
  painter.setFont(chipFont());
  painter.setPen(Qt::black);
  painter.drawText(rect(), Qt::AlignCenter, word_);
}

QPixmap QBCustomWordsItem::draggingImage() {
  const qreal dpr = devicePixelRatioF();
  QPixmap image = slideCarrier(size(), dpr);
  QPainter painter(&image);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  // Only DrawChildren is passed, which leaves out the window background; the slide painted
  // beforehand therefore stays visible around the chip's rounded corners.
  render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

void QBCustomWordsItem::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  // The tooltip is fetched on entering, so it reflects the lists as they are now. It is asked for
  // only while both lists are shown together.
  if (panel_->bothListsShown() && panel_->controller()) setToolTip(panel_->controller()->chipTooltip(word_));
  // A selected chip keeps its white; fading it to the hover colour would make it look unselected.
  if (panel_->hoverHighlights() && !selected_) animateBackground(background_, kHover, 100);
}

void QBCustomWordsItem::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  if (panel_->hoverHighlights() && !selected_) animateBackground(background_, kGrey, 400);
}

void QBCustomWordsItem::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  // A press decides nothing yet: moving far enough makes it a drag, and releasing inside the chip
  // makes it a click.
  pressed_ = true;
  pressPosition_ = event->position().toPoint();
}

void QBCustomWordsItem::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_ || !(event->buttons() & Qt::LeftButton)) return;
  // The distance is the sum of both axes. With a threshold of 10, moving from (4, 4) to (9, 8)
  // gives 9 and can still become a click, while (10, 8) gives 10 and starts the drag.
  if ((event->position().toPoint() - pressPosition_).manhattanLength() < QApplication::startDragDistance()) return;
  // Cleared before the drag, which runs its own event loop, so later moves cannot start a second
  // drag and the release is not taken for a click.
  pressed_ = false;
  panel_->itemDragged(this);
}

void QBCustomWordsItem::mouseReleaseEvent(QMouseEvent* event) {
  if (!pressed_ || event->button() != Qt::LeftButton) return;
  pressed_ = false;
  // Letting go outside the chip cancels the click.
  if (rect().contains(event->position().toPoint())) panel_->itemClicked(this);
}

// The tag names the list this toggle stands for, 0 for the file and 1 for the account, and comes
// back through droppedOnToggle.
QBCustomWordsViewButton::QBCustomWordsViewButton(int tag, QBCustomWordsViewController* panel, QWidget* parent)
    : QToolButton(parent), tag_(tag), panel_(panel) {
  setCheckable(true);
  setAcceptDrops(true);
  setFocusPolicy(Qt::NoFocus);
  setAutoRaise(true);
}

bool QBCustomWordsViewButton::acceptsDrag(const QMimeData* data, QObject* source) const {
  // Only chips dragged out of this panel's own grid are copied: any other text dropped here would
  // otherwise "copy" whatever chips were dragged last.
  return data && data->hasText() && panel_->isOwnDrag(data, source);
}

void QBCustomWordsViewButton::dragEnterEvent(QDragEnterEvent* event) {
  if (!acceptsDrag(event->mimeData(), event->source())) {
    event->ignore();
    return;
  }
  // The drag offers only a copy, so the same action is set here and on the drop.
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void QBCustomWordsViewButton::dropEvent(QDropEvent* event) {
  if (!acceptsDrag(event->mimeData(), event->source())) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  panel_->droppedOnToggle(tag_);
}

QBCustomWordsViewController::QBCustomWordsViewController(QWidget* parent)
    : PanelView(QStringLiteral("wordsView"), Appearance::kDarkBackground, parent) {
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("customWordsScroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // layoutItems sizes the grid itself, so the scroll area must not resize it.
  scroll_->setWidgetResizable(false);
  grid_ = new PanelView(QStringLiteral("collectionView"), kGridBackground);
  scroll_->setWidget(grid_);
  // The viewport gets the grid's colour too, so no differently coloured area shows where the grid
  // does not cover it. setEditModeShown has to change both together.
  scroll_->viewport()->setAutoFillBackground(true);
  QPalette palette = scroll_->viewport()->palette();
  palette.setColor(QPalette::Window, kGridBackground);
  scroll_->viewport()->setPalette(palette);

  // A child of the viewport and not of the grid, so the message stays centred in the visible area
  // and does not scroll.
  noWordsMessage_ = new QLabel(tr("No Custom Words"), scroll_->viewport());
  noWordsMessage_->setObjectName(QStringLiteral("noCustomWordsMessage"));
  noWordsMessage_->setAlignment(Qt::AlignCenter);
  noWordsMessage_->setStyleSheet(QStringLiteral("color: rgb(170, 170, 170);"));

  bar_ = new QWidget(this);
  addWordsButton_ = barButton(QStringLiteral("+"), QStringLiteral("addWordsButton"), bar_);
  addWordsButton_->setToolTip(panelText("Add custom word(s)"));
  editWordsButton_ = barButton(tr("Edit"), QStringLiteral("editWordsButton"), bar_);
  editWordsButton_->setCheckable(true);
  editWordsButton_->setToolTip(panelText("Edit custom words"));
  deleteSelectedWordsButton_ = barButton(tr("Delete"), QStringLiteral("deleteSelectedWordsButton"), bar_);
  deleteSelectedWordsButton_->setEnabled(false);
  auto* deleteOpacity = new QGraphicsOpacityEffect(deleteSelectedWordsButton_);
  deleteOpacity->setOpacity(0);
  deleteSelectedWordsButton_->setGraphicsEffect(deleteOpacity);
  // The edit button lies over the hidden delete button, which slides out from under it.
  editWordsButton_->raise();
  viewFileButton_ = new QBCustomWordsViewButton(0, this, bar_);
  viewFileButton_->setObjectName(QStringLiteral("viewFileCustomWordsButton"));
  viewFileButton_->setText(tr("File"));
  viewFileButton_->setToolTip(panelText("View custom words on file"));
  viewAccountButton_ = new QBCustomWordsViewButton(1, this, bar_);
  viewAccountButton_->setObjectName(QStringLiteral("viewAccountCustomWordsButton"));
  viewAccountButton_->setText(tr("Account"));
  viewAccountButton_->setToolTip(panelText("View custom words on account"));
  // Only the bar's buttons are styled: a style sheet on the panel would restyle every chip too.
  bar_->setStyleSheet(QStringLiteral(
      "QToolButton { color: rgb(230, 230, 230); border: 1px solid rgb(90, 90, 90); border-radius: 4px;"
      " padding: 0 6px; background: rgb(50, 50, 50); }"
      "QToolButton:checked { background: rgb(110, 110, 110); color: white; }"
      "QToolButton:disabled { color: rgb(120, 120, 120); }"));
  addMenu_ = new QMenu(this);
  addMenu_->setObjectName(QStringLiteral("customWordsAddMenu"));

  editModeAnimation_ = new QVariantAnimation(this);
  editModeAnimation_->setDuration(300);
  editModeAnimation_->setEasingCurve(QEasingCurve::InOutQuad);
  // One progress value t from 0 to 1 drives the whole change of mode. The delete button moves from
  // x = 20 to 67 while fading in, and the toggles shift right by up to 23. At t = 0.5 that is 43.5
  // and 11.5, which layoutBar rounds to 44 and 12.
  connect(editModeAnimation_, &QVariantAnimation::valueChanged, this, [this, deleteOpacity](const QVariant& v) {
    const double t = v.toDouble();
    deleteLeading_ = 20 + (67 - 20) * t;
    containerCenterX_ = 23 * t;
    deleteOpacity_ = t;
    deleteOpacity->setOpacity(t);
    layoutBar();
  });
}

QBCustomWordsViewController::~QBCustomWordsViewController() {
  if (copyConfirmation_) copyConfirmation_->close();
}

// Needs a controller that is not null, and is meant to be called once: another call would connect
// the buttons again and make a second popover.
void QBCustomWordsViewController::setController(CustomWordsController* controller, UserDefaults* defaults) {
  controller_ = controller;
  controller_->setView(this);
  addController_ = new QBCustomWordsAddViewController(controller, defaults, this);
  // The toggles take their states before being connected, so loading them is not reported to the
  // controller as a change by the user.
  viewFileButton_->setChecked(controller->viewFileWords());
  viewAccountButton_->setChecked(controller->viewAccountWords());
  connect(viewFileButton_, &QToolButton::toggled, controller, &CustomWordsController::changedViewFileWords);
  connect(viewAccountButton_, &QToolButton::toggled, controller, &CustomWordsController::changedViewAccountWords);
  // The add button acts as soon as it is pressed, so its menu opens under the mouse.
  connect(addWordsButton_, &QToolButton::pressed, controller, &CustomWordsController::pressedAddWordsButton);
  connect(editWordsButton_, &QToolButton::toggled, controller, [this](bool on) {
    editWordsButton_->setText(on ? tr("Done") : tr("Edit"));
    controller_->pressedEditButton(on);
  });
  connect(deleteSelectedWordsButton_, &QToolButton::clicked, controller,
          &CustomWordsController::deleteSelectedCustomWords);
  CustomWordsModel* model = controller->model();
  connect(model, &QAbstractItemModel::modelReset, this, &QBCustomWordsViewController::rebuildItems);
  connect(model, &QAbstractItemModel::rowsInserted, this,
          [this](const QModelIndex&, int first, int last) { insertItems(first, last); });
  connect(model, &QAbstractItemModel::rowsRemoved, this,
          [this](const QModelIndex&, int first, int last) { removeItems(first, last); });
  // The model may already hold words, for which no signal will come.
  rebuildItems();
}

Popover* QBCustomWordsViewController::popoverCopyConfirmation() const { return copyConfirmation_; }
QMessageBox* QBCustomWordsViewController::deleteAlert() const { return deleteAlert_; }

// Also false before a controller is set, as is hoverHighlights, so callers need no check of their
// own.
bool QBCustomWordsViewController::bothListsShown() const {
  return controller_ && controller_->viewFileWords() && controller_->viewAccountWords();
}

bool QBCustomWordsViewController::hoverHighlights() const {
  return controller_ && controller_->chipsSelectable() && !controller_->isEditing();
}

void QBCustomWordsViewController::rebuildItems() {
  // Deletion waits for the event loop, so if a reset is set off by a chip's own click, the chip is
  // still valid when control returns to itemClicked.
  for (QBCustomWordsItem* item : items_) item->deleteLater();
  items_.clear();
  const QStringList& words = controller_->model()->words();
  items_.reserve(words.size());
  // The chips are shown once in place.
  for (const QString& word : words) items_.append(new QBCustomWordsItem(word, this, grid_));
  layoutItems();
  for (QBCustomWordsItem* item : items_) item->show();
}

void QBCustomWordsViewController::insertItems(int first, int last) {
  // Rows go in ascending order, so each index is already valid when it is used: for rows 2 to 4,
  // chip 2 is in the list before chip 3 goes behind it.
  for (int row = first; row <= last; ++row) {
    auto* item = new QBCustomWordsItem(controller_->model()->wordAt(row), this, grid_);
    // A new word fades in at its place.
    auto* effect = new QGraphicsOpacityEffect(item);
    item->setGraphicsEffect(effect);
    auto* fade = new QVariantAnimation(item);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setDuration(250);
    connect(fade, &QVariantAnimation::valueChanged, effect, [effect](const QVariant& v) { effect->setOpacity(v.toDouble()); });
    // The effect is dropped once the chip is opaque, so it is painted directly again.
    connect(fade, &QVariantAnimation::finished, item, [item] { item->setGraphicsEffect(nullptr); });
    // Children added to a parent that is already visible stay hidden until shown.
    item->show();
    items_.insert(row, item);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
  }
  layoutItems();
}

void QBCustomWordsViewController::removeItems(int first, int last) {
  // Going from the last row down keeps the remaining indices right: for rows 2 to 4, taking 2
  // first would move the old row 3 to 2.
  for (int row = last; row >= first; --row) {
    if (row >= items_.size()) continue;
    // Once out of `items_` the chip no longer counts for layout or selection, though the widget
    // lives on until its fade ends.
    QBCustomWordsItem* item = items_.takeAt(row);
    // The word fades out where it was while the others close up.
    item->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* effect = new QGraphicsOpacityEffect(item);
    item->setGraphicsEffect(effect);
    auto* fade = new QVariantAnimation(item);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    fade->setDuration(200);
    connect(fade, &QVariantAnimation::valueChanged, effect, [effect](const QVariant& v) { effect->setOpacity(v.toDouble()); });
    connect(fade, &QVariantAnimation::finished, item, &QObject::deleteLater);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
  }
  layoutItems();
}

// Places the chips in list order, with `frames` matching `items_` index by index. Call it after a
// change to `items_` or to the viewport's size.
void QBCustomWordsViewController::layoutItems() {
  const int width = scroll_->viewport()->width();
  QList<QSizeF> sizes;
  for (QBCustomWordsItem* item : items_) sizes.append(QSizeF(item->sizeHint()));
  const QList<QRectF> frames = leftPackedFlow(sizes, width, kGridInsets, kInterItemSpacing, kLineSpacing);
  for (int i = 0; i < items_.size(); ++i) items_.at(i)->setGeometry(frames.at(i).toRect());
  // The grid is at least as high as the viewport, so a few words still leave it filling the
  // visible area.
  grid_->resize(width, std::max(int(std::ceil(flowHeight(frames, kGridInsets))), scroll_->viewport()->height()));
  noWordsMessage_->setGeometry(scroll_->viewport()->rect());
}

void QBCustomWordsViewController::layoutBar() {
  const int w = width();
  bar_->setGeometry(0, height() - kBarHeight, w, kBarHeight);
  const int y = (kBarHeight - kButtonHeight) / 2;
  editWordsButton_->setGeometry(20, y, kEditButtonWidth, kButtonHeight);
  deleteSelectedWordsButton_->setGeometry(int(std::lround(deleteLeading_)), y, kDeleteButtonWidth, kButtonHeight);
  // The toggles sit 2 pixels either side of the centre. At width 400 the file toggle starts at 200
  // - 64 - 2 = 134, and in edit mode at 157, clear of the delete button, which then ends at 67 +
  // 56 = 123.
  const int centre = w / 2 + int(std::lround(containerCenterX_));
  viewFileButton_->setGeometry(centre - kToggleWidth - 2, y, kToggleWidth, kButtonHeight);
  viewAccountButton_->setGeometry(centre + 2, y, kToggleWidth, kButtonHeight);
  addWordsButton_->setGeometry(w - 20 - kButtonHeight, y, kButtonHeight, kButtonHeight);
}

void QBCustomWordsViewController::resizeEvent(QResizeEvent* event) {
  PanelView::resizeEvent(event);
  // Must come before layoutItems, which reads the viewport's width. The max covers a panel lower
  // than its bar, where the height would turn negative.
  scroll_->setGeometry(0, 0, width(), std::max(0, height() - kBarHeight));
  layoutBar();
  layoutItems();
}

// Read afresh from the chips, in ascending order; no separate list of selected rows is kept here.
QList<int> QBCustomWordsViewController::selectedRows() const {
  QList<int> rows;
  for (int i = 0; i < items_.size(); ++i) {
    if (items_.at(i)->isSelected()) rows.append(i);
  }
  return rows;
}

void QBCustomWordsViewController::itemClicked(QBCustomWordsItem* item) {
  if (!controller_ || !controller_->chipsSelectable()) return;
  const int row = int(items_.indexOf(item));
  // A chip that was removed or replaced is no longer in the list and has no row to act on.
  if (row < 0) return;
  // In edit mode a click toggles the selection and the controller gets the complete new set of
  // rows; otherwise the click goes to the controller as a single row.
  if (controller_->isEditing()) {
    item->setSelected(!item->isSelected());
    controller_->selectionChanged(selectedRows());
    return;
  }
  controller_->chipClicked(row);
  // The click flashes white and settles on the colour under the mouse.
  item->animateBackground(Qt::white, QBCustomWordsItem::kHover, 400);
}

// Prepares a drag without running it, and returns null when there is nothing to drag. A caller
// that gets a drag must call finishDrag afterwards, or the chips stay faded and the controller
// still counts as dragging.
QDrag* QBCustomWordsViewController::startDrag(QBCustomWordsItem* item) {
  if (!controller_) return nullptr;
  const int row = int(items_.indexOf(item));
  if (row < 0) return nullptr;
  // In edit mode a selected chip takes the other selected chips along.
  QList<int> rows = controller_->isEditing() && item->isSelected() ? selectedRows() : QList<int>{row};
  controller_->dragStarted(rows);
  QStringList words;
  for (int r : rows) {
    QBCustomWordsItem* dragged = items_.at(r);
    words.append(dragged->word());
    dragged->setToolTip(QString());
    auto* faded = new QGraphicsOpacityEffect(dragged);
    faded->setOpacity(0.4);
    dragged->setGraphicsEffect(faded);
    draggedItems_.append(dragged);
  }
  // The grid is the drag's source, which isOwnDrag compares with the source of the drop.
  auto* drag = new QDrag(grid_);
  auto* data = new QMimeData;
  data->setText(words.join(QLatin1Char('\n')));
  drag->setMimeData(data);
  drag->setPixmap(item->draggingImage());
  // Keeps the picture under the mouse at the point where the chip was grabbed.
  drag->setHotSpot(item->mapFromGlobal(QCursor::pos()));
  dragData_ = data;
  return drag;
}

void QBCustomWordsViewController::finishDrag() {
  // Chips can be deleted while the drag runs, for instance by a model reset, hence the check of
  // each pointer.
  for (const QPointer<QBCustomWordsItem>& item : draggedItems_) {
    if (item) item->setGraphicsEffect(nullptr);
  }
  draggedItems_.clear();
  dragData_ = nullptr;
  if (controller_) controller_->dragEnded();
}

void QBCustomWordsViewController::itemDragged(QBCustomWordsItem* item) {
  QDrag* drag = startDrag(item);
  if (!drag) return;
  // Blocks until the drop or the cancel. A drop on a toggle is handled inside this call, so
  // finishDrag must come after it: clearing the drag state earlier would make isOwnDrag refuse the
  // drop.
  drag->exec(Qt::CopyAction);
  finishDrag();
  drag->deleteLater();
}

bool QBCustomWordsViewController::isOwnDrag(const QMimeData* data, QObject* source) const {
  if (!controller_ || !controller_->isDragging() || !dragData_) return false;
  // Either sign is enough: the very data object made in startDrag, or the grid as source.
  return data == dragData_ || source == grid_;
}

void QBCustomWordsViewController::droppedOnToggle(int tag) {
  if (!controller_) return;
  if (tag == 0) controller_->copySelectedWordsToDestination(kDestinationFile);
  if (tag == 1) controller_->copySelectedWordsToDestination(kDestinationAccount);
}

void QBCustomWordsViewController::showAddMenu(const QString& addToFileTitle, const QString& addToAccountTitle) {
  // The titles come with each call, so the entries are made anew every time.
  addMenu_->clear();
  addMenu_->addAction(addToFileTitle, controller_, &CustomWordsController::addSelectedWordsToFileAsCustomWords);
  addMenu_->addAction(addToAccountTitle, controller_, &CustomWordsController::addSelectedWordsToAccountAsCustomWords);
  addMenu_->addAction(QStringLiteral("Add New Words"), controller_, &CustomWordsController::selectedAddNewWordsMenu);
  // popup returns at once; the choice arrives later through the actions.
  addMenu_->popup(addWordsButton_->mapToGlobal(QPoint(-5, 6)));
}

void QBCustomWordsViewController::showAddPopover() {
  if (!addController_) return;
  addController_->showNextTo(addWordsButton_);
}

void QBCustomWordsViewController::closeAddPopover() {
  if (addController_) addController_->close();
}

// Asks without blocking and calls `confirmed` only after OK. While an alert is up, a further
// request is dropped together with its callback.
void QBCustomWordsViewController::confirmDelete(std::function<void()> confirmed) {
  if (deleteAlert_) return;
  auto* alert = new QMessageBox(QMessageBox::Information, QString(),
                                QStringLiteral("Are you sure you want to delete the selected custom words?"),
                                QMessageBox::Ok | QMessageBox::Cancel, window());
  alert->setObjectName(QStringLiteral("customWordsDeleteAlert"));
  alert->button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
  alert->button(QMessageBox::Cancel)->setText(QStringLiteral("Cancel"));
  alert->setWindowModality(Qt::WindowModal);
  alert->setAttribute(Qt::WA_DeleteOnClose);
  connect(alert, &QMessageBox::buttonClicked, this, [alert, confirmed](QAbstractButton* button) {
    if (alert->standardButton(button) == QMessageBox::Ok && confirmed) confirmed();
  });
  deleteAlert_ = alert;
  alert->open();
}

void QBCustomWordsViewController::showCopyConfirmation(const QString& text, const QString& destination) {
  // At most one confirmation is up, so a second copy replaces the first one's message.
  closeCopyConfirmation();
  // A destination other than the file's points at the account toggle.
  QWidget* toggle = destination == kDestinationFile ? static_cast<QWidget*>(viewFileButton_) : viewAccountButton_;
  // The toggle's position is relative to the bar, while the popover wants a rectangle in the
  // panel's coordinates.
  const QRect frame(toggle->mapTo(this, QPoint(0, 0)), toggle->size());
  copyConfirmation_ = Popover::showRelativeToRect(frame, this, Qt::TopEdge, text, 300.0f);
  copyConfirmation_->setObjectName(QStringLiteral("customWordsCopyConfirmation"));
}

void QBCustomWordsViewController::closeCopyConfirmation() {
  if (copyConfirmation_) copyConfirmation_->close();
  copyConfirmation_ = nullptr;
}

void QBCustomWordsViewController::setEditModeShown(bool editing) {
  grid_->setBackground(editing ? kGridEditingBackground : kGridBackground);
  QPalette palette = scroll_->viewport()->palette();
  palette.setColor(QPalette::Window, editing ? kGridEditingBackground : kGridBackground);
  scroll_->viewport()->setPalette(palette);
  editModeAnimation_->stop();
  // Starts from the progress reached, so a change of mind midway runs back smoothly: stopped at
  // 0.4, it goes from 0.4 to 0.
  editModeAnimation_->setStartValue(deleteOpacity_);
  editModeAnimation_->setEndValue(editing ? 1.0 : 0.0);
  editModeAnimation_->start();
  deleteSelectedWordsButton_->setToolTip(editing ? panelText("Delete selected custom word(s)") : QString());
  if (editWordsButton_->isChecked() != editing) {
    // This runs when the mode changed other than by the button. Unblocked, setChecked would emit
    // toggled and call pressedEditButton again; with the signal blocked, the label must be set by
    // hand.
    const QSignalBlocker blocker(editWordsButton_);
    editWordsButton_->setChecked(editing);
    editWordsButton_->setText(editing ? tr("Done") : tr("Edit"));
  }
}

// Turns the chips grey without calling selectionChanged, so the controller has to update its own
// idea of the selection.
void QBCustomWordsViewController::deselectAll() {
  for (QBCustomWordsItem* item : items_) {
    if (item->isSelected()) item->setSelected(false);
  }
}

void QBCustomWordsViewController::setDeleteEnabled(bool enabled) { deleteSelectedWordsButton_->setEnabled(enabled); }

void QBCustomWordsViewController::setNoWordsMessageShown(bool shown) { noWordsMessage_->setVisible(shown); }

#include "moc_QBCustomWordsViewController.cpp"
