#pragma once

#include "captions/CaptionToolbarRules.h"
#include "widgets/PanelViews.h"

#include <QPointer>

class CaptionEditingController;
class Popover;
class QLabel;
class QToolButton;

// The caption toolbar over the right panel in captions mode: merge with the previous caption, move
// a line to the previous caption, the previous-line word count, move words to the previous line,
// split, move words to the next line, the next-line word count, move a line to the next caption,
// merge with the next caption; the caption issues button at the far end. The buttons carry their
// outlet names as object names. The view applies the controller's `captionToolbarState` on
// `captionButtonsRefreshRequested` and the issues button's look on
// `captionIssuesButtonRefreshRequested`; its buttons call the controller's actions.
class QBCaptionToolbarView : public PanelView {
  Q_OBJECT

 public:
  QBCaptionToolbarView(const QColor& background, QWidget* parent = nullptr);

  QToolButton* mergePagePreviousButton() const { return mergePagePrevious_; }
  QToolButton* mergePageNextButton() const { return mergePageNext_; }
  QToolButton* moveLineToPreviousPageButton() const { return moveLineToPreviousPage_; }
  QToolButton* moveLineToNextPageButton() const { return moveLineToNextPage_; }
  QToolButton* moveWordPreviousLineButton() const { return moveWordPreviousLine_; }
  QToolButton* moveWordNextLineButton() const { return moveWordNextLine_; }
  QToolButton* splitPageButton() const { return splitPage_; }
  QLabel* moveWordPreviousLineCountLabel() const { return previousCount_; }
  QLabel* moveWordNextLineCountLabel() const { return nextCount_; }
  QToolButton* captionIssuesButton() const { return issues_; }
  // The issues popover while it shows.
  Popover* issuesPopover() const { return popover_; }

  // Connects the buttons to the controller's actions and follows its refreshes.
  void setController(CaptionEditingController* controller);
  // Where the controls may begin: the window's own caption buttons reach over the toolbar's
  // left part.
  void setLeadingInset(int inset);
  // The controls shown (captions mode) or hidden.
  void setToolbarShown(bool shown);

  // The normal tint of the buttons and counts: 240, 240, 240.
  static QColor normalTint();
  // The warning tint: "ColorWarning" while the window is active, else the normal tint at half alpha.
  static QColor warningTint(bool windowIsActive);

  void applyState(const captiontoolbar::CaptionToolbarState& state);
  void applyIssuesButton(int64_t pagesWithIssues);
  // The issues popover: shown under the button when it is not showing, else closed.
  void toggleIssuesPopover();

 private:
  QToolButton* makeButton(const QString& name, const QString& image);
  void layoutControls();
  void showIssuesPopover();

  QPointer<CaptionEditingController> controller_;
  QToolButton* mergePagePrevious_ = nullptr;
  QToolButton* moveLineToPreviousPage_ = nullptr;
  QToolButton* moveWordPreviousLine_ = nullptr;
  QToolButton* splitPage_ = nullptr;
  QToolButton* moveWordNextLine_ = nullptr;
  QToolButton* moveLineToNextPage_ = nullptr;
  QToolButton* mergePageNext_ = nullptr;
  QLabel* previousCount_ = nullptr;
  QLabel* nextCount_ = nullptr;
  QToolButton* issues_ = nullptr;
  QPointer<Popover> popover_;
  int leadingInset_ = 8;
  QString splitImage_;
};
