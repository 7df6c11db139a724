#pragma once

#include "intake/PendingListRules.h"

#include <QListView>
#include <QUrl>

class IntakeController;
class PendingFilesModel;
class QBTableCellViewFilePending;

// The pending-files table: one QBTableCellViewFilePending per row of the pending-files model. It
// takes three kinds of drop, in this order of preference: files ("text/uri-list", only audio and
// movie files count), its own rows ("QBFileURL", the row indexes as JSON) and an editor library
// ("com.apple.finalcutpro.xml"). Whether a drop is taken, and what it does, the intake controller
// decides; rows dragged inside the table only move.
class QBFilesPendingTableView : public QListView {
  Q_OBJECT

 public:
  static constexpr int kRowHeight = 76;

  QBFilesPendingTableView(IntakeController& intake, QWidget* parent = nullptr);

  // Every row refilled from the model (and the cells made for new rows).
  void reloadData();
  QBTableCellViewFilePending* cellAt(int row) const;
  QList<int> selectedRowsInOrder() const;
  // The drop proposal of a drag of `mime` at `position` (viewport coordinates).
  pendinglist::DropProposal proposalFor(const QMimeData* mime, QObject* source, const QPoint& position) const;
  // The audio and movie files among the URLs, by their extensions' types.
  static QList<QUrl> mediaUrls(const QMimeData* mime);
  pendinglist::DraggedRange internalDraggedRange() const { return draggedRange_; }
  // A row drag of this table begins / ends (however it ended). While one runs, drops carrying
  // rows are this table's own.
  void beginRowDrag(const QList<int>& rows) { draggedRange_ = pendinglist::draggedRange(rows); }
  void endRowDrag() { draggedRange_ = {}; }

 signals:
  // A drag left without dropping.
  void draggingExited();
  // A cell was made: its owner connects its controls.
  void cellCreated(QBTableCellViewFilePending* cell);

 protected:
  void startDrag(Qt::DropActions supportedActions) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

 private:
  void validate(QDropEvent* event);
  PendingFilesModel* pendingModel() const;

  IntakeController& intake_;
  pendinglist::DraggedRange draggedRange_;
  // The drop target being shown: a line above `dropRow_`, or the whole table (-1).
  std::optional<int> dropRow_;
};
