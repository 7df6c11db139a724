#include "Popover.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace {

// The text field's padding around the measured text, and the content view's margin around the
// field.
constexpr int kFieldPadding = 12;
constexpr int kContentMargin = 5;
// The gap between the popover and the rectangle it points at.
constexpr int kAnchorGap = 4;

const QColor kBackground(0xf4, 0xf4, 0xf5);
const QColor kBorder(0, 0, 0, 48);

bool hasText(const std::optional<PopoverText>& text) { return text && !text->text.text.isEmpty(); }

// The text laid out at the wrap width, with no margin of its own; none without text.
std::unique_ptr<QTextDocument> layOut(const std::optional<PopoverText>& text, float wrapWidth) {
  if (!hasText(text)) return nullptr;
  auto document = std::make_unique<QTextDocument>();
  document->setDefaultFont(QApplication::font());
  document->setDocumentMargin(0);
  document->setPlainText(text->text.text);
  QTextCursor all(document.get());
  all.select(QTextCursor::Document);
  QTextCharFormat colour;
  colour.setForeground(text->color.isValid() ? text->color : Popover::controlTextColor());
  all.mergeCharFormat(colour);
  QTextBlockFormat block;
  block.setAlignment(text->alignment);
  all.mergeBlockFormat(block);
  const qsizetype length = text->text.text.size();
  for (const QBStyledTextRun& run : text->text.runs) {
    // Runs reaching outside the text are cut to it.
    const qsizetype start = std::clamp<qsizetype>(run.start, 0, length);
    const qsizetype end = std::clamp<qsizetype>(run.start + run.length, start, length);
    if (start == end) continue;
    QTextCursor cursor(document.get());
    cursor.setPosition(static_cast<int>(start));
    cursor.setPosition(static_cast<int>(end), QTextCursor::KeepAnchor);
    QTextCharFormat format;
    if (run.bold) format.setFontWeight(QFont::Bold);
    if (run.italic) format.setFontItalic(true);
    cursor.mergeCharFormat(format);
  }
  document->setTextWidth(wrapWidth);
  return document;
}

// The widest line of the text laid out at the wrap width.
qreal widestLine(const QTextDocument* document) {
  qreal widest = 0;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    const QTextLayout* lines = block.layout();
    for (int i = 0; lines && i < lines->lineCount(); ++i) widest = std::max(widest, lines->lineAt(i).naturalTextWidth());
  }
  return widest;
}

// Where the widest line starts: the lines are aligned within the wrap width, and the field shows
// the widest one's extent. (Laying the text out again at the widest line's width would wrap it
// anew, since a line's trailing blank counts when it is fitted, and cut centred lines short.)
qreal widestLineStart(const QTextDocument* document) {
  const Qt::Alignment alignment = document->begin().blockFormat().alignment();
  const qreal slack = document->textWidth() - widestLine(document);
  if (alignment & Qt::AlignHCenter) return slack / 2;
  if (alignment & Qt::AlignRight) return slack;
  return 0;
}

// The measured text's size: the widest line by the height of all lines.
QSize measured(const QTextDocument* document) {
  if (!document) return QSize(0, 0);
  return QSize(static_cast<int>(std::ceil(widestLine(document))), static_cast<int>(std::ceil(document->size().height())));
}

QSize popoverSize(const QTextDocument* document) {
  const QSize text = measured(document);
  return QSize(text.width() + kFieldPadding + 2 * kContentMargin, text.height() + 2 * kContentMargin);
}

PopoverText plainText(const QString& string, const QColor& colour, Qt::Alignment alignment) {
  return PopoverText{QBStyledText(string), colour, alignment};
}

}  // namespace

QColor Popover::controlTextColor() { return QColor(0x1d, 0x1d, 0x1f); }

Popover* Popover::showRelativeToRect(const QRect& rect, QWidget* view, Qt::Edge preferredEdge, const QString& string,
                                     float wrapWidth) {
  return showRelativeToRect(rect, view, preferredEdge, string, controlTextColor(), wrapWidth);
}

Popover* Popover::showRelativeToRect(const QRect& rect, QWidget* view, Qt::Edge preferredEdge, const QString& string,
                                     const QColor& stringColor, float wrapWidth) {
  return showRelativeToRect(rect, view, preferredEdge, plainText(string, stringColor, Qt::AlignLeft), wrapWidth);
}

