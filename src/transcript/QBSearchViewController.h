#pragma once

#include "widgets/Appearance.h"
#include "widgets/PanelViews.h"
#include "transcript/TranscriptSearchController.h"

#include <QTableView>

class QBPopUpButton;
class QBSpeakerNameBackground;
class QLabel;
class QLineEdit;
class SearchResultsModel;

// The results table: a click on the row already selected locates that result again.
class QBTableViewSearch : public QTableView {
  Q_OBJECT

 public:
  explicit QBTableViewSearch(QWidget* parent = nullptr);

 signals:
  // The user chose `row` by mouse or keys (never for a selection the panel made itself).
  void rowChosen(qint64 row);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

 private:
  friend class QBSearchViewController;
  bool quiet_ = false;
};

// The search tab of the right panel: the search field and the speaker filter on its coloured tab
// over the results, one excerpt a row with the current word marked while the media plays. The
// logic is TranscriptSearchController's; this view shows what it decides.
class QBSearchViewController : public PanelView, public SearchPanelView {
  Q_OBJECT

 public:
  explicit QBSearchViewController(QWidget* parent = nullptr);
  ~QBSearchViewController() override;

  void setController(TranscriptSearchController* controller);
  TranscriptSearchController* controller() const { return controller_; }

  // The Edit menu's Find items (tags 1, 2, 3) while the search tab is shown.
  void performFindPanelAction(int tag);
  bool validateFindPanelAction(int tag) const;

  QLineEdit* searchField() const { return searchField_; }
  QBPopUpButton* speakerPopUpButton() const { return speakerPopUpButton_; }
  QBTableViewSearch* tableView() const { return tableView_; }
  QLabel* noResultsMessage() const { return noResultsMessage_; }
  QWidget* noResultsDisplay() const { return noResultsDisplay_; }

  // SearchPanelView
  QString searchText() const override;
  void setSearchText(const QString& text) override;
  bool isTypingInSearchField() const override;
  void setNoResultsMessage(const QString& message) override;
  void setNoResultsShown(bool shown) override;
  void reloadResults(const std::vector<QBTranscriptSearchResultPtr>& results) override;
  void refreshRow(qint64 row) override;
  qint64 selectedRow() const override;
  void selectRow(qint64 row) override;
  void focusSearchField() override;
  void focusResults() override;
  void setSpeakerMenu(const std::vector<SpeakerMenuItem>& items, int selected) override;
  void setHeaderColor(const QBColor& color) override;
  double resultsVisibleTop() const override;
  double resultsViewHeight() const override;
  void scrollResultsTo(double y) override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void layoutViews();

  TranscriptSearchController* controller_ = nullptr;
  QLineEdit* searchField_ = nullptr;
  QBSpeakerNameBackground* speakerNameBackground_ = nullptr;
  QBPopUpButton* speakerPopUpButton_ = nullptr;
  QBTableViewSearch* tableView_ = nullptr;
  SearchResultsModel* model_ = nullptr;
  QWidget* noResultsDisplay_ = nullptr;
  QLabel* noResultsMessage_ = nullptr;
  bool editingBegan_ = false;
};
