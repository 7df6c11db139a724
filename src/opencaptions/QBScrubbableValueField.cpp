/*
 * Draws and drives a compact number field and a pair of such fields. Mouse presses, moves and
 * releases go to the value model, whose answers decide whether actionTriggered is sent or the
 * inline editor opens. The editor's keys and its loss of focus come back through an event filter
 * and end in endEditing, which clears editing_ first so that the focus events it causes find the
 * edit already closed. One process-wide pointer names the field being edited, and a press on
 * another field commits that edit first. The pair adds layout, a shared background and two
 * buttons, but changes no value.
 */
#include "QBScrubbableValueField.h"

#include <QApplication>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "widgets/Icons.h"
#include "platform/system/MainQueue.h"

namespace {

// A QPointer turns null when its field is destroyed, so a field deleted while editing leaves no
// dangling pointer here.
QPointer<QBScrubbableValueField>& editingFieldReference() {
  static QPointer<QBScrubbableValueField> field;
  return field;
}

QFont smallFont(const QWidget* widget) {
  QFont font = widget->font();
  font.setPixelSize(11);
  return font;
}

// The rounded background shared by fields and pairs: darker while enabled.
void paintRoundedBackground(QPainter& p, const QRectF& bounds, bool enabled) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgbF(0, 0, 0, enabled ? 0.22f : 0.10f));
  p.drawRoundedRect(bounds, 4, 4);
}

// A drawn symbol in one colour, centred in `bounds` on whole points.
void paintSymbol(QPainter& p, const QRect& bounds, const QString& name, const QColor& colour, int size) {
  const QPixmap pixmap = Icons::named(name, colour).pixmap(size, size);
  const QPoint origin(bounds.x() + (bounds.width() - size) / 2, bounds.y() + (bounds.height() - size) / 2);
  p.drawPixmap(origin, pixmap);
}

}  // namespace

// ---- Reset button ----

QBScrubbableValueFieldResetButton::QBScrubbableValueFieldResetButton(QWidget* parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::ArrowCursor);
}

void QBScrubbableValueFieldResetButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor label = palette().color(QPalette::WindowText);
  QColor secondary = label;
  secondary.setAlphaF(0.55f);
  QColor tint = hovered_ ? label : secondary;
  if (isDown()) tint = QColor::fromRgbF(0.95f, 0.95f, 0.95f, 1);
  if (!isEnabled()) tint.setAlphaF(0.3f);
  paintSymbol(p, rect(), QStringLiteral("arrow.counterclockwise"), tint, 12);
}

void QBScrubbableValueFieldResetButton::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void QBScrubbableValueFieldResetButton::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

// ---- Link button ----

QBScrubbableValueFieldLinkButton::QBScrubbableValueFieldLinkButton(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setFocusPolicy(Qt::NoFocus);
  connect(this, &QAbstractButton::toggled, this, qOverload<>(&QWidget::update));
}

void QBScrubbableValueFieldLinkButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const float white = isChecked() ? 0.95f : 0.5f;
  paintSymbol(p, rect(), QStringLiteral("link"), QColor::fromRgbF(white, white, white, isEnabled() ? 1.0f : 0.4f), 14);
}

void QBScrubbableValueFieldLinkButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) update();
  QAbstractButton::changeEvent(event);
}

// ---- Value field ----

QBScrubbableValueField::QBScrubbableValueField(double minimum, double maximum, double step, const QString& unit,
                                               double resetValue, QWidget* parent)
    : QWidget(parent), model_(minimum, maximum, step, unit, resetValue) {
  setFocusPolicy(Qt::NoFocus);
  setFont(smallFont(this));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  if (model_.hasReset()) {
    resetButton_ = new QBScrubbableValueFieldResetButton(this);
    connect(resetButton_, &QAbstractButton::clicked, this, &QBScrubbableValueField::buttonPressedReset);
  }
  updateCursor();
}

QBScrubbableValueField::~QBScrubbableValueField() {
  // The override cursor is a stack for the whole application: a field destroyed in mid-drag must
  // pop its own entry, or the resize cursor would stay everywhere.
  if (cursorPushed_) QGuiApplication::restoreOverrideCursor();
}

QBScrubbableValueField* QBScrubbableValueField::editingField() { return editingFieldReference().data(); }

void QBScrubbableValueField::setDoubleValue(double value) {
  model_.setValue(value);
  update();
}

void QBScrubbableValueField::setDisplayValue(qint64 value) {
  model_.setDisplayValue(value);
  update();
}

void QBScrubbableValueField::setShowsSign(bool shows) {
  model_.setShowsSign(shows);
  update();
}

void QBScrubbableValueField::setDrawsBackground(bool draws) {
  drawsBackground_ = draws;
  update();
}

void QBScrubbableValueField::setReservesResetZone(bool reserves) {
  reservesResetZone_ = reserves;
  layoutChildren();
  update();
}

