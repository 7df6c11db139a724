#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>

#include "widgets/Appearance.h"
#include "widgets/PanelViews.h"
#include "widgets/WindowGeometry.h"
#include "model/QBModelFwd.h"
#include "opencaptions/OpenCaptionStyleControlTable.h"
#include "opencaptions/OpenCaptionStyleRefresh.h"
#include "opencaptions/ScrubbableValueModel.h"

class AppState;
class QGridLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QBOpenCaptionTemplate;
class QBScrubbableValueField;
class QBOpenCaptionTemplateBrowserViewController;
class QPropertyAnimation;

// A colour swatch that opens the colour dialog, with opacity, and reports every change.
class QBOpenCaptionColorWell : public QAbstractButton {
  Q_OBJECT
  // What the colour handler reads from the sender of an action.
  Q_PROPERTY(QColor color READ color)

 public:
  explicit QBOpenCaptionColorWell(QWidget* parent = nullptr);
  QColor color() const { return color_; }
  void setColor(const QColor& color);
  QSize sizeHint() const override { return {44, 20}; }

 signals:
  void colorChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void openDialog();
  QColor color_{Qt::white};
};

// The open-caption style pane beside the right panel: the template button with the snapshot and
// template actions row, and three tabs (Style, Animation, Layout) of labelled rows. It is built
// from the control table (OpenCaptionStyleControlTable) and holds no style of its own: every
// control sends its action, by the table's name, to the action target, whose handlers change the
// file's template.
class QBOpenCaptionStyleControls : public PanelView {
  Q_OBJECT
  Q_PROPERTY(double templateBrowserTopOffset READ templateBrowserTopOffset WRITE setTemplateBrowserTopOffset)

 public:
  // One row of a tab's grid: its label (the header label for headers) and its control, which may
  // be a row of several views.
  struct GridRow {
    QGridLayout* grid = nullptr;
    int index = -1;
    QLabel* label = nullptr;
    QWidget* control = nullptr;
    bool isHeader = false;
    bool isValid() const { return grid != nullptr; }
  };

  static constexpr int kInset = 14;
  static constexpr int kHeaderTopPadding = 14;

  explicit QBOpenCaptionStyleControls(QWidget* parent = nullptr);

  // The state the panel reads: the viewer's aspect and the saved areas for the area pop-up, and
  // the open file's frame conversions, asked at every call so that frames fields follow the file.
  void setState(const AppState* state) { state_ = state; }
  // Receives every control's action as a slot of the table's name taking the sender
  // (captionTextSizeChanged(QObject*)); an action the target has no slot for is dropped.
  void setActionTarget(QObject* target) { actionTarget_ = target; }

  // The control, label or row stored under a name of the control table. (Asking for anything of
  // the tabs makes them, as the first showing does.)
  QWidget* outlet(const QString& name) const {
    ensureTabs();
    return outlets_.value(name);
  }
  template <class T>
  T* outlet(const QString& name) const {
    return qobject_cast<T*>(outlet(name));
  }
  GridRow row(const QString& name) const {
    ensureTabs();
    return rows_.value(name);
  }
  QList<GridRow> rowList(const QString& name) const {
    ensureTabs();
    return rowLists_.value(name);
  }
  // The grids of the Style, Animation and Layout tabs, in that order.
  const QList<QGridLayout*>& grids() const {
    ensureTabs();
    return grids_;
  }
  QList<GridRow> gridRows(int tab) const {
    ensureTabs();
    return gridRows_.value(tab);
  }
  // The width every tab's label column was given once, when the tabs were made.
  int labelColumnWidth() const {
    ensureTabs();
    return labelColumnWidth_;
  }

  QPushButton* templateButton() const { return templateButton_; }
  QWidget* templateHintView() const { return templateHintView_; }
  QLabel* templateHintLabel() const { return templateHintLabel_; }
  QWidget* templateMarkerView() const { return templateMarkerView_; }
  QWidget* templateActionsRow() const { return templateActionsRow_; }
  QWidget* templateBrowserContainer() const { return templateBrowserContainer_; }
  QTabBar* tabControl() const {
    ensureTabs();
    return tabControl_;
  }
  QStackedWidget* tabView() const {
    ensureTabs();
    return tabView_;
  }

  // Enables or disables every control of a row, its label included.
  static void setRowEnabled(const GridRow& row, bool enabled);
  static void setRowHidden(const GridRow& row, bool hidden);

  // The built-ins for the viewer's aspect, the saved areas and "Custom", each item carrying its
  // area's preset uuid. The caller selects an item afterwards (selectCaptionArea).
  void rebuildCaptionAreaPopUp();
  // Selects the item of that uuid, else "Custom".
  void selectCaptionArea(const QString& presetUUID);
  // The area actions pull-down's items for the area shown; enabled only when it has one.
  void rebuildCaptionAreaActionsForArea(const QBOpenCaptionAreaPtr& area);
  // Brings a template into the ranges of the panel's controls (the control table's clamp).
  static void clampTemplateToControlRanges(QBOpenCaptionTemplate& style);

