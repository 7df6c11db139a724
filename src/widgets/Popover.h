#pragma once

#include "model/QBStyledText.h"

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class QTextDocument;

// The text of a popover: bold and italic runs over the text, one colour, and the alignment of its
// paragraphs.
struct PopoverText {
  QBStyledText text;
  QColor color;
  Qt::Alignment alignment = Qt::AlignLeft;
};

// A short explanatory text next to a control (missing media, viewing only, sign-in messages,
// custom words, pending files). It is a frameless tool window shown without activation, so typing
// goes on in the field under it, and it closes when the user clicks anywhere outside it. It never
// grabs the mouse or the keyboard the way a Qt::Popup window would.
//
// Its content is the text in a field inset 5 points on every side: for text that measures w by h
// at the wrap width, the popover is (w + 12 + 10) by (h + 10); without text it is 22 by 10.
class Popover : public QWidget {
  Q_OBJECT

 public:
  // The forms each show a new popover next to `rect` (in `view`'s coordinates) on the side
  // `preferredEdge` names, with the text wrapped at `wrapWidth`, and return it. It deletes itself
  // once closed; keep it in a QPointer to close it later.
  // Plain text in the control text colour.
  static Popover* showRelativeToRect(const QRect& rect, QWidget* view, Qt::Edge preferredEdge, const QString& string,
                                     float wrapWidth);
  // Plain text in the application font and `stringColor`.
  static Popover* showRelativeToRect(const QRect& rect, QWidget* view, Qt::Edge preferredEdge, const QString& string,
                                     const QColor& stringColor, float wrapWidth);
  static Popover* showRelativeToRect(const QRect& rect, QWidget* view, Qt::Edge preferredEdge, const QString& string,
                                     Qt::GlobalColor stringColor, float wrapWidth) {
    return showRelativeToRect(rect, view, preferredEdge, string, QColor(stringColor), wrapWidth);
  }
  // Plain text in the control text colour, centred or left-aligned.
  static Popover* showRelativeToRect(const QRect& rect, QWidget* view, Qt::Edge preferredEdge, const QString& string,
                                     bool centered, float wrapWidth);
  // Styled text; none gives the empty popover.
  static Popover* showRelativeToRect(const QRect& rect, QWidget* view, Qt::Edge preferredEdge,
                                     const std::optional<PopoverText>& attributedString, float wrapWidth);

  // A view of controls (buttons) in place of text, inset 5 points on every side; the popover takes
  // it over and is sized to it.
  static Popover* showRelativeToRect(const QRect& rect, QWidget* view, Qt::Edge preferredEdge, QWidget* content);

  // A press on `control` (the button that shows this popover) leaves it open: the button's own
  // action then closes it, so pressing the button again toggles the popover instead of closing
  // and reopening it.
  void setToggledBy(QWidget* control) { toggledBy_ = control; }

  // The text it shows, without its styles (empty for a popover of controls).
  QString shownText() const;

  // The control text colour of the popover's light appearance.
  static QColor controlTextColor();

  ~Popover() override;

  // The popover's size for `text` wrapped at `wrapWidth`, in the application font.
  static QSize sizeFor(const std::optional<PopoverText>& text, float wrapWidth);

 signals:
  // The popover closed (a click outside it, or close()). Sent once.
  void didClose();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  Popover(const std::optional<PopoverText>& text, float wrapWidth, QWidget* parent);
  static Popover* present(Popover* popover, const QRect& rect, QWidget* view, Qt::Edge preferredEdge);
  void placeNextTo(const QRect& globalRect, Qt::Edge edge);
  void reportClosed();

  std::unique_ptr<QTextDocument> document_;
  // The window it was shown from, which keeps the keyboard.
  QPointer<QWidget> keyWindow_;
  QPointer<QWidget> toggledBy_;
  bool reported_ = false;
};
