#pragma once

#include "model/QBModelFwd.h"

#include <QColor>
#include <QElapsedTimer>
#include <QPixmap>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

class AppState;
class FilesListController;
class QBFilesTableModel;
class QComboBox;
class QLabel;
class QLineEdit;
class QTableView;
class QTimer;

// Draws one row of the files list: the thumbnail, the name, the badges, the duration and type,
// and at the right the status pop-up, the restore button or the processing spinner. All texts are
// drawn as plain text.
class QBFilesItemDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  static constexpr int kRowHeight = 68;

  QBFilesItemDelegate(AppState& ad, QObject* parent = nullptr);

  void setBrandColor(const QColor& colour) { brand_ = colour; }
  void setSpinnerAngle(int degrees) { spinnerAngle_ = degrees; }

  // Where the parts of a row sit, for drawing and for clicks.
  struct Parts {
    QRect thumbnail, name, details, badges, control, spinner;
  };
  static Parts partsForRow(const QRect& row);
  // Where the caption badge, the version badge (each empty when not shown) and the duration and
  // type text sit inside a row's badges area, measured in `font`.
  struct BadgeRects {
    QRect caption, version, details;
  };
  static BadgeRects badgeRects(const QRect& badges, const QFont& font, const QString& captionText,
                               bool versionBadge);
  // The caption badge's text for a caption type ("OC" for open captions, "CC" for closed ones,
  // empty for none).
  static QString captionBadgeText(const QString& captionType);
  // The badges' font for the row's font.
  static QFont badgeFont(const QFont& base);
  // The plain text of the tool tip at `at` in the row drawn in `option`, or empty for none.
  static QString toolTipAt(const QStyleOptionViewItem& option, const QModelIndex& index, const QPoint& at);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

 signals:
  // A click on a row's status pop-up (with where to open the menu) or on its restore button.
  void statusPopUpClicked(const QModelIndex& index, const QPoint& globalBottomLeft);
  void restoreClicked(const QModelIndex& index);

 protected:
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

 private:
  AppState& ad_;
  QColor brand_{0x2f, 0x7d, 0xf6};
  int spinnerAngle_ = 0;
};

// The files list view: a search field and a status filter above the table of the user's files,
// with a message over the table while the list loads or when nothing is shown. The rows are the
// table model's; every decision is the controller's or the model's.
class QBFilesViewController : public QWidget {
  Q_OBJECT

 public:
  QBFilesViewController(AppState& ad, FilesListController& controller, QWidget* parent = nullptr);

  QTableView* tableView() const { return tableView_; }
  QLineEdit* searchField() const { return searchField_; }
  QComboBox* searchStatusPopUpButton() const { return searchStatusPopUpButton_; }
  QLabel* loadingMessage() const { return loadingMessage_; }
  QLabel* noFilesMessage() const { return noFilesMessage_; }
  QWidget* noFilesContainer() const { return noFilesContainer_; }

  void setBrandColor(const QColor& colour);

  // Shows the loading message, the empty-list message or the table.
  void refreshUI();
  void enableSearch(bool enabled);
  void showTableView();
  void setFocusOnTableView();
  void scrollToTop();
  // The first selected row, or -1.
  int selectedRow() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void placeOverlay();
  void showStatusMenu(const QModelIndex& index, const QPoint& globalBottomLeft);
  void updateSpinner();
  void updateSpinnerRects();

  AppState& ad_;
  FilesListController& controller_;
  QBFilesTableModel& model_;
  QBFilesItemDelegate* delegate_ = nullptr;
  QLineEdit* searchField_ = nullptr;
  QComboBox* searchStatusPopUpButton_ = nullptr;
  QTableView* tableView_ = nullptr;
  QWidget* noFilesContainer_ = nullptr;
  QLabel* loadingMessage_ = nullptr;
  QLabel* noFilesMessage_ = nullptr;
  QTimer* spinnerTimer_ = nullptr;
  QElapsedTimer spinnerClock_;
  QBFilePtr selectedBeforeReset_;
  // The rows under a row about to leave, drawn before it leaves, for its slide.
  struct PendingSlide {
    QPixmap rows;
    int top = 0;
    int height = 0;
  };
  PendingSlide pendingSlide_;
};
