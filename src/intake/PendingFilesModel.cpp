/*
 * Presents the pending files held by AppState as a flat Qt list model and lays per-file sending
 * reports over them. A cell's value comes from the file, from pendinglist::rowLook or from the
 * report in reports_, and a report's status text wins over the computed one. Code that changes the
 * list or a file elsewhere has to call reload, fileChanged or allRowsChanged afterwards, whereas
 * moveFile and setData change the data and notify the views themselves.
 */
#include "intake/PendingFilesModel.h"

#include "state/AppState.h"
#include "cloud/MediaFileHelpers.h"
#include "intake/PendingListRules.h"
#include "intake/QBFileProcessor.h"
#include "model/QBFilePending.h"
#include "model/QBTimeConversions.h"
#include <QImage>

PendingFilesModel::PendingFilesModel(AppState& ad, QObject* parent) : QAbstractListModel(parent), ad_(ad) {}

int PendingFilesModel::rowCount(const QModelIndex& parent) const {
  // A flat list has no children, so a valid parent has to report zero rows.
  return parent.isValid() ? 0 : static_cast<int>(ad_.filesPending().size());
}

QBFilePendingPtr PendingFilesModel::fileAt(int row) const {
  const auto& files = ad_.filesPending();
  // The row of an invalid index is -1, so callers can pass index.row() unchecked and test for
  // null.
  return row >= 0 && row < static_cast<int>(files.size()) ? files[row] : nullptr;
}

int PendingFilesModel::rowOf(const QBFilePendingPtr& file) const {
  const auto& files = ad_.filesPending();
  const auto it = std::find(files.begin(), files.end(), file);
  // The null test covers the whole condition: a null argument gives -1 even if the list holds a
  // null entry that find would match.
  return it == files.end() || !file ? -1 : static_cast<int>(it - files.begin());
}

QVariant PendingFilesModel::data(const QModelIndex& index, int role) const {
  const QBFilePendingPtr file = fileAt(index.row());
  if (!file || index.parent().isValid()) return {};
  const bool processing = ad_.fileProcessor() && ad_.fileProcessor()->isProcessing();
  const pendinglist::RowLook look = pendinglist::rowLook(*file, processing);
  const auto report = reports_.constFind(file.get());
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case NameRole:
      return file->name();
    case DurationTextRole:
      return qbtime::timeAsHMSTextFromMilliseconds(file->duration());
    case DetailsTextRole:
      return MediaFileHelpers::getUIStringForFileType(file->fileType());
    case DetailsToolTipRole:
      return look.detailsToolTip;
    case LanguageIndexRole:
      return look.languageIndex;
    case DiarizationIndexRole:
      return look.diarizationIndex;
    case RemoveProfanitiesRole:
      return file->removeProfanities();
    case ProfanitiesEnabledRole:
      return look.profanitiesEnabled;
    case PopupsEnabledRole:
      return look.popupsEnabled;
    case NameEditableRole:
      return look.nameEditable;
    case StatusTextRole:
      // The file being sent shows its own status; the others behind it read "Pending".
      if (report != reports_.constEnd() && !report->status.isEmpty()) return report->status;
      return look.statusText;
    case ProgressRole:
      // Zero is a real value and shows an empty bar; a negative one gives an invalid variant,
      // which stands for no bar.
      if (report != reports_.constEnd() && report->progress >= 0) return report->progress;
      return {};
    case ControlsHiddenRole:
      return report != reports_.constEnd() && report->controlsHidden;
    case AudioErrorRole:
      return file->audioError();
    case GeneratingWaveformsRole:
      return file->isGeneratingWaveforms();
    case ThumbnailRole:
      if (file->thumbnail()) return *file->thumbnail();
      return {};
    case UuidRole:
      return file->uuid();
    default:
      return {};
  }
}

