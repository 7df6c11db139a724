/*
 * Lists the pending files as rows covered by cell widgets and turns drags into proposals that the
 * intake controller judges. Structural model changes lead to `reloadData`, which makes missing
 * cells and refills the rest; a selection change just restyles the cells. Drag moves and the final
 * drop build their proposal with the same function, so the target shown and the drop follow the
 * same reading of the pointer. `dropRow_` carries the decision to painting, and `draggedRange_` is
 * filled while a row drag started here is running.
 */
#include "intake/ui/QBFilesPendingTableView.h"

#include "intake/IntakeController.h"
#include "intake/PendingFilesModel.h"
#include "intake/ui/PendingFileCell.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {
const QString kRowType = QStringLiteral("QBFileURL");
const QString kEditorLibraryType = QString::fromLatin1(librarydrop::kEditorType);
const QString kUtf8PlainTextType = QStringLiteral("text/plain;charset=utf-8");
const QString kStringType = QStringLiteral("text/plain");

// Goes by the file name's extension and does not open the file, so it is cheap enough to run on
// each drag move. MXF is named separately because its type sits under "application/", not "audio/"
// or "video/".
bool isAudioOrMovie(const QUrl& url) {
  if (!url.isLocalFile()) return false;
  const QString name = QMimeDatabase().mimeTypeForFile(url.toLocalFile(), QMimeDatabase::MatchExtension).name();
  return name.startsWith(QLatin1String("audio/")) || name.startsWith(QLatin1String("video/")) ||
         name == QLatin1String("application/mxf");
}
// Each row is as high as its cell; the cell paints the row.
class RowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return {option.rect.width(), QBFilesPendingTableView::kRowHeight};
  }
  // Paints just the selection colour behind the cell. The base class is not called, or the model's
  // text would be drawn under the cell widget.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex&) const override {
    if (option.state.testFlag(QStyle::State_Selected)) painter->fillRect(option.rect, QColor(0x2f, 0x7f, 0xea));
  }
};
}  // namespace

QBFilesPendingTableView::QBFilesPendingTableView(IntakeController& intake, QWidget* parent)
    : QListView(parent), intake_(intake) {
  setObjectName(QStringLiteral("pendingFilesTable"));
  setModel(intake.pendingFilesModel());
  // The view does not take ownership of a delegate; the parent given here frees it.
  setItemDelegate(new RowDelegate(this));
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(false);  // drawn here, where the controller put the target
  setDragDropMode(QAbstractItemView::DragDrop);
  setDefaultDropAction(Qt::MoveAction);
  setUniformItemSizes(true);
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The light look whatever the window's: dark text on light rows.
  QPalette light = palette();
  light.setColor(QPalette::Base, QColor(0xf4, 0xf4, 0xf5));
  light.setColor(QPalette::Text, Qt::black);
  light.setColor(QPalette::WindowText, Qt::black);
  setPalette(light);
  QAbstractItemModel* rows = model();
  // Connected after `setModel`, so the list's own handlers for these signals run first and
  // `reloadData` finds the rows already updated.
  connect(rows, &QAbstractItemModel::modelReset, this, &QBFilesPendingTableView::reloadData);
  connect(rows, &QAbstractItemModel::rowsInserted, this, &QBFilesPendingTableView::reloadData);
  connect(rows, &QAbstractItemModel::rowsRemoved, this, &QBFilesPendingTableView::reloadData);
  connect(rows, &QAbstractItemModel::rowsMoved, this, &QBFilesPendingTableView::reloadData);
  connect(rows, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& first, const QModelIndex& last) {
    for (int row = first.row(); row <= last.row(); ++row)
      if (auto* cell = cellAt(row)) cell->fill(model()->index(row, 0), selectionModel()->isRowSelected(row));
  });
}

PendingFilesModel* QBFilesPendingTableView::pendingModel() const { return intake_.pendingFilesModel(); }

