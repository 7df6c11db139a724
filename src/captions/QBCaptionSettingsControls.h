#pragma once

#include "captions/CaptionSettingsControls.h"

#include <QAbstractButton>
#include <QColor>
#include <QLineEdit>
#include <QValidator>
#include <QVariant>

// The caption settings sheet's own controls: the choice tiles that show what a choice does, the
// number validator of the limit fields, and the limit fields, which select their text on focus and
// can put back the value they held before the edit.

// A large selectable tile with a sample of its choice. Unselected tiles draw at 60 % opacity;
// the selected one has the brand-coloured outline.
class QBCaptionChoiceButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit QBCaptionChoiceButton(QWidget* parent = nullptr);

  bool selected() const { return selected_; }
  void setSelected(bool selected);

  QSize sizeHint() const override { return {220, 96}; }

  // Three times the system font's size.
  static double phraseFontSize();

 protected:
  void paintEvent(QPaintEvent* event) override;
  virtual QColor fillColor() const;
  // The sample; the base tile draws none.
  virtual void drawContent(QPainter& painter) const;
  // A gradient from the fill colour to clear, 50 points wide, on the edges the hug leaves open.
  void drawEdgeFadeForHug(QPainter& painter, int hug) const;
  double contentOriginXForWidth(double width, int hug) const;

 private:
  bool selected_ = false;
};

// The words tile: a spoken phrase with a hesitation, struck through for clean captions.
class QBCaptionChoiceButtonWords : public QBCaptionChoiceButton {
  Q_OBJECT

 public:
  using QBCaptionChoiceButton::QBCaptionChoiceButton;
  bool verbatim() const { return verbatim_; }
  void setVerbatim(bool verbatim);

 protected:
  QColor fillColor() const override;
  void drawContent(QPainter& painter) const override;

 private:
  bool verbatim_ = false;
};

// The type tile: "Open captions" as burned-in styled text, or "Closed captions" as white text on
// a black box.
class QBCaptionChoiceButtonType : public QBCaptionChoiceButton {
  Q_OBJECT

 public:
  using QBCaptionChoiceButton::QBCaptionChoiceButton;
  bool open() const { return open_; }
  void setOpen(bool open);

 protected:
  QColor fillColor() const override;
  void drawContent(QPainter& painter) const override;

 private:
  bool open_ = false;
};

// The limit fields' validator: digits only (and "." with decimals), at most `maxLength`
// characters while typing; the finished entry is judged by the sheet's model.
class QBLimitedNumberFormatter : public QValidator {
  Q_OBJECT

 public:
  QBLimitedNumberFormatter(int decimals, int maxLength, QObject* parent = nullptr)
      : QValidator(parent), decimals_(decimals), maxLength_(maxLength) {}
  int decimals() const { return decimals_; }
  int maxLength() const { return maxLength_; }
  State validate(QString& input, int& pos) const override;

 private:
  int decimals_;
  int maxLength_;
};

// A limit field: right-aligned, selects its whole text once it has the focus (so typing replaces
// the value), and remembers the text it held when it got the focus. A keystroke the validator
// refuses sounds the beep.
class QBSelectAllTextField : public QLineEdit {
  Q_OBJECT

 public:
  explicit QBSelectAllTextField(QWidget* parent = nullptr);
  QString valueBeforeEditing() const { return valueBeforeEditing_; }
  // Puts back the value from before the edit.
  void restoreValueBeforeEditing() { setText(valueBeforeEditing_); }

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QString valueBeforeEditing_;
};
