/*
 * Shows a CaptionSettingsPanelModel as a dialog and passes the user's actions back to it. build()
 * makes the widgets once and wires them to model calls; the model's signals return through
 * showModel, showShotChangeStatus and animateMidBackground, which read the state again and do not
 * keep a copy of the settings. While showModel writes to the widgets, the showing_ flag stops the
 * handlers that check it from sending those values back as edits. Limit fields reach the model
 * only when an edit ends, and a refused entry is replaced by the model's text. The buttons leave
 * closing to the model, whose ended signal finishes the dialog.
 */
#include "captions/QBCaptionSettingsViewController.h"

#include "captions/QBCaptionSettingsControls.h"
#include "model/QBCaptionTemplate.h"
#include "platform/system/MainQueue.h"
#include "widgets/Appearance.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEasingCurve>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

using captionsettings::Field;

namespace {

constexpr int kProgressScale = 1000;  // the bar holds thousandths of a percent

}  // namespace

// --- The check mark ---

QBCaptionSettingsCheckmark::QBCaptionSettingsCheckmark(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("shotChangeCheckmark"));
  setFixedSize(18, 18);
}

void QBCaptionSettingsCheckmark::scaleIn() {
  // An animation still running would go on writing scale_ against the new one.
  if (animation_) animation_->stop();
  auto* animation = new QVariantAnimation(this);
  animation->setObjectName(QStringLiteral("scaleIn"));
  animation->setStartValue(0.0);
  animation->setEndValue(1.0);
  animation->setDuration(300);
  animation->setEasingCurve(QEasingCurve::OutCubic);
  connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    scale_ = value.toDouble();
    update();
  });
  animation_ = animation;
  // Keeps a paint that comes before the first step from showing the mark at its previous size.
  scale_ = 0;
  // The animation deletes itself when it stops, so animation_ has to be a pointer that clears
  // itself; the stop() at the top would otherwise reach a destroyed object on the next call.
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void QBCaptionSettingsCheckmark::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPointF centre = QRectF(rect()).center();
  // Moving the centre to the origin, scaling and moving back makes the mark grow from its middle
  // and not from the top left corner.
  painter.translate(centre);
  painter.scale(scale_, scale_);
  painter.translate(-centre);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Appearance::kBrandColour);
  painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
  QPainterPath tick;
  // The points are fractions of the widget's size: at 18 x 18 the tick runs from about (5.0, 9.4)
  // down to (7.9, 12.2) and up to (13.0, 6.1).
  tick.moveTo(width() * 0.28, height() * 0.52);
  tick.lineTo(width() * 0.44, height() * 0.68);
  tick.lineTo(width() * 0.72, height() * 0.34);
  painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(tick);
}

// --- The sheet ---

QBCaptionSettingsViewController::QBCaptionSettingsViewController(CaptionSettingsPanelModel& model, QWidget* parent)
    : QDialog(parent), model_(&model) {
  setObjectName(QStringLiteral("captionSettingsSheet"));
  setWindowTitle(tr("Caption Settings"));
  setWindowModality(Qt::WindowModal);
  // Has to come before the connections and the first showModel, which use the widgets it creates.
  build();

  connect(model_, &CaptionSettingsPanelModel::changed, this, &QBCaptionSettingsViewController::showModel);
  connect(model_, &CaptionSettingsPanelModel::shotChangeStatusChanged, this,
          &QBCaptionSettingsViewController::showShotChangeStatus);
  connect(model_, &CaptionSettingsPanelModel::applyEnabledChanged, applyButton_, &QPushButton::setEnabled);
  // A switch made while the sheet is in use slides the closed-caption block; the call at the end
  // of the constructor sets its first height without animation.
  connect(model_, &CaptionSettingsPanelModel::captionTypeSwitched, this,
          [this](bool open) { animateMidBackground(open, true); });
  connect(model_, &CaptionSettingsPanelModel::fieldsFocusReleased, this, [this] {
    if (QWidget* focused = focusWidget(); focused && std::find(fields_.begin(), fields_.end(), focused) != fields_.end()) {
      // Losing the focus makes QLineEdit emit editingFinished, so an edit still in progress
      // reaches the model through fieldEditingFinished. Focus on any other widget is left alone.
      focused->clearFocus();
    }
  });
  connect(model_, &CaptionSettingsPanelModel::ended, this, [this](int returnCode) { done(returnCode); });

  // The signals report only later changes, so the present state is fetched once here. showModel
  // goes before animateMidBackground because showing or hiding the frame-rate message changes the
  // grid's size hint, from which the block's height is taken.
  showModel();
  showShotChangeStatus(false);
  animateMidBackground(model_->isOpenSelected(), false);
}

