/*
 * Builds the caption style panel from tables of rows and controls, and passes the user's changes
 * on as named actions. The constructor makes only the template row, an empty tab bar and stack,
 * and the browser's container; the tabs are built once, when ensureTabs is first called.
 * makeControl connects every control to sendAction, which emits a signal and then calls the method
 * of that name on the action target. Controls and rows are kept by outlet name, and refreshing the
 * panel finds them through these names, so the names must match the tables. resizeEvent places
 * what no layout manages: the hint, the marker and the browser's container.
 */
#include "QBOpenCaptionStyleControls.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMetaMethod>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "widgets/Icons.h"
#include "state/AppState.h"
#include "model/QBOpenCaptionArea.h"
#include "opencaptions/OpenCaptionAreaMenu.h"
#include "opencaptions/QBOpenCaptionTemplateBrowserViewController.h"
#include "opencaptions/QBScrubbableValueField.h"

using namespace openCaptionStyle;

namespace {

constexpr int kRowSpacing = 6;
constexpr int kColumnSpacing = 8;
constexpr int kStackSpacing = 8;
// Width divided by height: a button 310 wide becomes 100 high.
constexpr double kTemplateButtonAspect = 3.1;

// The text itself is the lookup key, so one without a translation comes back unchanged.
QString localized(const QString& text) { return QCoreApplication::translate("OpenCaptionStyle", text.toUtf8().constData()); }

// Takes the font by value, so the caller's font is not changed. The size is in pixels and replaces
// whatever size the font had.
QFont smallFont(QFont font, bool bold = false) {
  font.setPixelSize(11);
  font.setBold(bold);
  return font;
}

// A horizontal row of views, centred vertically, 8 points apart; hidden views take no room.
QWidget* rowStack(const QList<QWidget*>& views) {
  auto* stack = new QWidget;
  // setRowEnabled looks for this property to tell a plain stack, whose views are switched one by
  // one, from a single control.
  stack->setProperty("rowStack", true);
  auto* layout = new QHBoxLayout(stack);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(kStackSpacing);
  for (QWidget* view : views) layout->addWidget(view, 0, Qt::AlignVCenter);
  return stack;
}

QToolButton* pullDown(const QFont& font, const QString& toolTip) {
  auto* button = new QToolButton;
  button->setIcon(Icons::named(QStringLiteral("gearshape")));
  // The button has no action of its own: a press opens the menu at once, and the menu's items send
  // the actions.
  button->setPopupMode(QToolButton::InstantPopup);
  button->setToolTip(toolTip);
  button->setFont(smallFont(font));
  button->setMenu(new QMenu(button));
  button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return button;
}

QToolButton* symbolButton(const QString& symbol, const QString& toolTip) {
  auto* button = new QToolButton;
  button->setIcon(Icons::named(symbol));
  button->setIconSize(QSize(16, 16));
  button->setAutoRaise(true);
  button->setToolTip(toolTip);
  // The button shows only an icon, so the tool tip's text also serves as its name for assistive
  // technology.
  button->setAccessibleName(toolTip);
  return button;
}

}  // namespace

// ---- Colour well ----

QBOpenCaptionColorWell::QBOpenCaptionColorWell(QWidget* parent) : QAbstractButton(parent) {
  setFixedWidth(44);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(this, &QAbstractButton::clicked, this, &QBOpenCaptionColorWell::openDialog);
}

// Emits nothing, so a refresh can set the colour without sending an action; colorChanged comes
// only from the dialog's handler.
void QBOpenCaptionColorWell::setColor(const QColor& color) {
  color_ = color;
  update();
}

void QBOpenCaptionColorWell::openDialog() {
  // Not modal and continuous: every change in the dialog reaches the handler, which applies a
  // series of changes as one step once they stop.
  auto* dialog = new QColorDialog(color_, this);
  dialog->setOption(QColorDialog::ShowAlphaChannel);
  // A new dialog is made for each opening, starting from the current colour, and it deletes itself
  // when closed.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QColorDialog::currentColorChanged, this, [this](const QColor& chosen) {
    setColor(chosen);
    emit colorChanged();
  });
  dialog->open();
}

