#pragma once

#include "model/QBColor.h"
#include "model/QBModelFwd.h"
#include "transcript/TranscriptSearch.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppState;
class QBScrollAnimation;

// What the search panel asks of the rest of the application: speakers, the player and the
// transcript. Each operation does the least here; the application overrides them.
class SearchNeighbours {
 public:
  virtual ~SearchNeighbours() = default;

  virtual QBSpeakerRangePtr speakerRangeForWord(const QBWordPtr&) const { return nullptr; }
  // The speakers in the order the speakers panel lists them.
  virtual std::vector<QBSpeakerPtr> speakersList() const { return {}; }
  virtual std::optional<QBColor> colorForColorName(const QString&) const { return std::nullopt; }

  virtual void pausePlayer() {}
  virtual void resetCaptionFastHighlightTiming() {}
  // Seeks the main player exactly to `ms`; `completion` gets whether the seek finished.
  virtual void seekExactly(qint64, std::function<void(bool)> completion) { completion(true); }
  virtual void stopSelectionPlaybackAndHidePlayerLayer(bool /*hide*/, bool /*andPlayNormal*/) {}
  // The transcript's highlight at `ms`, forced and centred.
  virtual void highlightWordAtTime(qint64) {}
  virtual void playPauseToggleScrollToGrid(bool) {}
  // The transcript's word selection: none.
  virtual void clearSelection() {}
  // The keyboard focus back to the window's content.
  virtual void resetFocus() {}
};

// One item of the speaker filter pop-up: "Any Speaker" (tag 0), a separator, then the speakers
// (tag -1, the speaker as represented object).
struct SpeakerMenuItem {
  QString title;
  QBSpeakerPtr speaker;
  int tag = 0;
  bool separator = false;
};

// The search panel's widgets, as the controller drives them.
class SearchPanelView {
 public:
  virtual ~SearchPanelView() = default;

  virtual QString searchText() const = 0;
  virtual void setSearchText(const QString& text) = 0;
  // Whether the user is typing in the search field (it has the keyboard focus).
  virtual bool isTypingInSearchField() const = 0;
  virtual void setNoResultsMessage(const QString& message) = 0;
  virtual void setNoResultsShown(bool shown) = 0;
  // The table shows `results` from now on.
  virtual void reloadResults(const std::vector<QBTranscriptSearchResultPtr>& results) = 0;
  virtual void refreshRow(qint64 row) = 0;
  // -1 for none.
  virtual qint64 selectedRow() const = 0;
  // Selects the row (-1: none) without reporting it as the user's choice.
  virtual void selectRow(qint64 row) = 0;
  virtual void focusSearchField() = 0;
  virtual void focusResults() = 0;
  // `selected` is the index of the item to show as chosen.
  virtual void setSpeakerMenu(const std::vector<SpeakerMenuItem>& items, int selected) = 0;
  virtual void setHeaderColor(const QBColor& color) = 0;
  // The results' scroll view: its visible origin's y, its frame's height, and a scroll at once.
  virtual double resultsVisibleTop() const = 0;
  virtual double resultsViewHeight() const = 0;
  virtual void scrollResultsTo(double y) = 0;
};

// The transcript search panel's logic: the search over the open transcript's words, the speaker
// filter, locating a chosen result, and the current word shown in the excerpts while playing.
class TranscriptSearchController : public QObject {
  Q_OBJECT

 public:
  // Rows are 20 points high; with the table's spacing each takes 25.
  static constexpr double kRowHeight = 20;
  static constexpr double kRowStep = 25;
  static constexpr QBColor kHeaderGrey = colorWith255sRGB(142, 142, 147, 1);

  explicit TranscriptSearchController(AppState& ad, QObject* parent = nullptr);
  ~TranscriptSearchController() override;

  void setNeighbours(SearchNeighbours* neighbours) { n_ = neighbours ? neighbours : &none_; }
  void setView(SearchPanelView* view) { view_ = view; }

  // Runs the search for the field's text; the table reloads on the next turn.
  void searchForString();
  const std::vector<QBTranscriptSearchResultPtr>& searchResults() const { return results_; }

  void buildSpeakerMenu();
  // The colour of a speaker's tab, from its palette name.
  std::optional<QBColor> speakerColor(const QBSpeakerPtr& speaker) const;
  const std::vector<SpeakerMenuItem>& speakerMenu() const { return menu_; }
  // The pop-up's item at `index` was chosen.
  void changedSpeakerPopUpButton(int index);
  const QBSpeakerPtr& filteredSpeaker() const { return filteredSpeaker_; }
  QBColor headerColor() const { return headerColor_; }
  // A new transcript shows: the menu rebuilt, no filter, no search text, no results.
  void resetSearchPanel();

  // The user chose the row (also again, by clicking the selected one).
  void tableViewSelectionDidChange(qint64 row);
  bool isLocatingToSearchResult() const { return isLocating_; }
  // Return in the search field: on the next turn, the first result is selected and played.
  void searchFieldReturnPressed();
  // The user started typing in the search field.
  void searchFieldBeganEditing();
  // Find (1), Find Next (2), Find Previous (3).
  void performFindPanelAction(int tag);
  bool validateFindPanelAction(int tag) const;
  void clearSelectedRow();

  // The excerpt of the current word's row marks that word, and the results scroll to keep it seen.
  void highlightCurrentWordAtTime(qint64 t);
  qint64 currentRow() const { return currentRow_; }
  const QBWordPtr& currentWord() const { return currentWord_; }

  // How a results row's excerpt is drawn.
  struct ExcerptText {
    QString text;
    std::vector<QBTranscriptSearchResult::Range> bold;
    std::vector<QBTranscriptSearchResult::Range> dimmed;  // words not yet heard
    std::optional<QBTranscriptSearchResult::Range> current;
    QBColor dimmedColor;
    QBColor currentColor;
  };
  // The excerpt of `result` shown in row `row`: its unheard words dimmed and, in the current row,
  // the current word in the brand colour.
  ExcerptText excerptForRow(const QBTranscriptSearchResult& result, qint64 row) const;

  // The running scroll of the results, for tests.
  const QBScrollAnimation* currentScrollAnimation() const { return scroll_.get(); }

 private:
  void showMessage(const QString& message);
  void scrollToRow(qint64 row);
  void animateScrollTo(double y);
  void selectAndLocateLater(std::function<qint64(qint64 selected)> rowFrom);

  AppState& ad_;
  SearchNeighbours none_;
  SearchNeighbours* n_ = &none_;
  SearchPanelView* view_ = nullptr;

  std::vector<QBTranscriptSearchResultPtr> results_;
  std::vector<SpeakerMenuItem> menu_;
  QBSpeakerPtr filteredSpeaker_;
  QBColor headerColor_ = kHeaderGrey;
  qint64 currentRow_ = -1;
  QBWordPtr currentWord_;
  QBColor currentColor_;
  std::unique_ptr<QBScrollAnimation> scroll_;
  bool isLocating_ = false;
};