// Creates one limit field and files it under its Field value. showModel walks all kFieldCount
// entries without a null check, so build() must call this for every Field, and only after
// gridView_ exists. The validator is left out here: showModel installs it from the model's limits.
QBSelectAllTextField* QBCaptionSettingsViewController::makeField(Field which, const char* objectName) {
  auto* field = new QBSelectAllTextField(gridView_);
  field->setObjectName(QString::fromLatin1(objectName));
  field->setFixedWidth(56);
  fields_[size_t(which)] = field;
  connect(field, &QLineEdit::editingFinished, this, [this, which] { fieldEditingFinished(which); });
  return field;
}

void QBCaptionSettingsViewController::build() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(20, 20, 20, 16);
  root->setSpacing(12);

  // The caption type and the words, each a pair of tiles.
  const auto tileRow = [&](QWidget* a, QWidget* b) {
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(a);
    row->addWidget(b);
    root->addLayout(row);
  };
  captionTypeOpenButton_ = new QBCaptionChoiceButtonType(this);
  captionTypeOpenButton_->setObjectName(QStringLiteral("captionTypeOpenButton"));
  captionTypeOpenButton_->setOpen(true);
  captionTypeOpenButton_->setToolTip(tr("Open: styled captions burned into the video"));
  captionTypeClosedButton_ = new QBCaptionChoiceButtonType(this);
  captionTypeClosedButton_->setObjectName(QStringLiteral("captionTypeClosedButton"));
  captionTypeClosedButton_->setOpen(false);
  captionTypeClosedButton_->setToolTip(tr("Closed: plain captions that viewers can turn on or off"));
  tileRow(captionTypeOpenButton_, captionTypeClosedButton_);
  captionWordsCleanButton_ = new QBCaptionChoiceButtonWords(this);
  captionWordsCleanButton_->setObjectName(QStringLiteral("captionWordsCleanButton"));
  captionWordsCleanButton_->setVerbatim(false);
  captionWordsCleanButton_->setToolTip(tr("Clean: hesitations and false starts are excluded from captions"));
  captionWordsVerbatimButton_ = new QBCaptionChoiceButtonWords(this);
  captionWordsVerbatimButton_->setObjectName(QStringLiteral("captionWordsVerbatimButton"));
  captionWordsVerbatimButton_->setVerbatim(true);
  captionWordsVerbatimButton_->setToolTip(tr("Verbatim: hesitations and false starts are included in captions"));
  tileRow(captionWordsCleanButton_, captionWordsVerbatimButton_);
  // showModel changes these tiles through setSelected, which emits no clicked signal, so the four
  // handlers need no showing_ check.
  connect(captionTypeOpenButton_, &QAbstractButton::clicked, this, [this] { model_->captionTypeChanged(true); });
  connect(captionTypeClosedButton_, &QAbstractButton::clicked, this, [this] { model_->captionTypeChanged(false); });
  connect(captionWordsCleanButton_, &QAbstractButton::clicked, this, [this] { model_->captionWordsChanged(false); });
  connect(captionWordsVerbatimButton_, &QAbstractButton::clicked, this, [this] { model_->captionWordsChanged(true); });

  // The closed-caption block, which collapses for open captions.
  midBackgroundView_ = new QWidget(this);
  midBackgroundView_->setObjectName(QStringLiteral("midBackgroundView"));
  auto* midLayout = new QVBoxLayout(midBackgroundView_);
  midLayout->setContentsMargins(0, 0, 0, 0);
  gridView_ = new QWidget(midBackgroundView_);
  gridView_->setObjectName(QStringLiteral("gridView"));
  midLayout->addWidget(gridView_);
  // The stretch takes the height beyond the grid's own need, such as the extra 20 of
  // midBackgroundHeightForOpen, so the rows are not pulled apart.
  midLayout->addStretch();
  auto* grid = new QGridLayout(gridView_);
  grid->setContentsMargins(0, 10, 0, 10);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(6);
  // Column 0 holds the labels, 1 the fields, 2 the units, and 3 takes the spare width. Each row
  // must advance this counter exactly once, in its last add or in fieldRow; otherwise rows overlap
  // or leave a gap.
  int row = 0;
  const auto label = [&](const QString& title) {
    auto* l = new QLabel(title, gridView_);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
  };

  templatePopUp_ = new QComboBox(gridView_);
  templatePopUp_->setObjectName(QStringLiteral("templatePopUp"));
  templateActionsPullDown_ = new QToolButton(gridView_);
  templateActionsPullDown_->setObjectName(QStringLiteral("templateActionsPullDown"));
  templateActionsPullDown_->setText(tr("Template Actions"));
  // A press anywhere on the button opens the menu, as the button has no action of its own. The
  // menu stays empty until rebuildActionMenu fills it.
  templateActionsPullDown_->setPopupMode(QToolButton::InstantPopup);
  actionsMenu_ = new QMenu(templateActionsPullDown_);
  actionsMenu_->setObjectName(QStringLiteral("templateActionsMenu"));
  templateActionsPullDown_->setMenu(actionsMenu_);
  auto* templateRow = new QHBoxLayout;
  templateRow->addWidget(templatePopUp_, 1);
  templateRow->addWidget(templateActionsPullDown_);
  grid->addWidget(label(tr("Caption template:")), row, 0);
  grid->addLayout(templateRow, row++, 1, 1, 3);
  // QComboBox emits activated for a user's choice and not for setCurrentIndex. The index counts
  // separators too, so the rows must match the model's templateItems one for one.
  connect(templatePopUp_, &QComboBox::activated, this, [this](int index) {
    if (!showing_) model_->templatePopUpChanged(index);
  });

  const auto fieldRow = [&](const QString& title, Field which, const char* name, const QString& unit) {
    grid->addWidget(label(title), row, 0);
    grid->addWidget(makeField(which, name), row, 1);
    if (!unit.isEmpty()) grid->addWidget(new QLabel(unit, gridView_), row, 2);
    ++row;
  };
  fieldRow(tr("Max characters per line:"), Field::MaxCharactersPerLine, "maxCharactersPerLineField", QString());
  fieldRow(tr("Max lines per caption:"), Field::MaxLinesPerCaption, "maxLinesPerCaptionField", QString());
  fieldRow(tr("Min gap between captions:"), Field::MinGapFrames, "minGapFramesField", tr("frames"));
  fieldRow(tr("Shot change boundary:"), Field::ShotChangeBoundary, "shotChangeBoundaryField", tr("frames"));
  fieldRow(tr("Min caption duration:"), Field::MinCaptionDuration, "minCaptionDurationField", tr("seconds"));
  fieldRow(tr("Max caption duration:"), Field::MaxCaptionDuration, "maxCaptionDurationField", tr("seconds"));
  fieldRow(tr("Hold after speech:"), Field::TargetHold, "targetHoldField", tr("seconds"));

  // row is 8 here: the template row took 0 and the seven field rows 1 to 7. This row is built by
  // hand because a pop-up stands in place of the unit label.
  grid->addWidget(label(tr("Max reading speed:")), row, 0);
  grid->addWidget(makeField(Field::MaxReadingSpeed, "maxReadingSpeedField"), row, 1);
  readingSpeedPopUp_ = new QComboBox(gridView_);
  readingSpeedPopUp_->setObjectName(QStringLiteral("readingSpeedPopUp"));
  // The number stored with each item, 1 for words per minute, is what the handler and showModel go
  // by, so neither depends on the order or the translated titles.
  readingSpeedPopUp_->addItem(tr("characters per second"), 0);
  readingSpeedPopUp_->addItem(tr("words per minute"), 1);
  grid->addWidget(readingSpeedPopUp_, row++, 2, 1, 2);
  connect(readingSpeedPopUp_, &QComboBox::activated, this, [this](int index) {
    if (!showing_) model_->readingSpeedPopUpChanged(readingSpeedPopUp_->itemData(index).toInt() == 1);
  });
  includeSpacesAndPunctuationCheckbox_ = new QCheckBox(tr("Count spaces and punctuation"), gridView_);
  includeSpacesAndPunctuationCheckbox_->setObjectName(QStringLiteral("includeSpacesAndPunctuationCheckbox"));
  grid->addWidget(includeSpacesAndPunctuationCheckbox_, row++, 1, 1, 3);
  // clicked, unlike toggled, is not emitted by the setChecked call in showModel.
  connect(includeSpacesAndPunctuationCheckbox_, &QCheckBox::clicked, this, [this](bool on) {
    if (!showing_) model_->buttonPressedIncludeSpacesAndPunctuation(on);
  });
  highFrameRateMessage_ = new QLabel(tr("Frame counts are doubled for video above 30 frames per second."), gridView_);
  highFrameRateMessage_->setObjectName(QStringLiteral("labelHighFrameRateMessage"));
  highFrameRateMessage_->setWordWrap(true);
  grid->addWidget(highFrameRateMessage_, row++, 1, 1, 3);
  grid->setColumnStretch(3, 1);
  root->addWidget(midBackgroundView_);

  // The detection's status and the buttons.
  auto* bottom = new QHBoxLayout;
  shotChangeCheckmark_ = new QBCaptionSettingsCheckmark(this);
  shotChangeProgressIndicator_ = new QProgressBar(this);
  shotChangeProgressIndicator_->setObjectName(QStringLiteral("shotChangeProgressIndicator"));
  shotChangeProgressIndicator_->setRange(0, 100 * kProgressScale);
  shotChangeProgressIndicator_->setTextVisible(false);
  shotChangeProgressIndicator_->setFixedWidth(120);
  shotChangeStatusLabel_ = new QLabel(this);
  shotChangeStatusLabel_->setObjectName(QStringLiteral("shotChangeStatusLabel"));
  bottom->addWidget(shotChangeCheckmark_);
  bottom->addWidget(shotChangeProgressIndicator_);
  bottom->addWidget(shotChangeStatusLabel_, 1);
  cancelButton_ = new QPushButton(tr("Cancel"), this);
  cancelButton_->setObjectName(QStringLiteral("cancelButton"));
  applyButton_ = new QPushButton(tr("Apply"), this);
  applyButton_->setObjectName(QStringLiteral("applyButton"));
  // Return in a limit field first ends the edit there and then reaches the dialog, which presses
  // this default button; the model therefore hears of the edit before it hears of Apply.
  applyButton_->setDefault(true);
  bottom->addWidget(cancelButton_);
  bottom->addWidget(applyButton_);
  root->addLayout(bottom);
  connect(cancelButton_, &QPushButton::clicked, this, [this] { model_->buttonPressedCancel(); });
  connect(applyButton_, &QPushButton::clicked, this, [this] { model_->buttonPressedApply(); });
}

