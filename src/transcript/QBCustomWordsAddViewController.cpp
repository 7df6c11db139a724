/*
 * Lets the user type custom words and tick the lists they go to, then passes the raw text and both
 * ticks to the controller. Edits and ticks run through updateAddWordsButton, which decides whether
 * the words can be added. The widget is built once and reopened with showNextTo, which empties the
 * entry but leaves the boxes alone. The background is painted here because the window itself is
 * translucent.
 */
#include "transcript/QBCustomWordsAddViewController.h"

#include "state/DefaultsKeys.h"
#include "platform/system/UserDefaults.h"
#include "transcript/CustomWordsController.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

QBCustomWordsAddViewController::QBCustomWordsAddViewController(CustomWordsController* controller,
                                                               UserDefaults* defaults, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint),
      controller_(controller),
      addToAccount_(new QCheckBox(tr("Account"), this)),
      addToFile_(new QCheckBox(tr("File"), this)),
      addWordsButton_(new QPushButton(tr("Add"), this)),
      textView_(new QPlainTextEdit(this)) {
  setObjectName(QStringLiteral("customWordsAddPopover"));
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedSize(260, 190);
  QFont font;
  font.setPixelSize(13);
  textView_->setFont(font);
  textView_->setObjectName(QStringLiteral("customWordsEntry"));
  textView_->setPlaceholderText(tr("One word or phrase per line"));
  addWordsButton_->setObjectName(QStringLiteral("addWordsButton"));
  addWordsButton_->setDefault(true);
  addToAccount_->setObjectName(QStringLiteral("addToAccount"));
  addToFile_->setObjectName(QStringLiteral("addToFile"));
  // Without defaults both boxes start unticked, which keeps the add button disabled until one is
  // ticked.
  if (defaults) {
    addToAccount_->setChecked(defaults->boolForKey(QString::fromLatin1(DefaultsKeys::QBCustomWordsAddAccount)));
    addToFile_->setChecked(defaults->boolForKey(QString::fromLatin1(DefaultsKeys::QBCustomWordsAddFile)));
  }

  auto* title = new QLabel(tr("Add custom words"), this);
  title->setStyleSheet(QStringLiteral("color: rgb(40, 40, 40); font-weight: 600;"));
  auto* boxes = new QHBoxLayout;
  boxes->addWidget(new QLabel(tr("Add to:"), this));
  boxes->addWidget(addToAccount_);
  boxes->addWidget(addToFile_);
  boxes->addStretch();
  boxes->addWidget(addWordsButton_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 10, 12, 10);
  layout->addWidget(title);
  layout->addWidget(textView_);
  layout->addLayout(boxes);
  setStyleSheet(QStringLiteral("QLabel, QCheckBox { color: rgb(40, 40, 40); }"
                               "QPlainTextEdit { background: white; color: black; border: 1px solid rgb(190, 190, 190); }"));

  connect(textView_, &QPlainTextEdit::textChanged, this, &QBCustomWordsAddViewController::updateAddWordsButton);
  connect(addToAccount_, &QCheckBox::toggled, this, &QBCustomWordsAddViewController::updateAddWordsButton);
  connect(addToFile_, &QCheckBox::toggled, this, &QBCustomWordsAddViewController::updateAddWordsButton);
  connect(addWordsButton_, &QPushButton::clicked, this, &QBCustomWordsAddViewController::addEnteredWords);
  // The boxes were set before the signals were connected, so the button's first state has to be
  // worked out here.
  updateAddWordsButton();
}

void QBCustomWordsAddViewController::showNextTo(QWidget* anchor) {
  textView_->clear();
  updateAddWordsButton();
  // To the left of the button, centred on it, kept on the button's screen.
  const QPoint anchorTopLeft = anchor->mapToGlobal(QPoint(0, 0));
  // For a button 22 high at (1000, 500), the 260 by 190 popup goes to x = 1000 - 260 - 4 = 736 and
  // y = 500 + 11 - 95 = 416.
  QPoint at(anchorTopLeft.x() - width() - 4, anchorTopLeft.y() + anchor->height() / 2 - height() / 2);
  if (const QScreen* screen = anchor->screen()) {
    const QRect area = screen->availableGeometry();
    // std::clamp needs a lower bound no greater than the upper one; the inner max keeps that true
    // on a screen narrower than the popup, which then sits at the left edge.
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width())));
    at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - height())));
  }
  move(at);
  show();
  raise();
  textView_->setFocus(Qt::PopupFocusReason);
}

void QBCustomWordsAddViewController::updateAddWordsButton() {
  // The text is not trimmed, so a lone space or line break already counts as text.
  addWordsButton_->setEnabled(!textView_->toPlainText().isEmpty() &&
                              (addToAccount_->isChecked() || addToFile_->isChecked()));
}

void QBCustomWordsAddViewController::addEnteredWords() {
  // With a controller the popup stays open here, and the panel's closeAddPopover is the way to
  // close it. Without one there is nobody to take the words, so it just closes.
  if (controller_) {
    controller_->addEnteredWords(textView_->toPlainText(), addToAccount_->isChecked(), addToFile_->isChecked());
  } else {
    close();
  }
}

void QBCustomWordsAddViewController::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // The half-pixel inset centres the one-pixel outline on whole pixels, so it is not cut off at
  // the widget's edge.
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  painter.fillPath(path, QColor(236, 236, 236, 245));
  painter.setPen(QColor(0, 0, 0, 60));
  painter.drawPath(path);
}

#include "moc_QBCustomWordsAddViewController.cpp"