void QBOpenCaptionColorWell::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half pixel puts the one-pixel outline on pixel centres, so it is drawn sharp. A well 24
  // high is painted from 2.5 to 21.5.
  const QRectF bounds = QRectF(rect()).adjusted(0.5, 2.5, -0.5, -2.5);
  // A checkerboard shows through a colour that is not opaque.
  p.save();
  QPainterPath clip;
  clip.addRoundedRect(bounds, 3, 3);
  p.setClipPath(clip);
  p.fillRect(bounds, Qt::white);
  for (int y = 0; y < height(); y += 4) {
    // Each band of 4 pixels starts its grey squares 4 further along than the last: x begins at 0
    // for y = 0, at 4 for y = 4 and at 0 again for y = 8.
    for (int x = (y / 4) % 2 * 4; x < width(); x += 8) p.fillRect(QRect(x, y, 4, 4), QColor(0xcc, 0xcc, 0xcc));
  }
  p.fillRect(bounds, color_);
  p.restore();
  p.setPen(QColor::fromRgbF(1, 1, 1, isEnabled() ? 0.35f : 0.15f));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(bounds, 3, 3);
  // Drawn last, so the shade dims the colour and the outline alike.
  if (!isEnabled()) p.fillRect(bounds, QColor::fromRgbF(0, 0, 0, 0.4f));
}

// ---- Panel ----

QBOpenCaptionStyleControls::QBOpenCaptionStyleControls(QWidget* parent)
    : PanelView(QStringLiteral("openCaptionStyleControls"), Appearance::grey(window::grey::kCaptionControls), parent) {
  // The font the panel has when made: the tabs, made later, take their small font from it too.
  builtFont_ = font();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Has to run before the layout below, which adds the button and the actions row made here.
  buildTemplateRow();
  auto* top = new QVBoxLayout;
  top->setContentsMargins(kInset, kInset, kInset, 0);
  top->setSpacing(8);
  top->addWidget(templateButton_);
  top->addWidget(templateActionsRow_);
  layout->addLayout(top);
  layout->addSpacing(22);

  // Both stay empty until ensureTabs runs, so a panel that is never shown or refreshed does not
  // pay for its tabs.
  tabView_ = new QStackedWidget;
  tabView_->setObjectName(QStringLiteral("tabView"));
  tabControl_ = new QTabBar;
  tabControl_->setObjectName(QStringLiteral("tabControl"));
  tabControl_->setDrawBase(false);
  tabControl_->setExpanding(false);
  tabControl_->setFont(smallFont(builtFont_));
  connect(tabControl_, &QTabBar::currentChanged, this, &QBOpenCaptionStyleControls::tabControlChanged);
  layout->addWidget(tabControl_, 0, Qt::AlignHCenter);
  layout->addSpacing(8);
  layout->addWidget(tabView_, 1);

  // Last, so that the template browser lies above everything but the template button.
  templateBrowserContainer_ = new QWidget(this);
  templateBrowserContainer_->setObjectName(QStringLiteral("templateBrowserContainer"));
  templateBrowserContainer_->hide();
}