void QBCaptionSettingsViewController::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // No field has the keyboard focus when the sheet appears.
  if (QWidget* focused = focusWidget()) {
    // A limit field with the focus selects its whole text, so the first key typed would replace
    // the value.
    if (std::find(fields_.begin(), fields_.end(), focused) != fields_.end()) applyButton_->setFocus();
  }
}

// Writes the model's whole state into the widgets. It runs on each changed signal, so it leaves
// the limit fields' text and validators and the template list alone where they already match; that
// keeps cursor and selection in place.
void QBCaptionSettingsViewController::showModel() {
  if (!model_) return;
  showing_ = true;
  const CaptionSettingsPanelModel& m = *model_;
  captionTypeOpenButton_->setSelected(m.isOpenSelected());
  captionTypeClosedButton_->setSelected(!m.isOpenSelected());
  captionWordsCleanButton_->setSelected(!m.isVerbatimSelected());
  captionWordsVerbatimButton_->setSelected(m.isVerbatimSelected());
  rebuildTemplatePopUp();
  for (int i = 0; i < captionsettings::kFieldCount; ++i) {
    const auto which = static_cast<Field>(i);
    const captionsettings::FieldLimits limits = m.limits(which);
    QBSelectAllTextField* field = fields_[size_t(i)];
    auto* formatter = qobject_cast<const QBLimitedNumberFormatter*>(field->validator());
    // The validator is missing on the first call and later replaced only when the decimals or the
    // length differ, for instance after a switch of the reading-speed unit if the model's limits
    // change with it.
    if (!formatter || formatter->decimals() != limits.decimals || formatter->maxLength() != limits.maxLength) {
      field->setValidator(new QBLimitedNumberFormatter(limits.decimals, limits.maxLength, field));
      // setValidator does not delete the validator it replaces. As a child of the field, the old
      // one would stay until the field itself is destroyed. The cast is needed because validator()
      // returns a const pointer.
      if (formatter) const_cast<QBLimitedNumberFormatter*>(formatter)->deleteLater();
    }
    // setText moves the cursor and drops the selection, so equal text is not written again. It
    // also clears the modified flag, which keeps a value written here from counting as a user's
    // edit in fieldEditingFinished.
    if (field->text() != m.fieldText(which)) field->setText(m.fieldText(which));
  }
  readingSpeedPopUp_->setCurrentIndex(readingSpeedPopUp_->findData(m.usesWordsPerMinute() ? 1 : 0));
  includeSpacesAndPunctuationCheckbox_->setChecked(m.includesSpacesAndPunctuation());
  includeSpacesAndPunctuationCheckbox_->setEnabled(m.includeSpacesCheckboxEnabled());
  highFrameRateMessage_->setVisible(m.highFrameRateMessageVisible());
  rebuildActionMenu();
  applyButton_->setEnabled(m.applyEnabled());
  showing_ = false;
}

