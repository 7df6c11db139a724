/*
 * Lays fading buttons and an optional control bar over a sibling view while letting mouse input on
 * the bare background through to what lies beneath. One opacity effect covers the whole widget, so
 * a fade takes in the button and the bar together. Mouse movement reveals the chrome and restarts
 * an idle timer; when that fires away from the controls, or the mouse leaves, the chrome fades.
 * Geometry is computed in layoutChrome, which must run again after a change of size, button state,
 * bar or time text.
 */
#include "playback/QBViewerOverlayControlsView.h"

#include "widgets/Icons.h"
#include "playback/IdleCursor.h"
#include "playback/OverlayChrome.h"
#include "playback/QBScrubBar.h"

#include <QApplication>
#include <QCursor>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QWheelEvent>

namespace {

// Black at half opacity behind the white glyphs.
QString chromeStyle(double radius) {
  // The sheet goes on the full-screen button and on the bar separately, so the two can have
  // different corner radii.
  return QStringLiteral("QToolButton, QWidget#controlBar { background: rgba(0, 0, 0, 128); border: none; "
                        "border-radius: %1px; }")
      .arg(radius);
}

QIcon glyph(const QString& name) { return Icons::named(name, Qt::white); }

}  // namespace

QBViewerOverlayControlsView::QBViewerOverlayControlsView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("viewerOverlayControls"));
  // Without tracking, Qt delivers moves only while a button is held, and hovering would not reveal
  // the chrome.
  setMouseTracking(true);
  // The chrome starts faded out.
  opacity_ = new QGraphicsOpacityEffect(this);
  opacity_->setOpacity(0);
  // The effect applies to this widget and its children alike, so no child needs a fade of its own.
  setGraphicsEffect(opacity_);

  fullScreenButton_ = new QToolButton(this);
  fullScreenButton_->setObjectName(QStringLiteral("fullScreenButton"));
  // A click on the button leaves the keyboard focus where it was.
  fullScreenButton_->setFocusPolicy(Qt::NoFocus);
  fullScreenButton_->setAutoRaise(true);
  connect(fullScreenButton_, &QToolButton::clicked, this, &QBViewerOverlayControlsView::fullScreenButtonPressed);
  applyFullScreenButtonState();
  hide();
}

QBViewerOverlayControlsView::~QBViewerOverlayControlsView() { idleTimer_.cancel(); }

void QBViewerOverlayControlsView::setShowsExitState(bool value) {
  showsExitState_ = value;
  applyFullScreenButtonState();
}

void QBViewerOverlayControlsView::applyFullScreenButtonState() {
  const overlay::FullScreenButtonState s = overlay::fullScreenButtonState(showsExitState_);
  fullScreenButton_->setIcon(glyph(s.glyph));
  // The glyph at its default size is 16 points; the exit state's is 19.5.
  const double glyphSize = s.pointSize > 0 ? s.pointSize : 16;
  // qRound takes halves upward here, so the 19.5-point glyph gets a 20-pixel icon.
  fullScreenButton_->setIconSize(QSize(qRound(glyphSize), qRound(glyphSize)));
  fullScreenButton_->setFixedSize(qRound(s.side), qRound(s.side));
  fullScreenButton_->setStyleSheet(chromeStyle(s.cornerRadius));
  fullScreenButton_->setToolTip(s.toolTip);
  // The button's side and inset depend on the state, so its position has to be worked out again.
  layoutChrome();
}

void QBViewerOverlayControlsView::setShowsControlBar(bool value) {
  showsControlBar_ = value;
  // Built once and afterwards only shown or hidden, so pointers handed out by the accessors stay
  // valid when the bar is switched off.
  if (value && !controlBar_) buildControlBar();
  if (controlBar_) controlBar_->setVisible(value);
  layoutChrome();
}

QToolButton* QBViewerOverlayControlsView::barButton(const QString& name, const QString& toolTip,
                                                     void (QBViewerOverlayControlsView::*signal)()) {
  auto* b = new QToolButton(controlBar_);
  b->setIcon(glyph(name));
  b->setIconSize(QSize(16, 16));
  b->setFixedSize(qRound(overlay::kBarButtonSide), qRound(overlay::kBarButtonSide));
  b->setAutoRaise(true);
  b->setFocusPolicy(Qt::NoFocus);
  // The bar's own sheet has a QToolButton rule that reaches its descendants; without this override
  // each button would paint a second dark box over the bar.
  b->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; }"));
  b->setToolTip(toolTip);
  connect(b, &QToolButton::clicked, this, signal);
  return b;
}