  // Sets every control from the open file's template and settings (openCaptionStyleRefresh), in
  // one pass; applyRefresh is that pass for a given answer.
  void refresh();
  void applyRefresh(const openCaptionStyleRefresh::Result& result);
  // The rows of the show (or hide) section for a duration: off when it is no frame long.
  void setShowGroupStatesForDurationMs(bool show, double durationMs, bool fadeLinked);
  // While a show or hide duration or fade is dragged: the fade follows and links at the duration.
  void previewTimingDragOfField(QBScrubbableValueField* field);
  // Linked fields take their partner's value.
  void updateLinkedFieldValues();
  // The template button's picture: the template, and whether it must be drawn afresh (a modified
  // template) rather than taken from the cache. Set by whoever owns the thumbnails.
  void setTemplateThumbnailProvider(std::function<QImage(const QBOpenCaptionTemplatePtr&, bool fresh)> provider) {
    thumbnailProvider_ = std::move(provider);
  }
  // The template browser: made once, on first need, slid down over the tabs and back up by its
  // top offset (0 in, minus the container's height out).
  void prepareTemplateBrowser();
  QBOpenCaptionTemplateBrowserViewController* templateBrowser() const { return templateBrowser_; }
  bool templateBrowserVisible() const { return !templateBrowserContainer_->isHidden(); }
  void showTemplateBrowser();
  void hideTemplateBrowser();
  // 0.25 s, or none when the desktop has animations turned off (asked at each slide).
  double templateBrowserSlideDuration() const;
  // Whether the desktop asks for reduced motion; by default the desktop settings are asked.
  void setReducedMotionSource(std::function<bool()> source) { reducedMotion_ = std::move(source); }
  void updateTemplateHintCaptionForListOpen(bool open);
  double templateBrowserTopOffset() const { return templateBrowserTopOffset_; }
  void setTemplateBrowserTopOffset(double offset);
  // The offset a slide is heading for (what the completions test), set when the slide starts.
  double templateBrowserTopConstraint() const { return templateBrowserTopConstraint_; }

  // The vertical offset field and its copy and paste buttons, whose states follow the current page
  // rather than the template: the refresh leaves them as they are.
  static const QStringList& offsetControlNames();

  // The item the family pop-up gets for a font that is not installed.
  static constexpr int kMissingFontTag = 1;

  // The two grey rules left and right of the tab control; none while it is hidden.
  QList<QRect> tabRuleRects() const;

 signals:
  // Every action, as it is sent; the action target receives the same.
  void actionSent(const QString& action, QObject* sender);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void buildTemplateRow();
  // The tabs' rows are made the first time the panel is shown or anything of them is asked for:
  // the panel is hidden when the window opens, and its rows (with the font pop-up's every family)
  // are most of what the window would otherwise build before it first shows.
  void ensureTabs() const;
  void buildTabs();
  bool tabsBuilt_ = false;
  QFont builtFont_;
  QWidget* makeControl(const openCaptionStyle::Control& control);
  void sendAction(const QString& action, QObject* sender);
  void fillFontPopUp();
  framesField::Conversions frameConversions() const;
  void tabControlChanged(int index);

  QWidget* refreshTarget(const QString& outlet) const;
  void applyAdvancedRows(const openCaptionStyleRefresh::Result& result);

  void slideTemplateBrowserTo(double offset, bool easeOut, std::function<void()> completion);
  void placeTemplateBrowser();

  std::function<QImage(const QBOpenCaptionTemplatePtr&, bool)> thumbnailProvider_;
  std::function<bool()> reducedMotion_;
  QBOpenCaptionTemplateBrowserViewController* templateBrowser_ = nullptr;
  QPointer<QPropertyAnimation> slide_;
  double templateBrowserTopOffset_ = 0;
  double templateBrowserTopConstraint_ = 0;
  const AppState* state_ = nullptr;
  QPointer<QObject> actionTarget_;
  QHash<QString, QWidget*> outlets_;
  QHash<QString, GridRow> rows_;
  QHash<QString, QList<GridRow>> rowLists_;
  QHash<int, QList<GridRow>> gridRows_;
  QList<QGridLayout*> grids_;
  int labelColumnWidth_ = 0;

  QPushButton* templateButton_ = nullptr;
  QWidget* templateHintView_ = nullptr;
  QLabel* templateHintLabel_ = nullptr;
  QWidget* templateMarkerView_ = nullptr;
  QWidget* templateActionsRow_ = nullptr;
  QWidget* templateBrowserContainer_ = nullptr;
  QTabBar* tabControl_ = nullptr;
  QStackedWidget* tabView_ = nullptr;
};
