#pragma once

#include "widgets/SharedViewRules.h"

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QValidator>
#include <QWidget>

#include <functional>

// The small views the panels share, drawn by the rules of SharedViewRules: backgrounds, the
// viewing-only badge, dark and text-only buttons, the borderless pop-up, the overlay scroll view,
// the click-through label, the hyperlink button, the name-length validator and progress bars that
// animate to a new value.

// A dark background (one of four); the two darkest show the stripe pattern while the file is only
// viewed, which `viewingOnly` tells on every paint.
class QBBackgroundView : public QWidget {
  Q_OBJECT

 public:
  QBBackgroundView(sharedviews::Background background, std::function<bool()> viewingOnly = {}, QWidget* parent = nullptr);
  // The light diagonal stripes that mark a file only viewed.
  static QBrush viewingOnlyPattern();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  sharedviews::Background background_;
  std::function<bool()> viewingOnly_;
};

// Lays the viewing-only stripes (a darkest QBBackgroundView) over the background of `panel` and
// under all its children while `viewingOnly`, and takes them away otherwise; whatever class the
// panel is, so a slot of the window keeps its stripes when another panel fills it. The stripes
// follow the panel's size and never take a click. Returns the stripes view (none when off and
// never made).
QBBackgroundView* applyViewingOnlyStripes(QWidget* panel, bool viewingOnly);
// The stripes view that applyViewingOnlyStripes laid on `panel`, or none.
QBBackgroundView* viewingOnlyStripesOf(const QWidget* panel);

// A label that never takes a click: it goes to what lies under it.
class QBClickThroughTextField : public QLabel {
  Q_OBJECT

 public:
  explicit QBClickThroughTextField(const QString& text = QString(), QWidget* parent = nullptr);
};

// A link-style button: the pointing hand while the pointer is over it.
class QBHyperlinkButton : public QPushButton {
  Q_OBJECT

 public:
  explicit QBHyperlinkButton(const QString& text = QString(), QWidget* parent = nullptr);
};

// The striped viewing-only badge with its white title.
class QBViewingOnlyButton : public QPushButton {
  Q_OBJECT

 public:
  explicit QBViewingOnlyButton(const QString& text, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A button on a dark background: an enabled one titles in light grey; a disabled one shows its own
// title as it was set, not the platform's dimmed one.
class QBDarkButton : public QPushButton {
  Q_OBJECT

 public:
  explicit QBDarkButton(const QString& text, QWidget* parent = nullptr);
  QColor titleColor() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A text-only toggle: grey when off, white when on, and its title as set in the mixed state.
class QBTextButton : public QToolButton {
  Q_OBJECT

 public:
  explicit QBTextButton(const QString& text, QWidget* parent = nullptr);
  void setMixed(bool mixed);
  bool isMixed() const { return mixed_; }
  sharedviews::ButtonState buttonState() const;
  QColor titleColor() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool mixed_ = false;
};

// The speaker pop-up of the transcript rows: no bezel, no arrow, its title in white.
class QBPopUpButton : public QComboBox {
  Q_OBJECT

 public:
  explicit QBPopUpButton(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A scroll view whose scroll bars always overlay the content.
class QBScrollViewOverlay : public QScrollArea {
  Q_OBJECT

 public:
  explicit QBScrollViewOverlay(QWidget* parent = nullptr);
};

// Refuses an edit that would make the text longer than the limit (0: no limit).
class QBLimitedLengthFormatter : public QValidator {
  Q_OBJECT

 public:
  explicit QBLimitedLengthFormatter(qsizetype maxLength = 0, QObject* parent = nullptr)
      : QValidator(parent), maxLength_(maxLength) {}
  qsizetype maxLength() const { return maxLength_; }
  void setMaxLength(qsizetype maxLength) { maxLength_ = maxLength; }
  State validate(QString& input, int& pos) const override;

 private:
  qsizetype maxLength_;
};

// Asks for a name in a window-modal prompt on `parent`'s window: the title as its message, "OK"
// (the default) and "Cancel", and a focused one-line field 260 by 24 points holding `defaultName`, refusing
// more than 30 characters. `answer` gets the name trimmed of white space and line ends, or the
// empty string when it is empty or the prompt was cancelled. The alert is named "namePrompt" and
// its field "namePromptField".
void promptForNameWithTitle(QWidget* parent, const QString& title, const QString& defaultName,
                            std::function<void(const QString& name)> answer);

// Animates a progress bar's value to `newValue` through the application's one progress animation.
// Progress bars hold integers: the value is kept in thousandths of the bar's unit.
void animateToDoubleValue(QProgressBar* bar, double newValue);