void QBCaptionSettingsViewController::rebuildTemplatePopUp() {
  const std::vector<CaptionSettingsPanelModel::TemplateItem>& items = model_->templateItems();
  // The list is rebuilt only if the count, the place of a separator or a title differs. A
  // difference in count ends the comparison before any row is read.
  bool same = templatePopUp_->count() == int(items.size());
  for (int i = 0; same && i < int(items.size()); ++i) {
    // QComboBox marks the rows made by insertSeparator with this text under the accessible
    // description role, which is how they are told from templates here.
    same = items[size_t(i)].isSeparator() ? templatePopUp_->itemData(i, Qt::AccessibleDescriptionRole).toString() ==
                                                 QLatin1String("separator")
                                           : templatePopUp_->itemText(i) == items[size_t(i)].title;
  }
  if (!same) {
    templatePopUp_->clear();
    for (const CaptionSettingsPanelModel::TemplateItem& item : items) {
      if (item.isSeparator()) {
        templatePopUp_->insertSeparator(templatePopUp_->count());
      } else {
        // Names are shown as they are: the item's text is never read as markup.
        templatePopUp_->addItem(item.title, item.captionTemplate->uuid());
      }
    }
  }
  // Needed in both cases: the selection can change while the rows stay the same, and clearing and
  // refilling the list loses the current row.
  templatePopUp_->setCurrentIndex(model_->selectedTemplateIndex());
}

