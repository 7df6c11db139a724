#pragma once

#include "model/QBModelFwd.h"
#include "transcript/SpeakersController.h"

#include <QColor>
#include <QWidget>

class AppState;
class QBPopUpButton;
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

// The cell of a speaker row, across the whole row: the light 480-point band centred in it, and the
// speaker's name as a pop-up on a tab in the speaker's colour.
class QBTableCellViewSpeakerRange : public QWidget {
  Q_OBJECT

 public:
  // The band behind the speaker rows.
  static constexpr double kBandWidth = 480;
  static QColor bandColor() { return QColor(240, 240, 240); }

  explicit QBTableCellViewSpeakerRange(QWidget* parent = nullptr);

  // Shows `range` with its pop-up as `popup` describes it, at the display text size (which sets
  // the pop-up's font and vertical place).
  void configure(const QBSpeakerRangePtr& range, const SpeakersController::SpeakerRangePopup& popup, double textSize);
  const QBSpeakerRangePtr& objectValue() const { return range_; }
  void prepareForReuse();

  // Opens the speaker menu under the pop-up (when it is enabled); clicking the pop-up does the same.
  void openSpeakerMenu();
  // The speaker menu as last configured (null before).
  QMenu* speakerMenu() const { return menu_; }

  QBPopUpButton* popup() const { return popup_; }
  QBSpeakerNameBackground* nameBackground() const { return nameBackground_; }
  // Horizontal place of the pop-up from the row's centre and vertical offset of its centre.
  double popupLeading() const { return popupLeading_; }
  double popupCenterY() const { return popupCenterY_; }
  // The vertical offset of the pop-up's centre at a text size: 1.0 at 14, 2.5 at 18, else 4.0.
  static double popupCenterYForTextSize(double textSize);

 signals:
  // An item of the speaker menu was picked: its tag and the speaker it stands for.
  void speakerMenuItemChosen(const QBSpeakerRangePtr& range, int tag, const QBSpeakerPtr& speaker);
  void speakerMenuClosed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();
  void buildMenu(const speakermenus::SpeakerRangeMenu& model);

  QBSpeakerRangePtr range_;
  QBSpeakerNameBackground* nameBackground_ = nullptr;
  QBPopUpButton* popup_ = nullptr;
  QMenu* menu_ = nullptr;
  double popupLeading_ = -237.5;
  double popupCenterY_ = 1.0;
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
