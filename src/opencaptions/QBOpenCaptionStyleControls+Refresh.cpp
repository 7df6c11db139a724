// The panel's way back from the template: every control set from one answer of
// openCaptionStyleRefresh, the show and hide sections' states, the timing drag and linked fields.
#include "QBOpenCaptionStyleControls.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QToolButton>

#include "captions/QBCaptionsManager.h"
#include "opencaptions/QBOpenCaptionTemplateBrowserViewController.h"
#include "opencaptions/QBScrubbableValueField.h"
#include "state/AppState.h"

using namespace openCaptionStyleRefresh;

namespace {

// The role that marks the family pop-up's missing-font item (its tag).
constexpr int kTagRole = Qt::UserRole + 1;

// A tag without an item gives index -1, which leaves the pop-up with nothing selected instead of a
// wrong choice.
void selectTag(QComboBox* popUp, qint64 tag) {
  const int index = popUp->findData(tag);
  popUp->setCurrentIndex(index);
}

// Hides the row in the drop-down list only. The item stays in the combo box, so indexes do not
// shift and findData still finds it.
void setItemHidden(QComboBox* popUp, int index, bool hidden) {
  if (auto* list = qobject_cast<QListView*>(popUp->view())) list->setRowHidden(index, hidden);
}

QColor qColor(const QBColor& c) { return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha)); }

}  // namespace

// Turns a name from the refresh result into a widget, or null when there is none. Most names are
// plain outlets; a pair's reset button and the two snapshot buttons need a way of their own.
QWidget* QBOpenCaptionStyleControls::refreshTarget(const QString& outlet) const {
  // "<pair>.reset" names a pair's shared reset button.
  if (outlet.endsWith(QLatin1String(".reset"))) {
    // The 6 characters dropped are ".reset": "showScalePairField.reset" looks up the pair
    // "showScalePairField".
    auto* pair = qobject_cast<QBScrubbableValuePairField*>(this->outlet(outlet.chopped(6)));
    return pair ? pair->resetButton() : nullptr;
  }
  if (outlet == QLatin1String("previousSnapshotButton") || outlet == QLatin1String("nextSnapshotButton")) {
    return templateActionsRow_->findChild<QWidget*>(outlet);
  }
  return this->outlet(outlet);
}

// Gathers the inputs from the state and the panel, has the result worked out elsewhere, and hands
// it to applyRefresh, which alone touches the controls. Without a state the panel stays as it is.
void QBOpenCaptionStyleControls::refresh() {
  if (!state_) return;
  prepareTemplateBrowser();
  Inputs in = inputsFromState(*state_);
  in.panelVisible = isVisible();
  // isHidden reports the row's own hidden flag, so the answer does not depend on whether the panel
  // or its tab is on screen.
  in.inactiveOpacityRowWasHidden = row(QStringLiteral("inactiveOpacityRow")).label->isHidden();
  applyRefresh(openCaptionStyleRefresh::refresh(in));
}

const QStringList& QBOpenCaptionStyleControls::offsetControlNames() {
  static const QStringList names{QStringLiteral("verticalOffsetField"), QStringLiteral("offsetCopyButton"),
                                 QStringLiteral("offsetPasteButton")};
  return names;
}

