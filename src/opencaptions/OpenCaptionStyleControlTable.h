#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <limits>
#include <optional>
#include <vector>

class QBOpenCaptionTemplate;

// The controls of the open-caption style panel as data: every row of the Style, Animation and
// Layout tabs with its label, control kinds, outlet and action names, pop-up items and tags, field
// limits, units and reset values, the template property it edits and the row lists that hold it.
// The panel is built from this table, and an imported template is clamped against the same table,
// so the two cannot disagree and a clamp needs no panel.
namespace openCaptionStyle {

inline constexpr double kNoReset = std::numeric_limits<double>::quiet_NaN();

enum class Tab { Style = 0, Animation = 1, Layout = 2 };

enum class ControlKind {
  PopUp,         // items with tags (or, with no items, filled later)
  PullDown,      // the gear image item, then action items
  Field,         // a scrubbable value field
  FramesField,   // a scrubbable value field showing milliseconds as video frames
  Well,          // a colour well with alpha
  Checkbox,
  ToggleButton,  // a push-on/push-off push button with a title
  LinkButton,    // the small chain-link toggle
  SymbolButton,  // a button showing one drawn symbol
};

// A menu item; a separator has no title and tag -1.
struct MenuItem {
  QString title;
  qint64 tag = -1;
  bool isSeparator() const { return title.isEmpty() && tag < 0; }
};

struct Control {
  ControlKind kind = ControlKind::Field;
  QString outlet;
  QString action;
  QString toolTip;
  QList<MenuItem> items;
  // Fields: the limits, the value of one display unit, the unit text and the reset value (NaN: no
  // reset button). Frames fields: maximum in milliseconds, step 1, unit " fr", no reset.
  double minimum = 0;
  double maximum = 0;
  double step = 1;
  QString unit;
  double resetValue = kNoReset;
  bool showsSign = false;
  bool transition = false;  // frames fields: show, hide and fade durations
  int tag = -1;             // wells and link buttons
  QString title;            // checkboxes and toggle buttons
  QString symbol;           // symbol buttons: the drawn icon's name
  QString edits;            // the template property changed by the handler; empty when none
};

enum class RowKind {
  Header,  // one bold label across both cells
  Plain,   // label and control, aligned on their first baselines
  Colour,  // label and well (or link and well), centred vertically, the well placed leading
  Pair,    // label and an X/Y scale pair made of the first two controls
};

struct Row {
  Tab tab = Tab::Style;
  RowKind kind = RowKind::Plain;
  QString label;        // the row's label ("" for none) or the header's text
  QString labelOutlet;  // a label the refresh renames ("Size" / "Min size")
  QString rowOutlet;    // the stored row, when the refresh needs it
  QStringList rowLists;
  bool controlLeading = false;  // the control cell is placed leading
  bool hidden = false;          // hidden after construction
  std::vector<Control> controls;
  // Pairs: the pair's outlet, where its link button is stored and the X field's linked tool tip.
  QString pairOutlet;
  QString pairLinkOutlet;
  QString linkedToolTip;
};

// The template button's action, and the action of every item the area actions pull-down is given.
inline const QString kTemplateButtonAction = QStringLiteral("buttonPressedOpenCaptionTemplate");
inline const QString kAreaActionSelected = QStringLiteral("captionAreaActionSelected");

// The template row above the tabs: the actions pull-down and the three snapshot buttons.
const std::vector<Control>& templateRowControls();
// Every row of the three tabs, in display order, Style first.
const std::vector<Row>& controlRows();
// The control stored under that outlet (including the template row), or null.
const Control* controlNamed(const QString& outlet);
// The row that holds the control stored under that outlet, or null.
const Row* rowOfControl(const QString& outlet);

// Brings a template into what the panel's controls can show: an enumeration without a pop-up item
// of that tag (hidden items count) takes the default; a number goes into its field's limits (NaN
// becomes the minimum), milliseconds rounded half away from zero. Colours, the font, the flags
// and the links are left alone.
void clampTemplateToControlRanges(QBOpenCaptionTemplate& style);

// The template properties the clamp can read and write, for checks that the table and the clamp
// agree: integers (enumerations and milliseconds) and numbers.
bool isClampableIntegerProperty(const QString& property);
bool isClampableNumberProperty(const QString& property);
// Reads and writes those properties by name; nothing (false) for another name.
std::optional<qint64> integerProperty(const QBOpenCaptionTemplate& style, const QString& property);
bool setIntegerProperty(QBOpenCaptionTemplate& style, const QString& property, qint64 value);
std::optional<double> numberProperty(const QBOpenCaptionTemplate& style, const QString& property);
bool setNumberProperty(QBOpenCaptionTemplate& style, const QString& property, double value);

}  // namespace openCaptionStyle
