/*
 * Builds a row of caption editing controls and an issues button, and places them by hand instead
 * of with a Qt layout. The constructor makes the widgets and draws a default state; setController
 * then wires clicks to the controller's actions and its refresh signals back to applyState and
 * applyIssuesButton. Image names live in dynamic properties on the buttons, and applyState
 * compares them to decide whether an icon must be drawn again. The issues popover is made from the
 * controller's current rows and is replaced when the issues button is refreshed while it shows.
 * Controller and popover are held in QPointers, so either may be destroyed first.
 */
#include "QBCaptionToolbarView.h"

#include "captions/CaptionDisplayStyle.h"
#include "captions/CaptionEditingController.h"
#include "captions/QBCaptionIssuesView.h"
#include "captions/QBCaptionsManager.h"
#include "widgets/Icons.h"
#include "widgets/Popover.h"
#include "widgets/SharedViews.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QToolButton>

#include <algorithm>

namespace {

constexpr int kButtonWidth = 30;
constexpr int kButtonHeight = 28;
// A fixed width for each count, so the row does not shift when a number changes or goes empty. It
// also enters the `fixed` sum in layoutControls.
constexpr int kCountWidth = 10;
constexpr int kIssuesWidth = 32;
constexpr int kIssuesHeight = 22;
const char* const kImageProperty = "captionToolbarImage";

}  // namespace

QBCaptionToolbarView::QBCaptionToolbarView(const QColor& background, QWidget* parent)
    : PanelView(QStringLiteral("toolbarCaptions"), background, parent) {
  // The buttons have neither icon nor action at this point: applyState draws the icon,
  // setController connects the click.
  mergePagePrevious_ = makeButton(QStringLiteral("mergePagePreviousButton"), QStringLiteral("cpn-tb-merge-previous"));
  moveLineToPreviousPage_ =
      makeButton(QStringLiteral("moveLineToPreviousPageButton"), QStringLiteral("cpn-tb-line-previous"));
  moveWordPreviousLine_ = makeButton(QStringLiteral("moveWordPreviousLineButton"), QStringLiteral("cpn-tb-word-previous"));
  splitPage_ = makeButton(QStringLiteral("splitPageButton"), QString::fromLatin1(captiontoolbar::kSplitLineImage));
  moveWordNextLine_ = makeButton(QStringLiteral("moveWordNextLineButton"), QStringLiteral("cpn-tb-word-next"));
  moveLineToNextPage_ = makeButton(QStringLiteral("moveLineToNextPageButton"), QStringLiteral("cpn-tb-line-next"));
  mergePageNext_ = makeButton(QStringLiteral("mergePageNextButton"), QStringLiteral("cpn-tb-merge-next"));

  const auto makeCount = [this](const QString& name, Qt::Alignment alignment) {
    auto* label = new QLabel(this);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setFont(captionstyle::monospacedDigitBoldFont(9));
    label->setAlignment(alignment | Qt::AlignVCenter);
    label->setFixedSize(kCountWidth, kButtonHeight);
    QPalette palette = label->palette();
    // The count colour is set once here, since applyState changes only the text of the labels.
    palette.setColor(QPalette::WindowText, normalTint());
    label->setPalette(palette);
    return label;
  };
  previousCount_ = makeCount(QStringLiteral("moveWordPreviousLineCountLabel"), Qt::AlignRight);
  nextCount_ = makeCount(QStringLiteral("moveWordNextLineCountLabel"), Qt::AlignLeft);

  issues_ = new QToolButton(this);
  issues_->setObjectName(QStringLiteral("captionIssuesButton"));
  issues_->setFocusPolicy(Qt::NoFocus);
  issues_->setFixedSize(kIssuesWidth, kIssuesHeight);
  issues_->setIconSize(QSize(16, 16));
  issues_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  QFont digits = captionstyle::monospacedDigitBoldFont(13);
  digits.setWeight(QFont::DemiBold);
  issues_->setFont(digits);
  connect(issues_, &QToolButton::clicked, this, &QBCaptionToolbarView::toggleIssuesPopover);

  // Both calls write to the widgets made above, so they must come after them. They give the
  // toolbar a defined look before a controller is set.
  applyState({});
  applyIssuesButton(0);
  // layoutControls moves every control, so the function is handed over only once all of them
  // exist.
  setLayoutFunction([this](PanelView*) { layoutControls(); });
}

