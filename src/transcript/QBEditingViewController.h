#pragma once

#include "widgets/Appearance.h"
#include "widgets/PanelViews.h"
#include "transcript/EditingPanelController.h"
#include "transcript/EditingPanelRules.h"

#include <QAbstractButton>
#include <array>

// A button of the editing panel. Text buttons draw their styled title (a paler one when disabled,
// the alternate one while pressed); image buttons draw their image, faded when disabled. The edit
// and paragraph-break buttons show an on state.
class QBEditingButtonCell : public QAbstractButton {
  Q_OBJECT

 public:
  enum class Image { None, Edit, Join, DeletePunctuation, DeleteWord, ParagraphBreak };
  QBEditingButtonCell(int tag, Image image, QWidget* parent = nullptr);

  int tag() const { return tag_; }
  bool isImageButton() const { return image_ != Image::None; }
  // The image's opacity: 1 enabled, 0.23 disabled.
  double imageAlpha() const { return isEnabled() ? 1.0 : 0.23; }
  // Whether the button shows itself on (the edit button while an edit runs; the paragraph button
  // while its word begins a paragraph).
  bool isOn() const { return on_; }
  void setOn(bool on);
  QSize sizeHint() const override { return {26, 26}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void nextCheckState() override;

 private:
  void drawTitle(QPainter& p);
  void drawImage(QPainter& p);

  int tag_;
  Image image_;
  bool on_ = false;
};

// The editing panel at the top of the transcript toolbar: twenty buttons, tags 1 to 20, that send
// the word commands on the selected words. Its controller decides what they show.
class QBEditingViewController : public PanelView, public EditingPanelView {
  Q_OBJECT

 public:
  static constexpr int kWidth = 480;
  static constexpr int kHeight = 90;

  explicit QBEditingViewController(QWidget* parent = nullptr);

  QBEditingButtonCell* button(int tag) const;

  void setButtonEnabled(int tag, bool enabled) override;
  bool isButtonEnabled(int tag) const override;
  void setButtonState(int tag, bool on) override;
  bool buttonState(int tag) const override;
  void setButtonToolTip(int tag, const QString& toolTip) override;
  void setButtonTitle(int tag, const QString& title) override;
  void setButtonFrame(int tag, const QRect& frame) override;

 signals:
  // A button was clicked (the paragraph button has already turned itself on or off).
  void buttonPressed(int tag);

 private:
  std::array<QBEditingButtonCell*, editingpanel::kButtonCount> buttons_{};
};