// Makes the template button with its two overlays, the hint and the marker, and the actions row
// below it. The overlays are children of the button and in no layout, so resizeEvent has to keep
// them at the button's size.
void QBOpenCaptionStyleControls::buildTemplateRow() {
  templateButton_ = new QPushButton;
  templateButton_->setObjectName(QStringLiteral("templateButton"));
  templateButton_->setFlat(true);
  templateButton_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(templateButton_, &QPushButton::clicked, this,
          [this] { sendAction(kTemplateButtonAction, templateButton_); });
  // The hint over the button shows while the pointer is on it.
  templateButton_->installEventFilter(this);

  templateHintView_ = new QWidget(templateButton_);
  templateHintView_->setObjectName(QStringLiteral("templateHintView"));
  templateHintView_->setAutoFillBackground(true);
  QPalette hintPalette = templateHintView_->palette();
  hintPalette.setColor(QPalette::Window, QColor::fromRgbF(0, 0, 0, 0.75f));
  hintPalette.setColor(QPalette::WindowText, Qt::white);
  templateHintView_->setPalette(hintPalette);
  templateHintLabel_ = new QLabel(templateHintView_);
  templateHintLabel_->setFont(smallFont(builtFont_, true));
  auto* hintLayout = new QVBoxLayout(templateHintView_);
  hintLayout->addWidget(templateHintLabel_, 0, Qt::AlignCenter);
  templateHintView_->hide();
  // The corner marks of a user's own template are drawn into this slot by the template browser.
  templateMarkerView_ = new QWidget(templateButton_);
  templateMarkerView_->setObjectName(QStringLiteral("templateMarkerView"));
  // The marker covers the whole button, so clicks have to pass through it to reach the button.
  templateMarkerView_->setAttribute(Qt::WA_TransparentForMouseEvents);
  QBOpenCaptionTemplateBrowserViewController::customTemplateMarkerViewPinnedInView(templateMarkerView_);
  templateMarkerView_->hide();

  QList<QWidget*> snapshots;
  QToolButton* actions = nullptr;
  for (const Control& c : templateRowControls()) {
    QWidget* made = makeControl(c);
    // The pull-down goes to the right end of the row, everything else to the left in table order.
    // The table has to hold a pull-down, since actions is added to the layout without a test.
    if (c.kind == ControlKind::PullDown) {
      actions = static_cast<QToolButton*>(made);
    } else {
      snapshots.append(made);
    }
  }
  templateActionsRow_ = new QWidget;
  templateActionsRow_->setObjectName(QStringLiteral("templateActionsRow"));
  auto* row = new QHBoxLayout(templateActionsRow_);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(rowStack(snapshots));
  row->addStretch(1);
  row->addWidget(actions, 0, Qt::AlignVCenter);
}

