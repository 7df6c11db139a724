#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include "opencaptions/ScrubbableValueModel.h"

class QLineEdit;

// The small round reset button at the right end of a value field or pair: a drawn
// counter-clockwise arrow, brighter while the pointer is over it and white while pressed.
class QBScrubbableValueFieldResetButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit QBScrubbableValueFieldResetButton(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {18, 20}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  bool hovered_ = false;
};

// The chain-link toggle: on, the two values move together. It draws only its symbol, bright when
// linked and dim when not, and faded while disabled.
class QBScrubbableValueFieldLinkButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit QBScrubbableValueFieldLinkButton(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {18, 20}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
};

// A compact numeric control: an integer with its unit, changed by dragging sideways (one unit per
// 3 points), by clicking and typing, or by its reset button. Every decision about the value is the
// model's (ScrubbableValueModel); this widget paints, forwards the mouse and hosts the inline
// editor.
//
// actionTriggered is sent at every step of a drag, once more on release, on a typed change and on
// a reset. It never says which: a handler tells a live drag step from the final change by whether
// the primary mouse button is still held. Setting a value in code sends nothing.
class QBScrubbableValueField : public QWidget {
  Q_OBJECT
  // The value in template units, as the action targets read it from the sender.
  Q_PROPERTY(double doubleValue READ doubleValue WRITE setDoubleValue)

 public:
  static constexpr int kResetZoneWidth = 18;

  QBScrubbableValueField(double minimum, double maximum, double step, const QString& unit, double resetValue,
                         QWidget* parent = nullptr);
  ~QBScrubbableValueField() override;

  ScrubbableValueModel& model() { return model_; }
  const ScrubbableValueModel& model() const { return model_; }
  double doubleValue() const { return model_.value(); }
  void setDoubleValue(double value);
  qint64 displayValue() const { return model_.displayValue(); }
  void setDisplayValue(qint64 value);
  QString displayText() const { return model_.displayText(); }
  void setShowsSign(bool shows);

  bool drawsBackground() const { return drawsBackground_; }
  void setDrawsBackground(bool draws);
  // Keeps the right 18 points free of text even without an own reset button (a pair's shared
  // reset button lies there).
  bool reservesResetZone() const { return reservesResetZone_; }
  void setReservesResetZone(bool reserves);
  // Null when the field has no reset value.
  QBScrubbableValueFieldResetButton* resetButton() const { return resetButton_; }
  QRect textZone() const;

  bool isEditing() const { return editing_; }
  QLineEdit* valueEditor() const { return editor_; }
  // The field whose inline editor is open, in the whole process; at most one edits at a time.
  static QBScrubbableValueField* editingField();

  void beginEditing();
  void endEditing(bool commit);
  void buttonPressedReset();

  QSize sizeHint() const override { return {64, 20}; }
  QSize minimumSizeHint() const override { return {36, 20}; }

 signals:
  void actionTriggered();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void layoutChildren();
  void editorFinished();
  void restoreResponder();
  void updateCursor();

  ScrubbableValueModel model_;
  bool drawsBackground_ = true;
  bool reservesResetZone_ = true;
  QBScrubbableValueFieldResetButton* resetButton_ = nullptr;
  QLineEdit* editor_ = nullptr;
  QPointer<QWidget> responderBeforeEditing_;
  bool editing_ = false;
  bool cancellingEdit_ = false;
  bool pressed_ = false;
  bool cursorPushed_ = false;
};

// Two value fields, X and Y, with a link toggle on the left and one reset button for both on the
// right. Linked, only the X field shows and spans the width; unlinked, each takes half. The pair
// sends nothing itself: its fields and buttons do, to whoever their creator connects.
class QBScrubbableValuePairField : public QWidget {
  Q_OBJECT

 public:
  QBScrubbableValuePairField(QBScrubbableValueField* xField, QBScrubbableValueField* yField, const QString& linkToolTip,
                             const QString& resetToolTip, QWidget* parent = nullptr);

  QBScrubbableValueField* xField() const { return x_; }
  QBScrubbableValueField* yField() const { return y_; }
  QBScrubbableValueFieldLinkButton* linkButton() const { return link_; }
  QBScrubbableValueFieldResetButton* resetButton() const { return reset_; }
  // The X field's tool tip while linked; without one it keeps its own.
  void setLinkedToolTip(const QString& toolTip);

  QSize sizeHint() const override { return {128, 20}; }
  QSize minimumSizeHint() const override { return {72, 20}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void layoutFields();

  QBScrubbableValueField* x_;
  QBScrubbableValueField* y_;
  QBScrubbableValueFieldLinkButton* link_;
  QBScrubbableValueFieldResetButton* reset_;
  QString unlinkedToolTip_;
  QString linkedToolTip_;
};