QRect QBScrubbableValueField::textZone() const {
  // With the 18 point reset zone a field 64 wide keeps 64 - 6 - 18 = 40 for text; the max below
  // stops a very narrow field from getting a negative width.
  const int right = resetButton_ || reservesResetZone_ ? kResetZoneWidth : 6;
  return {6, 0, std::max(0, width() - 6 - right), height()};
}

void QBScrubbableValueField::layoutChildren() {
  if (resetButton_) resetButton_->setGeometry(width() - kResetZoneWidth, 0, kResetZoneWidth, height());
  if (editor_) {
    const QRect zone = textZone();
    const int h = QFontMetrics(font()).height() + 2;
    editor_->setGeometry(zone.x(), static_cast<int>(std::floor(zone.y() + zone.height() / 2.0 - h / 2.0)), zone.width(), h);
  }
}

void QBScrubbableValueField::resizeEvent(QResizeEvent*) { layoutChildren(); }

void QBScrubbableValueField::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (drawsBackground_) paintRoundedBackground(p, rect(), isEnabled());
  // The open editor shows the number itself; the background above is still painted because the
  // editor's own base is transparent.
  if (editing_) return;
  QColor colour = palette().color(QPalette::WindowText);
  if (!isEnabled()) colour.setAlphaF(0.3f);
  p.setPen(colour);
  p.setFont(font());
  p.drawText(textZone(), Qt::AlignRight | Qt::AlignVCenter, displayText());
}

void QBScrubbableValueField::updateCursor() {
  if (isEnabled() && !editing_) {
    setCursor(Qt::SizeHorCursor);
  } else {
    unsetCursor();
  }
}

void QBScrubbableValueField::mousePressEvent(QMouseEvent* event) {
  if (!isEnabled() || editing_ || event->button() != Qt::LeftButton) return;
  // Another field's typing is committed first, as on Return.
  if (auto* other = editingField(); other && other != this) {
    // A value field takes no focus when clicked, so the other editor cannot be relied on to close
    // by losing it. It is closed here, and its action goes out before this press is recorded.
    other->endEditing(true);
    other->restoreResponder();
  }
  model_.press(event->scenePosition().x());
  pressed_ = true;
  if (!cursorPushed_) {
    QGuiApplication::setOverrideCursor(Qt::SizeHorCursor);
    cursorPushed_ = true;
  }
}

void QBScrubbableValueField::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_ || !isEnabled() || editing_) return;
  if (model_.drag(event->scenePosition().x())) {
    update();
    emit actionTriggered();
  }
}

void QBScrubbableValueField::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressed_) return;
  // Done before the checks below, so that a release which sends nothing still gives back its
  // cursor.
  pressed_ = false;
  if (cursorPushed_) {
    QGuiApplication::restoreOverrideCursor();
    cursorPushed_ = false;
  }
  if (!isEnabled() || editing_) return;
  if (model_.release() == ScrubbableValueModel::Release::OpenEditor) {
    beginEditing();
  } else {
    emit actionTriggered();
  }
}

void QBScrubbableValueField::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    if (!isEnabled()) endEditing(false);
    updateCursor();
    update();
  }
  QWidget::changeEvent(event);
}

void QBScrubbableValueField::beginEditing() {
  // Made at the first edit and then kept, hidden between edits, so valueEditor() is null until
  // then.
  if (!editor_) {
    editor_ = new QLineEdit(this);
    editor_->setObjectName(QStringLiteral("valueEditor"));
    editor_->setFrame(false);
    editor_->setAttribute(Qt::WA_MacShowFocusRect, false);
    editor_->setAlignment(Qt::AlignRight);
    editor_->setFont(font());
    QPalette palette = editor_->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    editor_->setPalette(palette);
    editor_->installEventFilter(this);
    editor_->hide();
  }
  // Read before the editor takes the focus, or the editor itself would be remembered as the place
  // to return to.
  responderBeforeEditing_ = QApplication::focusWidget();
  editing_ = true;
  editingFieldReference() = this;
  cancellingEdit_ = false;
  editor_->setText(model_.editorText());
  layoutChildren();
  // Shown before setFocus, since a hidden widget does not get the focus until it becomes visible.
  editor_->show();
  update();
  updateCursor();
  editor_->setFocus(Qt::MouseFocusReason);
  editor_->selectAll();
}

void QBScrubbableValueField::endEditing(bool commit) {
  if (!editing_) return;
  // Cleared first: hiding a focused editor sends FocusOut, which reaches editorFinished through
  // the event filter, and that returns at once only because the edit is already closed.
  editing_ = false;
  if (editingFieldReference() == this) editingFieldReference() = nullptr;
  const QString typed = editor_->text();
  editor_->hide();
  update();
  updateCursor();
  // Text that parses to the number already shown, or to nothing, changes no value and sends no
  // action.
  if (commit && model_.commit(typed)) {
    update();
    emit actionTriggered();
  }
}

