/*
 * Edits the text of one caption page as centred white lines on grey boxes, with bold and italic as
 * the only styling. setStyledText() and styledText() convert between the document and the plain
 * text with its runs. Typing, pasting, input methods and style changes to a selection ask
 * mayChange() before they touch the document, and the cursor signals push the selection out of the
 * first `prefix_` characters. Keys that concern more than the text are offered to `onCommand`
 * first. The boxes and the selection are painted here, beneath the text that QTextEdit draws.
 */
#include "QBCaptionPageEditingTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextLayout>

namespace {

// Names a full font and a colour, so text inserted with it counts as having a font of its own in
// traitRunOf().
QTextCharFormat pageTextFormat(bool bold, bool italic) {
  QTextCharFormat format;
  QFont font = QBCaptionPageEditingTextView::editorFont();
  font.setBold(bold);
  font.setItalic(italic);
  format.setFont(font);
  format.setForeground(Qt::white);
  return format;
}

// A run has a font of its own when its format names one.
editortext::TraitRun traitRunOf(const QTextCharFormat& format) {
  editortext::TraitRun run;
  run.hasFont = format.hasProperty(QTextFormat::FontFamilies) || format.hasProperty(QTextFormat::FontWeight) ||
                format.hasProperty(QTextFormat::FontPointSize);
  // Weights from Bold up count as bold: Black does, DemiBold does not.
  run.bold = format.fontWeight() >= QFont::Bold;
  run.italic = format.fontItalic();
  return run;
}

}  // namespace

QBCaptionPageEditingTextView::QBCaptionPageEditingTextView(QWidget* parent) : QTextEdit(parent) {
  setObjectName(QStringLiteral("captionPageEditingTextView"));
  setFrameStyle(QFrame::NoFrame);
  setAcceptRichText(true);
  setLineWrapMode(QTextEdit::NoWrap);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFont(editorFont());
  document()->setDocumentMargin(0);
  QTextOption option = document()->defaultTextOption();
  option.setAlignment(Qt::AlignHCenter);
  document()->setDefaultTextOption(option);
  setCurrentCharFormat(pageTextFormat(false, false));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Base, Qt::transparent);
  palette.setColor(QPalette::Text, Qt::white);
  // The bands are drawn behind the text as tall as the boxes; the text stays white on them.
  palette.setColor(QPalette::Highlight, Qt::transparent);
  palette.setColor(QPalette::HighlightedText, Qt::white);
  setPalette(palette);
  viewport()->setAutoFillBackground(false);
  // Both signals are needed: the selection can change while the caret stays where it is.
  connect(this, &QTextEdit::cursorPositionChanged, this, &QBCaptionPageEditingTextView::holdSelectionOutOfPrefix);
  connect(this, &QTextEdit::selectionChanged, this, &QBCaptionPageEditingTextView::holdSelectionOutOfPrefix);
}

// Also the source of the box heights in paintEvent(), so a change here alters the boxes with the
// text.
QFont QBCaptionPageEditingTextView::editorFont() {
  QFont font;
  font.setPointSizeF(13);
  return font;
}

QBStyledText QBCaptionPageEditingTextView::styledText() const {
  QBStyledText out;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    if (block != document()->begin()) out.text += QLatin1Char('\n');
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid()) continue;
      const editortext::TraitRun run = traitRunOf(fragment.charFormat());
      const QString text = fragment.text();
      // The run is recorded before its text is appended, so the size so far is its start: "ab"
      // plain and "cd" bold give a run at 2 of length 2. Plain fragments leave no run.
      if (run.hasFont && (run.bold || run.italic))
        out.runs.append({out.text.size(), text.size(), run.bold, run.italic});
      out.text += text;
    }
  }
  // One character replaces one, so the run offsets stay valid.
  out.text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  return out;
}