QToolButton* QBCaptionToolbarView::makeButton(const QString& name, const QString& image) {
  auto* button = new QToolButton(this);
  button->setObjectName(name);
  button->setAutoRaise(true);
  // A click must not take the keyboard focus from the widget that holds it.
  button->setFocusPolicy(Qt::NoFocus);
  button->setFixedSize(kButtonWidth, kButtonHeight);
  button->setIconSize(QSize(22, 22));
  // Only the image name is stored; applyState reads it back from this property when it draws the
  // icon.
  button->setProperty(kImageProperty, image);
  return button;
}

QColor QBCaptionToolbarView::normalTint() { return QColor::fromRgb(240, 240, 240); }

QColor QBCaptionToolbarView::warningTint(bool windowIsActive) {
  if (windowIsActive) return captionstyle::warningTintColor();
  QColor faded = normalTint();
  faded.setAlphaF(0.5);
  return faded;
}

void QBCaptionToolbarView::setController(CaptionEditingController* controller) {
  // The refresh lambdas below read `controller_` without a null check, so the old controller's
  // signals must be cut before the pointer changes.
  if (controller_) disconnect(controller_, nullptr, this, nullptr);
  controller_ = controller;
  // With a null controller the view is detached, and a click then does nothing because the action
  // lambdas test `controller_`.
  if (!controller) return;
  // Turns a controller method into a slot. The slot looks up `controller_` at click time instead
  // of keeping the raw pointer, so it does nothing once the controller is destroyed.
  const auto act = [this](void (CaptionEditingController::*action)()) {
    return [this, action] {
      if (controller_) (controller_.data()->*action)();
    };
  };
  connect(mergePagePrevious_, &QToolButton::clicked, this, act(&CaptionEditingController::mergeCaptionPagePrevious));
  connect(mergePageNext_, &QToolButton::clicked, this, act(&CaptionEditingController::mergeCaptionPageNext));
  connect(moveLineToPreviousPage_, &QToolButton::clicked, this, act(&CaptionEditingController::moveLineToPreviousPage));
  connect(moveLineToNextPage_, &QToolButton::clicked, this, act(&CaptionEditingController::moveLineToNextPage));
  connect(moveWordPreviousLine_, &QToolButton::clicked, this,
          act(&CaptionEditingController::moveWordToPreviousCaptionLine));
  connect(moveWordNextLine_, &QToolButton::clicked, this, act(&CaptionEditingController::moveWordToNextCaptionLine));
  connect(splitPage_, &QToolButton::clicked, this, act(&CaptionEditingController::splitCaptionPage));
  connect(controller, &CaptionEditingController::captionButtonsRefreshRequested, this,
          [this] { applyState(controller_->captionToolbarState()); });
  connect(controller, &CaptionEditingController::captionIssuesButtonRefreshRequested, this, [this] {
    applyIssuesButton(controller_->captionIssuesCount());
  });
}

void QBCaptionToolbarView::setToolbarShown(bool shown) {
  // The viewing-only stripes under the controls follow the file, not the mode.
  const QWidget* stripes = viewingOnlyStripesOf(this);
  // Only direct children are switched; widgets nested deeper follow their parent and keep their
  // own visibility flag.
  for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (child != stripes) child->setVisible(shown);
  // The popover is anchored to the issues button, which has just been hidden.
  if (!shown && popover_) popover_->close();
}

