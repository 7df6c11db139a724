// The editing half of the row text view: the editor hosted over the edited lines, the change gate
// every change passes, the selection fence, the caret and the row growing with the edited text.
#include "QBTextView.h"

#include "state/AppState.h"
#include "transcript/TextViewEditing.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <cmath>

// The editor over the edited lines. It never changes its own text: keys, input-method commits and
// pastes are turned into changes the view puts through the gate and applies. Only moving the
// caret and the selection, and copying, are left to it.
class QBRowEditor : public QTextEdit {
 public:
  explicit QBRowEditor(QBTextView* view) : QTextEdit(view), view_(view) {
    setObjectName(QStringLiteral("rowEditor"));
    setFrameStyle(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUndoRedoEnabled(false);
    setAcceptRichText(false);
    setAcceptDrops(false);
    setTabChangesFocus(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    setWordWrapMode(QTextOption::WordWrap);
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    setLineWrapColumnOrWidth(static_cast<int>(QBTextView::kWidth));
    // The view paints the caret itself, with its own height.
    setCursorWidth(0);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::IBeamCursor);
    blink_.setInterval(std::max(QApplication::cursorFlashTime() / 2, 250));
    QObject::connect(&blink_, &QTimer::timeout, this, [this] {
      caretOn_ = !caretOn_;
      viewport()->update(caretRect().adjusted(-1, -1, 1, 1));
    });
    if (QApplication::cursorFlashTime() > 0) blink_.start();
  }

  // The caret in the editor's viewport: the editor's own place, its height replaced.
  QRect caretRect() const {
    const QRect r = cursorRect();
    const double size = view_->ad_ ? view_->ad_->textSizeDisplay() : 14;
    return QRect(r.x(), r.y(), 1, static_cast<int>(QBTextView::caretHeightForTextSize(size)));
  }
  void showCaret() {
    caretOn_ = true;
    if (blink_.isActive()) blink_.start();
    viewport()->update();
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  bool canInsertFromMimeData(const QMimeData* source) const override { return source->hasText(); }
  void insertFromMimeData(const QMimeData* source) override;
  QMimeData* createMimeDataFromSelection() const override {
    auto* data = new QMimeData;
    data->setText(textCursor().selection().toPlainText());
    return data;
  }
  void contextMenuEvent(QContextMenuEvent* event) override { event->accept(); }
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override {
    QTextEdit::paintEvent(event);
    if (!caretOn_ || !hasFocus() || textCursor().hasSelection()) return;
    QPainter painter(viewport());
    const QBRowPaint& paint = view_->paint();
    painter.fillRect(caretRect(), paint.text.isValid() ? paint.text : QColor(Qt::black));
  }

 private:
  QPointF toView(QPointF p) const { return QPointF(viewport()->mapTo(view_, p.toPoint())) + (p - p.toPoint()); }
  qint64 rowOffset(int position) const { return view_->editorSpan_.location + position; }
  QBTextRun selectionInRow() const {
    const QTextCursor c = textCursor();
    return {rowOffset(c.selectionStart()), c.selectionEnd() - c.selectionStart()};
  }
  // The range a deleting key removes: the selection, else what the cursor move passes over.
  QBTextRun deletion(QTextCursor::MoveOperation move) const {
    QTextCursor c = textCursor();
    if (c.hasSelection()) return selectionInRow();
    const int from = c.position();
    c.movePosition(move);
    const int a = std::min(from, c.position()), b = std::max(from, c.position());
    return {rowOffset(a), b - a};
  }
  bool pressIsTaken(QMouseEvent* event);

  QBTextView* view_;
  QTimer blink_;
  bool caretOn_ = true;
};

namespace {

bool isNavigation(const QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      return true;
    default:
      return event->matches(QKeySequence::Copy);
  }
}

// Typed text the gate is asked about: printable characters, and the tab, which it refuses.
bool isTypedText(const QString& text) {
  if (text.isEmpty()) return false;
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c == QLatin1Char('\t') || c.isPrint(); });
}

}  // namespace