void QBCaptionPageEditingTextView::setStyledText(const QBStyledText& text) {
  // Loading a page is not an edit: the widget's own signals, including those that hold the
  // selection, stay silent meanwhile.
  const QSignalBlocker blocker(this);
  clear();
  QTextCursor cursor(document());
  qsizetype at = 0;
  QList<QBStyledTextRun> runs = text.runs;
  // The loop below walks forward only and needs the runs by start; a copy is sorted, so the
  // caller's text is untouched.
  std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
  for (const QBStyledTextRun& run : runs) {
    if (run.start > at) cursor.insertText(text.text.mid(at, run.start - at), pageTextFormat(false, false));
    // An overlapping run keeps just the part not yet inserted: after a run from 0 to 5, one from 3
    // to 8 styles 5 to 8.
    const qsizetype from = std::max(run.start, at);
    const qsizetype to = std::min(run.start + run.length, text.text.size());
    if (to > from) cursor.insertText(text.text.mid(from, to - from), pageTextFormat(run.bold, run.italic));
    at = std::max(at, to);
  }
  if (at < text.text.size()) cursor.insertText(text.text.mid(at), pageTextFormat(false, false));
  // Otherwise typing would go on in the style of the last run.
  setCurrentCharFormat(pageTextFormat(false, false));
}