void QBCaptionToolbarView::applyState(const captiontoolbar::CaptionToolbarState& state) {
  using captiontoolbar::ButtonState;
  using captiontoolbar::Tint;
  // One warning colour for the whole refresh.
  const QColor warning = warningTint(isActiveWindow());
  const auto apply = [&](QToolButton* button, const ButtonState& look) {
    button->setEnabled(look.enabled);
    const QColor tint = look.tint == Tint::Warning ? warning : normalTint();
    button->setProperty("captionToolbarTint", look.tint == Tint::Warning ? "warning" : "normal");
    // The toolbar refreshes with every word the highlight reaches: an image is drawn again only
    // when it or its tint changed.
    const QString image = button->property(kImageProperty).toString();
    // The key holds image and tint with alpha, as in "name|#aarrggbb". Alpha has to be in it: the
    // warning tint of an inactive window differs from the normal tint only there. The enabled
    // state can stay out, because one icon carries both the normal and the disabled pixmaps.
    const QString drawn = image + QLatin1Char('|') + tint.name(QColor::HexArgb);
    if (button->property("captionToolbarDrawn").toString() == drawn) return;
    button->setProperty("captionToolbarDrawn", drawn);
    // A disabled button shows its image faded well below the enabled ones.
    QIcon icon = Icons::named(image, tint);
    QColor faded = normalTint();
    faded.setAlphaF(0.3);
    const QIcon dim = Icons::named(image, faded);
    // The disabled look is added at 24 and 48 device pixels, for screens of scale 1 and 2.
    for (qreal scale : {1.0, 2.0}) icon.addPixmap(dim.pixmap(QSize(24, 24), scale), QIcon::Disabled);
    button->setIcon(icon);
  };
  // The split button's image name must change before apply() reads it below. An empty image or
  // tooltip leaves the last one in place.
  if (!state.splitImage.isEmpty()) splitPage_->setProperty(kImageProperty, state.splitImage);
  if (!state.splitToolTip.isEmpty()) splitPage_->setToolTip(state.splitToolTip);
  apply(mergePagePrevious_, state.mergePagePrevious);
  apply(moveLineToPreviousPage_, state.moveLineToPreviousPage);
  apply(moveWordPreviousLine_, state.moveWordPreviousLine);
  apply(splitPage_, state.splitPage);
  apply(moveWordNextLine_, state.moveWordNextLine);
  apply(moveLineToNextPage_, state.moveLineToNextPage);
  apply(mergePageNext_, state.mergePageNext);
  previousCount_->setText(state.moveWordPreviousLineCount);
  nextCount_->setText(state.moveWordNextLineCount);
}

void QBCaptionToolbarView::applyIssuesButton(int64_t pagesWithIssues) {
  const captionissues::IssuesButtonLook look = captionissues::issuesButtonLook(pagesWithIssues);
  issues_->setToolTip(look.toolTip);
  issues_->setAccessibleDescription(look.accessibleDescription);
  issues_->setText(look.title);
  // An empty image name clears the icon, so one from an earlier state does not stay behind.
  issues_->setIcon(look.image.isEmpty() ? QIcon() : Icons::named(look.image, Qt::white));
  // With issues the button shows only its title, without issues only its icon.
  issues_->setToolButtonStyle(look.hasIssues ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
  const QColor bezel = look.hasIssues ? captionstyle::issueTintColor() : QColor::fromRgb(52, 199, 89);
  issues_->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: white; border: none; border-radius: 5px; }")
                             .arg(bezel.name()));
  issues_->setProperty("hasIssues", look.hasIssues);
  // The list follows every recomputation of the issues while it shows.
  if (popover_ && popover_->isVisible()) {
    // The list is made from a copy of the rows, so changed issues need a new popover. The old one
    // is closed before showIssuesPopover replaces `popover_`.
    popover_->close();
    showIssuesPopover();
  }
}

