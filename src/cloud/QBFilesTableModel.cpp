/*
 * Filters the application's files by name text and status into one shown list and serves it to a
 * table view, one file per row in a single column. A new text or filter rebuilds the list inside a
 * model reset, while insertFileSorted and removeFile change one row and reloadFile announces one
 * as changed. The rows hold the same shared file objects as AppState, so data() reads their
 * present values each time the view asks. The refresh signal after a rebuild, and the clearing
 * done by resetSearch, are posted to the main queue and run later.
 */
#include "cloud/QBFilesTableModel.h"

#include "state/AppState.h"
#include "cloud/MediaFileHelpers.h"
#include "model/QBFile.h"
#include "model/QBTimeConversions.h"
#include "platform/system/MainQueue.h"

#include <QImage>

QBFilesTableModel::QBFilesTableModel(AppState& ad, QObject* parent) : QAbstractTableModel(parent), ad_(ad) {}

int QBFilesTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(filesSearchResults_.size());
}

int QBFilesTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 1; }

QBFilePtr QBFilesTableModel::fileAtRow(int row) const {
  if (row < 0 || row >= static_cast<int>(filesSearchResults_.size())) return nullptr;
  return filesSearchResults_[static_cast<size_t>(row)];
}

// Files are compared by pointer, not by content: a second object describing the same file counts
// as not shown.
int QBFilesTableModel::rowOfFile(const QBFilePtr& file) const {
  if (!file) return -1;
  for (size_t i = 0; i < filesSearchResults_.size(); ++i)
    if (filesSearchResults_[i] == file) return static_cast<int>(i);
  return -1;
}

QVariant QBFilesTableModel::data(const QModelIndex& index, int role) const {
  const QBFilePtr file = index.isValid() ? fileAtRow(index.row()) : nullptr;
  if (!file) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return file->name();
    case FileRole:
      return QVariant::fromValue(file);
    case StatusRole:
      return QVariant::fromValue<qint64>(file->status());
    case DeletedRole:
      return file->deleted() > 0;
    case ProcessingRole:
      return showsSpinner(file);
    case DurationTextRole:
      return qbtime::timeAsHMSTextFromMilliseconds(file->duration());
    case TypeTextRole:
      return MediaFileHelpers::getUIStringForFileType(file->fileType());
    case TypeToolTipRole:
      return filesList::typeToolTip(*file);
    case VersionBadgeRole:
      return file->appVersion() <= 3;
    case CaptionBadgeRole:
      // Any other caption type becomes an empty string, which the delegate takes as no badge.
      return file->captionType() == QLatin1String("open") || file->captionType() == QLatin1String("closed")
                 ? file->captionType()
                 : QString();
    case CaptionBadgeToolTipRole:
      if (file->captionType() == QLatin1String("open")) return tr("Open captions");
      if (file->captionType() == QLatin1String("closed")) return tr("Closed captions");
      return QString();
    case ThumbnailRole:
      return file->thumbnail() ? *file->thumbnail() : QImage();
    case StatusToolTipRole:
      return file->serviceMessage();
    default:
      return {};
  }
}

Qt::ItemFlags QBFilesTableModel::flags(const QModelIndex& index) const {
  const QBFilePtr file = index.isValid() ? fileAtRow(index.row()) : nullptr;
  if (!file) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled;
  if (filesList::rowIsSelectable(*file)) f |= Qt::ItemIsSelectable;
  if (filesList::nameIsEditable(*file)) f |= Qt::ItemIsEditable;
  return f;
}

bool QBFilesTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  const QBFilePtr file = index.isValid() ? fileAtRow(index.row()) : nullptr;
  if (!file || role != Qt::EditRole || !filesList::nameIsEditable(*file)) return false;
  // The typed text goes to the handler and is not stored here. The dataChanged below makes the row
  // read name() again, so a rename that was not carried out shows the old name.
  if (renameHandler_) renameHandler_(file, value.toString());
  emit dataChanged(index, index);
  return true;
}

void QBFilesTableModel::setSearchText(const QString& text) {
  if (text == searchText_) return;
  searchText_ = text;
  searchForFile();
}

void QBFilesTableModel::changeStatusSearch(qint64 tag) {
  searchStatus_ = tag;
  searchForFile();
}

void QBFilesTableModel::searchForFile() {
  beginResetModel();
  filesSearchResults_.clear();
  opening_.reset();
  // Nothing is sorted here: rows keep the order of AppState::files(), and insertFileSorted relies
  // on that order being newest first.
  for (const QBFilePtr& file : ad_.files())
    if (file && filesList::fileMatches(*file, searchText_, searchStatus_)) filesSearchResults_.push_back(file);
  endResetModel();
  // The view's refresh runs after the caller's own update is over.
  MainQueue::post(this, [this] { emit refreshUIRequested(); });
}

void QBFilesTableModel::resetSearch() {
  if (searchText_.isEmpty() && searchStatus_ == filesList::kFilterAll) return;
  // The check above is made now but the clearing happens on a later turn, so until then
  // searchText() and searchStatus() still give the old values.
  MainQueue::post(this, [this] {
    searchText_.clear();
    searchStatus_ = filesList::kFilterAll;
    emit searchControlsReset();
    searchForFile();
  });
}

void QBFilesTableModel::insertFileSorted(const QBFilePtr& file) {
  if (!file || isShown(file)) return;
  // Starts as "append" and stays so when every shown file is newer. With lastOpened values 90, 70,
  // 50, a file with 70 gets index 1, before its equal, and one with 40 gets index 3. The search
  // text and filter are not consulted.
  size_t at = filesSearchResults_.size();
  for (size_t i = 0; i < filesSearchResults_.size(); ++i) {
    if (filesSearchResults_[i]->lastOpened() <= file->lastOpened()) {
      at = i;
      break;
    }
  }
  beginInsertRows({}, static_cast<int>(at), static_cast<int>(at));
  filesSearchResults_.insert(filesSearchResults_.begin() + static_cast<std::ptrdiff_t>(at), file);
  endInsertRows();
}

void QBFilesTableModel::removeFile(const QBFilePtr& file) {
  const int row = rowOfFile(file);
  if (row < 0) return;
  beginRemoveRows({}, row, row);
  filesSearchResults_.erase(filesSearchResults_.begin() + row);
  endRemoveRows();
}

void QBFilesTableModel::reloadFile(const QBFilePtr& file) {
  const int row = rowOfFile(file);
  if (row < 0) return;
  // Cleared before the signal, because listeners to dataChanged ask showsSpinner at once and would
  // otherwise still count this file as opening.
  if (opening_.lock() == file) opening_.reset();
  emit dataChanged(index(row, 0), index(row, 0));
}

void QBFilesTableModel::startOpeningSpinner(int row) {
  if (row < 0 || row >= static_cast<int>(filesSearchResults_.size())) return;
  // One file at a time can be opening, so this replaces an earlier one. The pointer is weak and
  // does not keep the file alive.
  opening_ = filesSearchResults_[size_t(row)];
  emit dataChanged(index(row, 0), index(row, 0));
}

bool QBFilesTableModel::showsSpinner(const QBFilePtr& file) const {
  return file && (file->status() == filesList::kStatusProcessing || opening_.lock() == file);
}

filesList::Presentation QBFilesTableModel::presentation() const {
  return filesList::presentation(ad_.userFilesStillToLoad(), rowCount(), searchText_, searchStatus_);
}

#include "moc_QBFilesTableModel.cpp"