editortext::Range QBCaptionPageEditingTextView::selectedRange() const {
  const QTextCursor cursor = textCursor();
  return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

void QBCaptionPageEditingTextView::setSelectedRange(editortext::Range range) {
  QTextCursor cursor = textCursor();
  // The character count includes the closing paragraph separator: "abc" counts 4 and its last
  // caret position is 3.
  const qsizetype length = document()->characterCount() - 1;
  cursor.setPosition(int(std::clamp<qsizetype>(range.location, 0, length)));
  // The caret ends up at the far end, so a selection made backwards becomes a forward one when it
  // is set again.
  cursor.setPosition(int(std::clamp<qsizetype>(range.location + range.length, 0, length)), QTextCursor::KeepAnchor);
  setTextCursor(cursor);
}

// Setting the held range moves the cursor, which emits the signals that call this method;
// `holding_` stops that recursion. With a range already clear of the prefix nothing is set.
void QBCaptionPageEditingTextView::holdSelectionOutOfPrefix() {
  if (holding_ || prefix_ <= 0) return;
  const editortext::Range range = selectedRange();
  const editortext::Range held = editortext::clampSelection(range, prefix_);
  if (held == range) return;
  holding_ = true;
  setSelectedRange(held);
  holding_ = false;
}

QList<editortext::TraitRun> QBCaptionPageEditingTextView::selectionRuns() const {
  QList<editortext::TraitRun> runs;
  const editortext::Range range = selectedRange();
  QTextCursor probe(document());
  for (qsizetype i = range.location; i < range.location + range.length; ++i) {
    // A cursor's format is that of the character before it, so position i + 1 reads character i.
    // Paragraph separators are left out, as they are not styled text.
    probe.setPosition(int(i + 1));
    if (document()->characterAt(int(i)) == QChar::ParagraphSeparator) continue;
    runs.append(traitRunOf(probe.charFormat()));
  }
  return runs;
}

bool QBCaptionPageEditingTextView::selectionHasFontTrait(editortext::Trait trait) const {
  if (selectedRange().length > 0) return editortext::selectionHasTrait(selectionRuns(), trait);
  // Without a selection the answer concerns what would be typed next.
  return editortext::runHasTrait(traitRunOf(currentCharFormat()), trait);
}

void QBCaptionPageEditingTextView::toggleFontTrait(editortext::Trait trait) {
  const editortext::Range range = selectedRange();
  if (range.length > 0) {
    if (!mayChange(range)) return;
    // Decided once from the unchanged selection, so a mixed selection ends up uniform instead of
    // each character flipping by itself.
    const bool value = editortext::toggledTraitValue(selectionRuns(), trait);
    QTextCursor cursor = textCursor();
    // Groups the changes of single characters into one undo step.
    cursor.beginEditBlock();
    // Goes character by character so that the other trait survives: making a selection bold leaves
    // its italic characters italic.
    for (qsizetype i = range.location; i < range.location + range.length; ++i) {
      QTextCursor one(document());
      one.setPosition(int(i));
      one.setPosition(int(i + 1), QTextCursor::KeepAnchor);
      QTextCharFormat format = one.charFormat();
      const editortext::TraitRun run = traitRunOf(format);
      // A run without a font takes the card's font first.
      QTextCharFormat merged = pageTextFormat(run.hasFont && run.bold, run.hasFont && run.italic);
      if (trait == editortext::Bold) merged.setFontWeight(value ? QFont::Bold : QFont::Normal);
      else merged.setFontItalic(value);
      one.setCharFormat(merged);
    }
    cursor.endEditBlock();
    viewport()->update();
    emit textChanged();
    if (onStyleChanged) onStyleChanged();
    return;
  }
  // A caret: only what is typed next changes.
  QTextCharFormat format = currentCharFormat();
  const editortext::TraitRun run = traitRunOf(format);
  // Rebuilt from the page's format, so the typed text has the editor's font and colour even if the
  // format at the caret named none.
  QTextCharFormat typed = pageTextFormat(run.hasFont && run.bold, run.hasFont && run.italic);
  if (trait == editortext::Bold) typed.setFontWeight(editortext::runHasTrait(run, trait) ? QFont::Normal : QFont::Bold);
  else typed.setFontItalic(!editortext::runHasTrait(run, trait));
  setCurrentCharFormat(typed);
  if (onStyleChanged) onStyleChanged();
}

void QBCaptionPageEditingTextView::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers();
  const auto shortcut = editortext::styleShortcut(event->key(), mods & Qt::ControlModifier, mods & Qt::ShiftModifier,
                                                  mods & Qt::AltModifier, mods & Qt::MetaModifier);
  if (shortcut != editortext::StyleShortcut::None) {
    toggleFontTrait(shortcut == editortext::StyleShortcut::Bold ? editortext::Bold : editortext::Italic);
    return;
  }
  const editortext::Range range = selectedRange();
  const qsizetype length = document()->characterCount() - 1;
  // True only when a handler is set and takes the command; otherwise the key goes on to the
  // handling after it.
  auto command = [&](Command c) { return onCommand && onCommand(c); };
  // Shift alone still counts as plain.
  const bool plain = !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (mods & Qt::ControlModifier) {  // Done: the editor's shortcut
        // An ignored key event goes on to the parent widget.
        event->ignore();
        return;
      }
      if (range.length == 0) {
        // The range that the new line replaces need not be empty, so it is checked against
        // mayChange() before it is selected and overwritten.
        const editortext::Range replaced = editortext::returnReplacement(toPlainText(), range.location, prefix_);
        if (!mayChange(replaced)) return;
        setSelectedRange(replaced);
        textCursor().insertText(QStringLiteral("\n"));
        return;
      }
      if (!mayChange(range)) return;
      break;
    case Qt::Key_Tab:
      // Tab ends here whether or not the command is taken, so no tab character gets into a
      // caption.
      if (command(Command::Tab)) return;
      return;
    case Qt::Key_Backtab:
      command(Command::Backtab);
      return;
    case Qt::Key_Escape:
      command(Command::Cancel);
      return;
    case Qt::Key_Right:
      if (plain && range.length == 0 && range.location == length && command(Command::MoveRight)) return;
      break;
    case Qt::Key_Left:
      if (plain && range.length == 0 && range.location == 0 && command(Command::MoveLeft)) return;
      // At the end of the prefix a step to the left would enter it, so the key is dropped.
      if (range.length == 0 && range.location <= prefix_ && prefix_ > 0) return;
      break;
    case Qt::Key_Backspace:
      if (range.length == 0 && range.location == 0 && command(Command::DeleteBackward)) return;
      // With a caret, Backspace removes the character before it, so that one is checked: at 5 the
      // range is 4 with length 1.
      if (range.length == 0 ? !mayChange({range.location - 1, 1}) : !mayChange(range)) return;
      break;
    case Qt::Key_Delete:
      if (!mayChange(range)) return;
      break;
    default:
      // Keys that produce no text, such as Home, pass through even where changes are refused.
      if (!event->text().isEmpty() && !mayChange(range)) return;
      break;
  }
  QTextEdit::keyPressEvent(event);
}

// Composed input does not arrive through keyPressEvent(), so it needs a check of its own.
void QBCaptionPageEditingTextView::inputMethodEvent(QInputMethodEvent* event) {
  if (!mayChange(selectedRange())) {
    event->ignore();
    return;
  }
  QTextEdit::inputMethodEvent(event);
}

