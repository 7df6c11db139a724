#pragma once

#include "model/QBColor.h"

#include <QAbstractButton>
#include <QColor>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

// A colour swatch: the button's whole face is its colour.
class QBSpeakerColorButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit QBSpeakerColorButton(QWidget* parent = nullptr);
  QColor buttonColor() const { return buttonColor_; }
  void setButtonColor(const QColor& color);
  QSize sizeHint() const override { return {24, 24}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor buttonColor_;
};

// The colour popover's content: the nine palette swatches, each with its tag (0 to 8). A press
// hands the swatch's colour name on through `selectedNewColor`.
class QBSpeakerColorViewController : public QWidget {
  Q_OBJECT

 public:
  // `colorForName` is the speakers' display colour of a palette name.
  explicit QBSpeakerColorViewController(std::function<std::optional<QBColor>(const QString&)> colorForName,
                                        QWidget* parent = nullptr);
  QBSpeakerColorButton* button(int tag) const { return buttons_[size_t(tag)]; }

 signals:
  void selectedNewColor(const QString& colorName);

 private:
  std::array<QBSpeakerColorButton*, 9> buttons_{};
};