Popover* Popover::showRelativeToRect(const QRect& rect, QWidget* view, Qt::Edge preferredEdge, const QString& string,
                                     bool centered, float wrapWidth) {
  return showRelativeToRect(rect, view, preferredEdge,
                            plainText(string, controlTextColor(), centered ? Qt::AlignHCenter : Qt::AlignLeft),
                            wrapWidth);
}

Popover* Popover::showRelativeToRect(const QRect& rect, QWidget* view, Qt::Edge preferredEdge,
                                     const std::optional<PopoverText>& attributedString, float wrapWidth) {
  return present(new Popover(attributedString, wrapWidth, view ? view->window() : nullptr), rect, view, preferredEdge);
}

Popover* Popover::showRelativeToRect(const QRect& rect, QWidget* view, Qt::Edge preferredEdge, QWidget* content) {
  auto* popover = new Popover(std::nullopt, 0, view ? view->window() : nullptr);
  content->setParent(popover);
  content->adjustSize();
  content->move(kContentMargin, kContentMargin);
  popover->setFixedSize(content->width() + 2 * kContentMargin, content->height() + 2 * kContentMargin);
  return present(popover, rect, view, preferredEdge);
}

Popover* Popover::present(Popover* popover, const QRect& rect, QWidget* view, Qt::Edge preferredEdge) {
  popover->keyWindow_ = view ? view->window() : QApplication::activeWindow();
  const QRect anchor = view ? QRect(view->mapToGlobal(rect.topLeft()), rect.size()) : rect;
  popover->placeNextTo(anchor, preferredEdge);
  popover->show();
  return popover;
}

QSize Popover::sizeFor(const std::optional<PopoverText>& text, float wrapWidth) {
  return popoverSize(layOut(text, wrapWidth).get());
}

Popover::Popover(const std::optional<PopoverText>& text, float wrapWidth, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
      document_(layOut(text, wrapWidth)) {
  setObjectName(QStringLiteral("popover"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_DeleteOnClose);
  setFocusPolicy(Qt::NoFocus);
  setFixedSize(popoverSize(document_.get()));
  // A click anywhere else in the application closes it; the click still reaches its target.
  qApp->installEventFilter(this);
}

Popover::~Popover() {
  qApp->removeEventFilter(this);
  reportClosed();
}

void Popover::placeNextTo(const QRect& anchor, Qt::Edge edge) {
  QPoint origin;
  switch (edge) {
    case Qt::TopEdge: origin = QPoint(anchor.center().x() - width() / 2, anchor.top() - kAnchorGap - height()); break;
    case Qt::BottomEdge: origin = QPoint(anchor.center().x() - width() / 2, anchor.bottom() + 1 + kAnchorGap); break;
    case Qt::LeftEdge: origin = QPoint(anchor.left() - kAnchorGap - width(), anchor.center().y() - height() / 2); break;
    case Qt::RightEdge: origin = QPoint(anchor.right() + 1 + kAnchorGap, anchor.center().y() - height() / 2); break;
  }
  // Kept on the screen of the rectangle it points at.
  if (const QScreen* screen = QGuiApplication::screenAt(anchor.center())) {
    const QRect available = screen->availableGeometry();
    origin.setX(std::clamp(origin.x(), available.left(), std::max(available.left(), available.right() + 1 - width())));
    origin.setY(std::clamp(origin.y(), available.top(), std::max(available.top(), available.bottom() + 1 - height())));
  }
  move(origin);
}

bool Popover::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::NonClientAreaMouseButtonPress) {
    auto* target = qobject_cast<QWidget*>(watched);
    if (target && target != this && !isAncestorOf(target) && target != toggledBy_ && isVisible()) close();
  }
  return QWidget::eventFilter(watched, event);
}

void Popover::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  qApp->removeEventFilter(this);
  reportClosed();
}

void Popover::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Some platforms and window managers activate every window they show, whatever it asks for:
  // the activation goes straight back to the window the popover was shown from, whose focused
  // field then takes the keys again.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && keyWindow_ && keyWindow_ != this) {
    keyWindow_->activateWindow();
  }
}

void Popover::reportClosed() {
  if (reported_) return;
  reported_ = true;
  emit didClose();
}

QString Popover::shownText() const { return document_ ? document_->toPlainText() : QString(); }

void Popover::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(kBorder, 1));
  p.setBrush(kBackground);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  if (!document_) return;
  // The field is 12 points wider than the text; the text sits in its middle.
  p.translate(kContentMargin + kFieldPadding / 2 - widestLineStart(document_.get()), kContentMargin);
  document_->drawContents(&p);
}

#include "moc_Popover.cpp"