bool QBCaptionPageEditingTextView::canInsertFromMimeData(const QMimeData* source) const {
  return source && (source->hasText() || source->hasHtml());
}

void QBCaptionPageEditingTextView::insertFromMimeData(const QMimeData* source) {
  if (!source || !mayChange(selectedRange())) return;
  // Of the pasted styling only bold and italic stay, on the card's font and colour.
  QTextDocument pasted;
  // Parsed in a separate document so that its colours, sizes and layout stay out of this one; HTML
  // is preferred because plain text has no bold or italic.
  if (source->hasHtml()) pasted.setHtml(source->html());
  else pasted.setPlainText(source->text());
  QTextCursor cursor = textCursor();
  // The removal of the selection and the pieces inserted undo as one step.
  cursor.beginEditBlock();
  cursor.removeSelectedText();
  for (QTextBlock block = pasted.begin(); block.isValid(); block = block.next()) {
    if (block != pasted.begin()) cursor.insertText(QStringLiteral("\n"), pageTextFormat(false, false));
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat format = it.fragment().charFormat();
      cursor.insertText(it.fragment().text(), pageTextFormat(format.fontWeight() >= QFont::Bold, format.fontItalic()));
    }
  }
  cursor.endEditBlock();
  setTextCursor(cursor);
}

void QBCaptionPageEditingTextView::focusInEvent(QFocusEvent* event) {
  QTextEdit::focusInEvent(event);
  if (onFocus) onFocus();
}

void QBCaptionPageEditingTextView::paintEvent(QPaintEvent* event) {
  {
    // The painter's scope ends before QTextEdit::paintEvent() opens its own painter on the same
    // viewport, since two cannot be active there at once. Painting first also puts the boxes under
    // the text.
    QPainter painter(viewport());
    const QFontMetricsF metrics(editorFont());
    const double ascent = metrics.ascent();
    const double descent = metrics.descent();
    // Layout coordinates belong to the whole document; the scroll positions bring them into the
    // viewport.
    const QPointF offset(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    const editortext::Range selection = selectedRange();
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
      const QTextLayout* lines = block.layout();
      if (!lines) continue;
      const QPointF origin = layout->blockBoundingRect(block).topLeft() + offset;
      for (int i = 0; i < lines->lineCount(); ++i) {
        const QTextLine line = lines->lineAt(i);
        editortext::Box box;
        // The height comes from the editor font and not from the line, so bold or italic text does
        // not change its box.
        if (editortext::lineBox(origin.x() + line.naturalTextRect().x(), line.naturalTextWidth(),
                                origin.y() + line.y() + line.ascent(), ascent, descent, &box))
          painter.fillRect(QRectF(box.x, box.y, box.width, box.height), QColor(65, 65, 65));
        // The selection's part of this line, as a band of the box's height.
        const qsizetype lineStart = block.position() + line.textStart();
        // The overlap of selection and line, in document positions: a line at 10 of length 8 and a
        // selection from 14 to 30 give 14 to 18. cursorToX() counts within the block, so the
        // block's position is taken off again.
        const qsizetype from = std::max(selection.location, lineStart);
        const qsizetype to = std::min(selection.location + selection.length, lineStart + line.textLength());
        if (selection.length > 0 && to > from) {
          const double x0 = line.cursorToX(int(from - block.position()));
          const double x1 = line.cursorToX(int(to - block.position()));
          const editortext::Box band =
              editortext::selectionBand(origin.x() + x0, x1 - x0, origin.y() + line.y(), line.ascent(), ascent, descent);
          painter.fillRect(QRectF(band.x, band.y, band.width, band.height), selectionBandColor_);
        }
      }
    }
  }
  QTextEdit::paintEvent(event);
}

void QBCaptionPageEditingTextView::setSelectionBandColor(const QColor& colour) {
  selectionBandColor_ = colour;
  // The bands are painted on the viewport, so that is the widget to refresh.
  viewport()->update();
}

#include "moc_QBCaptionPageEditingTextView.cpp"
