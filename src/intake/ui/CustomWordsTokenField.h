#pragma once

#include "transcript/CustomWordsRules.h"

#include <QFont>
#include <QHash>
#include <QObject>
#include <QSizeF>
#include <QStringList>
#include <QTextEdit>
#include <QTextObjectInterface>

class QPainter;

// One custom word drawn as a rounded grey pill inside the custom-words field. A pill is one
// object-replacement character of the field's document whose character format carries the word.
class QBCustomWordsTokenCell : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)

 public:
  static constexpr int kObjectType = QTextFormat::UserObject + 37;
  static constexpr int kWordProperty = QTextFormat::UserProperty + 37;
  static constexpr double kHeight = customwords::TokenMetrics::kHeight;
  static constexpr double kPadding = customwords::TokenMetrics::kPadding;  // inside the pill, left and right
  static constexpr double kGap = customwords::TokenMetrics::kGap;          // to the next pill

  // `view` (may be null) decides the selected look: a pill draws white while the view has the
  // focus and the pill lies in its selection.
  explicit QBCustomWordsTokenCell(QTextEdit* view = nullptr) : QObject(view), view_(view) {}

  static QFont tokenFont();
  // The word's width rounded up, plus the padding and the gap; 16 high.
  static QSizeF cellSize(const QString& word);
  // Where the cell's origin lies from the baseline (y up; negative: below it), in the token font.
  static QPointF baselineOffset();
  // The cell's frame for the rect the text layout gave it (its bottom on the baseline): moved by
  // the baseline offset.
  static QRectF pillFrame(const QRectF& laidOut);
  // Draws the pill over `frame` made `kGap` narrower: white when selected, grey otherwise.
  static void drawPill(QPainter* painter, const QRectF& frame, const QString& word, bool selected);

  // The character format of a pill of `word`, over the field's typing format.
  static QTextCharFormat formatForWord(const QString& word, const QTextCharFormat& base);

  QSizeF intrinsicSize(QTextDocument* doc, int posInDocument, const QTextFormat& format) override;
  void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int posInDocument,
                  const QTextFormat& format) override;

  // Where each pill was drawn in the last paint (document coordinates), by its position.
  const QHash<int, QRectF>& drawnRects() const { return drawnRects_; }
  void clearDrawnRects() { drawnRects_.clear(); }

 private:
  QTextEdit* view_;
  QHash<int, QRectF> drawnRects_;
};

// The text view of custom words: pills and, between them, text still being typed. It pastes plain
// text only; one click on a pill selects that pill. It shows its placeholder while empty.
class QBCustomWordsTokenField : public QTextEdit {
  Q_OBJECT

 public:
  explicit QBCustomWordsTokenField(QWidget* parent = nullptr);

  // The field's document, replaced: `text` with every U+FFFC drawn as the next word of `words`.
  void setTokenText(const QString& text, const QStringList& words);
  // The document's text (pills as U+FFFC) and the pills' words in text order.
  QString tokenText() const;
  QStringList words() const;
  // The format typed text and pills take.
  void setTypingFormat(const QTextCharFormat& format);
  QTextCharFormat typingFormat() const { return typingFormat_; }

  void setPlaceholder(const QString& text, const QColor& colour);
  const QBCustomWordsTokenCell& tokenCell() const { return *cell_; }

 signals:
  // Return, Tab and Escape while editing; `handled` set by the receiver keeps the key from the view.
  void commandKeyPressed(int key, bool* handled);
  void editingFinished();

 protected:
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QBCustomWordsTokenCell* cell_;
  QTextCharFormat typingFormat_;
};
