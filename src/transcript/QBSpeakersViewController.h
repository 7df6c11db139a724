#pragma once

#include "state/StateTypes.h"
#include "transcript/SpeakersPanelRules.h"
#include "widgets/Appearance.h"
#include "widgets/PanelViews.h"
#include "widgets/Popover.h"

#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <functional>
#include <vector>

class AppState;
class QBSpeakerColorButton;
class QBSpeakerNameBackground;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QVBoxLayout;
class SpeakersController;

// A speaker's name in its row: Escape puts the speaker's name back and gives the focus away.
class QBSpeakerNameField : public QLineEdit {
  Q_OBJECT

 public:
  using QLineEdit::QLineEdit;

 signals:
  void cancelled();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// One speaker's row, 35 points high: the editable name on a tab of the speaker's colour, the
// colour button (which opens the colour popover) and the number of the speaker's ranges over it.
class QBTableCellViewSpeaker : public QWidget {
  Q_OBJECT

 public:
  explicit QBTableCellViewSpeaker(QWidget* parent = nullptr);

  // Shows `speaker` (`colour` its display colour); `editable` makes the name editable and the
  // colour button enabled.
  void configure(const QBSpeakerPtr& speaker, const QColor& colour, bool editable);
  // The count alone (a resync changes it without touching the rest).
  void setRangeCount(qint64 count);
  void setEditingAllowed(bool allowed);
  const QBSpeakerPtr& speaker() const { return speaker_; }

  QBSpeakerNameField* nameField() const { return nameField_; }
  QBSpeakerColorButton* colorButton() const { return colorButton_; }
  QLabel* rangeCountDisplay() const { return rangeCount_; }
  int rangeCountVerticalOffset() const { return countOffset_; }

 signals:
  // The name edit ended with `text` (untrimmed).
  void nameEditEnded(const QBSpeakerPtr& speaker, const QString& text);
  void nameEditCancelled(const QBSpeakerPtr& speaker);
  void colorButtonPressed(const QBSpeakerPtr& speaker);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  QBSpeakerPtr speaker_;
  QBSpeakerNameBackground* background_ = nullptr;
  QBSpeakerNameField* nameField_ = nullptr;
  QBSpeakerColorButton* colorButton_ = nullptr;
  QLabel* rangeCount_ = nullptr;
  int countOffset_ = -1;
};

// The speakers' rows, one cell per row of the panel's list model, kept in step with the model's
// inserts, removals, moves and resets, so a cell (and an edit in it) follows its speaker. Keys are
// not the table's: they go on to the panel and the window.
class QBSpeakersTableView : public QScrollArea {
  Q_OBJECT

 public:
  explicit QBSpeakersTableView(QWidget* parent = nullptr);

  // Cells are made by `makeCell` for a row and configured by `configureCell`.
  void setModel(speakerspanel::SpeakersListModel* model, std::function<QBTableCellViewSpeaker*()> makeCell,
                std::function<void(QBTableCellViewSpeaker*, int row)> configureCell);
  int rowCount() const { return int(cells_.size()); }
  QBTableCellViewSpeaker* cellAtRow(int row) const;
  void scrollRowToVisible(int row);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void reset();
  void relayoutRows();

  speakerspanel::SpeakersListModel* model_ = nullptr;
  std::function<QBTableCellViewSpeaker*()> makeCell_;
  std::function<void(QBTableCellViewSpeaker*, int)> configureCell_;
  QWidget* content_ = nullptr;
  std::vector<QBTableCellViewSpeaker*> cells_;
};

// The speakers panel, left of the transcript: the open file's speakers by name, and in captions
// mode, under them, the three pop-ups that set how speaker names appear in captions (the name
// mode, which speakers show their names, the lyrics format).
//
// The rows are a view over `SpeakersListModel`; what is enabled, what the titles read and how the
// rows follow a change are decided by `speakerspanel`. While the open file is only viewed, names
// are read-only and colour buttons disabled whatever else asks.
class QBSpeakersViewController : public PanelView {
  Q_OBJECT

