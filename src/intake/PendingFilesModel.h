#pragma once

#include "model/QBModelFwd.h"

#include <QAbstractListModel>
#include <QHash>

class AppState;

// The rows of the pending-files table: AppState::filesPending, one row per file in order. The
// controller tells it of changes (reset, one row, a move); the file processor's row reports (status
// text, bar, hidden controls) are kept here per file until the file leaves the list.
class PendingFilesModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role {
    NameRole = Qt::UserRole + 1,  // also Qt::DisplayRole and Qt::EditRole
    DurationTextRole,            // hours, minutes and seconds
    DetailsTextRole,             // the file type's name
    DetailsToolTipRole,
    LanguageIndexRole,           // -1 for a code not in the list
    DiarizationIndexRole,        // 0 or 1
    RemoveProfanitiesRole,       // bool
    ProfanitiesEnabledRole,      // bool: English only
    PopupsEnabledRole,           // bool: not while sending
    NameEditableRole,            // bool
    StatusTextRole,              // "Converting", "Uploading", "Pending" or empty
    ProgressRole,                // double 0…1, or invalid while the bar is hidden
    ControlsHiddenRole,          // bool: the option controls hide while the file is sent
    AudioErrorRole,              // bool
    GeneratingWaveformsRole,     // bool
    ThumbnailRole,               // QImage, or invalid
    UuidRole,
  };

  explicit PendingFilesModel(AppState& ad, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // The name as edited (the formatter's rule applies; a refused name changes nothing).
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QHash<int, QByteArray> roleNames() const override;

  QBFilePendingPtr fileAt(int row) const;
  int rowOf(const QBFilePendingPtr& file) const;

  // The list changed as a whole / one file's values changed / every row changed.
  void reload();
  void fileChanged(const QBFilePendingPtr& file);
  void allRowsChanged();
  // Moves the file at `from` to `to` in AppState::filesPending, as one row move.
  void moveFile(int from, int to);

  // The file processor's reports.
  void setStatusText(const QBFilePendingPtr& file, const QString& text);
  void setProgress(const QBFilePendingPtr& file, double value);
  void hideControls(const QBFilePendingPtr& file);
  // A run ended: files still listed show their controls and preview position again.
  void clearReports();

 private:
  struct RowReport {
    QString status;
    double progress = -1;  // < 0: bar hidden
    bool controlsHidden = false;
  };
  AppState& ad_;
  QHash<const QBFilePending*, RowReport> reports_;
};
