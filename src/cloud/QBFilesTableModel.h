#pragma once

#include "cloud/FilesListRules.h"
#include "model/QBModelFwd.h"

#include <QAbstractTableModel>
#include <QString>

#include <functional>
#include <vector>

class AppState;

// The files list as the view shows it: `filesSearchResults`, the files of AppState::files() that
// meet the name search and the status filter, newest `lastOpened` first, one row each. It owns
// the search text and the filter; the view only reflects them. Rows of files below status 30 are
// not selectable. Texts are given as plain strings; nothing here is rich text.
class QBFilesTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Role {
    FileRole = Qt::UserRole + 1,  // QBFilePtr (as a QVariant of std::shared_ptr)
    StatusRole,                   // qint64
    DeletedRole,                  // bool
    ProcessingRole,               // bool: status 20, shown with a running spinner
    DurationTextRole,             // QString, hours/minutes/seconds
    TypeTextRole,                 // QString
    TypeToolTipRole,              // QString
    VersionBadgeRole,             // bool: transcribed with version 3 or earlier
    CaptionBadgeRole,             // QString: "open", "closed" or empty
    CaptionBadgeToolTipRole,      // QString
    ThumbnailRole,                // QImage, or a null QImage for the placeholder
    StatusToolTipRole,            // QString: why the service keeps the file waiting, or empty
  };

  explicit QBFilesTableModel(AppState& ad, QObject* parent = nullptr);

  // Table.
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // Editing the name (Qt::EditRole) asks for the rename; the row shows what the file then holds.
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

  const std::vector<QBFilePtr>& filesSearchResults() const { return filesSearchResults_; }
  QBFilePtr fileAtRow(int row) const;
  int rowOfFile(const QBFilePtr& file) const;  // -1 when not shown
  bool isShown(const QBFilePtr& file) const { return rowOfFile(file) >= 0; }

  qint64 searchStatus() const { return searchStatus_; }
  const QString& searchText() const { return searchText_; }
  // Both rebuild the shown list.
  void setSearchText(const QString& text);
  void changeStatusSearch(qint64 tag);

  // Rebuilds the shown list from AppState::files(), then asks for a refresh on the next turn.
  void searchForFile();
  // With a search text or a filter: clears both (the view empties its field and picks the filter
  // item of tag 0) and rebuilds the shown list on the next turn. Otherwise nothing.
  void resetSearch();
  // Inserts a file before the first shown file whose lastOpened is not newer than its own.
  void insertFileSorted(const QBFilePtr& file);
  void removeFile(const QBFilePtr& file);
  // The row of this file shows it again (its status, name or deletion changed).
  void reloadFile(const QBFilePtr& file);
  // The shown file at `row` (when inside the list) turns its spinner while it opens, until its row
  // is shown again (reloadFile or a rebuild of the list), which stops it unless it is processing.
  void startOpeningSpinner(int row);
  // Whether the file's row shows a turning spinner: processing, or opening.
  bool showsSpinner(const QBFilePtr& file) const;

  // Which of loading / empty / list the view shows, and the empty list's message.
  filesList::Presentation presentation() const;

  // Called with the file and the typed text when a name edit is committed.
  void setRenameHandler(std::function<void(const QBFilePtr&, const QString&)> handler) {
    renameHandler_ = std::move(handler);
  }

 signals:
  // The view shows its messages or its table for presentation().
  void refreshUIRequested();
  // The search field and the status filter are enabled or disabled together.
  void enableSearchRequested(bool enabled);
  // The search was reset: the view empties its field and selects the filter item with tag 0.
  void searchControlsReset();

 private:
  AppState& ad_;
  std::vector<QBFilePtr> filesSearchResults_;
  qint64 searchStatus_ = filesList::kFilterAll;
  QString searchText_;
  std::weak_ptr<QBFile> opening_;
  std::function<void(const QBFilePtr&, const QString&)> renameHandler_;
};

