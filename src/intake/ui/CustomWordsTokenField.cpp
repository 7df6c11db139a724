/*
 * Edits a line of text in which finished words appear as pills. A pill is a single U+FFFC
 * character whose format carries its word, so the document is the only store: setTokenText fills
 * it, and tokenText and words read it back. The layout asks the cell for each pill's size and has
 * it drawn; the cell notes where each one went, and the field's paintEvent uses those notes to
 * redraw selected pills. typingFormat_ is the format of typed text and the base on which pill
 * formats are built.
 */
#include "intake/ui/CustomWordsTokenField.h"

#include "transcript/CustomWordsRules.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {
const QColor kPillGrey{160, 160, 160};
// The character that Qt's text layout treats as an inline object. In the text given to
// setTokenText it marks the place of the next word.
constexpr QChar kTokenCharacter = QChar(0xFFFC);
}  // namespace

QFont QBCustomWordsTokenCell::tokenFont() {
  QFont font;
  // Width, text position and baseline offset are all measured with this font, so changing the size
  // moves them together.
  font.setPixelSize(13);
  return font;
}

QSizeF QBCustomWordsTokenCell::cellSize(const QString& word) {
  return customwords::TokenMetrics::cellSize(QFontMetricsF(tokenFont()).horizontalAdvance(word));
}

void QBCustomWordsTokenCell::drawPill(QPainter* painter, const QRectF& frame, const QString& word, bool selected) {
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  QPainterPath pill;
  pill.addRoundedRect(customwords::TokenMetrics::pillRect(frame), 3, 3);
  painter->fillPath(pill, selected ? QColor(Qt::white) : kPillGrey);
  const QFontMetricsF metrics(tokenFont());
  const QRectF textRect = customwords::TokenMetrics::textRect(frame, metrics.ascent(), metrics.descent());
  painter->setFont(tokenFont());
  painter->setPen(Qt::black);
  painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, word);
  painter->restore();
}

// Starting from the base format keeps its other properties. The object type sends the character to
// this cell's handler; the word travels as a property because the character itself is the same for
// every pill.
QTextCharFormat QBCustomWordsTokenCell::formatForWord(const QString& word, const QTextCharFormat& base) {
  QTextCharFormat format = base;
  format.setObjectType(kObjectType);
  format.setProperty(kWordProperty, word);
  // Laid out with its bottom on the line's baseline; drawn lowered by the cell's baseline offset
  // (pillFrame), so the word in the pill shares the baseline of the text around it.
  format.setVerticalAlignment(QTextCharFormat::AlignNormal);
  return format;
}

QSizeF QBCustomWordsTokenCell::intrinsicSize(QTextDocument*, int, const QTextFormat& format) {
  return cellSize(format.property(kWordProperty).toString());
}

void QBCustomWordsTokenCell::drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int posInDocument,
                                        const QTextFormat& format) {
  bool selected = false;
  if (view_ && view_->hasFocus()) {
    const QTextCursor cursor = view_->textCursor();
    // The selection's end is exclusive: one from 2 to 5 covers pills at 2, 3 and 4. Without a
    // view, or without focus, the pill stays grey.
    selected = cursor.hasSelection() && cursor.selectionStart() <= posInDocument && posInDocument < cursor.selectionEnd();
  }
  const QRectF frame = pillFrame(rect);
  // Keeps the lowered frame, not the rect from the layout, so that the redraw in paintEvent lands
  // exactly on this pill.
  drawnRects_.insert(posInDocument, frame);
  drawPill(painter, frame, format.property(kWordProperty).toString(), selected);
}

QPointF QBCustomWordsTokenCell::baselineOffset() {
  const QFontMetricsF metrics(tokenFont());
  return customwords::TokenMetrics::baselineOffset(metrics.ascent(), metrics.descent());
}

// An offset of -4 moves the frame 4 down, since subtracting the negative y adds to it.
QRectF QBCustomWordsTokenCell::pillFrame(const QRectF& laidOut) {
  // The offset is measured upwards from the baseline; the widget's y grows downwards.
  return laidOut.translated(baselineOffset().x(), -baselineOffset().y());
}

QBCustomWordsTokenField::QBCustomWordsTokenField(QWidget* parent) : QTextEdit(parent), cell_(new QBCustomWordsTokenCell(this)) {
  // The handler belongs to this document's layout. A field given another document through
  // setDocument would have to register it again, or its pills would have no size and no drawing.
  document()->documentLayout()->registerHandler(QBCustomWordsTokenCell::kObjectType, cell_);
  setUndoRedoEnabled(false);
  setAcceptRichText(false);
  // Lets Tab reach keyPressEvent, which offers it to the receiver, instead of moving the focus.
  setTabChangesFocus(false);
  setObjectName(QStringLiteral("customWordsTokenField"));
  // The selection is drawn by the pills themselves; a repaint on every selection change keeps
  // their look current.
  connect(this, &QTextEdit::selectionChanged, viewport(), qOverload<>(&QWidget::update));
}

void QBCustomWordsTokenField::setTypingFormat(const QTextCharFormat& format) {
  typingFormat_ = format;
  setCurrentCharFormat(format);
}

void QBCustomWordsTokenField::setPlaceholder(const QString& text, const QColor& colour) {
  setPlaceholderText(text);
  QPalette palette = this->palette();
  palette.setColor(QPalette::PlaceholderText, colour);
  setPalette(palette);
}