// The order matters: tabs must exist first, rows are reset to enabled, then lists, single rows and
// at last single controls are applied, each able to override the one before. Linked fields are
// copied at the end, from values already set.
void QBOpenCaptionStyleControls::applyRefresh(const Result& r) {
  ensureTabs();
  // Everything starts enabled, so that a refresh after one that disabled controls (a file only
  // viewed, a background turned off) leaves nothing behind; the offset controls keep their states.
  QList<std::pair<QWidget*, bool>> offsetControls;
  for (const QString& name : offsetControlNames()) {
    // Noted before the loop below, because enabling a row also enables the offset controls in it;
    // the noted states are put back right after.
    if (QWidget* control = outlets_.value(name)) offsetControls.append({control, !control->testAttribute(Qt::WA_Disabled)});
  }
  for (const auto& rowsOfTab : gridRows_) {
    for (const GridRow& gridRow : rowsOfTab) setRowEnabled(gridRow, true);
  }
  for (const auto& [control, enabled] : offsetControls) control->setEnabled(enabled);

  // The template row.
  if (thumbnailProvider_ && state_ && state_->captionsManager()) {
    const QBOpenCaptionTemplatePtr style = state_->captionsManager()->openCaptionTemplate();
    // Without a current template the image is null and the button gets an empty icon.
    const QImage image = style ? thumbnailProvider_(style, r.freshThumbnail) : QImage();
    templateButton_->setIcon(QIcon(QPixmap::fromImage(image)));
  }
  templateButton_->setToolTip(r.templateToolTip);
  if (templateBrowser_ && templateBrowserVisible()) templateBrowser_->refreshSelection();
  templateMarkerView_->setHidden(r.templateMarkerHidden);
  if (auto* actions = templateActionsRow_->findChild<QToolButton*>(QStringLiteral("templateActionsPullDown"))) {
    for (QAction* a : actions->menu()->actions()) {
      if (a->isSeparator()) continue;
      // Menu actions are matched by the tag in their data. One that the result does not mention
      // keeps its visibility and enabled state.
      const auto found = r.templateActions.find(a->data().toLongLong());
      if (found == r.templateActions.end()) continue;
      a->setVisible(!found->second.hidden);
      a->setEnabled(found->second.enabled);
    }
  }

  // The area pop-up and its actions are made again on every refresh.
  rebuildCaptionAreaPopUp();
  auto* area = outlet<QComboBox>(QStringLiteral("captionAreaPopUpButton"));
  // Rebuilding cleared the pop-up and with it the selection, so the area has to be selected again
  // here.
  area->setCurrentIndex(area->findData(r.areaSelection));
  if (state_ && state_->captionsManager()) rebuildCaptionAreaActionsForArea(state_->captionsManager()->captionArea());

  // The font: the missing item of an earlier refresh goes first.
  auto* family = outlet<QComboBox>(QStringLiteral("fontFamilyPopUpButton"));
  auto* face = outlet<QComboBox>(QStringLiteral("fontFacePopUpButton"));
  // Runs from the end, because removing an item moves the later ones down by one and a forward
  // loop would step over its neighbour.
  for (int i = family->count() - 1; i >= 0; --i) {
    if (family->itemData(i, kTagRole).toInt() == kMissingFontTag) family->removeItem(i);
  }
  face->clear();
  // A missing font gets a marked item at the top of the families, and the face pop-up stays empty.
  // Otherwise family and face are selected by their data: the family name and the PostScript name.
  if (!r.missingFontItemTitle.isEmpty()) {
    family->insertItem(0, r.missingFontItemTitle);
    family->setItemData(0, kMissingFontTag, kTagRole);
    family->setCurrentIndex(0);
  } else {
    family->setCurrentIndex(family->findData(r.fontFamily));
    for (const FaceItem& item : r.fontFaces) face->addItem(item.title, item.postScriptName);
    face->setCurrentIndex(face->findData(r.fontFace));
  }

  // Rows: the lists first, in order (a later one decides for rows in both), then single rows.
  for (const auto& [list, enabled] : r.rowListsEnabled) {
    for (const GridRow& gridRow : rowList(list)) setRowEnabled(gridRow, enabled);
  }
  for (const auto& [name, hidden] : r.rowsHidden) {
    if (name == QLatin1String("inactiveOpacityRow")) continue;  // with the advanced rows below
    setRowHidden(row(name), hidden);
  }
  applyAdvancedRows(r);
  for (const auto& [name, text] : r.labels) {
    // A name is tried as a label's outlet first; if there is no such label, it is taken as a row
    // whose label gets the text.
    if (QLabel* label = outlet<QLabel>(name)) {
      label->setText(text);
    } else if (const GridRow soft = row(name); soft.isValid()) {
      soft.label->setText(text);
    }
  }
  for (const auto& [popUpName, hiddenTags] : r.hiddenItemTags) {
    auto* popUp = outlet<QComboBox>(popUpName);
    if (!popUp) continue;
    // Sets both ways, so an item hidden by an earlier refresh comes back once its tag leaves the
    // list.
    for (int i = 0; i < popUp->count(); ++i) setItemHidden(popUp, i, hiddenTags.contains(popUp->itemData(i).toLongLong()));
  }

  // Controls last: their own states decide over their rows'.
  for (const auto& [name, state] : r.controls) {
    QWidget* control = refreshTarget(name);
    if (!control) continue;
    // Setting values from code must not send actions. For pop-ups and buttons it does not: they
    // are wired to activated and clicked, which Qt emits for the user's choices, not for
    // setCurrentIndex or setChecked.
    if (state.value) {
      if (auto* field = qobject_cast<QBScrubbableValueField*>(control)) {
        field->setDoubleValue(*state.value);
      } else if (auto* popUp = qobject_cast<QComboBox*>(control)) {
        selectTag(popUp, static_cast<qint64>(*state.value));
      } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        // Any value but 0 checks the button.
        button->setChecked(*state.value != 0);
      }
    }
    if (state.color) {
      if (auto* well = qobject_cast<QBOpenCaptionColorWell*>(control)) well->setColor(qColor(*state.color));
    }
    // An unset optional leaves the control as its row left it, so only states the result really
    // names override the row.
    if (state.enabled) control->setEnabled(*state.enabled);
    if (state.toolTip) control->setToolTip(*state.toolTip);
  }
  updateLinkedFieldValues();
}