void QBCaptionSettingsViewController::rebuildActionMenu() {
  // Deletes the old actions together with their connections, so a rebuild does not leave an entry
  // that fires twice.
  actionsMenu_->clear();
  for (const CaptionSettingsPanelModel::ActionItem& item : model_->actionItems()) {
    if (item.tag == CaptionSettingsPanelModel::Separator) {
      actionsMenu_->addSeparator();
      continue;
    }
    QAction* action = actionsMenu_->addAction(item.title);
    action->setData(item.tag);
    // The tag is copied because the handler runs long after the loop, when the item it came from
    // may have been replaced.
    const int tag = item.tag;
    // After the menu has closed: the questions and prompts open on the sheet.
    connect(action, &QAction::triggered, this, [this, tag] {
      MainQueue::post(this, [this, tag] {
        // The model is tested again since this runs later than the click.
        if (model_) model_->templateActionSelected(tag);
      });
    });
  }
}

void QBCaptionSettingsViewController::fieldEditingFinished(Field which) {
  QBSelectAllTextField* field = fields_[size_t(which)];
  // editingFinished also arrives when the user merely passes through a field. The modified flag is
  // set by typing and cleared by setText, so untouched fields are skipped.
  if (showing_ || !model_ || !field->isModified()) return;
  // Cleared before the model is asked, because one edit can signal twice: Return sends the entry,
  // and the later loss of focus then finds the flag cleared and does nothing.
  field->setModified(false);
  if (!model_->fieldEditingEnded(which, field->text())) {
    // Out of range or not a number: the beep, and the value from before the edit.
    QApplication::beep();
    field->restoreValueBeforeEditing();
    // The model's text has the last word. If the field got the focus at 32 and 40 was accepted
    // with Return, a refused entry after that is first put back to 32 and then set to the 40 the
    // model holds.
    field->setText(model_->fieldText(which));
  }
}

