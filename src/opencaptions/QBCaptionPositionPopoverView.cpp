#include "QBCaptionPositionPopoverView.h"

#include <QToolButton>

#include "opencaptions/OpenCaptionLayoutControls.h"
#include "widgets/Icons.h"
#include "widgets/Popover.h"

QBCaptionPositionPopoverView::QBCaptionPositionPopoverView(int32_t currentPosition, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("captionPositionPopoverView"));
  setFixedSize(openCaptionLayout::kPositionPopoverWidth, openCaptionLayout::kPositionPopoverHeight);
  for (const openCaptionLayout::PositionButton& spec : openCaptionLayout::positionButtons(currentPosition)) {
    auto* button = new QToolButton(this);
    button->setObjectName(QStringLiteral("captionPositionOption%1").arg(spec.tag));
    button->setProperty("tag", spec.tag);
    button->setProperty("captionPositionImage", spec.image);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    // Drawn in the popover's text colour: it has the light appearance.
    button->setIcon(Icons::named(spec.image, Popover::controlTextColor()));
    button->setIconSize(spec.frame.size());
    button->setGeometry(spec.frame);
    connect(button, &QToolButton::clicked, this, [this, tag = spec.tag] { emit positionChosen(tag); });
  }
}

QToolButton* QBCaptionPositionPopoverView::buttonForPosition(int32_t position) const {
  return findChild<QToolButton*>(QStringLiteral("captionPositionOption%1").arg(position));
}

#include "moc_QBCaptionPositionPopoverView.cpp"