void QBViewerOverlayControlsView::buildControlBar() {
  using overlay::BarButton;
  // Has to exist before the barButton calls below, which make their buttons children of it.
  controlBar_ = new QWidget(this);
  controlBar_->setObjectName(QStringLiteral("controlBar"));
  // Has Qt paint the style sheet's background on this plain QWidget.
  controlBar_->setAttribute(Qt::WA_StyledBackground);
  controlBar_->setStyleSheet(chromeStyle(overlay::kBarCornerRadius));
  previousButton_ = barButton(overlay::barButtonGlyph(BarButton::Previous), overlay::barButtonToolTip(BarButton::Previous),
                              &QBViewerOverlayControlsView::previousCaptionPressed);
  playPauseButton_ = barButton(overlay::barButtonGlyph(BarButton::PlayPause),
                               overlay::barButtonToolTip(BarButton::PlayPause),
                               &QBViewerOverlayControlsView::playPausePressed);
  nextButton_ = barButton(overlay::barButtonGlyph(BarButton::Next), overlay::barButtonToolTip(BarButton::Next),
                          &QBViewerOverlayControlsView::nextCaptionPressed);
  scrubBar_ = new QBScrubBar(controlBar_);
  scrubBar_->setIsForFullScreenViewer(true);
  timeLabel_ = new QLabel(QString(), controlBar_);
  timeLabel_->setObjectName(QStringLiteral("timeLabel"));
  QFont font(QStringLiteral("DejaVu Sans Mono"));
  font.setPixelSize(14);
  font.setBold(true);
  timeLabel_->setFont(font);
  timeLabel_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
  timeLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  controlBar_->show();
}

void QBViewerOverlayControlsView::updateControlBarWithProportion(double proportion, bool isPlaying,
                                                                 const QString& timeText) {
  // Until setShowsControlBar(true) has built the bar there is no label or scrub bar to update.
  if (!controlBar_) return;
  // A null text becomes nullopt, meaning no new time; an empty but non-null text is still passed
  // on as a value. The label's present text and the present glyph go in as well, so that the
  // result can carry only what has to change.
  const overlay::BarUpdate u =
      overlay::barUpdate(proportion, isPlaying, timeText.isNull() ? std::nullopt : std::optional<QString>(timeText),
                         timeLabel_->text(), showsPauseGlyph_);
  scrubBar_->setProportionValue(u.proportion);
  if (u.timeText) {
    timeLabel_->setText(*u.timeText);
    // The layout depends on the label's width hint, which the new text may have changed.
    layoutChrome();
  }
  if (u.showsPauseGlyph) {
    showsPauseGlyph_ = *u.showsPauseGlyph;
    playPauseButton_->setIcon(glyph(overlay::barButtonGlyph(overlay::BarButton::PlayPause, showsPauseGlyph_)));
  }
}

void QBViewerOverlayControlsView::layoutChrome() {
  const overlay::FullScreenButtonState s = overlay::fullScreenButtonState(showsExitState_);
  // Measured from the right edge: in a view 800 wide, an inset of 12 and a side of 32 would put
  // the button at x = 756.
  fullScreenButton_->move(qRound(width() - s.inset - s.side), qRound(s.inset));
  if (!controlBar_) return;
  // The time label's wanted width goes into the layout, so the label must already hold its text.
  const overlay::ControlBarLayout l = overlay::controlBarLayout(size(), timeLabel_->sizeHint().width());
  controlBar_->setGeometry(l.bar.toRect());
  previousButton_->setGeometry(l.previous.toRect());
  playPauseButton_->setGeometry(l.playPause.toRect());
  nextButton_->setGeometry(l.next.toRect());
  scrubBar_->setGeometry(l.scrubBar.toRect());
  timeLabel_->setGeometry(l.timeLabel.toRect());
}

void QBViewerOverlayControlsView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutChrome();
}

// ---- Fading ----

double QBViewerOverlayControlsView::alpha() const { return opacity_->opacity(); }

void QBViewerOverlayControlsView::animateAlpha(double to) {
  // Two running animations would both write the opacity; the old one is stopped first.
  if (animation_) animation_->stop();
  auto* a = new QPropertyAnimation(opacity_, "opacity", this);
  a->setDuration(qRound(overlay::kFadeSeconds * 1000));
  // No start value is set, so the fade begins at the current opacity. Reversing a fade halfway
  // continues from there without a jump.
  a->setEndValue(to);
  a->start(QAbstractAnimation::DeleteWhenStopped);
  animation_ = a;
}

void QBViewerOverlayControlsView::revealChrome() {
  // The animation's end value tells its direction: below 1 it is fading out and must be reversed,
  // otherwise it is already on its way to 1 and is left to finish.
  const bool fadingOut = animation_ && animation_->endValue().toDouble() < 1;
  if (alpha() < 1 && (!animation_ || fadingOut)) animateAlpha(1);
  scheduleIdleTimer();
}