void QBRowEditor::keyPressEvent(QKeyEvent* event) {
  event->accept();
  // The view's own keys first: Return and Enter finish the edit, Escape cancels it, Alt+Space and
  // Meta+Space play.
  if (view_->editing_ &&
      view_->editing_->keyDown({event->key(), event->modifiers(), event->isAutoRepeat(), event->text()}) ==
          KeyDisposition::Taken)
    return;
  if (!view_->isEditOpen()) return;
  showCaret();
  if (event->matches(QKeySequence::SelectAll)) {
    view_->selectAll();
  } else if (event->matches(QKeySequence::Paste)) {
    if (const QMimeData* data = QGuiApplication::clipboard()->mimeData()) insertFromMimeData(data);
  } else if (event->matches(QKeySequence::Cut)) {
    if (textCursor().hasSelection() && view_->proposeChange(selectionInRow(), QString()))
      QGuiApplication::clipboard()->setText(QString());
  } else if (event->key() == Qt::Key_Backspace) {
    const bool word = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    const QBTextRun range = deletion(word ? QTextCursor::PreviousWord : QTextCursor::PreviousCharacter);
    if (range.length > 0) view_->proposeChange(range, QString());
  } else if (event->key() == Qt::Key_Delete) {
    const bool word = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    const QBTextRun range = deletion(word ? QTextCursor::EndOfWord : QTextCursor::NextCharacter);
    if (range.length > 0) view_->proposeChange(range, QString());
  } else if (isNavigation(event)) {
    QTextEdit::keyPressEvent(event);
  } else if (!(event->modifiers() & Qt::ControlModifier) && isTypedText(event->text())) {
    view_->insertText(event->text());
  }
  // Everything else (undo, redo, the editor's own shortcuts) does nothing.
}

void QBRowEditor::inputMethodEvent(QInputMethodEvent* event) {
  // The text being composed is shown by the editor without entering its text; a commit is a change.
  if (!event->preeditString().isEmpty() || event->commitString().isEmpty()) {
    QInputMethodEvent preedit(event->preeditString(), event->attributes());
    QTextEdit::inputMethodEvent(&preedit);
  }
  if (event->commitString().isEmpty()) return;
  QBTextRun range = selectionInRow();
  if (event->replacementLength() > 0)
    range = {rowOffset(textCursor().position() + event->replacementStart()), event->replacementLength()};
  view_->proposeChange(range, event->commitString());
  event->accept();
}

void QBRowEditor::insertFromMimeData(const QMimeData* source) {
  if (!source->hasText()) return;
  view_->paste(source->text());
}

// A press goes to the row first, which may finish the edit (a press outside the edited text);
// true when the edit is gone and the editor must leave the press alone.
bool QBRowEditor::pressIsTaken(QMouseEvent* event) {
  const QPointer<QBRowEditor> self(this);
  if (event->button() == Qt::LeftButton) emit view_->mousePressed(toView(event->position()));
  return !self || !view_->isEditOpen() || view_->editor_ != this;
}

void QBRowEditor::mousePressEvent(QMouseEvent* event) {
  if (view_->ad_ && view_->ad_->captionEditorPopoverOpen()) return;
  if (pressIsTaken(event)) return;
  // A press on the selection would start dragging it out of the editor: the press places the caret.
  const int at = cursorForPosition(event->position().toPoint()).position();
  QTextCursor c = textCursor();
  if (c.hasSelection() && at >= c.selectionStart() && at < c.selectionEnd()) {
    c.setPosition(at);
    setTextCursor(c);
  }
  showCaret();
  QTextEdit::mousePressEvent(event);
}

void QBRowEditor::mouseMoveEvent(QMouseEvent* event) {
  view_->updateCursorAt(toView(event->position()));
  if (view_->ad_ && view_->ad_->captionEditorPopoverOpen()) return;
  QTextEdit::mouseMoveEvent(event);
}

void QBRowEditor::mouseReleaseEvent(QMouseEvent* event) {
  if (view_->ad_ && view_->ad_->captionEditorPopoverOpen()) return;
  QTextEdit::mouseReleaseEvent(event);
}