// Makes one control from its table entry, connects it to sendAction and enters it under its outlet
// name. The widget comes back without a parent, so the caller must put it into a layout or delete
// it. The lambdas copy the action's name and do not refer to c, which need not live as long as the
// control.
QWidget* QBOpenCaptionStyleControls::makeControl(const Control& c) {
  QWidget* made = nullptr;
  switch (c.kind) {
    case ControlKind::PopUp: {
      auto* popUp = new QComboBox;
      popUp->setFont(smallFont(builtFont_));
      popUp->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
      // Long item titles (font families) must not widen the panel: the pop-up fills its cell.
      popUp->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
      popUp->setMinimumContentsLength(6);
      for (const MenuItem& item : c.items) popUp->addItem(localized(item.title), item.tag);
      // activated fires when the user picks an item, also the current one again, but not when code
      // changes the selection.
      connect(popUp, &QComboBox::activated, this, [this, popUp, action = c.action] { sendAction(action, popUp); });
      made = popUp;
      break;
    }
    case ControlKind::PullDown: {
      auto* button = pullDown(builtFont_, localized(c.toolTip));
      for (const MenuItem& item : c.items) {
        if (item.isSeparator()) {
          button->menu()->addSeparator();
          continue;
        }
        QAction* a = button->menu()->addAction(localized(item.title));
        a->setData(item.tag);
        // The sender is the menu's action and not the button, so the receiver can read the chosen
        // item's tag from its data.
        connect(a, &QAction::triggered, this, [this, a, action = c.action] { sendAction(action, a); });
      }
      made = button;
      break;
    }
    case ControlKind::Field:
    case ControlKind::FramesField: {
      const bool frames = c.kind == ControlKind::FramesField;
      auto* field = new QBScrubbableValueField(c.minimum, c.maximum, c.step, frames ? localized(c.unit) : c.unit, c.resetValue);
      field->setShowsSign(c.showsSign);
      if (frames) {
        // The two converters live in the field's model, so they hold the panel weakly and fall
        // back to empty conversions once it is gone.
        const QPointer<QBOpenCaptionStyleControls> panel(this);
        const bool transition = c.transition;
        // The conversions are asked for on every call, so a field made before the panel had a
        // state still converts once there is one.
        field->model().displayValueForValue = [panel, transition](double ms) {
          return framesField::displayValue(ms, transition, panel ? panel->frameConversions() : framesField::Conversions{});
        };
        field->model().valueForDisplayValue = [panel, transition](qint64 n) {
          return framesField::value(n, transition, panel ? panel->frameConversions() : framesField::Conversions{});
        };
      }
      connect(field, &QBScrubbableValueField::actionTriggered, this, [this, field, action = c.action] { sendAction(action, field); });
      made = field;
      break;
    }
    case ControlKind::Well: {
      auto* well = new QBOpenCaptionColorWell;
      // The receiver gets only the sender, so the tag travels on the widget to tell apart wells
      // that share an action.
      well->setProperty("tag", c.tag);
      connect(well, &QBOpenCaptionColorWell::colorChanged, this, [this, well, action = c.action] { sendAction(action, well); });
      made = well;
      break;
    }
    case ControlKind::Checkbox: {
      auto* box = new QCheckBox(localized(c.title));
      box->setFont(smallFont(builtFont_));
      // clicked and not toggled, because toggled would also fire when a refresh sets the box.
      connect(box, &QCheckBox::clicked, this, [this, box, action = c.action] { sendAction(action, box); });
      made = box;
      break;
    }
    case ControlKind::ToggleButton: {
      auto* button = new QPushButton(localized(c.title));
      button->setCheckable(true);
      button->setFont(smallFont(builtFont_));
      button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
      connect(button, &QPushButton::clicked, this, [this, button, action = c.action] { sendAction(action, button); });
      made = button;
      break;
    }
    case ControlKind::LinkButton: {
      auto* link = new QBScrubbableValueFieldLinkButton;
      link->setProperty("tag", c.tag);
      link->setAccessibleName(localized(c.toolTip));
      link->setFixedWidth(26);
      connect(link, &QAbstractButton::clicked, this, [this, link, action = c.action] { sendAction(action, link); });
      made = link;
      break;
    }
    case ControlKind::SymbolButton: {
      auto* button = symbolButton(c.symbol, localized(c.toolTip));
      connect(button, &QToolButton::clicked, this, [this, button, action = c.action] { sendAction(action, button); });
      made = button;
      break;
    }
  }
  made->setToolTip(localized(c.toolTip));
  // A control without an outlet name still sends its action, but cannot be found by name, so a
  // refresh cannot set it.
  if (!c.outlet.isEmpty()) {
    made->setObjectName(c.outlet);
    outlets_.insert(c.outlet, made);
  }
  return made;
}

// Const so that const lookups can have the tabs built on demand; the const_cast is there for this.
// Later calls return at once.
void QBOpenCaptionStyleControls::ensureTabs() const {
  if (tabsBuilt_) return;
  auto* self = const_cast<QBOpenCaptionStyleControls*>(this);
  // Set before the build, so a call that comes back here while buildTabs runs returns and does not
  // build the tabs twice.
  self->tabsBuilt_ = true;
  self->buildTabs();
  // Made last, the template browser stays above the tabs.
  templateBrowserContainer_->raise();
}

// The tabs are made before the base class handles the event, so they are there when the panel
// first appears.
void QBOpenCaptionStyleControls::showEvent(QShowEvent* event) {
  ensureTabs();
  PanelView::showEvent(event);
}

