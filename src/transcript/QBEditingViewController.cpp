#include "QBEditingViewController.h"

#include "transcript/EditingPanelRules.h"

#include <QPainter>
#include <QPainterPath>

namespace ep = editingpanel;

namespace {

// The title styling: white 0.25 at rest, 0.88 pressed (the alternate title), 0.515 disabled; bold
// system font of 17 points, centred.
QColor whiteLevel(double level) { return QColor::fromRgbF(level, level, level); }

// The panel is laid out in device-independent pixels, so its title size is one too.
QFont titleFont(const QFont& base) {
  QFont font = base;
  font.setPixelSize(17);
  font.setBold(true);
  return font;
}

struct ButtonPlace {
  int tag;
  const char* objectName;
  QBEditingButtonCell::Image image;
  const char* title;  // text buttons: the title until the language step changes it
  QRect frame;        // y up from the panel's bottom edge; rows at 15 and 49
};

// Columns 34 points apart. The question, exclamation and hyphen buttons start in the places of
// the languages other than Spanish; the language step moves them.
const ButtonPlace kPlaces[ep::kButtonCount] = {
    {ep::kEdit, "buttonEdit", QBEditingButtonCell::Image::Edit, nullptr, {57, 49, 26, 26}},
    {ep::kLowercase, "buttonLowercase", QBEditingButtonCell::Image::None, "aa", {91, 15, 26, 26}},
    {ep::kUppercase, "buttonUppercase", QBEditingButtonCell::Image::None, "Aa", {91, 49, 26, 26}},
    {ep::kUppercaseAll, "buttonUppercaseAll", QBEditingButtonCell::Image::None, "AA", {125, 49, 26, 26}},
    {ep::kJoin, "buttonJoin", QBEditingButtonCell::Image::Join, nullptr, {125, 15, 26, 26}},
    {ep::kDeletePunctuation, "buttonDeletePunctuation", QBEditingButtonCell::Image::DeletePunctuation, nullptr,
     {159, 49, 26, 26}},
    {ep::kDeleteWord, "buttonDeleteWord", QBEditingButtonCell::Image::DeleteWord, nullptr, {57, 15, 26, 26}},
    {ep::kSemicolon, "buttonSemicolon", QBEditingButtonCell::Image::None, ";", {227, 15, 26, 26}},
    {ep::kColon, "buttonColon", QBEditingButtonCell::Image::None, ":", {227, 49, 26, 26}},
    {ep::kQuestionMark, "buttonQuestionMark", QBEditingButtonCell::Image::None, "?", {261, 49, 26, 26}},
    {ep::kExclamationMark, "buttonExclamationMark", QBEditingButtonCell::Image::None, "!", {295, 49, 26, 26}},
    {ep::kComma, "buttonComma", QBEditingButtonCell::Image::None, ",", {193, 15, 26, 26}},
    {ep::kPeriod, "buttonPeriod", QBEditingButtonCell::Image::None, ".", {193, 49, 26, 26}},
    {ep::kEllipsis, "buttonEllipsis", QBEditingButtonCell::Image::None, "…", {261, 15, 26, 26}},
    {ep::kHyphen, "buttonHyphen", QBEditingButtonCell::Image::None, "-", {295, 15, 26, 26}},
    {ep::kSingleQuotes, "buttonSingleQuotes", QBEditingButtonCell::Image::None, "‘ ’", {341, 49, 26, 26}},
    {ep::kDoubleQuotes, "buttonDoubleQuotes", QBEditingButtonCell::Image::None, "“ ”", {341, 15, 26, 26}},
    {ep::kParentheses, "buttonParentheses", QBEditingButtonCell::Image::None, "( )", {375, 49, 26, 26}},
    {ep::kSquareBrackets, "buttonSquareBrackets", QBEditingButtonCell::Image::None, "[ ]", {375, 15, 26, 26}},
    {ep::kParagraphBreak, "buttonParagraphBreak", QBEditingButtonCell::Image::ParagraphBreak, nullptr,
     {159, 15, 26, 26}},
};

}  // namespace

// ---- QBEditingButtonCell --------------------------------------------------------------------------

QBEditingButtonCell::QBEditingButtonCell(int tag, Image image, QWidget* parent)
    : QAbstractButton(parent), tag_(tag), image_(image) {
  setFocusPolicy(Qt::NoFocus);
  // Only the paragraph button turns itself on and off when clicked; the edit button shows the
  // edit's state, which its controller sets.
  setCheckable(tag == ep::kParagraphBreak);
  resize(26, 26);
}

void QBEditingButtonCell::setOn(bool on) {
  on_ = on;
  if (isCheckable()) setChecked(on);
  update();
}

void QBEditingButtonCell::nextCheckState() {
  QAbstractButton::nextCheckState();
  on_ = isChecked();
}

void QBEditingButtonCell::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The bezel: light at rest, dark while pressed or on.
  const bool dark = isDown() || on_;
  QColor fill = dark ? whiteLevel(0.35) : whiteLevel(0.93);
  if (!isEnabled()) fill.setAlphaF(0.6);
  p.setPen(QPen(whiteLevel(0.55), 0.8));
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
  if (isImageButton()) {
    drawImage(p);
  } else {
    drawTitle(p);
  }
}

