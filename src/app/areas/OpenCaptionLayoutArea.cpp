/*
 * Opens and closes the caption position popover and passes the layout controls' other requests on
 * to the style panel and the delete alert. A choice in the popover travels back to the controls as
 * a position tag. The constructor puts an event filter on the toolbar button so that hiding the
 * button closes the popover, and the destructor removes that filter before closing the popover
 * itself. The popover is held by a guarded pointer, which turns null once it is destroyed.
 */
#include "OpenCaptionLayoutArea.h"

#include <QEvent>
#include <QToolButton>

#include "app/MainWindow.h"
#include "app/areas/OpenCaptionTemplatesArea.h"
#include "opencaptions/QBCaptionPositionPopoverView.h"
#include "opencaptions/QBOpenCaptionStyleControls.h"
#include "opencaptions/QBScrubbableValueField.h"
#include "widgets/Popover.h"

namespace {

// Closes the position popover when its button goes: the toolbar hides the button for open
// captions, which have no page position.
class ButtonHiddenWatcher : public QObject {
 public:
  // The button is the watcher's parent, so destroying the button destroys the watcher too.
  ButtonHiddenWatcher(QObject* button, std::function<void()> hidden) : QObject(button), hidden_(std::move(hidden)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Hide) hidden_();
    // The event is passed on, not consumed, so the button still handles its own hiding.
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> hidden_;
};

}  // namespace

OpenCaptionLayoutArea::OpenCaptionLayoutArea(MainWindow& window, QBOpenCaptionStyleControls& panel,
                                             OpenCaptionLayoutControls& controls, AlertMaker makeAlert)
    : window_(window), panel_(panel), controls_(controls), makeAlert_(std::move(makeAlert)) {
  if (QToolButton* button = window_.captionPositionToolbarButton()) {
    hiddenWatcher_ = new ButtonHiddenWatcher(button, [this] { closeCaptionPositionPopover(); });
    button->installEventFilter(hiddenWatcher_);
  }
}

OpenCaptionLayoutArea::~OpenCaptionLayoutArea() {
  // The filter goes first, so a later hide of the button cannot call into a destroyed area. If the
  // button went earlier it took the watcher with it; the guarded pointer is then null and the
  // delete does nothing.
  delete hiddenWatcher_.data();
  closeCaptionPositionPopover();
}

void OpenCaptionLayoutArea::showCaptionPositionPopover(int32_t position) {
  QToolButton* button = window_.captionPositionToolbarButton();
  if (!button) return;
  // A second press of the button closes the popover it opened.
  if (popover_ && popover_->isVisible()) {
    closeCaptionPositionPopover();
    return;
  }
  auto* content = new QBCaptionPositionPopoverView(position);
  OpenCaptionLayoutControls* controls = &controls_;
  // The controls are the connection's context and the lambda captures them instead of this area,
  // so the connection ends when the controls are destroyed.
  QObject::connect(content, &QBCaptionPositionPopoverView::positionChosen, &controls_,
                   [controls](int32_t tag) { controls->buttonPressedCaptionPositionOption(tag); });
  // The toolbar lies along the window's top: the popover opens below the button.
  popover_ = Popover::showRelativeToRect(button->rect(), button, Qt::BottomEdge, content);
  popover_->setObjectName(QStringLiteral("captionPositionPopover"));
  popover_->setToggledBy(button);
}

void OpenCaptionLayoutArea::closeCaptionPositionPopover() {
  if (popover_) popover_->close();
}

bool OpenCaptionLayoutArea::hasVerticalOffsetField() const {
  return panel_.outlet(QStringLiteral("verticalOffsetField")) != nullptr;
}

void OpenCaptionLayoutArea::showVerticalOffsetControls(const openCaptionLayout::VerticalOffsetControls& controls) {
  // The field is looked up by name and type, and a panel without it is skipped. The copy and paste
  // buttons are tested separately, so a missing one does not stop the others.
  if (auto* field = panel_.outlet<QBScrubbableValueField>(QStringLiteral("verticalOffsetField"))) {
    field->setDoubleValue(controls.value);
    field->setEnabled(controls.fieldEnabled);
  }
  if (QWidget* copy = panel_.outlet(QStringLiteral("offsetCopyButton"))) copy->setEnabled(controls.copyEnabled);
  if (QWidget* paste = panel_.outlet(QStringLiteral("offsetPasteButton"))) paste->setEnabled(controls.pasteEnabled);
}

void OpenCaptionLayoutArea::confirmDeleteArea(const QString& message, const QString& informativeText,
                                              std::function<void(bool)> answer) {
  OpenCaptionTemplatesArea::openDeleteAlert(makeAlert_, QStringLiteral("deleteCaptionAreaAlert"), message,
                                            informativeText, std::move(answer));
}

void OpenCaptionLayoutArea::refreshStylePanel() { panel_.refresh(); }