// Works in four steps: one grid for each tab, the table's rows placed in them, adjustments that
// need all rows to exist, and last the scroll areas that take the grids' widgets. It is meant to
// run once, through ensureTabs, since the rows and outlets are appended and not cleared.
void QBOpenCaptionStyleControls::buildTabs() {
  const QStringList titles{QStringLiteral("Style"), QStringLiteral("Animation"), QStringLiteral("Layout")};
  QList<QWidget*> documents;
  for (int tab = 0; tab < titles.size(); ++tab) {
    auto* document = new QWidget;
    auto* grid = new QGridLayout(document);
    grid->setContentsMargins(kInset, kInset, kInset, kInset);
    grid->setHorizontalSpacing(kColumnSpacing);
    grid->setVerticalSpacing(kRowSpacing);
    grid->setColumnStretch(1, 1);
    grid->setSizeConstraint(QLayout::SetMinAndMaxSize);
    grids_.append(grid);
    documents.append(document);
  }

  for (const Row& r : controlRows()) {
    // The enum's number is used as an index, so the order of the tab values must match titles, and
    // identifiers further down.
    const int tab = static_cast<int>(r.tab);
    QGridLayout* grid = grids_[tab];
    GridRow made;
    made.grid = grid;
    // An empty QGridLayout already reports one row, so the first row needs its own test. An empty
    // grid gives 0; with row 0 filled rowCount is 1, which gives 1; then 2, and so on.
    made.index = grid->rowCount() == 1 && !grid->itemAtPosition(0, 0) ? 0 : grid->rowCount();
    if (r.kind == RowKind::Header) {
      made.isHeader = true;
      made.label = new QLabel(localized(r.label));
      made.label->setFont(smallFont(builtFont_, true));
      // The first header of a tab has no padding above it, as the grid's margin already keeps it
      // off the edge.
      const bool first = gridRows_.value(tab).isEmpty();
      made.label->setContentsMargins(0, first ? 0 : kHeaderTopPadding, 0, 0);
      grid->addWidget(made.label, made.index, 0, 1, 2, Qt::AlignLeft | Qt::AlignBottom);
    } else {
      made.label = new QLabel(localized(r.label));
      made.label->setFont(smallFont(builtFont_));
      if (!r.labelOutlet.isEmpty()) {
        made.label->setObjectName(r.labelOutlet);
        outlets_.insert(r.labelOutlet, made.label);
      }
      QList<QWidget*> views;
      for (const Control& c : r.controls) views.append(makeControl(c));
      if (r.kind == RowKind::Pair) {
        // A Pair row has to list its controls in this order: first field, second field, link,
        // reset. The casts and indexes below check nothing.
        auto* x = static_cast<QBScrubbableValueField*>(views[0]);
        auto* y = static_cast<QBScrubbableValueField*>(views[1]);
        // The link and reset entries serve only for their tool tips and actions, as the widgets
        // made from them are deleted. They should have no outlet names of their own, or
        // makeControl would enter a widget that is soon gone.
        const Control& linkSpec = r.controls[2];
        const Control& resetSpec = r.controls[3];
        auto* pair = new QBScrubbableValuePairField(x, y, localized(linkSpec.toolTip), localized(resetSpec.toolTip));
        pair->setObjectName(r.pairOutlet);
        outlets_.insert(r.pairOutlet, pair);
        if (!r.linkedToolTip.isEmpty()) pair->setLinkedToolTip(localized(r.linkedToolTip));
        // The pair's own buttons stand in for the table's link and reset buttons.
        delete views[2];
        delete views[3];
        // The pair's link button is entered under its own name, so a refresh can set it like any
        // other control. The reset button is reached through the pair.
        pair->linkButton()->setObjectName(r.pairLinkOutlet);
        outlets_.insert(r.pairLinkOutlet, pair->linkButton());
        connect(pair->linkButton(), &QAbstractButton::clicked, this,
                [this, b = pair->linkButton(), action = linkSpec.action] { sendAction(action, b); });
        connect(pair->resetButton(), &QAbstractButton::clicked, this,
                [this, b = pair->resetButton(), action = resetSpec.action] { sendAction(action, b); });
        made.control = pair;
      } else if (views.size() == 1) {
        made.control = views[0];
      } else {
        made.control = rowStack(views);
        // A field beside its link button takes the spare width.
        for (QWidget* v : views) {
          if (qobject_cast<QBScrubbableValueField*>(v)) static_cast<QHBoxLayout*>(made.control->layout())->setStretchFactor(v, 1);
        }
        // If the last view is not a field, a stretch after it keeps the views together at the
        // left. Colour rows need none, because the whole stack is left-aligned below.
        if (r.kind != RowKind::Colour && !qobject_cast<QBScrubbableValueField*>(views.last())) {
          static_cast<QHBoxLayout*>(made.control->layout())->addStretch(1);
        }
      }
      grid->addWidget(made.label, made.index, 0, Qt::AlignRight | Qt::AlignVCenter);
      // Controls that keep their own width sit at the left of the cell. The others get no
      // horizontal alignment, which makes the grid stretch them over the full cell.
      const bool leading = r.controlLeading || r.kind == RowKind::Colour ||
                           qobject_cast<QCheckBox*>(made.control) || qobject_cast<QPushButton*>(made.control);
      grid->addWidget(made.control, made.index, 1, leading ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignVCenter);
    }
    // The same row is kept by tab, by its own name and in each list it belongs to. The copies
    // share their widgets, so a change through one shows in all.
    gridRows_[tab].append(made);
    if (!r.rowOutlet.isEmpty()) rows_.insert(r.rowOutlet, made);
    for (const QString& list : r.rowLists) rowLists_[list].append(made);
    if (r.hidden) setRowHidden(made, true);
  }

  // The caption-area pop-up gives way before the actions pull-down does.
  if (auto* area = outlet<QComboBox>(QStringLiteral("captionAreaPopUpButton"))) {
    area->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    area->setMinimumContentsLength(3);
    area->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // The Ignored policy disregards the size hint, so this is the floor that stops the pop-up from
    // shrinking to nothing. It is taken after the contents length is set, because the hint depends
    // on it.
    area->setMinimumWidth(area->minimumSizeHint().width());
  }
  // Needs the family pop-up, so it can only come after the rows are made.
  fillFontPopUp();
  // The offset controls follow the current page, not the template: off until a page is shown
  // (OpenCaptionLayoutControls enables them).
  for (const QString& name : offsetControlNames()) {
    if (QWidget* control = outlets_.value(name)) control->setEnabled(false);
  }

  // One label column for all three tabs, as wide as the widest label of any; headers span both
  // columns and do not count. Measured once: a label renamed later does not widen it.
  for (const auto& rowsOfTab : gridRows_) {
    for (const GridRow& r : rowsOfTab) {
      // Rows hidden for now are measured too, so showing them later does not move the column.
      if (!r.isHeader) labelColumnWidth_ = std::max(labelColumnWidth_, r.label->sizeHint().width());
    }
  }
  for (QGridLayout* grid : grids_) {
    grid->setColumnMinimumWidth(0, labelColumnWidth_);
    // Rows keep their height at the top of a tab taller than its rows.
    grid->setRowStretch(grid->rowCount(), 1);
  }

  const QStringList identifiers{QStringLiteral("style"), QStringLiteral("animation"), QStringLiteral("layout")};
  for (int tab = 0; tab < documents.size(); ++tab) {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(identifiers[tab]);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(documents[tab]);
    // The panel's own grey shows through the tab (setWidget turns filling on).
    documents[tab]->setAutoFillBackground(false);
    // The page goes in before its tab: adding the first tab makes it current, and
    // tabControlChanged then looks for a page with that index.
    tabView_->addWidget(scroll);
    tabControl_->addTab(localized(titles[tab]));
  }
  tabControl_->setCurrentIndex(0);
}

