#pragma once

#include <QColor>
#include <QSplitter>
#include <QSplitterHandle>
#include <QString>
#include <QWidget>
#include <functional>

// A flat area of one colour whose children are placed by a layout function when it resizes.
// Containers of the window use it, and the panels that other parts of the application fill derive
// from it.
class PanelView : public QWidget {
  Q_OBJECT

 public:
  PanelView(const QString& objectName, const QColor& background, QWidget* parent = nullptr);

  void setBackground(const QColor& colour);
  QColor background() const { return background_; }
  // Rounded corners and a hairline border, for panels that sit inside a larger area.
  void setInset(bool inset);
  void setLayoutFunction(std::function<void(PanelView*)> layout);
  void relayout();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QColor background_;
  bool inset_ = false;
  std::function<void(PanelView*)> layout_;
};

// Two colours side by side: the left part, and a right part of a given width.
class DualBackground : public QWidget {
  Q_OBJECT

 public:
  DualBackground(const QColor& left, const QColor& right, QWidget* parent = nullptr);
  void setRightWidth(double width);
  double rightWidth() const { return rightWidth_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor left_, right_;
  double rightWidth_ = 0;
};

// A split view whose dividers ask a rule where they may stop, and whose dividers can be fixed.
class PanelSplitter : public QSplitter {
  Q_OBJECT

 public:
  // (proposed position, handle index) -> position the divider takes.
  using Constrain = std::function<int(int proposed, int handleIndex)>;

  PanelSplitter(Qt::Orientation orientation, QWidget* parent = nullptr);
  void setConstrain(Constrain constrain) { constrain_ = std::move(constrain); }
  int constrainPosition(int proposed, int handleIndex) const;
  void setDividersFixed(bool fixed);
  bool dividersFixed() const { return fixed_; }
  void moveDivider(int position, int handleIndex) { moveSplitter(position, handleIndex); }

 protected:
  QSplitterHandle* createHandle() override;

 private:
  Constrain constrain_;
  bool fixed_ = false;
};
