#pragma once

#include "app/Appearance.h"
#include "app/PanelViews.h"
#include "transcript/CustomWordsController.h"

#include <QPointer>

class QAbstractButton;
class QLabel;
class QListView;
class QMenu;
class QToolButton;
class QBCustomWordsAddViewController;
class Popover;
class CustomWordsGrid;

// The words tab of the right panel: the account's and the open file's custom words as a grid of
// chips, with the add, edit and delete buttons and the two list toggles. It shows what its
// controller decides and hands it the clicks and drags.
class QBCustomWordsViewController : public PanelView, public CustomWordsPanelView {
  Q_OBJECT

 public:
  explicit QBCustomWordsViewController(QWidget* parent = nullptr);
  ~QBCustomWordsViewController() override;

  void setController(CustomWordsController* controller);

  QToolButton* addWordsButton() const { return addWordsButton_; }
  QToolButton* editWordsButton() const { return editWordsButton_; }
  QToolButton* deleteSelectedWordsButton() const { return deleteSelectedWordsButton_; }
  QToolButton* viewFileCustomWordsButton() const { return viewFileButton_; }
  QToolButton* viewAccountCustomWordsButton() const { return viewAccountButton_; }
  QListView* collectionView() const;
  QLabel* noCustomWordsMessage() const { return noWordsMessage_; }
  QMenu* addMenu() const { return addMenu_; }
  QBCustomWordsAddViewController* popoverViewController() const { return addController_; }
  Popover* popover() const { return popover_; }
  Popover* popoverCopyConfirmation() const { return copyConfirmation_; }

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

 private:
  void layoutContent();

  CustomWordsController* controller_ = nullptr;
  QToolButton* addWordsButton_ = nullptr;
  QToolButton* editWordsButton_ = nullptr;
  QToolButton* deleteSelectedWordsButton_ = nullptr;
  QToolButton* viewFileButton_ = nullptr;
  QToolButton* viewAccountButton_ = nullptr;
  CustomWordsGrid* grid_ = nullptr;
  QLabel* noWordsMessage_ = nullptr;
  QMenu* addMenu_ = nullptr;
  QBCustomWordsAddViewController* addController_ = nullptr;
  QPointer<Popover> popover_;
  QPointer<Popover> copyConfirmation_;
  double deleteLeading_ = 20;
  double containerCenterX_ = 0;
};