void QBRowEditor::mouseDoubleClickEvent(QMouseEvent* event) {
  if (view_->ad_ && view_->ad_->captionEditorPopoverOpen()) return;
  if (pressIsTaken(event)) return;
  QTextEdit::mouseDoubleClickEvent(event);
}

// ---- QBTextView: the edit ----------------------------------------------------------------------

QTextEdit* QBTextView::editor() const { return editor_; }

void QBTextView::setState(AppState* ad) {
  ad_ = ad;
  if (ad_) ad_->appendDebugCharacterEditing(QStringLiteral("*****\nin QBTextView lower/upperCharacterLock was set to -1\n"));
}

void QBTextView::setEditable(bool editable) {
  editable_ = editable;
  updateEditor();
}

void QBTextView::updateEditor() {
  const bool open = editable_ && lowerCharacterLock_ >= 0 && upperCharacterLock_ >= 0 && text_ &&
                    !text_->paragraphs().empty() && text_->paragraphs().front().layout;
  if (open && !editor_) openEditor();
  if (!open && editor_) closeEditor(true);
}

namespace {

// The paragraph holding character `c` (the last one when `c` is past the text).
size_t paragraphOf(const QBRowText& text, qint64 c) {
  const auto& ps = text.paragraphs();
  const auto after = std::upper_bound(ps.begin(), ps.end(), c, [](qint64 at, const QBRowText::Paragraph& p) { return at < p.start; });
  return after == ps.begin() ? 0 : static_cast<size_t>(after - ps.begin() - 1);
}

}  // namespace

