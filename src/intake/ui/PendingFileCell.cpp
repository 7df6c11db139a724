/*
 * Shows one pending file as a row and turns what the user does there into signals. fill copies the
 * roles of a model index into the widgets, and the handlers connected in the constructor report
 * choices and names together with filePending_, the file now shown. Without a file those reports
 * are held back. Two flags guard the name: filling_ while fill is at work, nameCancelled_ after
 * Escape. A small spinner with its own timer marks a file whose waveforms are being generated.
 */
#include "intake/ui/PendingFileCell.h"

#include "widgets/Icons.h"
#include "intake/PendingFilesModel.h"
#include "intake/PendingListRules.h"
#include "intake/QBSafeFileNameFormatter.h"
#include "model/QBFilePending.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

SpinnerIndicator::SpinnerIndicator(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
  // A step of 30 degrees each 50 ms makes 12 steps, or 0.6 seconds, to a full turn.
  timer_->setInterval(50);
  connect(timer_, &QTimer::timeout, this, [this] {
    angle_ = (angle_ + 30) % 360;
    update();
  });
  setFixedSize(16, 16);
  hide();
}

// May be called again while running, as fill does on a refresh: the timer restarts but angle_ is
// kept, so the arc does not jump back.
void SpinnerIndicator::startAnimation() {
  show();
  timer_->start();
}

// The timer is stopped as well as the widget hidden, so idle rows cause no wake-ups.
void SpinnerIndicator::stopAnimation() {
  timer_->stop();
  hide();
}

bool SpinnerIndicator::isAnimating() const { return timer_->isActive(); }

void SpinnerIndicator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(palette().color(QPalette::WindowText), 2, Qt::SolidLine, Qt::RoundCap));
  // Qt counts arcs in sixteenths of a degree, anticlockwise, so the negated start makes the arc
  // turn clockwise: an angle of 30 starts at -480. It spans three quarters of a circle, and the
  // inset of 2 keeps the thick pen inside the widget.
  painter.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), -angle_ * 16, 270 * 16);
}

namespace {
QColor whiteLevel(double level) { return QColor::fromRgbF(float(level), float(level), float(level), 1.0f); }

// Labels draw their text with WindowText and line edits with Text, so both are set and one helper
// serves either kind.
void setTextColour(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, colour);
  palette.setColor(QPalette::Text, colour);
  widget->setPalette(palette);
}
}  // namespace