// Null for a row outside the model and for a row whose cell is not made yet, so callers test the
// result.
QBTableCellViewFilePending* QBFilesPendingTableView::cellAt(int row) const {
  return qobject_cast<QBTableCellViewFilePending*>(indexWidget(model()->index(row, 0)));
}

void QBFilesPendingTableView::reloadData() {
  // The rows are placed before their cells, so a new cell lands on its own row at once.
  executeDelayedItemsLayout();
  for (int row = 0; row < model()->rowCount(); ++row) {
    const QModelIndex index = model()->index(row, 0);
    auto* cell = cellAt(row);
    if (!cell) {
      cell = new QBTableCellViewFilePending;
      cell->setFixedHeight(kRowHeight);
      // The view owns the cell from here on and keeps it tied to the row's index.
      setIndexWidget(index, cell);
      // Emitted before the first `fill`, so the owner has connected the controls by the time the
      // cell gets its content.
      emit cellCreated(cell);
    } else {
      cell->prepareForReuse();
    }
    cell->fill(index, selectionModel()->isRowSelected(row));
  }
  updateEditorGeometries();
}

QList<int> QBFilesPendingTableView::selectedRowsInOrder() const {
  QList<int> rows;
  for (const QModelIndex& index : selectionModel()->selectedRows()) rows.append(index.row());
  // The selection model promises no order. Sorting puts the topmost row first, which the drag
  // picture and the audio panel rely on when they take `first()`.
  std::sort(rows.begin(), rows.end());
  return rows;
}

void QBFilesPendingTableView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  QListView::selectionChanged(selected, deselected);
  for (int row = 0; row < model()->rowCount(); ++row)
    if (auto* cell = cellAt(row)) cell->updateTextFieldAppearance(selectionModel()->isRowSelected(row) ? 1 : 2);
}

QList<QUrl> QBFilesPendingTableView::mediaUrls(const QMimeData* mime) {
  QList<QUrl> urls;
  if (!mime->hasUrls()) return urls;
  for (const QUrl& url : mime->urls())
    if (isAudioOrMovie(url)) urls.append(url);
  return urls;
}

pendinglist::DropProposal QBFilesPendingTableView::proposalFor(const QMimeData* mime, QObject* source,
                                                               const QPoint& position) const {
  pendinglist::DropProposal proposal;
  proposal.fromThisTable = source == this || draggedRange_.length > 0;
  proposal.dragged = draggedRange_;
  proposal.hasRowData = mime->hasFormat(kRowType);
  // A drag of nothing but text files gives true here and a media count of 0, which sets it apart
  // from a drag without files.
  proposal.hasFileUrls = mime->hasUrls();
  proposal.mediaUrlCount = int(mediaUrls(mime).size());
  proposal.hasEditorLibrary = mime->hasFormat(kEditorLibraryType);
  // Between rows: the row whose upper half is under the pointer, or the one after it.
  const QModelIndex under = indexAt(position);
  // Below the last row, or over an empty list, the proposal is the end: with three rows, row 3.
  if (!under.isValid()) {
    proposal.proposedRow = model()->rowCount();
  } else {
    const QRect rect = visualRect(under);
    // With row 0 at the top of the viewport and 76 high, its centre is at 37: a pointer at y 30
    // proposes row 0, one at y 50 proposes row 1.
    proposal.proposedRow = position.y() < rect.center().y() ? under.row() : under.row() + 1;
  }
  proposal.operation = pendinglist::DropOperation::Above;
  return proposal;
}

void QBFilesPendingTableView::startDrag(Qt::DropActions) {
  const QList<int> rows = selectedRowsInOrder();
  if (rows.isEmpty()) return;
  auto* mime = new QMimeData;
  mime->setData(kRowType, pendinglist::encodeRowIndexes(rows));
  // Must come before `exec`, which runs its own event loop and delivers this drag's move and drop
  // events here before it returns. `endRowDrag` follows whatever the outcome.
  beginRowDrag(rows);
  auto* drag = new QDrag(this);
  drag->setMimeData(mime);
  if (auto* cell = cellAt(rows.first())) drag->setPixmap(cell->grab());
  drag->exec(Qt::MoveAction);
  endRowDrag();
}

