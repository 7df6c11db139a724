/*
 * Paints the panels' small widgets and runs the name prompt and the progress animation. Badge
 * shapes, length limits and many of the colours come from the sharedviews functions, and the
 * paintEvent overrides turn them into QPainter calls at each repaint. The viewing-only stripes are
 * a child widget found again by its object name, so callers keep no pointer to it, and an event
 * filter holds it in place between calls. The prompt returns at once and delivers its result later
 * through a callback.
 */
#include "SharedViews.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QPointer>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace {

// Both colour types hold fractions from 0 to 1, so neither direction needs scaling.
QColor qcolor(const QBColor& c) { return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha)); }
QBColor qbcolor(const QColor& c) { return QBColor{c.redF(), c.greenF(), c.blueF(), c.alphaF()}; }

}  // namespace

QBBackgroundView::QBBackgroundView(sharedviews::Background background, std::function<bool()> viewingOnly, QWidget* parent)
    : QWidget(parent), background_(background), viewingOnly_(std::move(viewingOnly)) {
  // paintEvent fills the whole rectangle, so for this background Qt need not erase the area first.
  setAttribute(Qt::WA_OpaquePaintEvent, background == sharedviews::Background::DarkMid);
}

QBrush QBBackgroundView::viewingOnlyPattern() {
  // Built on the first call and reused afterwards. A QPixmap needs the application object, so the
  // first call must come after it exists.
  static const QPixmap tile = [] {
    QPixmap pixmap(20, 20);
    pixmap.fill(qcolor(sharedviews::backgroundFill(sharedviews::Background::Darkest)));
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(80, 80, 80));
    // The stripes are computed for a box 40 wide while the tile is 20 wide, so whatever falls past
    // x = 20 is cut off by the pixmap.
    for (const QPolygonF& stripe : sharedviews::viewingOnlyStripes(QRectF(0, 0, 40, 20))) painter.drawPolygon(stripe);
    return pixmap;
  }();
  return QBrush(tile);
}

void QBBackgroundView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Calling an empty std::function throws, so a view made without the callback counts as not
  // viewing only.
  const bool viewingOnly = viewingOnly_ && viewingOnly_();
  if (sharedviews::showsViewingOnlyStripes(background_, viewingOnly))
    painter.fillRect(rect(), viewingOnlyPattern());
  else
    painter.fillRect(rect(), qcolor(sharedviews::backgroundFill(background_)));
  // Qt lays out from the top, so the top edge is y = 0.
  if (background_ == sharedviews::Background::Dark)
    painter.fillRect(QRectF(0, 0, width(), 1), qcolor(sharedviews::darkBackgroundTopLine()));
}

namespace {

// The overlay is recognised by this name alone: creation and lookup must use the same one, or each
// call that turns the stripes on would add another overlay.
const char* const kViewingOnlyStripesName = "viewingOnlyStripes";

// Keeps the stripes the size of their panel and under its children.
class StripesFollower : public QObject {
 public:
  // The panel owns the filter, so both go together. The stripes are a separate child that may be
  // deleted first, hence the QPointer and the null checks below.
  StripesFollower(QWidget* panel, QBBackgroundView* stripes) : QObject(panel), stripes_(stripes) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A resize event arrives after the panel has its new size, so rect() is already the new one.
    // Hidden stripes are resized too.
    if (event->type() == QEvent::Resize && stripes_) {
      stripes_->setGeometry(static_cast<QWidget*>(watched)->rect());
    } else if (event->type() == QEvent::ChildAdded && stripes_ && stripes_->isVisible()) {
      // A child added later still draws over the stripes.
      stripes_->lower();
    }
    // Returning false lets the panel handle the event as usual; the filter just watches.
    return false;
  }

 private:
  QPointer<QBBackgroundView> stripes_;
};

}  // namespace

QBBackgroundView* viewingOnlyStripesOf(const QWidget* panel) {
  // Direct children only: a striped panel nested inside this one has an overlay of its own, which
  // must not be taken for this panel's.
  return panel ? panel->findChild<QBBackgroundView*>(QLatin1String(kViewingOnlyStripesName), Qt::FindDirectChildrenOnly)
               : nullptr;
}