// The single opacity row and the colour rows stand in for each other: exactly one of the two sets
// is shown, chosen by r.advanced.
void QBOpenCaptionStyleControls::applyAdvancedRows(const Result& r) {
  const GridRow opacity = row(QStringLiteral("inactiveOpacityRow"));
  const QList<GridRow> colours = rowList(QStringLiteral("inactiveColorRows"));
  const QList<GridRow> toShow = r.advanced ? colours : QList<GridRow>{opacity};
  const QList<GridRow> toHide = r.advanced ? QList<GridRow>{opacity} : colours;
  // Hiding comes first, so the two sets are never both marked as shown.
  for (const GridRow& gridRow : toHide) setRowHidden(gridRow, true);
  for (const GridRow& gridRow : toShow) setRowHidden(gridRow, false);
  if (!r.animateAdvancedRows) return;
  // The rows shown fade in over 0.2 s; the rows below move at once.
  for (const GridRow& gridRow : toShow) {
    for (QWidget* view : {static_cast<QWidget*>(gridRow.label), gridRow.control}) {
      if (!view) continue;
      // The view owns its effect once it is set, and the fade is a child of the view, so both go
      // away with it.
      auto* effect = new QGraphicsOpacityEffect(view);
      effect->setOpacity(0);
      view->setGraphicsEffect(effect);
      auto* fade = new QPropertyAnimation(effect, "opacity", view);
      fade->setDuration(200);
      fade->setStartValue(0.0);
      fade->setEndValue(1.0);
      // The effect is taken off at the end, so the widget is painted directly again and not
      // through an effect at full opacity.
      connect(fade, &QPropertyAnimation::finished, view, [view] { view->setGraphicsEffect(nullptr); });
      fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
  }
}

// Sets which controls of the show or the hide section can be used for a given duration. The fade
// link comes from the caller, because a drag may show a link state the template does not have yet;
// the scale link is read from the template.
void QBOpenCaptionStyleControls::setShowGroupStatesForDurationMs(bool show, double durationMs, bool fadeLinked) {
  const QString g = show ? QStringLiteral("show") : QStringLiteral("hide");
  const QBOpenCaptionTemplatePtr style =
      state_ && state_->captionsManager() ? state_->captionsManager()->openCaptionTemplate() : nullptr;
  const bool scaleLinked = style && (show ? style->showScaleLinked() : style->hideScaleLinked());
  std::function<qint64(qint64)> toFrames;
  // Without a state toFrames stays empty, and showGroupStates gets no way to convert.
  if (state_) {
    const AppState* state = state_;
    toFrames = [state](qint64 ms) { return state->convertMillisecondsToFrames(ms); };
  }
  const ShowGroupStates s = showGroupStates(durationMs, fadeLinked, scaleLinked, toFrames);
  // The rows go first: enabling a row also enables the controls in it, which would undo the single
  // states set below.
  for (const GridRow& gridRow : rowList(g + QStringLiteral("AnimatedRows"))) setRowEnabled(gridRow, s.rowsEnabled);
  if (QWidget* y = outlet(g + QStringLiteral("ScaleYField"))) y->setEnabled(s.scaleYEnabled);
  if (QWidget* reset = refreshTarget(g + QStringLiteral("ScalePairField.reset"))) reset->setEnabled(s.scaleResetEnabled);
  if (QWidget* fade = outlet(g + QStringLiteral("FadeField"))) fade->setEnabled(s.fadeEnabled);
  if (auto* link = outlet<QAbstractButton>(g + QStringLiteral("FadeLinkButton"))) link->setChecked(s.fadeLinked);
}

// Shows what a drag of a duration or fade field would lead to, without writing to the template. It
// does nothing unless the current caption type is open and there is a template.
void QBOpenCaptionStyleControls::previewTimingDragOfField(QBScrubbableValueField* field) {
  if (!field || !state_ || !state_->captionsManager() || !state_->captionsManager()->isCaptionTypeOpen()) return;
  const QBOpenCaptionTemplatePtr style = state_->captionsManager()->openCaptionTemplate();
  if (!style) return;
  const QString name = field->objectName();
  // Any name other than the two show fields counts as the hide section, so only the four timing
  // fields should be passed in.
  const bool show = name == QLatin1String("showDurationField") || name == QLatin1String("showFadeField");
  const QString g = show ? QStringLiteral("show") : QStringLiteral("hide");
  auto* duration = outlet<QBScrubbableValueField>(g + QStringLiteral("DurationField"));
  auto* fade = outlet<QBScrubbableValueField>(g + QStringLiteral("FadeField"));
  const bool linked = show ? style->showFadeLinked() : style->hideFadeLinked();
  // The fade comes from the template as well as from the field, since the field is overwritten on
  // each step of the drag and no longer holds the starting value.
  const qint64 templateFade = show ? style->showFadeMs() : style->hideFadeMs();
  const double e = duration->doubleValue();
  const TimingDrag d = timingDrag(field == duration, e, fade->doubleValue(), templateFade, linked);
  fade->setDoubleValue(d.fade);
  setShowGroupStatesForDurationMs(show, e, d.linked);
  // The states just set may have disabled the fade field; the one being dragged must stay enabled
  // for the drag to go on.
  if (field == fade) fade->setEnabled(true);
}

// Where a link button is checked, the target field shows the source's value. Only the display
// changes, and a pair with a missing control is skipped.
void QBOpenCaptionStyleControls::updateLinkedFieldValues() {
  for (const LinkedFields& pair : linkedFields()) {
    auto* link = outlet<QAbstractButton>(QString::fromLatin1(pair.link));
    auto* source = outlet<QBScrubbableValueField>(QString::fromLatin1(pair.source));
    auto* target = outlet<QBScrubbableValueField>(QString::fromLatin1(pair.target));
    if (link && source && target && link->isChecked()) target->setDoubleValue(source->doubleValue());
  }
}