void QBTextView::openEditor() {
  const QBRowText& row = *text_;
  const qint64 length = row.string().size();
  const qint64 lower = std::clamp<qint64>(lowerCharacterLock_, 0, length);
  const qint64 end = std::clamp<qint64>(length - upperCharacterLock_, lower, length);
  const auto& ps = row.paragraphs();
  const QBRowText::Paragraph& first = ps[paragraphOf(row, lower)];
  const QBRowText::Paragraph& last = ps[paragraphOf(row, end)];
  const double grid = row.lineHeight();

  // Whole paragraphs, or in a very long one the lines of the edited words.
  QTextLine firstLine = first.layout->lineAt(0);
  if (first.lineCount() > kWholeParagraphLineLimit)
    firstLine = first.layout->lineForTextPosition(static_cast<int>(lower - first.start));
  QTextLine lastLine = last.layout->lineAt(last.lineCount() - 1);
  if (last.lineCount() > kWholeParagraphLineLimit)
    lastLine = last.layout->lineForTextPosition(static_cast<int>(end - last.start));
  const qint64 from = first.start + (firstLine.isValid() ? firstLine.textStart() : 0);
  const qint64 to = lastLine.isValid() ? last.start + lastLine.textStart() + lastLine.textLength()
                                       : last.start + last.text.size();
  editorSpan_ = {from, to - from};
  holeTop_ = first.top + (firstLine.isValid() ? firstLine.y() : 0);
  holeHeight_ = last.top + (lastLine.isValid() ? lastLine.y() : 0) + grid - holeTop_;

  // The document gets its text and formats before anything lays it out.
  auto* document = new QTextDocument;
  document->setUndoRedoEnabled(false);
  document->setDocumentMargin(0);
  document->setDefaultFont(first.layout->font());
  QTextOption option = document->defaultTextOption();
  option.setWrapMode(QTextOption::WordWrap);
  document->setDefaultTextOption(option);
  document->setTextWidth(kWidth);
  {
    QTextCursor c(document);
    c.beginEditBlock();
    QTextBlockFormat block;
    block.setLineHeight(grid, QTextBlockFormat::FixedHeight);
    // A paragraph break leaves one free line, as in the row.
    block.setBottomMargin(grid);
    c.setBlockFormat(block);
    QTextCharFormat plain;
    plain.setForeground(paint_.text);
    c.insertText(row.string().mid(from, to - from), plain);
    const auto format = [&](QBTextRun run, const QTextCharFormat& f) {
      const qint64 a = std::max(run.location, from), b = std::min(run.end(), to);
      if (a >= b) return;
      c.setPosition(static_cast<int>(a - from));
      c.setPosition(static_cast<int>(b - from), QTextCursor::KeepAnchor);
      c.mergeCharFormat(f);
    };
    QTextCharFormat dimmed;
    dimmed.setForeground(paint_.dimmed);
    for (const QBTextRun& r : row.runs(QBRowStyle::NotHeard)) format(r, dimmed);
    QTextCharFormat favourite;
    favourite.setBackground(paint_.favorite);
    for (const QBTextRun& r : row.runs(QBRowStyle::Favorite)) format(r, favourite);
    for (const QBRowText::FontRun& f : row.fonts()) {
      QTextCharFormat font;
      if (f.bold) font.setFontWeight(QFont::Bold);
      if (f.italic) font.setFontItalic(true);
      format(f.run, font);
    }
    // The last paragraph's free line belongs to the row, not to the editor.
    QTextBlockFormat lastBlock = block;
    lastBlock.setBottomMargin(0);
    c.movePosition(QTextCursor::End);
    c.setBlockFormat(lastBlock);
    c.endEditBlock();
  }
  EditTypingAttributes typing;
  if (ad_) typing.attributes = ad_->editingTextAttributes();
  setTypingAttributes(typing);

  editor_ = new QBRowEditor(this);
  document->setParent(editor_);
  editor_->setDocument(document);
  editor_->setUndoRedoEnabled(false);
  const double laidOut = document->documentLayout()->documentSize().height();
  editorInitialHeight_ = editorHeight_ = std::max(grid, std::round(laidOut / grid) * grid);
  openHeight_ = height();
  // Baselines where the row had them: the editor places its fixed-height lines lower in the line.
  double shift = 0;
  const QTextBlock firstBlock = document->begin();
  if (firstBlock.layout() && firstBlock.layout()->lineCount() > 0 && firstLine.isValid()) {
    const QTextLine edited = firstBlock.layout()->lineAt(0);
    const double editorBaseline = firstBlock.layout()->position().y() + edited.y() + edited.ascent();
    shift = firstLine.ascent() - editorBaseline;
  }
  editor_->setGeometry(0, static_cast<int>(std::round(holeTop_ + shift)), static_cast<int>(kWidth),
                       static_cast<int>(editorHeight_ + grid));
  QObject::connect(editor_, &QTextEdit::cursorPositionChanged, this, [this] {
    if (!editor_) return;
    const QBTextRun now = selectedRange();
    const QBTextRun fenced = fencedSelection(now);
    if (fenced != now) setSelectedRange(fenced);
  });
  if (ad_)
    ad_->appendDebugCharacterEditing(QStringLiteral("\nQBTextView editor opened over characters %1 to %2\n")
                                         .arg(from)
                                         .arg(to));
  editor_->show();
  update();
}

void QBTextView::closeEditor(bool restoreHeight) {
  QBRowEditor* editor = editor_;
  editor_ = nullptr;
  editor->hide();
  // The editor may be closing from inside one of its own event handlers.
  editor->deleteLater();
  const bool grown = editorHeight_ != editorInitialHeight_;
  editorSpan_ = {};
  holeTop_ = holeHeight_ = editorInitialHeight_ = editorHeight_ = 0;
  // The row keeps its text until it is built again; it shows it as it was.
  if (restoreHeight && grown && openHeight_ > 0) {
    resize(width(), static_cast<int>(openHeight_));
    emit frameHeightChanged(openHeight_);
  }
  update();
}

QString QBTextView::text() const {
  if (!text_) return QString();
  if (!editor_) return text_->string();
  QString s = text_->string();
  s.replace(editorSpan_.location, editorSpan_.length, editor_->document()->toPlainText());
  return s;
}