QBBackgroundView* applyViewingOnlyStripes(QWidget* panel, bool viewingOnly) {
  if (!panel) return nullptr;
  QBBackgroundView* stripes = viewingOnlyStripesOf(panel);
  // Turning the stripes off on a panel that never had them creates nothing. Once made, the overlay
  // is hidden and shown again rather than deleted, so the filter is installed once per overlay.
  if (!stripes && !viewingOnly) return nullptr;
  if (!stripes) {
    // Shown only while the file is viewed only, so it always draws the stripes.
    stripes = new QBBackgroundView(sharedviews::Background::Darkest, [] { return true; }, panel);
    stripes->setObjectName(QLatin1String(kViewingOnlyStripesName));
    stripes->setAttribute(Qt::WA_TransparentForMouseEvents);
    panel->installEventFilter(new StripesFollower(panel, stripes));
  }
  stripes->setGeometry(panel->rect());
  // Needed on each call: the filter does not lower hidden stripes, so children added in the
  // meantime may lie beneath them.
  stripes->lower();
  stripes->setVisible(viewingOnly);
  panel->update();
  return stripes;
}

QBClickThroughTextField::QBClickThroughTextField(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

QBHyperlinkButton::QBHyperlinkButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
  setFlat(true);
  setCursor(Qt::PointingHandCursor);
}

QBViewingOnlyButton::QBViewingOnlyButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

void QBViewingOnlyButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPalette& pal = palette();
  const sharedviews::ViewingOnlyBadge badge = sharedviews::viewingOnlyBadge(
      QRectF(rect()), QMarginsF(), qbcolor(pal.color(QPalette::Button)), qbcolor(pal.color(QPalette::Window)));
  QPainterPath outline;
  outline.addRoundedRect(badge.rect, badge.cornerRadius, badge.cornerRadius);
  painter.save();
  // The clip cuts the fill and the stripes to the rounded corners. It is lifted before the border
  // is drawn, because the pen straddles the outline and its outer half would be lost.
  painter.setClipPath(outline);
  painter.fillRect(badge.rect, qcolor(badge.fill));
  QPainterPath stripes;
  for (const QPolygonF& stripe : badge.stripes) stripes.addPolygon(stripe);
  painter.fillPath(stripes, qcolor(badge.stripeFill));
  painter.restore();
  // Painted over the stripes but under the border and title, so a pressed badge changes its body
  // and keeps those two as they are.
  if (isDown()) painter.fillPath(outline, qcolor(badge.pressedOverlay));
  painter.setPen(QPen(qcolor(badge.border), 1));
  painter.drawPath(outline);
  painter.setPen(Qt::white);
  painter.drawText(rect(), Qt::AlignCenter, text());
}

QBDarkButton::QBDarkButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

QColor QBDarkButton::titleColor() const {
  // The fallback names the Active group because a disabled widget's palette would otherwise answer
  // with its Disabled colours, which are the dimmed ones.
  const std::optional<QBColor> color = sharedviews::darkButtonTitleColor(isEnabled());
  // A disabled button keeps the colour its own title was given.
  return color ? qcolor(*color) : palette().color(QPalette::Active, QPalette::ButtonText);
}

void QBDarkButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  // With the text cleared, the style draws the button without a title. The title is then drawn
  // once, in titleColor() instead of the style's colour.
  option.text.clear();
  painter.drawControl(QStyle::CE_PushButton, option);
  painter.setPen(titleColor());
  painter.drawText(rect(), Qt::AlignCenter, text());
}

QBTextButton::QBTextButton(const QString& text, QWidget* parent) : QToolButton(parent) {
  setText(text);
  setCheckable(true);
  setAutoRaise(true);
  setToolButtonStyle(Qt::ToolButtonTextOnly);
}

void QBTextButton::setMixed(bool mixed) {
  // Kept apart from the checked flag: setting it leaves isChecked() alone, and a click does not
  // clear it. The base class knows nothing of this field, so the repaint has to be requested here.
  mixed_ = mixed;
  update();
}

sharedviews::ButtonState QBTextButton::buttonState() const {
  // Mixed wins over the checked flag, so a checked button that is also mixed reports Mixed.
  if (mixed_) return sharedviews::ButtonState::Mixed;
  return isChecked() ? sharedviews::ButtonState::On : sharedviews::ButtonState::Off;
}