void QBCaptionSettingsViewController::showShotChangeStatus(bool animatedCheckmark) {
  if (!model_) return;
  const CaptionSettingsPanelModel::ShotChangeStatus& status = model_->shotChangeStatus();
  shotChangeProgressIndicator_->setVisible(status.progressVisible);
  // The progress is a percentage and the bar runs from 0 to 100000, so 37.5 becomes 37500 and the
  // bar moves smoothly between whole percents.
  shotChangeProgressIndicator_->setValue(int(status.progress * kProgressScale));
  shotChangeCheckmark_->setVisible(status.checkmarkVisible);
  shotChangeStatusLabel_->setText(status.label);
  // The mark grows only when the caller asks for it; the constructor passes false, so a result
  // that is already there when the sheet opens appears without movement.
  if (status.checkmarkVisible && animatedCheckmark) shotChangeCheckmark_->scaleIn();
}

double QBCaptionSettingsViewController::midBackgroundHeightForOpen(bool open) const {
  // Open captions fold the block away completely. For closed captions a grid hint of 300 gives
  // 320.
  return open ? 0 : gridView_->sizeHint().height() + 20;
}

void QBCaptionSettingsViewController::animateMidBackground(bool open, bool animated) {
  // Rounded down to an int to match the type of height(), since QVariantAnimation interpolates
  // only between values of one type.
  const int target = int(midBackgroundHeightForOpen(open));
  if (heightAnimation_) heightAnimation_->stop();
  if (!animated) {
    midBackgroundView_->setFixedHeight(target);
    adjustSize();
    return;
  }
  auto* animation = new QVariantAnimation(this);
  // Starting from the present height lets a switch back in mid-slide continue without a jump: a
  // block on its way from 320 to 0 that is stopped at 160 grows from 160 to 320 again.
  animation->setStartValue(midBackgroundView_->height());
  animation->setEndValue(target);
  animation->setDuration(250);
  animation->setEasingCurve(QEasingCurve::InOutQuad);
  connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    midBackgroundView_->setFixedHeight(value.toInt());
    // Refits the dialog at each step; without it the window would keep its old size while the
    // block inside changes.
    adjustSize();
  });
  heightAnimation_ = animation;
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

#include "moc_QBCaptionSettingsViewController.cpp"