qint64 QBTextView::textLength() const {
  if (!text_) return 0;
  if (!editor_) return text_->string().size();
  return text_->string().size() - editorSpan_.length + editorLength();
}

QBTextRun QBTextView::selectedRange() const {
  if (!editor_) return {};
  const QTextCursor c = editor_->textCursor();
  return {editorSpan_.location + c.selectionStart(), c.selectionEnd() - c.selectionStart()};
}

void QBTextView::setSelectedRange(QBTextRun range) {
  if (!editor_) return;
  const qint64 count = editorLength();
  const int a = static_cast<int>(std::clamp<qint64>(range.location - editorSpan_.location, 0, count));
  const int b = static_cast<int>(std::clamp<qint64>(range.end() - editorSpan_.location, a, count));
  QTextCursor c = editor_->textCursor();
  // Keep the direction the selection was made in.
  const bool backwards = c.position() < c.anchor();
  c.setPosition(backwards ? b : a);
  c.setPosition(backwards ? a : b, QTextCursor::KeepAnchor);
  const QSignalBlocker block(editor_);
  editor_->setTextCursor(c);
  editor_->showCaret();
}

void QBTextView::selectAll() {
  if (editing_) {
    editing_->selectAll(*this);
  } else if (lowerCharacterLock_ >= 0 && upperCharacterLock_ >= 0) {
    setSelectedRange({lowerCharacterLock_, textLength() - upperCharacterLock_ - lowerCharacterLock_});
  }
}

QBTextRun QBTextView::fencedSelection(QBTextRun proposed) const {
  return editing_ ? editing_->willChangeSelection(*this, proposed) : proposed;
}

bool QBTextView::proposeChange(QBTextRun range, const QString& replacement) {
  if (!editor_) return false;
  if (editing_) {
    // The rules hand an accepted change to word editing before it is applied here; a re-issued
    // (trimmed) change they apply themselves and refuse this one.
    if (!editing_->shouldChangeText(*this, range, replacement)) return false;
  } else {
    if (range.location < editorSpan_.location || range.end() > editorSpan_.location + editorLength()) return false;
    if (gate_ && !gate_(*this, range, replacement)) return false;
  }
  replaceCharacters(range, replacement);
  return true;
}

bool QBTextView::insertText(const QString& text) { return proposeChange(selectedRange(), text); }

void QBTextView::paste(const QString& plainText) {
  if (!editor_) return;
  if (editing_)
    editing_->paste(*this, plainText);
  else
    proposeChange(selectedRange(), plainText);
}

void QBTextView::replaceCharacters(QBTextRun range, const QString& replacement) {
  if (!editor_) return;
  const qint64 count = editorLength();
  const qint64 a = range.location - editorSpan_.location;
  if (a < 0 || a + range.length > count) {
    qWarning("replaceCharacters: (%lld, %lld) lies outside the edited text; skipped",
             static_cast<long long>(range.location), static_cast<long long>(range.length));
    return;
  }
  QTextCursor c(editor_->document());
  c.setPosition(static_cast<int>(a));
  c.setPosition(static_cast<int>(a + range.length), QTextCursor::KeepAnchor);
  c.insertText(replacement, typingFormat_);
  editor_->setTextCursor(c);
  editorTextChanged();
  // French spacing may take a doubled blank out again.
  if (editing_) editing_->textDidChange(*this, {range.location, replacement.size()}, replacement.size() - range.length);
}

namespace {

QTextCharFormat formatOf(const EditTypingAttributes& style) {
  QTextCharFormat format;
  if (style.attributes.font != QFont()) format.setFont(style.attributes.font, QTextCharFormat::FontPropertiesSpecifiedOnly);
  format.setForeground(toQColor(style.attributes.color));
  if (style.background) format.setBackground(toQColor(*style.background));
  return format;
}

}  // namespace

void QBTextView::setTypingAttributes(const EditTypingAttributes& attributes) {
  typing_ = attributes;
  typingFormat_ = formatOf(attributes);
  // Without a background the typed text has none, even next to a favourite's band.
  if (!attributes.background) typingFormat_.setBackground(Qt::NoBrush);
}

