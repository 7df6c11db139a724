// The template browser inside the style panel: made once, slid down over the tabs and back up by
// its top offset, and the hint over the template button.
#include "QBOpenCaptionStyleControls.h"

#include <QCoreApplication>
#include <QEasingCurve>
#include <QEvent>
#include <QLabel>
#include <QLocale>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>

#include "captions/QBCaptionsManager.h"
#include "opencaptions/QBOpenCaptionTemplateBrowserViewController.h"
#include "platform/system/DesktopMotion.h"
#include "state/AppState.h"

namespace {

// In seconds. templateBrowserSlideDuration returns it or 0, and slideTemplateBrowserTo turns it
// into whole milliseconds: 0.25 becomes 250.
constexpr double kSlideSeconds = 0.25;

QString tr(const char* text) { return QCoreApplication::translate("OpenCaptionStyle", text); }

}  // namespace

// Callers may call this as often as they like: a browser already made is kept. Without a state
// nothing is made and templateBrowser_ stays null, so callers have to test it afterwards.
void QBOpenCaptionStyleControls::prepareTemplateBrowser() {
  if (templateBrowser_ || !state_) return;
  templateBrowser_ = new QBOpenCaptionTemplateBrowserViewController(*state_, templateBrowserContainer_);
  templateBrowser_->setHideHandler([this] { hideTemplateBrowser(); });
  templateBrowserTopConstraint_ = 0;
  templateBrowserTopOffset_ = 0;
  placeTemplateBrowser();
  templateBrowser_->show();
}

void QBOpenCaptionStyleControls::placeTemplateBrowser() {
  if (!templateBrowser_) return;
  const QSize size = templateBrowserContainer_->size();
  templateBrowser_->setGeometry(0, static_cast<int>(std::lround(templateBrowserTopOffset_)), size.width(), size.height());
}

// The slide animation writes the property of this name at each step, so every step moves the
// browser through placeTemplateBrowser. The container stays put and clips what lies outside it.
void QBOpenCaptionStyleControls::setTemplateBrowserTopOffset(double offset) {
  templateBrowserTopOffset_ = offset;
  placeTemplateBrowser();
}

double QBOpenCaptionStyleControls::templateBrowserSlideDuration() const {
  const bool reduced = reducedMotion_ ? reducedMotion_() : desktopmotion::animationsDisabled();
  return reduced ? 0 : kSlideSeconds;
}

void QBOpenCaptionStyleControls::slideTemplateBrowserTo(double offset, bool easeOut, std::function<void()> completion) {
  // A slide under way gives way at once; its completion would find the new target and do nothing.
  if (slide_) slide_->stop();
  // The constraint holds where the browser is going, the offset where it is now. Completions
  // compare the constraint with 0 to learn whether their direction is still the wanted one.
  templateBrowserTopConstraint_ = offset;
  const int ms = static_cast<int>(std::lround(templateBrowserSlideDuration() * 1000));
  // With motion reduced the duration is 0: the browser jumps to its place and the completion runs
  // before this call returns, so callers must have finished their own preparations by then.
  if (ms <= 0) {
    setTemplateBrowserTopOffset(offset);
    completion();
    return;
  }
  auto* slide = new QPropertyAnimation(this, "templateBrowserTopOffset", this);
  slide->setDuration(ms);
  slide->setStartValue(templateBrowserTopOffset_);
  slide->setEndValue(offset);
  slide->setEasingCurve(easeOut ? QEasingCurve::OutQuad : QEasingCurve::InQuad);
  connect(slide, &QPropertyAnimation::finished, this, std::move(completion));
  slide_ = slide;
  slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void QBOpenCaptionStyleControls::showTemplateBrowser() {
  if (state_ && state_->captionsManager()) state_->captionsManager()->hideOpenCaptionAnimationPreviewRestoringPosition(true);
  prepareTemplateBrowser();
  if (!templateBrowser_) return;
  templateBrowser_->refreshSelection();
  templateBrowser_->scrollToTop();
  // Placed just above the container's visible area, then slid down over the tabs.
  const double height = templateBrowserContainer_->height();
  // A browser caught while sliding out turns round from where it is. Only one at rest, or in a
  // hidden container, starts again from above.
  if (!slide_ || templateBrowserContainer_->isHidden()) setTemplateBrowserTopOffset(-height);
  templateBrowserContainer_->show();
  templateBrowserContainer_->raise();
  updateTemplateHintCaptionForListOpen(true);
  const QPointer<QBOpenCaptionStyleControls> panel(this);
  // The tabs are hidden only once the browser covers them. If a hide began meanwhile, the target
  // is no longer 0 and they must stay.
  slideTemplateBrowserTo(0, true, [panel] {
    if (!panel || panel->templateBrowserTopConstraint_ != 0) return;
    panel->templateActionsRow_->hide();
    panel->tabView_->hide();
    panel->tabControl_->hide();
    panel->update();
  });
}

void QBOpenCaptionStyleControls::hideTemplateBrowser() {
  // The tabs come back before the browser moves, because the slide up uncovers them. They may not
  // have been built yet, hence ensureTabs first.
  ensureTabs();
  templateActionsRow_->show();
  tabView_->show();
  tabControl_->show();
  update();
  updateTemplateHintCaptionForListOpen(false);
  const QPointer<QBOpenCaptionStyleControls> panel(this);
  // The container is hidden after the slide, unless a new show has set the target back to 0.
  slideTemplateBrowserTo(-templateBrowserContainer_->height(), false, [panel] {
    if (!panel || panel->templateBrowserTopConstraint_ == 0) return;
    panel->templateBrowserContainer_->hide();
  });
}

void QBOpenCaptionStyleControls::updateTemplateHintCaptionForListOpen(bool open) {
  const QString text = open ? tr("Cancel") : tr("Change template");
  templateHintLabel_->setText(QLocale().toUpper(text));
}

// Only watches the template button's pointer events; each event still goes on to the base class,
// so the button works as usual.
bool QBOpenCaptionStyleControls::eventFilter(QObject* watched, QEvent* event) {
  if (watched == templateButton_) {
    if (event->type() == QEvent::Enter) {
      // The text is set on entry, so it fits whether the list is open at that moment.
      updateTemplateHintCaptionForListOpen(templateBrowserVisible());
      templateHintView_->show();
      templateHintView_->raise();
    } else if (event->type() == QEvent::Leave) {
      templateHintView_->hide();
    }
  }
  return PanelView::eventFilter(watched, event);
}
