#pragma once

#include "model/QBStyledText.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QBCaptionPageEditingTextView;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;

// The caption page editor: one card per caption page in a strip that scrolls sideways, each card
// a caption being typed (QBCaptionPageEditingTextView). The user types, styles, splits, merges,
// adds and deletes pages; the active card's text is reported on every change (the preview and the
// reading speed) and Done hands back the texts of all cards, empty ones too. It knows nothing of
// pages or frames: the opener gives the texts and settings, and its callbacks decide what happens
// (editortext:: holds the rules).
class QBCaptionPageEditingViewController : public QWidget {
  Q_OBJECT

 public:
  struct Settings {
    QList<QBStyledText> initialPageTexts;
    qsizetype protectedPrefixLength = 0;  // of the first card
    int64_t maxCharactersPerLine = 0;     // below 1: 40
    int64_t initialActivePageIndex = 0;
    QString editorTitle;                  // empty: "Override caption text"
    bool showsDeleteButton = false;
    QString deleteButtonTitle;            // empty: "Delete Override"
    // Hides the add button, Split and the delete badges; Tab then adds no card either, as such an
    // editor's Done uses only the first card.
    bool hidesAddButton = false;
    // The background of selected text in the cards; unset: the text view's own.
    std::optional<QColor> selectionHighlightColor;
  };

  explicit QBCaptionPageEditingViewController(const Settings& settings, QWidget* parent = nullptr);
  ~QBCaptionPageEditingViewController() override;

  std::function<void(const QList<QBStyledText>&)> onDone;
  std::function<void()> onCancel;
  std::function<void()> onDelete;
  std::function<void(const QBStyledText&)> onPreviewText;
  // The width the host popover takes when the number of cards changes.
  std::function<void(double width)> onWidthChanged;

  QStringList currentPageTexts() const;
  int64_t activePageIndex() const { return currentPageIndex_; }
  int64_t cardCount() const { return int64_t(fields_.size()); }
  QBCaptionPageEditingTextView* field(int64_t index) const;
  double cardWidth() const { return cardWidth_; }
  double popoverWidthForPageCount(int64_t count) const;
  // The least width at which the bottom row's controls do not overlap; the popover is never
  // narrower.
  double minPopoverWidth() const;
  double preferredWidth() const;
  // Whether card i's badge is styled as the active card's.
  bool deleteBadgeActive(int64_t index) const;
  // Whether card i's delete badge shows.
  bool deleteBadgeVisible(int64_t index) const;
  double cardOpacity(int64_t index) const;

  // Focuses the active card (the opener calls it once the popover shows).
  void focusInitialCard();

  // The actions of the buttons.
  void addPage();
  void split();
  void toggleBold();
  void toggleItalic();
  void deleteCard(int64_t index);
  void done();
  void cancel();
  void deletePressed();
  void focusPreviousCard();
  void focusNextCard();

  QPushButton* splitButton() const { return splitButton_; }
  QToolButton* boldButton() const { return boldButton_; }
  QToolButton* italicButton() const { return italicButton_; }
  QPushButton* deleteButton() const { return deleteButton_; }
  QToolButton* addButton() const { return addButton_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void insertCard(const QBStyledText& text, int64_t index);
  void removeCard(int64_t index);
  void layoutCards();
  void focusField(int64_t index, bool caretAtStart);
  void notifyPreview(QBCaptionPageEditingTextView* field);
  void updateControls();
  bool lastPageIsEmpty() const;
  void mergeIntoPrevious(int64_t index);
  bool focusAdjacent(QBCaptionPageEditingTextView* field, int delta, bool createIfNeeded);
  int64_t indexOf(const QBCaptionPageEditingTextView* field) const;
  void cardsChanged();

  Settings settings_;
  double cardWidth_ = 0;
  int64_t currentPageIndex_ = 0;
  QList<QBCaptionPageEditingTextView*> fields_;
  QList<QWidget*> cards_;
  QList<QToolButton*> badges_;
  QScrollArea* strip_ = nullptr;
  QWidget* stripContents_ = nullptr;
  QLabel* title_ = nullptr;
  QToolButton* addButton_ = nullptr;
  QPushButton* splitButton_ = nullptr;
  QToolButton* boldButton_ = nullptr;
  QToolButton* italicButton_ = nullptr;
  QToolButton* previousButton_ = nullptr;
  QToolButton* nextButton_ = nullptr;
  QPushButton* doneButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  QPushButton* deleteButton_ = nullptr;
};