QColor QBTextButton::titleColor() const {
  const std::optional<QBColor> color = sharedviews::textButtonTitleColor(buttonState());
  return color ? qcolor(*color) : palette().color(QPalette::ButtonText);
}

// The base class paints nothing here, so no hover or checked background appears; the title's
// colour is what shows the state.
void QBTextButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(font());
  painter.setPen(titleColor());
  painter.drawText(rect(), Qt::AlignCenter, text());
}

QBPopUpButton::QBPopUpButton(QWidget* parent) : QComboBox(parent) { setFrame(false); }

// Replaces the closed box's drawing alone; opening the list and choosing from it stay with
// QComboBox.
void QBPopUpButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(font());
  painter.setPen(Qt::white);
  painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, currentText());
}

QBScrollViewOverlay::QBScrollViewOverlay(QWidget* parent) : QScrollArea(parent) {
  // Scroll bars drawn over the content, whatever the style would choose.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setViewportMargins(0, 0, 0, 0);
  for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) bar->setAttribute(Qt::WA_TranslucentBackground);
  setFrameShape(QFrame::NoFrame);
}

QValidator::State QBLimitedLengthFormatter::validate(QString& input, int&) const {
  // QLineEdit drops an edit judged Invalid and keeps the earlier text, so the limit holds while
  // the user types. There is no Intermediate state.
  return sharedviews::limitedLengthAccepts(input, maxLength_) ? Acceptable : Invalid;
}

void promptForNameWithTitle(QWidget* parent, const QString& title, const QString& defaultName,
                            std::function<void(const QString& name)> answer) {
  // Window modality blocks the parent's window, not the whole application. With no parent the
  // prompt is a window of its own.
  auto* prompt = new QDialog(parent ? parent->window() : nullptr);
  prompt->setObjectName(QStringLiteral("namePrompt"));
  prompt->setAttribute(Qt::WA_DeleteOnClose);
  prompt->setWindowModality(Qt::WindowModal);
  prompt->setWindowTitle(title);
  auto* layout = new QVBoxLayout(prompt);
  auto* message = new QLabel(title, prompt);
  // The title may hold a name with characters such as < or &; plain text shows them as they are
  // instead of reading them as markup.
  message->setTextFormat(Qt::PlainText);
  QFont bold = message->font();
  bold.setBold(true);
  message->setFont(bold);
  layout->addWidget(message);
  auto* field = new QLineEdit(defaultName, prompt);
  field->setObjectName(QStringLiteral("namePromptField"));
  field->setFixedSize(260, 24);
  field->setValidator(new QBLimitedLengthFormatter(sharedviews::kPromptedNameMaxLength, field));
  layout->addWidget(field);
  auto* buttons = new QDialogButtonBox(prompt);
  QPushButton* ok = buttons->addButton(QDialogButtonBox::tr("OK"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QDialogButtonBox::tr("Cancel"), QDialogButtonBox::RejectRole);
  ok->setDefault(true);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, prompt, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, prompt, &QDialog::reject);
  // OK, Cancel, Escape and closing the window end here, and the result code tells accepted from
  // the rest. The bare field pointer is valid because finished is emitted before the prompt
  // deletes itself and its children.
  QObject::connect(prompt, &QDialog::finished, prompt, [field, answer = std::move(answer)](int result) {
    if (answer) answer(sharedviews::promptedName(field->text(), result == QDialog::Accepted));
  });
  prompt->open();
  field->setFocus();
  // Selecting the default name lets the first key typed replace it.
  field->selectAll();
}

void animateToDoubleValue(QProgressBar* bar, double newValue) {
  if (!bar) return;
  // The animation may still call back after the bar is gone. The guarded pointer then reads as 0
  // and ignores writes.
  QPointer<QProgressBar> guarded(bar);
  sharedviews::ProgressAnimation::animateToDoubleValue(
      sharedviews::ProgressIndicator{bar, [guarded] { return guarded ? guarded->value() / 1000.0 : 0.0; },
                                     [guarded](double value) {
                                       // Rounds to the nearest thousandth: 0.2567 becomes 257,
                                       // where a plain cast would give 256. The bar's range must
                                       // be in thousandths too, since QProgressBar ignores values
                                       // outside its range.
                                       if (guarded) guarded->setValue(static_cast<int>(std::lround(value * 1000)));
                                     }},
      newValue);
}

#include "moc_SharedViews.cpp"
