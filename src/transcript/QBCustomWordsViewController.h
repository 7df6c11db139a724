#pragma once

#include "widgets/Appearance.h"
#include "widgets/PanelViews.h"
#include "transcript/CustomWordsController.h"

#include <QColor>
#include <QMimeData>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

class QLabel;
class QDrag;
class QMenu;
class QMimeData;
class QMessageBox;
class QScrollArea;
class QVariantAnimation;
class QBCustomWordsAddViewController;
class QBCustomWordsViewController;
class Popover;

// One chip of the grid: a word on a grey rounded background that lightens under the mouse and is
// white while selected.
class QBCustomWordsItem : public QWidget {
  Q_OBJECT

 public:
  static const QColor kGrey;
  static const QColor kHover;

  QBCustomWordsItem(const QString& word, QBCustomWordsViewController* panel, QWidget* parent);

  QString word() const { return word_; }
  bool isSelected() const { return selected_; }
  void setSelected(bool selected);
  QColor background() const { return background_; }
  // The chip's size for its word (13-point font).
  QSize sizeHint() const override;
  // The drag image: the chip drawn over the "SlideCarrier" image.
  QPixmap draggingImage();
  // Animates the background from `from` to `to`.
  void animateBackground(const QColor& from, const QColor& to, int milliseconds);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void setBackground(const QColor& colour);

  QString word_;
  QSize size_;
  QBCustomWordsViewController* panel_;
  bool selected_ = false;
  QColor background_;
  QVariantAnimation* animation_ = nullptr;
  QPoint pressPosition_;
  bool pressed_ = false;
};

// A list toggle: on shows its list; a drop of chips from the panel's own grid copies them to it.
class QBCustomWordsViewButton : public QToolButton {
  Q_OBJECT

 public:
  QBCustomWordsViewButton(int tag, QBCustomWordsViewController* panel, QWidget* parent);
  int tag() const { return tag_; }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  bool acceptsDrag(const QMimeData* data, QObject* source) const;

  int tag_;
  QBCustomWordsViewController* panel_;
};

// The words tab of the right panel: the account's and the open file's custom words as a grid of
// chips, with the add, edit and delete buttons and the two list toggles. It shows what its
// controller decides and hands it the clicks and drags.
class QBCustomWordsViewController : public PanelView, public CustomWordsPanelView {
  Q_OBJECT

 public:
  static const QColor kGridBackground;
  static const QColor kGridEditingBackground;

  explicit QBCustomWordsViewController(QWidget* parent = nullptr);
  ~QBCustomWordsViewController() override;

  // The controller and the defaults the add popover's boxes start from.
  void setController(CustomWordsController* controller, UserDefaults* defaults);
  CustomWordsController* controller() const { return controller_; }

  QToolButton* addWordsButton() const { return addWordsButton_; }
  QToolButton* editWordsButton() const { return editWordsButton_; }
  QToolButton* deleteSelectedWordsButton() const { return deleteSelectedWordsButton_; }
  QBCustomWordsViewButton* viewFileCustomWordsButton() const { return viewFileButton_; }
  QBCustomWordsViewButton* viewAccountCustomWordsButton() const { return viewAccountButton_; }
  // The grid and its chips in display order.
  QWidget* collectionView() const { return grid_; }
  QList<QBCustomWordsItem*> items() const { return items_; }
  QLabel* noCustomWordsMessage() const { return noWordsMessage_; }
  QMenu* addMenu() const { return addMenu_; }
  QBCustomWordsAddViewController* popoverViewController() const { return addController_; }
  Popover* popoverCopyConfirmation() const;
  QMessageBox* deleteAlert() const;

  // What the chips report.
  void itemClicked(QBCustomWordsItem* item);
  void itemDragged(QBCustomWordsItem* item);
  // A drag of chips, in two halves around the platform's drag loop: the drag made (the chips'
  // words as plain text, the controller told which rows go) and its end.
  QDrag* startDrag(QBCustomWordsItem* item);
  void finishDrag();
  // Whether a drag's data came from this panel's grid while its drag runs.
  bool isOwnDrag(const QMimeData* data, QObject* source) const;
  bool bothListsShown() const;
  bool hoverHighlights() const;
  // The drop target's destination ("file" for tag 0, "account" for tag 1); a drop elsewhere does nothing.
  void droppedOnToggle(int tag);

  // CustomWordsPanelView
  void showAddMenu(const QString& addToFileTitle, const QString& addToAccountTitle) override;
  void showAddPopover() override;
  void closeAddPopover() override;
  void confirmDelete(std::function<void()> confirmed) override;
  void showCopyConfirmation(const QString& text, const QString& destination) override;
  void closeCopyConfirmation() override;
  void setEditModeShown(bool editing) override;
  void deselectAll() override;
  void setDeleteEnabled(bool enabled) override;
  void setNoWordsMessageShown(bool shown) override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuildItems();
  void insertItems(int first, int last);
  void removeItems(int first, int last);
  void layoutItems();
  void layoutBar();
  QList<int> selectedRows() const;

  QPointer<CustomWordsController> controller_;
  QToolButton* addWordsButton_ = nullptr;
  QToolButton* editWordsButton_ = nullptr;
  QToolButton* deleteSelectedWordsButton_ = nullptr;
  QBCustomWordsViewButton* viewFileButton_ = nullptr;
  QBCustomWordsViewButton* viewAccountButton_ = nullptr;
  QWidget* bar_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  PanelView* grid_ = nullptr;
  QList<QBCustomWordsItem*> items_;
  QLabel* noWordsMessage_ = nullptr;
  QMenu* addMenu_ = nullptr;
  QBCustomWordsAddViewController* addController_ = nullptr;
  QPointer<Popover> copyConfirmation_;
  QPointer<QMessageBox> deleteAlert_;
  QList<QPointer<QBCustomWordsItem>> draggedItems_;
  QPointer<QMimeData> dragData_;
  QVariantAnimation* editModeAnimation_ = nullptr;
  double deleteLeading_ = 20;
  double containerCenterX_ = 0;
  double deleteOpacity_ = 0;
};