void QBOpenCaptionStyleControls::tabControlChanged(int index) { tabView_->setCurrentIndex(index); }

// Sorted as the user's language sorts. The family name is both title and data, because a refresh
// selects the family by its data.
void QBOpenCaptionStyleControls::fillFontPopUp() {
  auto* popUp = outlet<QComboBox>(QStringLiteral("fontFamilyPopUpButton"));
  QStringList families = QFontDatabase::families();
  std::sort(families.begin(), families.end(), [](const QString& a, const QString& b) { return QString::localeAwareCompare(a, b) < 0; });
  for (const QString& family : families) {
    // Families whose names begin with "." are the system's own hidden ones.
    if (family.startsWith(u'.')) continue;
    popUp->addItem(family, family);
  }
}

// Gives the frame fields their conversions. Without a state all the functions are empty; if the
// state is destroyed later, the functions still answer, with kNoFrameConversion.
framesField::Conversions QBOpenCaptionStyleControls::frameConversions() const {
  framesField::Conversions c;
  if (!state_) return c;
  const QPointer<const AppState> state(state_);
  c.millisecondsToFrames = [state](qint64 ms) { return state ? state->convertMillisecondsToFrames(ms) : framesField::kNoFrameConversion; };
  c.millisecondsToTransitionFrames = [state](qint64 ms) {
    return state ? state->convertMillisecondsToTransitionFrames(ms) : framesField::kNoFrameConversion;
  };
  c.framesToMilliseconds = [state](qint64 n) { return state ? state->convertFramesToMilliseconds(n) : framesField::kNoFrameConversion; };
  return c;
}