void QBCaptionToolbarView::toggleIssuesPopover() {
  if (popover_ && popover_->isVisible()) {
    popover_->close();
    return;
  }
  showIssuesPopover();
}

void QBCaptionToolbarView::showIssuesPopover() {
  if (!controller_) return;
  const std::vector<captionissues::IssueRow> rows = controller_->captionIssueRows();
  // The popover opens under the button, so the list takes the room below it on the screen.
  const QPoint buttonBottom = issues_->mapToGlobal(QPoint(0, issues_->height()));
  const QScreen* screen = QGuiApplication::screenAt(buttonBottom);
  // QRect::bottom() is the last row inside the rectangle, hence the + 1: with a bottom() of 1079
  // and the button ending at 60, the room is 1020. The room is 0 when the point lies on no screen.
  const double room = screen ? double(screen->availableGeometry().bottom() + 1 - buttonBottom.y()) : 0;
  auto* content = new QBCaptionIssuesView(rows, captionissues::issuesPopoverGeometry(int(rows.size()), room));
  connect(content, &QBCaptionIssuesView::rowClicked, this, [this](int index) {
    // The controller may have been destroyed while the list was open.
    if (controller_) controller_->moveToCaptionIssueRow(index);
  });
  popover_ = Popover::showRelativeToRect(issues_->rect(), issues_, Qt::BottomEdge, content);
  popover_->setObjectName(QStringLiteral("captionIssuesPopover"));
  popover_->setToggledBy(issues_);
}

void QBCaptionToolbarView::setLeadingInset(int inset) {
  // Repeated calls with the same inset cost no new layout.
  if (inset == leadingInset_) return;
  leadingInset_ = inset;
  layoutControls();
}

void QBCaptionToolbarView::layoutControls() {
  const int mid = height() / 2;
  // The issues button is placed first because its x bounds the room for the editing controls.
  issues_->move(width() - 6 - issues_->width(), mid - issues_->height() / 2);
  // The editing controls share the room between the window's caption buttons and the issues
  // button: the buttons narrow (down to 18 points) before anything overlaps, and the group is
  // centred in what is left.
  QToolButton* const buttons[] = {mergePagePrevious_, moveLineToPreviousPage_, moveWordPreviousLine_, splitPage_,
                                  moveWordNextLine_,  moveLineToNextPage_,     mergePageNext_};
  const int gap = 1;
  const int left = leadingInset_;
  const int room = std::max(0, issues_->x() - 3 - left);
  // Nine widgets in the row have eight gaps between them, so the part that cannot shrink is 2 * 10
  // + 8 = 28.
  const int fixed = 2 * kCountWidth + 8 * gap;
  // A room of 200 gives (200 - 28) / 7 = 24 for each button. From a room of 238 on the buttons
  // keep their full 30, and at 154 they reach the lower limit of 18.
  const int buttonWidth = std::clamp((room - fixed) / 7, 18, kButtonWidth);
  // The icon stays at least two points narrower than its button: 22 for a width of 24, 16 for a
  // width of 18.
  const int iconSide = std::min(22, buttonWidth - 2);
  for (QToolButton* button : buttons) {
    button->setFixedWidth(buttonWidth);
    button->setIconSize(QSize(iconSide, iconSide));
  }
  const std::initializer_list<QWidget*> row = {mergePagePrevious_, moveLineToPreviousPage_, previousCount_,
                                               moveWordPreviousLine_, splitPage_, moveWordNextLine_,
                                               nextCount_, moveLineToNextPage_, mergePageNext_};
  const int total = 7 * buttonWidth + fixed;
  // With the inset at 8 and a room of 351, the total is 238 and the row starts at 8 + 56 = 64. The
  // max keeps the row from starting left of the inset when the room is too small.
  int x = left + std::max(0, (room - total) / 2);
  for (QWidget* w : row) {
    w->move(x, mid - w->height() / 2);
    x += w->width() + gap;
  }
}

#include "moc_QBCaptionToolbarView.cpp"
