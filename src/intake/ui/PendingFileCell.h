#pragma once

#include "model/QBModelFwd.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QModelIndex;
class QProgressBar;
class QTimer;

// A small turning arc: a row's waveform analysis, and the action bar's.
class SpinnerIndicator : public QWidget {
  Q_OBJECT

 public:
  explicit SpinnerIndicator(QWidget* parent = nullptr);
  void startAnimation();
  void stopAnimation();
  bool isAnimating() const;
  QSize sizeHint() const override { return {16, 16}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QTimer* timer_;
  int angle_ = 0;
};

// One row of the pending-files table: thumbnail, name, type, duration, the three options, the
// warning icon, the waveform spinner and the sending status with its bar.
class QBTableCellViewFilePending : public QWidget {
  Q_OBJECT

 public:
  explicit QBTableCellViewFilePending(QWidget* parent = nullptr);

  // The row's values from the pending-files model; `selected` gives the text colours.
  void fill(const QModelIndex& index, bool selected);
  // Between uses: no file, the option controls shown, the bar hidden.
  void prepareForReuse();
  // 1: the light greys of a selected row (white level 0.9); 2: the others' (0.372); any other
  // value changes nothing.
  void updateTextFieldAppearance(int type);

  QBFilePendingPtr filePending() const { return filePending_; }

  QLabel* imageView = nullptr;
  QLineEdit* textField = nullptr;
  QLabel* audioErrorDisplay = nullptr;
  QLabel* detailsDisplay = nullptr;
  QComboBox* diarizationPopup = nullptr;
  QLabel* durationDisplay = nullptr;
  QComboBox* languagePopup = nullptr;
  SpinnerIndicator* makingWaveformIndicator = nullptr;
  QProgressBar* processingProgressBar = nullptr;
  QCheckBox* removeProfanitiesButton = nullptr;
  QLabel* timeAndProcessingStatus = nullptr;

 signals:
  // The user's changes; `optionHeld` when Alt was down (every row then).
  void languageChosen(const QBFilePendingPtr& file, const QString& code, bool optionHeld);
  void diarizationChosen(const QBFilePendingPtr& file, bool on, bool optionHeld);
  void removeProfanitiesChosen(const QBFilePendingPtr& file, bool on, bool optionHeld);
  // Name editing ended other than by Escape.
  void nameEdited(const QBFilePendingPtr& file, const QString& name);
  // Asked before name editing begins; `allowed` set by the receiver.
  void nameEditingMayBegin(bool* allowed);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QBFilePendingPtr filePending_;
  bool filling_ = false;
  bool nameCancelled_ = false;
};