void QBEditingButtonCell::drawTitle(QPainter& p) {
  const QString title = text();
  // y is measured in the button's own downward coordinates; the bracket titles sit a point higher.
  const QRectF box(0, ep::titleOffsetY(title), 26, height());
  QColor colour = whiteLevel(0.25);
  if (!isEnabled()) {
    colour = whiteLevel(0.515);
  } else if (isDown()) {
    colour = whiteLevel(0.88);
  }
  p.setPen(colour);
  p.setFont(titleFont(font()));
  p.drawText(box, Qt::AlignCenter, title);
}

void QBEditingButtonCell::drawImage(QPainter& p) {
  p.save();
  p.setOpacity(imageAlpha());
  const QColor ink = isDown() || on_ ? whiteLevel(0.95) : whiteLevel(0.25);
  p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.translate(1, 1);  // the drawings below are on a 24-point square
  switch (image_) {
    case Image::Edit: {
      // A pencil, point down to the left.
      QPainterPath pencil;
      pencil.moveTo(6, 18);
      pencil.lineTo(7, 14);
      pencil.lineTo(16, 5);
      pencil.lineTo(19, 8);
      pencil.lineTo(10, 17);
      pencil.closeSubpath();
      p.drawPath(pencil);
      p.drawLine(QPointF(14, 7), QPointF(17, 10));
      break;
    }
    case Image::Join: {
      // Two word blocks pulled together under a tie.
      p.drawRoundedRect(QRectF(4, 11, 6, 6), 1, 1);
      p.drawRoundedRect(QRectF(14, 11, 6, 6), 1, 1);
      p.drawArc(QRectF(6, 5, 12, 8), 0, 180 * 16);
      break;
    }
    case Image::DeletePunctuation: {
      // A comma and a full stop, struck out.
      p.setBrush(ink);
      p.drawEllipse(QPointF(8, 14), 1.6, 1.6);
      p.drawEllipse(QPointF(14, 14), 1.6, 1.6);
      p.drawLine(QPointF(15.2, 14.5), QPointF(13.4, 18));
      p.setBrush(Qt::NoBrush);
      p.drawLine(QPointF(5, 19), QPointF(19, 6));
      break;
    }
    case Image::DeleteWord: {
      // A bin.
      p.drawLine(QPointF(6, 7), QPointF(18, 7));
      p.drawLine(QPointF(10, 7), QPointF(10.5, 5));
      p.drawLine(QPointF(10.5, 5), QPointF(13.5, 5));
      p.drawLine(QPointF(13.5, 5), QPointF(14, 7));
      QPainterPath bin;
      bin.moveTo(7.5, 8);
      bin.lineTo(8.5, 19);
      bin.lineTo(15.5, 19);
      bin.lineTo(16.5, 8);
      p.drawPath(bin);
      break;
    }
    case Image::ParagraphBreak: {
      // A pilcrow.
      p.setBrush(ink);
      p.drawEllipse(QRectF(6, 5, 6, 7));
      p.setBrush(Qt::NoBrush);
      p.drawLine(QPointF(9, 5), QPointF(17, 5));
      p.drawLine(QPointF(12, 5), QPointF(12, 19));
      p.drawLine(QPointF(15.5, 5), QPointF(15.5, 19));
      break;
    }
    case Image::None:
      break;
  }
  p.restore();
}

// ---- QBEditingViewController ----------------------------------------------------------------------

QBEditingViewController::QBEditingViewController(QWidget* parent)
    : PanelView(QStringLiteral("editingView"), Appearance::grey(152), parent) {
  setInset(true);
  resize(kWidth, kHeight);
  for (const ButtonPlace& place : kPlaces) {
    auto* b = new QBEditingButtonCell(place.tag, place.image, this);
    b->setObjectName(QLatin1String(place.objectName));
    if (place.title) b->setText(QString::fromUtf8(place.title));
    buttons_[static_cast<size_t>(place.tag - 1)] = b;
    setButtonFrame(place.tag, place.frame);
    connect(b, &QAbstractButton::clicked, this, [this, b] { emit buttonPressed(b->tag()); });
  }
}

QBEditingButtonCell* QBEditingViewController::button(int tag) const {
  if (tag < 1 || tag > ep::kButtonCount) return nullptr;
  return buttons_[static_cast<size_t>(tag - 1)];
}

void QBEditingViewController::setButtonEnabled(int tag, bool enabled) {
  if (QBEditingButtonCell* b = button(tag)) b->setEnabled(enabled);
}

bool QBEditingViewController::isButtonEnabled(int tag) const {
  const QBEditingButtonCell* b = button(tag);
  return b && b->isEnabled();
}

void QBEditingViewController::setButtonState(int tag, bool on) {
  if (QBEditingButtonCell* b = button(tag)) b->setOn(on);
}

bool QBEditingViewController::buttonState(int tag) const {
  const QBEditingButtonCell* b = button(tag);
  return b && b->isOn();
}

void QBEditingViewController::setButtonToolTip(int tag, const QString& toolTip) {
  if (QBEditingButtonCell* b = button(tag)) b->setToolTip(toolTip);
}

void QBEditingViewController::setButtonTitle(int tag, const QString& title) {
  if (QBEditingButtonCell* b = button(tag)) b->setText(title);
}

void QBEditingViewController::setButtonFrame(int tag, const QRect& frame) {
  // Frames are given up from the bottom edge; the widget's y runs down from its top.
  if (QBEditingButtonCell* b = button(tag)) b->setGeometry(frame.x(), kHeight - frame.y() - frame.height(), frame.width(), frame.height());
}

#include "moc_QBEditingViewController.cpp"