QBTableCellViewFilePending::QBTableCellViewFilePending(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FilePendingView"));
  setAutoFillBackground(false);
  imageView = new QLabel(this);
  imageView->setFixedSize(64, 36);
  imageView->setStyleSheet(QStringLiteral("background: black;"));
  // The thumbnail is stretched to the fixed 64 by 36, whatever its own proportions.
  imageView->setScaledContents(true);
  textField = new QLineEdit(this);
  textField->setObjectName(QStringLiteral("nameField"));
  textField->setFrame(false);
  // The name reads on the row's own colour, selected or not.
  textField->setAutoFillBackground(false);
  textField->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
  textField->setValidator(new QBSafeFileNameFormatter(textField));
  // eventFilter must see Escape and the first key of an edit before the field acts on them.
  textField->installEventFilter(this);
  audioErrorDisplay = new QLabel(this);
  audioErrorDisplay->setPixmap(Icons::named(QStringLiteral("exclamationmark.triangle"), QColor(0xe0, 0x3a, 0x2f)).pixmap(16, 16));
  audioErrorDisplay->hide();
  detailsDisplay = new QLabel(this);
  detailsDisplay->setObjectName(QStringLiteral("detailsDisplay"));
  durationDisplay = new QLabel(this);
  durationDisplay->setObjectName(QStringLiteral("durationDisplay"));
  timeAndProcessingStatus = new QLabel(this);
  // A fixed-pitch font keeps the figures from shifting as the status changes; the size is taken
  // from the label's normal font.
  QFont statusFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  statusFont.setPointSizeF(timeAndProcessingStatus->font().pointSizeF());
  timeAndProcessingStatus->setFont(statusFont);
  languagePopup = new QComboBox(this);
  languagePopup->setObjectName(QStringLiteral("languagePopup"));
  // Each pop-up is as wide as its current choice, so it is read whole ("English (North
  // American)", "Detect speakers").
  languagePopup->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // The code is stored with each entry, so languageChosen can report it without depending on the
  // order of the list.
  for (const auto& language : pendinglist::availableLanguages()) languagePopup->addItem(language.label, language.code);
  diarizationPopup = new QComboBox(this);
  diarizationPopup->setObjectName(QStringLiteral("diarizationPopup"));
  diarizationPopup->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // The handler below takes entry 1 to mean that speakers are detected, so the order of these
  // items matters.
  diarizationPopup->addItems(pendinglist::diarizationItems());
  removeProfanitiesButton = new QCheckBox(tr("Remove profanities"), this);
  makingWaveformIndicator = new SpinnerIndicator(this);
  processingProgressBar = new QProgressBar(this);
  // The bar takes whole numbers, so fill scales a progress of 0 to 1 up to this range.
  processingProgressBar->setRange(0, 1000);
  processingProgressBar->setTextVisible(false);
  processingProgressBar->setFixedHeight(6);
  processingProgressBar->hide();

  auto* top = new QHBoxLayout;
  top->addWidget(textField, 1);
  top->addWidget(audioErrorDisplay);
  top->addWidget(makingWaveformIndicator);
  top->addWidget(timeAndProcessingStatus);
  auto* middle = new QHBoxLayout;
  middle->addWidget(detailsDisplay);
  middle->addWidget(durationDisplay);
  middle->addStretch(1);
  middle->addWidget(processingProgressBar, 2);
  auto* options = new QHBoxLayout;
  options->addWidget(languagePopup);
  options->addWidget(diarizationPopup);
  options->addWidget(removeProfanitiesButton);
  options->addStretch(0);
  auto* text = new QVBoxLayout;
  text->setSpacing(2);
  text->addLayout(top);
  text->addLayout(middle);
  text->addLayout(options);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(6, 4, 6, 4);
  row->addWidget(imageView, 0, Qt::AlignTop);
  row->addLayout(text, 1);

  // The signals used below carry no modifier keys, so the keyboard is asked at the moment of the
  // choice.
  const auto optionHeld = [] { return QApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier); };
  // activated comes only from the user, unlike currentIndexChanged, so fill can set the index
  // without reporting a choice. The check box's clicked signal has the same property.
  connect(languagePopup, &QComboBox::activated, this, [this, optionHeld](int index) {
    if (filePending_) emit languageChosen(filePending_, languagePopup->itemData(index).toString(), optionHeld());
  });
  connect(diarizationPopup, &QComboBox::activated, this, [this, optionHeld](int index) {
    if (filePending_) emit diarizationChosen(filePending_, index == 1, optionHeld());
  });
  connect(removeProfanitiesButton, &QCheckBox::clicked, this, [this, optionHeld](bool on) {
    if (filePending_) emit removeProfanitiesChosen(filePending_, on, optionHeld());
  });
  connect(textField, &QLineEdit::editingFinished, this, [this] {
    if (!filePending_ || filling_) return;
    // Leaving the field after Escape also ends the edit. The flag swallows that one report and is
    // then reset for the next edit.
    if (nameCancelled_) {
      nameCancelled_ = false;
      return;
    }
    emit nameEdited(filePending_, textField->text());
  });
  updateTextFieldAppearance(2);
}

