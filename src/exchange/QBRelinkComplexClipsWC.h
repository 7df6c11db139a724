#pragma once

#include "exchange/library/RelinkClips.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QPushButton;
class QTableWidget;

// The sheet pairing unmatched editor clips with transcribed files: one row per file, its clip
// chosen in a pop-up ("Not Set" first, then the clips in the drop's order). A clip chosen in a
// second row leaves the first. Export answers every row's choice, Cancel nothing.
class QBRelinkComplexClipsWC : public QDialog {
  Q_OBJECT

 public:
  using Done = std::function<void(std::optional<std::vector<int>>)>;
  QBRelinkComplexClipsWC(const relinkclips::Request& request, Done done, QWidget* parent = nullptr);

  QTableWidget* tableView() const { return tableView_; }
  // The pop-up of a row's clip column.
  QComboBox* popup(int row) const;
  QPushButton* exportButton() const { return exportButton_; }
  QPushButton* cancelButton() const { return cancelButton_; }

  void didChangeClipPopup(int row, int clip);
  void didPressExportRelinkedFilesButton();
  void didPressCancelButton();

 private:
  void finish(std::optional<std::vector<int>> choices);

  relinkclips::Pairing pairing_;
  Done done_;
  QTableWidget* tableView_ = nullptr;
  QPushButton* exportButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
};
