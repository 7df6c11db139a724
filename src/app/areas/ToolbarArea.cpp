/*
 * Ties the window's toolbar widgets to the controllers, in both directions. A click on a
 * word-attribute button goes to word editing, and the resulting state comes back through
 * setWordAttributeButtons, which is what changes how the button looks. The controller set is held
 * by reference and read at each use, so controllers created after this object are picked up, but
 * the set must outlive it. The remaining setters act straight on the window's widgets.
 */
#include "ToolbarArea.h"

#include "app/MainWindow.h"
#include "state/AppState.h"
#include "captions/CaptionEditingController.h"
#include "transcript/WordAttributes.h"
#include "transcript/WordEditingController.h"

#include <QLabel>
#include <QToolButton>

#include <functional>

ToolbarArea::ToolbarArea(MainWindow& window, AppState& state, const AreaControllers& controllers)
    : window_(window), state_(state), controllers_(controllers) {
  using Action = std::function<void(WordEditingController&)>;
  // Wires one button to one action. A null button is skipped, and the connection is kept so that
  // the destructor can cut it.
  const auto connectButton = [this](QToolButton* button, Action action) {
    if (!button) return;
    // Needed for the checked state to show at all: Qt ignores setChecked on a button that isn't
    // checkable.
    button->setCheckable(true);
    buttonConnections_.push_back(
        QObject::connect(button, &QToolButton::clicked, button, [this, button, action = std::move(action)](bool checked) {
          // The button shows the selection's state, which only the refresh after the toggle changes.
          button->setChecked(!checked);
          // The controller is looked up at click time, not when connecting, so a click before word
          // editing exists only puts the button back as it was.
          if (controllers_.wordEditing) action(*controllers_.wordEditing);
        }));
  };
  connectButton(window_.favoriteButton, [](WordEditingController& w) { w.toggleFavorite(); });
  connectButton(window_.boldButton, [](WordEditingController& w) { w.toggleBold(); });
  connectButton(window_.italicButton, [](WordEditingController& w) { w.toggleItalic(); });
  connectButton(window_.emphasisButton, [](WordEditingController& w) { w.toggleEmphasis(); });
  connectButton(window_.groupWordsButton, [](WordEditingController& w) { w.toggleGroupWords(); });
  connectButton(window_.verbatimOnlyButton, [](WordEditingController& w) { w.toggleVerbatimOnly(); });
}

// The handlers capture this object but are bound to the buttons' lifetime, and the buttons belong
// to the window. Without the disconnect, a click after this object is gone would run a handler on
// a dead pointer.
ToolbarArea::~ToolbarArea() {
  for (const QMetaObject::Connection& connection : buttonConnections_) QObject::disconnect(connection);
}

// Setting the checked state from code does not emit clicked, so showing the selection's state
// never triggers the toggle actions.
void ToolbarArea::setWordAttributeButtons(const wordattributes::AttributeButtons& b) {
  // Each widget is paired with its state in one table, so a new attribute needs a row here as well
  // as a connection in the constructor. The pointers into b are used only during this call.
  const std::pair<QToolButton*, const wordattributes::ButtonState*> buttons[] = {
      {window_.favoriteButton, &b.favorite},  {window_.boldButton, &b.bold},
      {window_.italicButton, &b.italic},      {window_.emphasisButton, &b.emphasis},
      {window_.groupWordsButton, &b.groupWords}, {window_.verbatimOnlyButton, &b.verbatimOnly},
  };
  for (const auto& [button, state] : buttons) {
    if (!button) continue;
    button->setChecked(state->on);
    button->setEnabled(state->enabled);
    button->setHidden(state->hidden);
  }
}

void ToolbarArea::setViewFilesButtonHidden(bool hidden) { window_.viewFilesButton->setHidden(hidden); }
void ToolbarArea::setCurrentFileDisplay(const QString& name, const QString& tip) { window_.setCurrentFileDisplay(name, tip); }
void ToolbarArea::setCurrentFileDisplayHidden(bool hidden) { window_.currentFileDisplay->setHidden(hidden); }
void ToolbarArea::setCurrentFileVersionDisplayHidden(bool hidden) { window_.currentFileVersionDisplay->setHidden(hidden); }
void ToolbarArea::setCurrentFileCaptionTypeDisplayHidden(bool hidden) {
  window_.currentFileCaptionTypeDisplay->setHidden(hidden);
}

void ToolbarArea::refreshCurrentFileCaptionTypeBadge() {
  if (controllers_.captions) controllers_.captions->refreshCurrentFileCaptionTypeBadge();
}

// Changes visibility only; showCaptionsButton is the way to give the button its tooltip and
// colour.
void ToolbarArea::setCaptionsButtonHidden(bool hidden) { window_.captionsButton->setHidden(hidden); }

void ToolbarArea::showCaptionsButton(const QString& toolTip) {
  // A state whose colours were never set (all zero) leaves the window's own brand colour.
  const QBColor& brand = state_.brandColor();
  // An invalid QColor() tells the window that no brand colour was given. Otherwise the four
  // components are passed as floats, in the 0 to 1 range that fromRgbF expects.
  window_.showCaptionsButton(toolTip, brand == QBColor{} ? QColor() : QColor::fromRgbF(static_cast<float>(brand.red),
                                                                                     static_cast<float>(brand.green),
                                                                                     static_cast<float>(brand.blue),
                                                                                     static_cast<float>(brand.alpha)));
}

void ToolbarArea::setCaptionsButtonOn(bool on) { window_.captionsButton->setChecked(on); }

// Passes on the button's current checked state without flipping it, so a caller that wants a given
// state sets it with setCaptionsButtonOn first.
void ToolbarArea::pressCaptionsButton() {
  if (controllers_.captions) controllers_.captions->buttonPressedCaptions(window_.captionsButton->isChecked());
}

void ToolbarArea::setCaptionSettingsButtonHidden(bool hidden) { window_.captionSettingsButton->setHidden(hidden); }
void ToolbarArea::setViewingOnlyButtonHidden(bool hidden) { window_.viewingOnlyButton->setHidden(hidden); }
void ToolbarArea::updateToolbarItems() { window_.updateToolbarItems(); }
