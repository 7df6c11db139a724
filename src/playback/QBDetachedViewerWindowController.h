#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <functional>

class PanelView;
class QBPlayerView;
class QBViewerOverlayControlsView;
class QBDetachedViewerWindowController;
class QScreen;

// The full-screen window: frameless and above the other windows; it can take the keyboard.
class QBDetachedViewerWindow : public QWidget {
  Q_OBJECT

 public:
  QBDetachedViewerWindow();
};

// The window's content: the borrowed viewer and caption views and, above them, the overlay. Escape
// gives the views back; other keys go to the main window's key handling.
class QBDetachedViewerContentView : public QWidget {
  Q_OBJECT

 public:
  QBDetachedViewerContentView(QBDetachedViewerWindowController* controller, QWidget* parent);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QPointer<QBDetachedViewerWindowController> controller_;
};

// Shows the main window's viewer (the picture with its caption layers) and caption view alone on a
// whole screen, borrowing them, and gives them back to the viewer container afterwards, below the
// main window's overlay, where the container's layout places them as before. The window brings its
// own overlay controls with the control bar. No second player: the main player plays on.
class QBDetachedViewerWindowController : public QObject {
  Q_OBJECT

 public:
  // What is borrowed, and from where: the viewer, the caption view, their container in the main
  // window and the main window's overlay in that container.
  struct MainWindowViews {
    QBPlayerView* viewerView = nullptr;
    QWidget* captionsView = nullptr;
    PanelView* containerViewer = nullptr;
    QWidget* viewerOverlayControls = nullptr;
    QWidget* mainWindow = nullptr;
  };
  explicit QBDetachedViewerWindowController(MainWindowViews views, QObject* parent = nullptr);
  ~QBDetachedViewerWindowController() override;

  // Where keys other than Escape go: the main window's key handling (by default the main window).
  void setKeyTarget(QWidget* target) { keyTarget_ = target; }
  QWidget* keyTarget() const { return keyTarget_ ? keyTarget_.data() : views_.mainWindow; }
  // The caption engine's part of refreshing the viewer for a screen: its layers take the screen's
  // scale, and they follow the video's rectangle.
  void setCaptionLayersScaleHandler(std::function<void(double scale)> handler) { setScale_ = std::move(handler); }
  void setViewerResizedHandler(std::function<void(const QRectF& videoRect)> handler) { resized_ = std::move(handler); }

  bool isShowingViewer() const { return isShowingViewer_; }
  // Borrows the views onto `screen` (the primary screen when null). Nothing while showing, or when a
  // view is missing.
  void showFullScreenOnScreen(QScreen* screen);
  // Gives the views back. Nothing while hidden.
  void returnViewer();
  void updateControlBarWithProportion(double proportion, bool isPlaying, const QString& timeText);
  // Lays the viewer out at once, gives the caption layers the screen's scale and passes the video's
  // rectangle to the caption engine now and once more on the next turn of the event loop (the
  // picture's rectangle settles only after the new geometry has been applied).
  void refreshViewerLayersForScreen(QScreen* screen);

  QBDetachedViewerWindow* window() const { return window_; }
  QBDetachedViewerContentView* contentView() const { return contentView_; }
  QBViewerOverlayControlsView* overlayControls() const { return overlayControls_; }

 signals:
  void showingChanged(bool showing);

 private:
  QRectF videoRect() const;

  MainWindowViews views_;
  QPointer<QWidget> keyTarget_;
  std::function<void(double)> setScale_;
  std::function<void(const QRectF&)> resized_;
  bool isShowingViewer_ = false;
  QBDetachedViewerWindow* window_ = nullptr;  // owned, deleted with the controller
  QBDetachedViewerContentView* contentView_ = nullptr;
  QBViewerOverlayControlsView* overlayControls_ = nullptr;
};