// Reports an action in two ways: by signal to any listener, then by a direct call to the target.
// For an action "areaChanged" the target needs an invokable method or slot areaChanged(QObject*);
// a target without one is passed over silently.
void QBOpenCaptionStyleControls::sendAction(const QString& action, QObject* sender) {
  emit actionSent(action, sender);
  // Tested after the signal, so a target that a listener has just removed is not called.
  if (!actionTarget_) return;
  const QByteArray signature = QMetaObject::normalizedSignature((action + QStringLiteral("(QObject*)")).toUtf8().constData());
  const int index = actionTarget_->metaObject()->indexOfMethod(signature.constData());
  // A direct connection runs the method before sendAction returns, so the sender and its current
  // value can be read there.
  if (index >= 0) actionTarget_->metaObject()->method(index).invoke(actionTarget_.data(), Qt::DirectConnection, Q_ARG(QObject*, sender));
}

// Sets the label and the control together; an invalid row is ignored, and a header has only its
// label.
void QBOpenCaptionStyleControls::setRowEnabled(const GridRow& row, bool enabled) {
  if (!row.isValid()) return;
  row.label->setEnabled(enabled);
  if (!row.control) return;
  // The views of a stack are switched one by one and the stack itself stays enabled. In Qt a child
  // of a disabled parent cannot be enabled, so a disabled stack would stop a refresh from enabling
  // a single control in it.
  if (row.control->property("rowStack").toBool()) {
    for (QWidget* view : row.control->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) view->setEnabled(enabled);
  } else {
    row.control->setEnabled(enabled);
  }
}

void QBOpenCaptionStyleControls::setRowHidden(const GridRow& row, bool hidden) {
  if (!row.isValid()) return;
  row.label->setHidden(hidden);
  if (row.control) row.control->setHidden(hidden);
}

// Needs the tabs to be built, as the pop-up is used without a test. Clearing it drops the
// selection, so the caller has to select an area afterwards. Without a state the items are made
// for an aspect of 0.5625 and no saved areas.
void QBOpenCaptionStyleControls::rebuildCaptionAreaPopUp() {
  auto* popUp = outlet<QComboBox>(QStringLiteral("captionAreaPopUpButton"));
  popUp->clear();
  const double aspect = state_ ? state_->viewerAspectMultiplier() : 0.5625;
  const std::vector<QBOpenCaptionAreaPtr> saved = state_ ? state_->captionAreasUser() : std::vector<QBOpenCaptionAreaPtr>{};
  for (const auto& item : openCaptionAreaMenu::popUpItems(aspect, saved)) {
    if (item.isSeparator()) {
      popUp->insertSeparator(popUp->count());
    } else {
      popUp->addItem(item.title, item.uuid);
    }
  }
}

// An empty UUID, or one that no item carries, selects the custom item. findData gives -1 for an
// unknown one, so both cases take the same way.
void QBOpenCaptionStyleControls::selectCaptionArea(const QString& presetUUID) {
  auto* popUp = outlet<QComboBox>(QStringLiteral("captionAreaPopUpButton"));
  const int index = presetUUID.isEmpty() ? -1 : popUp->findData(presetUUID);
  popUp->setCurrentIndex(index >= 0 ? index : popUp->findData(QBOpenCaptionArea::customUUID()));
}

