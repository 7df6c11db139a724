#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

// The popover of the caption page editor: a frameless tool window over the main window that takes
// the keyboard focus and, unlike the transient popovers, stays open when the user clicks
// elsewhere; only its content's buttons and keys close it. It stands centred above an anchor
// rectangle (global coordinates), kept on the screen, and follows the width its content asks for.
class QBEditorPopover : public QWidget {
  Q_OBJECT

 public:
  explicit QBEditorPopover(QWidget* window);

  // The content (the editor), laid out to fill the popover.
  void setContent(QWidget* content);
  QWidget* content() const { return content_; }
  void setAnchor(const QRect& globalAnchor);
  QRect anchor() const { return anchor_; }
  // The width the content asks for; the height stays.
  void applyPopoverWidth(double width);
  // Shows it (willShow first) and gives it the focus.
  void present();
  // Closes it; didClose runs once, after it is hidden.
  void dismiss();

  std::function<void()> willShow;
  std::function<void()> didClose;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void place();
  QPointer<QWidget> content_;
  QRect anchor_;
  bool closed_ = false;
};