void QBViewerOverlayControlsView::scheduleIdleTimer() {
  // Every reveal restarts the wait, so the countdown runs from the latest mouse movement.
  idleTimer_.cancel();
  idleTimer_ = MainQueue::after(overlay::kIdleMilliseconds, this, [this] { idleTimerFired(); });
}

void QBViewerOverlayControlsView::idleTimerFired() {
  idleTimer_ = {};
  const QPointF pointer = mapFromGlobal(QCursor::pos());
  // isHidden() looks only at the bar's own hidden state, so a bar built earlier but switched off
  // does not hold the chrome on screen.
  const bool barShown = controlBar_ && !controlBar_->isHidden();
  if (overlay::keepsChrome(pointer, fullScreenButton_->geometry(),
                           barShown ? std::optional<QRectF>(controlBar_->geometry()) : std::nullopt)) {
    // With the pointer on the controls the mouse may rest without sending moves, so the timer has
    // to rearm itself to check again later.
    scheduleIdleTimer();
    return;
  }
  fadeChrome();
}

void QBViewerOverlayControlsView::fadeChrome() {
  // The mirror of revealChrome: a fade already heading for 0 is left alone, and one heading for 1
  // is turned round.
  const bool fadingIn = animation_ && animation_->endValue().toDouble() > 0;
  if (alpha() > 0 && (!animation_ || fadingIn)) animateAlpha(0);
  if (hidesCursorWhenIdle_) idlecursor::hideUntilMouseMoves();
}

void QBViewerOverlayControlsView::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  revealChrome();
}

void QBViewerOverlayControlsView::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  idleTimer_.cancel();
  idleTimer_ = {};
  fadeChrome();
}

// ---- Clicks through the background ----

QWidget* QBViewerOverlayControlsView::widgetBeneath(QPointF position) {
  QWidget* parent = parentWidget();
  if (!parent) return nullptr;
  // childAt passes over widgets that are transparent for the mouse: the overlay, for a moment.
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
  // The point is converted to the parent's coordinates, as childAt expects. The transparency must
  // be undone straight after, or the overlay itself would stop getting mouse events.
  QWidget* beneath = parent->childAt(mapTo(parent, position.toPoint()));
  setAttribute(Qt::WA_TransparentForMouseEvents, false);
  return beneath ? beneath : parent;
}

bool QBViewerOverlayControlsView::forwardMouse(QMouseEvent* event) {
  // The target is chosen on a press and kept for the moves and release that follow, so a drag
  // stays with the widget it began on even when the pointer leaves it. Qt delivers the second
  // press of a double click as MouseButtonDblClick, so that type chooses a target too.
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
    mouseTarget_ = widgetBeneath(event->position());
  }
  QWidget* target = mouseTarget_;
  if (!target) return false;
  const QPointF global = event->globalPosition();
  // The global position is kept and the local one recomputed, since the target has its own origin.
  QMouseEvent copy(event->type(), target->mapFromGlobal(global), global, event->button(), event->buttons(),
                   event->modifiers());
  QApplication::sendEvent(target, &copy);
  // With several buttons down, the target is kept until the last one is released.
  if (event->type() == QEvent::MouseButtonRelease && event->buttons() == Qt::NoButton) mouseTarget_ = nullptr;
  return true;
}

void QBViewerOverlayControlsView::mouseMoveEvent(QMouseEvent* event) {
  revealChrome();
  // Plain hovering is not passed on; only a drag that began with a press on the background is.
  if (mouseTarget_ && event->buttons() != Qt::NoButton) forwardMouse(event);
}

void QBViewerOverlayControlsView::mousePressEvent(QMouseEvent* event) {
  if (!forwardMouse(event)) QWidget::mousePressEvent(event);
}

void QBViewerOverlayControlsView::mouseReleaseEvent(QMouseEvent* event) {
  if (!forwardMouse(event)) QWidget::mouseReleaseEvent(event);
}

void QBViewerOverlayControlsView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!forwardMouse(event)) QWidget::mouseDoubleClickEvent(event);
}

void QBViewerOverlayControlsView::wheelEvent(QWheelEvent* event) {
  QWidget* target = widgetBeneath(event->position());
  if (!target || target == parentWidget()) {
    event->ignore();  // the parent gets it by propagation
    return;
  }
  QWheelEvent copy(target->mapFromGlobal(event->globalPosition()), event->globalPosition(), event->pixelDelta(),
                   event->angleDelta(), event->buttons(), event->modifiers(), event->phase(), event->inverted());
  QApplication::sendEvent(target, &copy);
}

#include "moc_QBViewerOverlayControlsView.cpp"