// Makes the pull-down's items anew for the given area and the saved ones. Like the items made in
// makeControl, each sends itself as the sender, with its tag as data.
void QBOpenCaptionStyleControls::rebuildCaptionAreaActionsForArea(const QBOpenCaptionAreaPtr& area) {
  auto* pullDown = outlet<QToolButton>(QStringLiteral("captionAreaActionsPullDown"));
  QMenu* menu = pullDown->menu();
  menu->clear();
  const std::vector<QBOpenCaptionAreaPtr> saved = state_ ? state_->captionAreasUser() : std::vector<QBOpenCaptionAreaPtr>{};
  for (const MenuItem& item : openCaptionAreaMenu::actionItems(area.get(), saved)) {
    QAction* a = menu->addAction(item.title);
    a->setData(item.tag);
    connect(a, &QAction::triggered, this, [this, a] { sendAction(kAreaActionSelected, a); });
  }
  // With no items there would be nothing to open, so the button is disabled.
  pullDown->setEnabled(!menu->actions().isEmpty());
}

void QBOpenCaptionStyleControls::clampTemplateToControlRanges(QBOpenCaptionTemplate& style) {
  openCaptionStyle::clampTemplateToControlRanges(style);
}

// Gives the two one-pixel lines left and right of the tab bar, at half its height. In a panel 300
// wide, a bar at x 50, y 150, 200 wide and 21 high gives y = 160 and lines from 0 to 50 and from
// 250 to 300. A bar wider than the panel gives lines of no width.
QList<QRect> QBOpenCaptionStyleControls::tabRuleRects() const {
  // No lines while the tab bar is hidden behind the open browser. That is why showing and hiding
  // the browser call update().
  if (!tabControl_ || tabControl_->isHidden()) return {};
  const QRect tab = tabControl_->geometry();
  const int y = static_cast<int>(std::floor(tab.y() + tab.height() / 2.0));
  const int right = tab.x() + tab.width();
  return {QRect(0, y, std::max(tab.x(), 0), 1), QRect(right, y, std::max(width() - right, 0), 1)};
}

// The base class paints first, so its background does not cover the lines.
void QBOpenCaptionStyleControls::paintEvent(QPaintEvent* event) {
  PanelView::paintEvent(event);
  QPainter p(this);
  for (const QRect& rule : tabRuleRects()) p.fillRect(rule, QColor::fromRgbF(0.4f, 0.4f, 0.4f, 1));
}

// The button's height follows from the panel's width, and everything below is placed from that
// height, so it has to be set first.
void QBOpenCaptionStyleControls::resizeEvent(QResizeEvent* event) {
  PanelView::resizeEvent(event);
  const int buttonWidth = std::max(0, width() - 2 * kInset);
  templateButton_->setFixedHeight(static_cast<int>(std::lround(buttonWidth / kTemplateButtonAspect)));
  // The thumbnail fills the button.
  templateButton_->setIconSize(QSize(buttonWidth, templateButton_->height()));
  templateHintView_->setGeometry(templateButton_->rect());
  templateMarkerView_->setGeometry(templateButton_->rect());
  // The layout's top margin is kInset, so this is the button's lower edge, where the browser's
  // area begins.
  const int top = kInset + templateButton_->height();
  templateBrowserContainer_->setGeometry(0, top, width(), std::max(0, height() - top));
  templateBrowserContainer_->raise();
  // Out of sight while out; in place while in (a slide under way keeps its course).
  if (!slide_) {
    // The place out of sight depends on the container's height: after growing from 300 to 400, a
    // browser left at -300 would show its last 100 pixels. So target and offset are both set anew.
    templateBrowserTopConstraint_ = templateBrowserVisible() ? 0 : -templateBrowserContainer_->height();
    templateBrowserTopOffset_ = templateBrowserTopConstraint_;
  }
  // Also during a slide, since the browser has to take the container's new size even if its offset
  // is left to the animation.
  placeTemplateBrowser();
}

#include "moc_QBOpenCaptionStyleControls.cpp"