// Collects plain characters in a run and writes the run out before each pill, which keeps the
// order. Text "a", U+FFFC, "b" with the word "x" becomes "a", the pill x, then "b". Words left
// over are ignored, and a U+FFFC with no word left is kept as a plain character.
void QBCustomWordsTokenField::setTokenText(const QString& text, const QStringList& words) {
  // Listeners to the document hear nothing of the half-built content. The earlier state is
  // restored afterwards, rather than plain false, so a block set by the caller survives.
  const bool blocked = document()->blockSignals(true);
  document()->clear();
  QTextCursor cursor(document());
  qsizetype word = 0;
  QString run;
  const auto flush = [&] {
    if (!run.isEmpty()) cursor.insertText(run, typingFormat_);
    run.clear();
  };
  for (const QChar c : text) {
    if (c == kTokenCharacter && word < words.size()) {
      flush();
      cursor.insertText(QString(kTokenCharacter), QBCustomWordsTokenCell::formatForWord(words[word++], typingFormat_));
    } else {
      run.append(c);
    }
  }
  // Text after the last pill has no marker behind it to write it out.
  flush();
  document()->blockSignals(blocked);
  // When the text ends in a pill, the next typed character would otherwise take the pill's format,
  // and words() would count it as that word once more.
  setCurrentCharFormat(typingFormat_);
  viewport()->update();
}

QString QBCustomWordsTokenField::tokenText() const {
  QString text = document()->toPlainText();
  // Paragraph breaks cannot be typed (Return ends the input); keep the text one line regardless.
  text.replace(QChar::ParagraphSeparator, QLatin1Char(' '));
  return text;
}

// Walks blocks and fragments in document order, so the words line up with the U+FFFC characters of
// tokenText as long as each of those is a pill. The two results can then go back into
// setTokenText.
QStringList QBCustomWordsTokenField::words() const {
  QStringList words;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const QTextCharFormat format = fragment.charFormat();
      if (format.objectType() != QBCustomWordsTokenCell::kObjectType) continue;
      // Adjacent pills may share one fragment only if their formats are equal, i.e. the same word.
      for (int i = 0; i < fragment.length(); ++i) words.append(format.property(QBCustomWordsTokenCell::kWordProperty).toString());
    }
  }
  return words;
}

bool QBCustomWordsTokenField::canInsertFromMimeData(const QMimeData* source) const { return source->hasText(); }

void QBCustomWordsTokenField::insertFromMimeData(const QMimeData* source) {
  if (!source->hasText()) return;
  QString text = source->text();
  text.remove(kTokenCharacter);  // a pill cannot be pasted as text
  // Replaces the selection, if there is one. The explicit format keeps text pasted beside a pill
  // from becoming part of it.
  textCursor().insertText(text, typingFormat_);
}

void QBCustomWordsTokenField::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab || key == Qt::Key_Escape) {
    bool handled = false;
    // The receiver writes through a pointer to a local variable, so it must be connected directly,
    // not queued. Keypad Enter is reported as Return, which leaves receivers one key to handle.
    emit commandKeyPressed(key == Qt::Key_Enter ? Qt::Key_Return : key, &handled);
    if (handled) return;
    if (key != Qt::Key_Tab && key != Qt::Key_Escape) return;  // never a second paragraph
  }
  QTextEdit::keyPressEvent(event);
  setCurrentCharFormat(typingFormat_);
}

void QBCustomWordsTokenField::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && !document()->isEmpty()) {
    // The event counts from the viewport's corner, the hit test from the document's: scrolled down
    // by 20, a click at y 5 tests y 25.
    const QPointF point = event->position() + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    // An exact hit gives -1 beside the text, and such a click goes to the base class to place the
    // caret.
    const int position = document()->documentLayout()->hitTest(point, Qt::ExactHit);
    if (position >= 0) {
      QTextCursor probe(document());
      probe.setPosition(position);
      // A cursor reports the format of the character before it, so it has to step over the clicked
      // one. The same step leaves that character selected.
      probe.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
      if (probe.charFormat().objectType() == QBCustomWordsTokenCell::kObjectType) {
        setFocus(Qt::MouseFocusReason);
        setTextCursor(probe);
        viewport()->update();
        return;  // one click selects the whole pill
      }
    }
  }
  QTextEdit::mousePressEvent(event);
}

void QBCustomWordsTokenField::paintEvent(QPaintEvent* event) {
  // Emptied before each paint, so a position that no longer holds a pill keeps no old rectangle.
  cell_->clearDrawnRects();
  QTextEdit::paintEvent(event);
  // The text layout tints a selected object with the selection colour after drawing it; a pill
  // in the selection is drawn again on top: white in the focused field, grey otherwise.
  const QTextCursor cursor = textCursor();
  if (!cursor.hasSelection()) return;
  QPainter painter(viewport());
  // The noted rectangles are in document coordinates, so the painter is shifted by the scroll
  // position, the reverse of the sum in mousePressEvent.
  painter.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
  for (int position = cursor.selectionStart(); position < cursor.selectionEnd(); ++position) {
    const auto drawn = cell_->drawnRects().constFind(position);
    // A pill that was not drawn in this paint has no rectangle and needs no second drawing.
    if (drawn == cell_->drawnRects().constEnd()) continue;
    QTextCursor probe(document());
    probe.setPosition(position);
    probe.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    const QTextCharFormat format = probe.charFormat();
    if (format.objectType() != QBCustomWordsTokenCell::kObjectType) continue;
    QBCustomWordsTokenCell::drawPill(&painter, *drawn, format.property(QBCustomWordsTokenCell::kWordProperty).toString(),
                                     hasFocus());
  }
}

void QBCustomWordsTokenField::focusOutEvent(QFocusEvent* event) {
  QTextEdit::focusOutEvent(event);
  // Selected pills turn from white to grey once the focus is gone.
  viewport()->update();
  emit editingFinished();
}

#include "moc_CustomWordsTokenField.cpp"