void QBScrubbableValueField::editorFinished() {
  if (!editing_) return;
  // Disabling the field takes the focus from its editor before the field hears of it: that closes
  // without committing.
  if (!isEnabled()) {
    endEditing(false);
    return;
  }
  const bool cancelling = cancellingEdit_;
  cancellingEdit_ = false;
  // Read before the editor is hidden, which takes its focus away. After a key it is true and the
  // focus goes back; after FocusOut it is false, so a widget the user has just moved to keeps the
  // focus.
  const bool hadFocus = editor_->hasFocus();
  endEditing(!cancelling);
  if (hadFocus) {
    // A new edit may have begun by the time this runs; restoring the focus would close it, hence
    // the test of editing_.
    MainQueue::post(this, [this] {
      if (!editing_) restoreResponder();
    });
  }
}

void QBScrubbableValueField::restoreResponder() {
  const QPointer<QWidget> previous = responderBeforeEditing_;
  responderBeforeEditing_ = nullptr;
  // The editor itself can be the remembered widget when beginEditing runs while it is already
  // open, and a widget since moved to another window would pull the focus there; both are passed
  // over.
  if (previous && previous != editor_ && previous->window() == window()) previous->setFocus(Qt::OtherFocusReason);
  if (editor_ && editor_->hasFocus()) editor_->clearFocus();
}

bool QBScrubbableValueField::eventFilter(QObject* watched, QEvent* event) {
  if (watched != editor_) return QWidget::eventFilter(watched, event);
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Escape) {
      // Moving the focus away sends FocusOut, and editorFinished then sees this flag and closes
      // without committing. When no such event arrives, for instance because the editor did not
      // have the focus, the edit is still open and is closed directly below.
      cancellingEdit_ = true;
      restoreResponder();
      if (editing_) {
        cancellingEdit_ = false;
        endEditing(false);
      }
      return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab || key == Qt::Key_Backtab) {
      // The key is consumed, so that Return does not reach the line edit and Tab does not move the
      // focus on.
      editorFinished();
      return true;
    }
  } else if (event->type() == QEvent::FocusOut) {
    editorFinished();
  }
  return QWidget::eventFilter(watched, event);
}

void QBScrubbableValueField::buttonPressedReset() {
  if (!isEnabled() || !model_.hasReset()) return;
  // Typed text is dropped first; left open, the editor could commit it over the reset value when
  // it closes.
  endEditing(false);
  model_.reset();
  update();
  emit actionTriggered();
}

// ---- Pair ----

QBScrubbableValuePairField::QBScrubbableValuePairField(QBScrubbableValueField* xField, QBScrubbableValueField* yField,
                                                       const QString& linkToolTip, const QString& resetToolTip,
                                                       QWidget* parent)
    : QWidget(parent), x_(xField), y_(yField), unlinkedToolTip_(xField->toolTip()) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  x_->setParent(this);
  y_->setParent(this);
  x_->setDrawsBackground(false);
  y_->setDrawsBackground(false);
  link_ = new QBScrubbableValueFieldLinkButton(this);
  link_->setToolTip(linkToolTip);
  link_->setAccessibleName(linkToolTip);
  reset_ = new QBScrubbableValueFieldResetButton(this);
  reset_->setToolTip(resetToolTip);
  reset_->setAccessibleName(resetToolTip);
  connect(link_, &QAbstractButton::toggled, this, &QBScrubbableValuePairField::layoutFields);
  layoutFields();
}

void QBScrubbableValuePairField::setLinkedToolTip(const QString& toolTip) {
  linkedToolTip_ = toolTip;
  layoutFields();
}

void QBScrubbableValuePairField::resizeEvent(QResizeEvent*) { layoutFields(); }

// Places everything for the current width and link state. At width 128 unlinked, half is (128 -
// 36) / 2 = 46: X covers 18 to 64 and Y covers 64 to 128, since Y also spans the 18 points under
// the reset button. Linked, X covers 18 to 128. Linking copies no value here, and the hidden Y
// field keeps its own.
void QBScrubbableValuePairField::layoutFields() {
  const int w = width();
  const int h = height();
  const int buttonWidth = QBScrubbableValueField::kResetZoneWidth;
  link_->setGeometry(2, 0, buttonWidth, h);
  reset_->setGeometry(w - buttonWidth, 0, buttonWidth, h);
  if (link_->isChecked()) {
    y_->hide();
    x_->setToolTip(linkedToolTip_.isEmpty() ? unlinkedToolTip_ : linkedToolTip_);
    x_->setReservesResetZone(true);
    x_->setGeometry(buttonWidth, 0, std::max(0, w - buttonWidth), h);
  } else {
    y_->show();
    // Captured at construction, so a tool tip set on the X field later is replaced by this one at
    // the next layout.
    x_->setToolTip(unlinkedToolTip_);
    const int half = std::max(0, (w - 2 * buttonWidth) / 2);
    x_->setReservesResetZone(false);
    x_->setGeometry(buttonWidth, 0, half, h);
    y_->setGeometry(buttonWidth + half, 0, std::max(0, w - buttonWidth - half), h);
  }
  // A field lies under the reset button at the right end, so the button must be on top to be seen
  // and clicked.
  reset_->raise();
  x_->update();
}

void QBScrubbableValuePairField::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintRoundedBackground(p, rect(), isEnabled());
}

#include "moc_QBScrubbableValueField.cpp"