Qt::ItemFlags PendingFilesModel::flags(const QModelIndex& index) const {
  const QBFilePendingPtr file = fileAt(index.row());
  // Only the area outside the rows accepts drops. Rows lack the drop flag, so a drop lands between
  // them and not on one.
  if (!file) return Qt::ItemIsDropEnabled;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
  const bool processing = ad_.fileProcessor() && ad_.fileProcessor()->isProcessing();
  if (pendinglist::rowLook(*file, processing).nameEditable) f |= Qt::ItemIsEditable;
  return f;
}

bool PendingFilesModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  const QBFilePendingPtr file = fileAt(index.row());
  if (!file || (role != Qt::EditRole && role != NameRole)) return false;
  const QString name = value.toString();
  if (!pendinglist::isSafeFileName(name)) return false;
  file->setName(name);
  // No roles are named, so views refresh everything in the row, including texts derived from the
  // name.
  emit dataChanged(index, index);
  return true;
}

QHash<int, QByteArray> PendingFilesModel::roleNames() const {
  QHash<int, QByteArray> names = QAbstractListModel::roleNames();
  names.insert(NameRole, "name");
  names.insert(StatusTextRole, "status");
  names.insert(ProgressRole, "progress");
  return names;
}

void PendingFilesModel::reload() {
  beginResetModel();
  // Reports of files that left the list go with them.
  for (auto it = reports_.begin(); it != reports_.end();) {
    // The stored key is only compared by address and not dereferenced, so it may outlive its file
    // until this loop removes it.
    const bool listed = std::any_of(ad_.filesPending().begin(), ad_.filesPending().end(),
                                    [&](const QBFilePendingPtr& f) { return f.get() == it.key(); });
    it = listed ? std::next(it) : reports_.erase(it);
  }
  endResetModel();
}

void PendingFilesModel::fileChanged(const QBFilePendingPtr& file) {
  const int row = rowOf(file);
  if (row < 0) return;
  emit dataChanged(index(row), index(row));
}

void PendingFilesModel::allRowsChanged() {
  if (rowCount() == 0) return;
  emit dataChanged(index(0), index(rowCount() - 1));
}

void PendingFilesModel::setStatusText(const QBFilePendingPtr& file, const QString& text) {
  if (!file) return;
  // The subscript creates a default report when there is none, so a status text alone leaves
  // progress at -1 and the bar hidden. The report is stored even if the file is not listed;
  // fileChanged then simply does nothing.
  reports_[file.get()].status = text;
  fileChanged(file);
}

void PendingFilesModel::setProgress(const QBFilePendingPtr& file, double value) {
  if (!file) return;
  reports_[file.get()].progress = value;
  fileChanged(file);
}

void PendingFilesModel::hideControls(const QBFilePendingPtr& file) {
  if (!file) return;
  reports_[file.get()].controlsHidden = true;
  fileChanged(file);
}

void PendingFilesModel::moveFile(int from, int to) {
  // Works on a copy that is handed back between beginMoveRows and endMoveRows, so views see the
  // list change inside the announced move.
  std::vector<QBFilePendingPtr> files = ad_.filesPending();
  const int n = static_cast<int>(files.size());
  // Besides bad rows, a move onto itself must stop here, because Qt refuses it in beginMoveRows
  // and endMoveRows must not follow a refused begin.
  if (from < 0 || from >= n || to < 0 || to >= n || from == to) return;
  // The model's destination is the row before which the moved row lands, counted before the move.
  beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
  // Moving row 1 to 3 announces destination 4, while moving 3 to 1 announces 1. applyRowMoves
  // takes the final index instead, because it erases before it inserts.
  pendinglist::applyRowMoves(files, {{from, to}});
  ad_.setFilesPending(std::move(files));
  endMoveRows();
}

void PendingFilesModel::clearReports() {
  if (reports_.isEmpty()) return;
  reports_.clear();
  allRowsChanged();
}

#include "moc_PendingFilesModel.cpp"
