#pragma once

#include "model/QBModelFwd.h"
#include "transcript/SpeakersController.h"

#include <QColor>
#include <QWidget>

class AppState;
class QAbstractButton;
class QAction;
class QBPopUpButton;
class QGraphicsOpacityEffect;
class QVariantAnimation;
class QBTextView;
class QLabel;
class QMenu;

// The tab-shaped fill behind a speaker name (transcript rows, speakers and search panels): the two
// left corners rounded with a radius of a fifth of its height, the right side square.
class QBSpeakerNameBackground : public QWidget {
  Q_OBJECT

 public:
  explicit QBSpeakerNameBackground(QWidget* parent = nullptr);
  void setBackgroundColor(const QColor& colour);
  QColor backgroundColor() const { return backgroundColor_; }
  // The outline filled, in the view's coordinates.
  static QPainterPath tabPath(const QRectF& bounds);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor backgroundColor_ = Qt::gray;
};

// The cell of a speaker row, across the whole row: the light 480-point band centred in it, the
// speaker's tab (the name's width plus the pop-up arrows, one transcript line high) and the rule
// across the top of the band in the speaker's colour, the name as a pop-up over the tab, and the
// delete button at the band's right end, which fades in under the mouse. Presses and drags on the
// row outside its controls go nowhere (the table would otherwise select or scroll).
class QBTableCellViewSpeakerRange : public QWidget {
  Q_OBJECT

 public:
  // The band behind the speaker rows.
  static constexpr double kBandWidth = 480;
  static QColor bandColor() { return QColor(240, 240, 240); }

  explicit QBTableCellViewSpeakerRange(QWidget* parent = nullptr);

  // Shows `range` with its pop-up as `popup` describes it, at the display text size (which sets
  // the pop-up's font and vertical place); `lineHeight` is the transcript's line height, the tab's
  // height (0: the row's height).
  void configure(const QBSpeakerRangePtr& range, const SpeakersController::SpeakerRangePopup& popup, double textSize,
                 double lineHeight = 0);
  const QBSpeakerRangePtr& objectValue() const { return range_; }
  // Before the cell shows another row: the delete button hidden at opacity 0, the range let go.
  void prepareForReuse();

  // The delete button's fades, 0.3 s each: in from opacity 0, out from where it stands. Each fade
  // reports its end with the row it was started for (`deleteButtonFadeFinished`), even when a
  // later fade overtook it: whoever keeps the buttons' states decides what the end still means.
  static constexpr int kFadeMilliseconds = 300;
  void showDeleteSpeakerRangeButton(qint64 row);
  void hideDeleteSpeakerRangeButton(qint64 row);
  // Hides the button at once (a fade out that was not overtaken ended).
  void hideDeleteSpeakerRangeButtonNow();
  QAbstractButton* deleteButton() const { return deleteButton_; }
  double deleteButtonOpacity() const;

  // The hide-name toggle of the speaker menu: the change goes out as a menu pick; the item then
  // reads what it will do next and the pop-up keeps the speaker's name.
  void toggleHideInCaptions(QAction* item);

  // Opens the speaker menu under the pop-up (when it is enabled); clicking the pop-up does the same.
  void openSpeakerMenu();
  // The speaker menu as last configured (null before).
  QMenu* speakerMenu() const { return menu_; }

  QBPopUpButton* popup() const { return popup_; }
  QBSpeakerNameBackground* nameBackground() const { return nameBackground_; }
  // The tab drawn behind the name, in the cell's coordinates.
  speakerrowgeometry::Tab drawnTab() const { return tab(); }
  // Horizontal place of the pop-up from the row's centre and vertical offset of its centre.
  double popupLeading() const { return popupLeading_; }
  double popupCenterY() const { return popupCenterY_; }
  // The vertical offset of the pop-up's centre at a text size: 1.0 at 14, 2.5 at 18, else 4.0.
  static double popupCenterYForTextSize(double textSize);

 signals:
  // An item of the speaker menu was picked: its tag and the speaker it stands for.
  void speakerMenuItemChosen(const QBSpeakerRangePtr& range, int tag, const QBSpeakerPtr& speaker);
  void speakerMenuClosed();
  // The delete button was pressed: the row's range is to be deleted.
  void deleteSpeakerRangePressed(const QBSpeakerRangePtr& range);
  // A fade of the delete button started for `row` ended.
  void deleteButtonFadeFinished(qint64 row, bool fadedIn);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();
  void buildMenu(const speakermenus::SpeakerRangeMenu& model);
  void fadeDeleteButton(qint64 row, bool in);
  speakerrowgeometry::Tab tab() const;

  QBSpeakerRangePtr range_;
  // Holds the tab's colour; the cell draws the tab itself (hidden).
  QBSpeakerNameBackground* nameBackground_ = nullptr;
  QBPopUpButton* popup_ = nullptr;
  QMenu* menu_ = nullptr;
  QAbstractButton* deleteButton_ = nullptr;
  QGraphicsOpacityEffect* deleteOpacity_ = nullptr;
  QVariantAnimation* deleteFade_ = nullptr;
  double popupLeading_ = -237.5;
  double popupCenterY_ = 1.0;
  double lineHeight_ = 0;
  // Counts the fades: the end of an overtaken one leaves the opacity alone.
  quint64 fadeGeneration_ = 0;
};

// The cell of a words row, the content column 510 points wide: the row's text view 20 points in
// and 3 down, 470 wide, and the ">" shown before the first word while the playhead is before it.
class QBTableCellViewWords : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kWidth = 510;
  static constexpr double kTextLeft = 20;
  static constexpr double kTextTop = 3;

  QBTableCellViewWords(AppState& ad, QWidget* parent = nullptr);

  // Shows `range`'s row text; the range's textView becomes this cell's text view.
  void configure(const QBSpeakerRangePtr& range);
  const QBSpeakerRangePtr& objectValue() const { return range_; }
  QBTextView* textView() const { return textView_; }
  QLabel* preFirstWordIndicator() const { return indicator_; }
  // Before the cell shows another row: the range lets go of the text view (and the current text
  // view goes when it is this one), the indicator hides and both character locks are -1; each
  // step is logged to the editing diagnostic log.
  void prepareForReuse();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  AppState& ad_;
  QBSpeakerRangePtr range_;
  QBTextView* textView_ = nullptr;
  QLabel* indicator_ = nullptr;
};
