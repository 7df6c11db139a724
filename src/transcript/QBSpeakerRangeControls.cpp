/*
 * Three flat icon buttons stand in a fixed column and take no decision of their own. The
 * constructor builds them and passes their clicks on as the view's signals. setControls turns a
 * ready-made answer into visibility and tool tips. The tool tips name shortcuts, but no key is
 * bound here.
 */
#include "QBSpeakerRangeControls.h"

#include "widgets/Icons.h"
#include "widgets/ToolTips.h"

#include <QToolButton>

namespace {

// The parent owns the button. With Qt::NoFocus a click leaves the keyboard focus where it was.
QToolButton* makeButton(QWidget* parent, const QString& objectName, const QString& image, int y, const QString& toolTip) {
  auto* button = new QToolButton(parent);
  button->setObjectName(objectName);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  button->setIcon(Icons::named(image));
  button->setIconSize(QSize(24, 24));
  button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
  button->setGeometry(0, y, 30, 30);
  button->setToolTip(toolTip);
  return button;
}

}  // namespace

QBSpeakerRangeControls::QBSpeakerRangeControls(QWidget* parent)
    : PanelView(QStringLiteral("speakerRangeControls"), Qt::transparent, parent) {
  using namespace shortcut;
  // The last button ends at 67 + 30 = 97, so 3 points stay free below it, as above the first.
  resize(30, 100);
  // Top to bottom in the view's y-down coordinates: current at 3, add at 35, next at 67.
  current_ = makeButton(this, QStringLiteral("speakerRangeCurrentButton"), QStringLiteral("sr_change_current_off"), 3,
                        toolTipWithText(tr("Change start of current speaker range"), kCommand, kUpArrow));
  add_ = makeButton(this, QStringLiteral("speakerRangeAddButton"), QStringLiteral("sr_add_new_off"), 35,
                    toolTipWithText(tr("Add speaker range"), kCommand, kReturn));
  next_ = makeButton(this, QStringLiteral("speakerRangeNextButton"), QStringLiteral("sr_change_next_off"), 67,
                     toolTipWithText(tr("Change start of next speaker range"), kCommand, kDownArrow));
  connect(current_, &QToolButton::clicked, this, &QBSpeakerRangeControls::currentPressed);
  connect(add_, &QToolButton::clicked, this, &QBSpeakerRangeControls::addPressed);
  connect(next_, &QToolButton::clicked, this, &QBSpeakerRangeControls::nextPressed);
}

void QBSpeakerRangeControls::setControls(const speakerrangecontrols::Controls& controls) {
  using namespace shortcut;
  using namespace speakerrangecontrols;
  // Positions are fixed, so a hidden button leaves its gap and the others stay put.
  current_->setVisible(controls.currentShown);
  next_->setVisible(controls.nextShown);
  add_->setVisible(controls.addState != kAddHidden);
  const QString text = addButtonToolTipText(controls.addState);
  // The shortcut shown follows the state: Command-Return adds, Command-Shift-Return inserts, and
  // kAsk shows its text with no shortcut.
  switch (controls.addState) {
    case kAdd: add_->setToolTip(toolTipWithText(text, kCommand, kReturn)); break;
    case kInsert: add_->setToolTip(toolTipWithText(text, kCommand | kShift, kReturn)); break;
    case kAsk: add_->setToolTip(text); break;
    case kAddHidden: break;  // the tool tip stays
  }
}

#include "moc_QBSpeakerRangeControls.cpp"