bool QBTableCellViewFilePending::eventFilter(QObject* watched, QEvent* event) {
  if (watched != textField) return QWidget::eventFilter(watched, event);
  if (event->type() == QEvent::KeyPress && !textField->isReadOnly()) {
    if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      // Escape leaves the file's name as it was.
      nameCancelled_ = true;
      textField->setText(filePending_ ? filePending_->name() : QString());
      textField->clearFocus();
      return true;
    }
    // The first key of an edit asks whether editing may begin (only while connected).
    if (!textField->isModified()) {
      // Starts as true, so editing is allowed when nobody is connected. The answer comes back
      // through a pointer to this local variable, which calls for a direct connection. Refusing
      // swallows the key, so the name stays as it is; once the text has been modified, further
      // keys pass without asking.
      bool allowed = true;
      emit nameEditingMayBegin(&allowed);
      if (!allowed) return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Dropping the file first makes the row silent until the next fill. The rest undoes what fill
// hides or shows for a file in progress; texts and choices stay until they are overwritten.
void QBTableCellViewFilePending::prepareForReuse() {
  filePending_.reset();
  durationDisplay->show();
  diarizationPopup->show();
  languagePopup->show();
  removeProfanitiesButton->show();
  processingProgressBar->hide();
}

// Type 1 is the selected look and 2 the normal one; other values change nothing. The details use
// light grey (0.9) when selected and dark grey (0.372) otherwise.
void QBTableCellViewFilePending::updateTextFieldAppearance(int type) {
  if (type != 1 && type != 2) return;
  const QColor colour = whiteLevel(type == 1 ? 0.9 : 0.372);
  for (QWidget* field : {static_cast<QWidget*>(durationDisplay), static_cast<QWidget*>(detailsDisplay),
                         static_cast<QWidget*>(timeAndProcessingStatus), static_cast<QWidget*>(makingWaveformIndicator)})
    setTextColour(field, colour);
  // The name reads on the row's own background: dark on a light row, white on a selected one.
  setTextColour(textField, type == 1 ? QColor(Qt::white) : QColor(Qt::black));
  // So does the check box's title, and, dimmed, while the choice is not offered.
  QPalette box = removeProfanitiesButton->palette();
  // Active and Inactive are set alike so that the title does not change when the window loses
  // focus. Disabled is set apart, which is why setTextColour, with one colour for all states, is
  // not used here.
  box.setColor(QPalette::Active, QPalette::WindowText, type == 1 ? QColor(Qt::white) : QColor(Qt::black));
  box.setColor(QPalette::Inactive, QPalette::WindowText, type == 1 ? QColor(Qt::white) : QColor(Qt::black));
  box.setColor(QPalette::Disabled, QPalette::WindowText, colour);
  removeProfanitiesButton->setPalette(box);
}

void QBTableCellViewFilePending::fill(const QModelIndex& index, bool selected) {
  using M = PendingFilesModel;
  filling_ = true;
  // The cast requires an index that comes straight from PendingFilesModel; a proxy's index would
  // break it, and its row could differ. A row without an identifier gets no file, so its controls
  // report nothing.
  filePending_ = index.data(M::UuidRole).isValid() ? static_cast<const M*>(index.model())->fileAt(index.row()) : nullptr;

  audioErrorDisplay->setVisible(index.data(M::AudioErrorRole).toBool());
  if (index.data(M::GeneratingWaveformsRole).toBool())
    makingWaveformIndicator->startAnimation();
  else
    makingWaveformIndicator->stopAnimation();

  const QImage thumbnail = index.data(M::ThumbnailRole).value<QImage>();
  // An empty pixmap removes the picture of the file shown before and leaves the black background.
  imageView->setPixmap(thumbnail.isNull() ? QPixmap() : QPixmap::fromImage(thumbnail));

  const QString name = index.data(M::NameRole).toString();
  // A refresh during an edit must not overwrite what the user is typing.
  if (!textField->hasFocus()) textField->setText(name);
  textField->setToolTip(textField->fontMetrics().horizontalAdvance(name) > textField->width() ? name : QString());
  textField->setReadOnly(!index.data(M::NameEditableRole).toBool());
  // The focused field skips setText, which would have cleared this mark. After a refresh, the next
  // key therefore asks again whether editing may begin.
  textField->setModified(false);

  durationDisplay->setText(index.data(M::DurationTextRole).toString());
  detailsDisplay->setText(index.data(M::DetailsTextRole).toString());
  detailsDisplay->setToolTip(index.data(M::DetailsToolTipRole).toString());

  languagePopup->setCurrentIndex(index.data(M::LanguageIndexRole).toInt());
  diarizationPopup->setCurrentIndex(index.data(M::DiarizationIndexRole).toInt());
  removeProfanitiesButton->setChecked(index.data(M::RemoveProfanitiesRole).toBool());
  removeProfanitiesButton->setEnabled(index.data(M::ProfanitiesEnabledRole).toBool());
  removeProfanitiesButton->setToolTip(index.data(M::ProfanitiesEnabledRole).toBool() ? QString()
                                                                                     : pendinglist::englishOnlyToolTip());
  const bool popupsEnabled = index.data(M::PopupsEnabledRole).toBool();
  languagePopup->setEnabled(popupsEnabled);
  diarizationPopup->setEnabled(popupsEnabled);

  const bool controlsHidden = index.data(M::ControlsHiddenRole).toBool();
  for (QWidget* control : {static_cast<QWidget*>(durationDisplay), static_cast<QWidget*>(languagePopup),
                           static_cast<QWidget*>(diarizationPopup), static_cast<QWidget*>(removeProfanitiesButton)})
    control->setVisible(!controlsHidden);
  // A missing value means that nothing is running and hides the bar, while a progress of 0 is
  // valid and shows it empty. 0.375 becomes 375 of 1000.
  const QVariant progress = index.data(M::ProgressRole);
  processingProgressBar->setVisible(progress.isValid());
  if (progress.isValid()) processingProgressBar->setValue(int(progress.toDouble() * 1000));
  timeAndProcessingStatus->setText(index.data(M::StatusTextRole).toString());

  updateTextFieldAppearance(selected ? 1 : 2);
  // Laid out now, so that a row reads right from the moment it is filled.
  layout()->activate();
  // Cleared last, after every change to the name field, so that edits by the user are reported
  // again.
  filling_ = false;
}

#include "moc_PendingFileCell.cpp"
