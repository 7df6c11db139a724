/*
 * Builds a three-column grid of colour swatches and reports a click as a colour name. The
 * constructor looks each colour up once through the callback and does not keep it, so a swatch
 * changes later only through setButtonColor().
 */
#include "QBSpeakerColorViewController.h"

#include "transcript/QBTextView.h"
#include "transcript/SpeakerRename.h"

#include <QGridLayout>
#include <QPainter>

QBSpeakerColorButton::QBSpeakerColorButton(QWidget* parent) : QAbstractButton(parent) {
  // Without focus of its own, a clicked swatch leaves the keyboard focus where it was.
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
}

void QBSpeakerColorButton::setButtonColor(const QColor& color) {
  buttonColor_ = color;
  update();
}

void QBSpeakerColorButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), buttonColor_);
  if (isDown()) painter.fillRect(rect(), QColor(0, 0, 0, 60));
}

QBSpeakerColorViewController::QBSpeakerColorViewController(
    std::function<std::optional<QBColor>(const QString&)> colorForName, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("speakerColorPopover"));
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(4);
  // Three rows of three, in tag order.
  for (int tag = 0; tag < speakerrename::kSwatchCount; ++tag) {
    auto* swatch = new QBSpeakerColorButton(this);
    const QString name = speakerrename::colorNameForSwatchTag(tag);
    swatch->setObjectName(QStringLiteral("speakerColor_") + name);
    swatch->setToolTip(name);
    if (const std::optional<QBColor> c = colorForName ? colorForName(name) : std::nullopt)
      swatch->setButtonColor(toQColor(*c));
    swatch->setFixedSize(swatch->sizeHint());
    // Tag 5 lands in row 1, column 2.
    grid->addWidget(swatch, tag / 3, tag % 3);
    // The name is captured by value because the loop's string is gone by the time of a click.
    connect(swatch, &QAbstractButton::clicked, this, [this, name] { emit selectedNewColor(name); });
    // The array has nine places, so kSwatchCount must not exceed nine.
    buttons_[size_t(tag)] = swatch;
  }
}

#include "moc_QBSpeakerColorViewController.cpp"
