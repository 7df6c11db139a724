/*
 * Builds one icon button for each option that positionButtons returns and turns a click into
 * positionChosen with that option's tag. The current position only affects the images chosen at
 * construction, so showing another one takes a new view.
 */
#include "QBCaptionPositionPopoverView.h"

#include <QToolButton>

#include "opencaptions/OpenCaptionLayoutControls.h"
#include "widgets/Icons.h"
#include "widgets/Popover.h"

QBCaptionPositionPopoverView::QBCaptionPositionPopoverView(int32_t currentPosition, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("captionPositionPopoverView"));
  setFixedSize(openCaptionLayout::kPositionPopoverWidth, openCaptionLayout::kPositionPopoverHeight);
  for (const openCaptionLayout::PositionButton& option : openCaptionLayout::positionButtons(currentPosition)) {
    auto* button = new QToolButton(this);
    // The tag is part of the object name, and buttonForPosition builds the same string to find the
    // button again. Change both together.
    button->setObjectName(QStringLiteral("captionPositionOption%1").arg(option.tag));
    button->setProperty("tag", option.tag);
    button->setProperty("captionPositionImage", option.image);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    // Drawn in the popover's text colour: it has the light appearance.
    button->setIcon(Icons::named(option.image, Popover::controlTextColor()));
    button->setIconSize(option.frame.size());
    // Frames are absolute within the fixed size set above; there is no layout to move the buttons.
    button->setGeometry(option.frame);
    // The tag is captured by value because the option is gone once the loop ends.
    connect(button, &QToolButton::clicked, this, [this, tag = option.tag] { emit positionChosen(tag); });
  }
}

QToolButton* QBCaptionPositionPopoverView::buttonForPosition(int32_t position) const {
  return findChild<QToolButton*>(QStringLiteral("captionPositionOption%1").arg(position));
}

#include "moc_QBCaptionPositionPopoverView.cpp"