void QBFilesPendingTableView::validate(QDropEvent* event) {
  const pendinglist::DropDecision decision =
      intake_.validateDrop(proposalFor(event->mimeData(), event->source(), event->position().toPoint()));
  if (decision.operation == pendinglist::kDragNone) {
    dropRow_.reset();
    event->ignore();
  } else {
    // Whole-table targets are stored as -1, since a line has no place there; an empty optional
    // means nothing is drawn.
    dropRow_ = decision.targetOperation == pendinglist::DropOperation::On ? -1 : decision.targetRow;
    event->setDropAction(decision.operation == pendinglist::kDragMove ? Qt::MoveAction : Qt::CopyAction);
    event->accept();
  }
  viewport()->update();
}

void QBFilesPendingTableView::dragEnterEvent(QDragEnterEvent* event) { validate(event); }

void QBFilesPendingTableView::dragMoveEvent(QDragMoveEvent* event) { validate(event); }

void QBFilesPendingTableView::dragLeaveEvent(QDragLeaveEvent*) {
  dropRow_.reset();
  viewport()->update();
  emit draggingExited();
  reloadData();
}

void QBFilesPendingTableView::dropEvent(QDropEvent* event) {
  const QMimeData* mime = event->mimeData();
  const pendinglist::DropProposal proposal = proposalFor(mime, event->source(), event->position().toPoint());
  // Decided afresh at the drop, with the position the drop itself reports.
  const pendinglist::DropDecision decision = intake_.validateDrop(proposal);
  dropRow_.reset();
  viewport()->update();
  if (decision.operation == pendinglist::kDragNone) {
    event->ignore();
    return;
  }
  // Own rows come first, so a drag that carries both rows and URLs and began here only moves rows.
  if (proposal.fromThisTable && proposal.hasRowData) {
    if (const auto rows = pendinglist::decodeRowIndexes(mime->data(kRowType))) intake_.acceptRowDrop(*rows, proposal.proposedRow);
  } else if (proposal.hasFileUrls) {
    // An empty list has no row to insert before, so the controller gets -1.
    intake_.acceptFileDrop(mediaUrls(mime), model()->rowCount() == 0 ? -1 : decision.targetRow);
  } else if (proposal.hasEditorLibrary) {
    librarydrop::Pasteboard pasteboard;
    pasteboard.editorData = mime->data(kEditorLibraryType);
    // The plain-text types are read only when the editor's type holds no text.
    if (mime->hasFormat(kUtf8PlainTextType)) pasteboard.plainText = mime->data(kUtf8PlainTextType);
    if (mime->hasFormat(kStringType)) pasteboard.stringText = mime->data(kStringType);
    intake_.acceptEditorLibraryDrop(pasteboard);
  }
  // A move is done here; the source must not remove anything itself.
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void QBFilesPendingTableView::paintEvent(QPaintEvent* event) {
  QListView::paintEvent(event);
  if (!dropRow_) return;
  QPainter painter(viewport());
  painter.setPen(QPen(QColor(0x2f, 0x7f, 0xea), 2));
  if (*dropRow_ < 0) {
    // Drawn one pixel in, so the two-pixel pen is not cut off at the viewport's edge.
    painter.drawRect(viewport()->rect().adjusted(1, 1, -1, -1));
    return;
  }
  const int rows = model()->rowCount();
  // A target past the last row has no rectangle of its own, so the line goes just under the last
  // one: with three rows of 76 from y 0, target 3 gives 227 + 1 = 228.
  const int y = *dropRow_ < rows ? visualRect(model()->index(*dropRow_, 0)).top()
                                 : (rows > 0 ? visualRect(model()->index(rows - 1, 0)).bottom() + 1 : 0);
  painter.drawLine(0, y, viewport()->width(), y);
}

#include "moc_QBFilesPendingTableView.cpp"