 public:
  // What the panel's controls change, and what they read, outside the speakers.
  struct Services {
    std::function<void(const QString& mode)> changeCaptionsSpeakerMode;
    std::function<void(const QString& format)> changeCaptionsLyricsFormat;
    std::function<void()> showAllSpeakersInCaptions;
    std::function<void(const QBSpeakerPtr&, bool hidden)> changeSpeakerCaptionVisibility;
    std::function<void()> reloadRowsAllSpeakerNames;
    std::function<void()> rebuildSearchSpeakerMenu;
    std::function<void()> resetFocus;
    std::function<void()> beep;
    std::function<bool()> isCaptionTypeOpen;
    std::function<double()> playerRate;
  };

  explicit QBSpeakersViewController(QWidget* parent = nullptr);
  ~QBSpeakersViewController() override;

  void setController(SpeakersController* speakers, AppState* state, Services services);

  // The rows show the controller's list as it is now (a reset), and the visibility menu follows.
  void reloadSpeakersTable();
  // The controller's list is built again and the rows follow it by removals, insertions and a
  // move (or a reset when those would not make the new list); then the counts, the visibility
  // menu and the search panel's speaker filter.
  void refreshSpeakersWithAnimation();
  void buildVisibilityMenu();
  void updateVisibilityTitle();
  void refreshSpeakerModePopUpForCurrentFile();
  void refreshLyricsFormatPopUpForCurrentFile();
  void updateSpeakerPopupsEnabledState();
  // Word editing turns the rows' name fields and colour buttons off while it runs (a file only
  // viewed keeps them off).
  void allowEditing(bool allowed);
  void showColorPopoverForSpeaker(const QBSpeakerPtr& speaker);
  void changePopoverSpeakerToColorName(const QString& colorName);

  speakerspanel::SpeakersListModel* model() const { return model_; }
  QBSpeakersTableView* tableView() const { return table_; }
  QComboBox* captionsSpeakerModePopUp() const { return modePopUp_; }
  QComboBox* captionsLyricsFormatPopUp() const { return lyricsPopUp_; }
  QPushButton* captionsVisibilityPopUp() const { return visibilityPopUp_; }
  QMenu* visibilityMenu() const { return visibilityMenu_; }
  QLabel* captionsSpeakerModeLabel() const { return modeLabel_; }
  QLabel* captionsVisibilityLabel() const { return visibilityLabel_; }
  QLabel* captionsLyricsFormatLabel() const { return lyricsLabel_; }
  int containerCaptionsHeight() const { return captionsHeight_; }
  Popover* colorPopover() const { return popover_; }
  const QBSpeakerPtr& popoverSpeaker() const { return popoverSpeaker_; }

 signals:
  // A pending new speaker's row took the focus with its name selected.
  void newSpeakerRowFocused(const QBSpeakerPtr& speaker);

 private:
  void configureCell(QBTableCellViewSpeaker* cell, int row);
  QBTableCellViewSpeaker* makeCell();
  void currentModeChanged();
  void setCaptionsHeight(int height);
  void layoutPanel();
  void speakerModePopUpDidChange();
  void lyricsFormatPopUpDidChange();
  void nameEditEnded(QBTableCellViewSpeaker* cell, const QString& text);
  bool fileEditable() const;
  QColor displayColor(const QBSpeakerPtr& speaker) const;

  SpeakersController* speakers_ = nullptr;
  AppState* state_ = nullptr;
  Services services_;
  speakerspanel::SpeakersListModel* model_ = nullptr;
  QBSpeakersTableView* table_ = nullptr;
  QWidget* captionsArea_ = nullptr;
  QLabel* modeLabel_ = nullptr;
  QComboBox* modePopUp_ = nullptr;
  QLabel* visibilityLabel_ = nullptr;
  QPushButton* visibilityPopUp_ = nullptr;
  QMenu* visibilityMenu_ = nullptr;
  QLabel* lyricsLabel_ = nullptr;
  QComboBox* lyricsPopUp_ = nullptr;
  int captionsHeight_ = 0;
  bool lyricsRowShown_ = true;
  bool editingAllowed_ = true;
  bool fillingPopUps_ = false;
  QPointer<Popover> popover_;
  QBSpeakerPtr popoverSpeaker_;
};