void QBTextView::styleRange(QBTextRun run, const EditTypingAttributes& style) {
  if (!editor_) return;
  const qint64 a = std::max<qint64>(run.location - editorSpan_.location, 0);
  const qint64 b = std::min<qint64>(run.end() - editorSpan_.location, editorLength());
  if (a >= b) return;
  QTextCursor c(editor_->document());
  c.setPosition(static_cast<int>(a));
  c.setPosition(static_cast<int>(b), QTextCursor::KeepAnchor);
  c.mergeCharFormat(formatOf(style));
}

bool QBTextView::characterHasBackground(qint64 index) const {
  if (editor_) {
    const qint64 at = index - editorSpan_.location;
    if (at >= 0 && at < editorLength()) {
      // The format of a character is the one before the position after it.
      QTextCursor cursor(editor_->document());
      cursor.setPosition(static_cast<int>(at + 1));
      const QBrush brush = cursor.charFormat().background();
      return brush.style() != Qt::NoBrush;
    }
    if (at >= 0) index -= editorLength() - editorSpan_.length;
  }
  if (!text_) return false;
  const auto& runs = text_->runs(QBRowStyle::Favorite);
  const auto after = std::upper_bound(runs.begin(), runs.end(), index, [](qint64 c, QBTextRun r) { return c < r.location; });
  return after != runs.begin() && index < std::prev(after)->end();
}

void QBTextView::focus() {
  if (editor_)
    editor_->setFocus(Qt::OtherFocusReason);
  else
    setFocus(Qt::OtherFocusReason);
}

bool QBTextView::isCurrentTextView() const { return ad_ && ad_->currentTextView() == this; }

qint64 QBTextView::editorLength() const { return editor_ ? editor_->document()->characterCount() - 1 : 0; }

void QBTextView::editorTextChanged() {
  const double grid = text_ ? text_->lineHeight() : 1;
  const double laidOut = editor_->document()->documentLayout()->documentSize().height();
  const double height = std::max(grid, std::round(laidOut / grid) * grid);
  editor_->showCaret();
  if (height == editorHeight_) return;
  editorHeight_ = height;
  editor_->resize(editor_->width(), static_cast<int>(height + grid));
  // The row grows or shrinks by the lines the edited text gained or lost.
  resize(width(), static_cast<int>(std::round(openHeight_ + editorHeight_ - editorInitialHeight_)));
  update();
}

QRect QBTextView::caretRect() const {
  if (!editor_) return {};
  const QRect r = editor_->caretRect();
  return r.translated(editor_->viewport()->mapTo(this, QPoint(0, 0)));
}

QPointF QBTextView::rowTextPoint(QPointF p) const {
  if (!editor_) return p;
  const double delta = editorHeight_ - editorInitialHeight_;
  if (p.y() >= holeTop_ + holeHeight_ + delta) return {p.x(), p.y() - delta};
  return p;
}

bool QBTextView::pointIsOutsideEdit(QPointF p) const {
  if (!editor_) return false;
  qint64 c = -1;
  if (p.y() >= holeTop_ && p.y() < holeTop_ + editorHeight_) {
    c = editorSpan_.location +
        editor_->cursorForPosition(editor_->viewport()->mapFrom(this, p.toPoint())).position();
  } else {
    // Outside the editor the row text's characters, those after the edit moved by its growth.
    const qint64 rowChar = characterIndexAtPoint(rowTextPoint(p));
    c = rowChar < editorSpan_.location ? rowChar : rowChar + textLength() - text_->string().size();
  }
  return c < lowerCharacterLock_ || c > textLength() - upperCharacterLock_;
}

void QBTextView::updateCursorAt(QPointF p) {
  const Qt::CursorShape shape = editor_ && !pointIsOutsideEdit(p) ? Qt::IBeamCursor : Qt::ArrowCursor;
  if (cursor().shape() != shape) setCursor(shape);
  if (editor_ && editor_->viewport()->cursor().shape() != shape) editor_->viewport()->setCursor(shape);
}
