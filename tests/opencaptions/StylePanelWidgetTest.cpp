// The open-caption style panel as built from the control table: its controls against the table,
// the grids, the frames fields, the area menus, the actions, and screenshots of the three tabs.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <cmath>

#include "state/AppState.h"
#include "model/QBFile.h"
#include "model/QBOpenCaptionArea.h"
#include "opencaptions/OpenCaptionAreas.h"
#include "opencaptions/OpenCaptionStyleControlTable.h"
#include "opencaptions/OpenCaptionStyleController.h"
#include "opencaptions/OpenCaptionStyleHandlers.h"
#include "opencaptions/OpenCaptionStyleRefresh.h"
#include "opencaptions/QBOpenCaptionStyleControls.h"
#include "opencaptions/QBOpenCaptionTemplate.h"
#include "opencaptions/QBScrubbableValueField.h"
#include "support/TestSupport.h"

namespace {

using namespace openCaptionStyle;

// Builds the whole style panel on an application state and checks it from the outside: controls
// are fetched by outlet name, operated like a user would, and read back. Actions leave the panel
// through the actionSent signal and through the slot of the same name on an action target. The
// later tests go the other way: they compute a refresh from a template and apply the result to the
// panel. The state is declared before the panel, so it is destroyed after it and the panel's
// pointer stays valid. Pop-ups that depend on the state are filled only after a rebuild call.
struct Panel {
  AppState state;
  QBOpenCaptionStyleControls panel;
  Panel() {
    panel.setState(&state);
    panel.resize(300, 900);
    panel.show();
  }
  QBScrubbableValueField* field(const char* outlet) { return panel.outlet<QBScrubbableValueField>(outlet); }
  QComboBox* popUp(const char* outlet) { return panel.outlet<QComboBox>(outlet); }
  void openFileAt25FramesPerSecond() {
    auto file = std::make_shared<QBFile>();
    // One twenty-fifth of a second a frame, so a frame is 40 ms in the tests that open this file.
    file->setVideoFrameDuration(MediaTime::make(1, 25));
    state.setCurrentFile(file);
  }
};

QList<qint64> tagsOf(const QComboBox* popUp) {
  QList<qint64> tags;
  // An item without data reads as 0 here, so this cannot tell a separator from tag 0; itemsOf()
  // can.
  for (int i = 0; i < popUp->count(); ++i) tags.append(popUp->itemData(i).toLongLong());
  return tags;
}

TEST(StylePanel, EveryOutletIsBuiltAsTheTableSays) {
  Panel p;
  int checked = 0;
  std::vector<Control> all = templateRowControls();
  for (const Row& row : controlRows()) all.insert(all.end(), row.controls.begin(), row.controls.end());
  for (const Control& c : all) {
    // Controls without an outlet name cannot be fetched from the panel, so they are not checked
    // here.
    if (c.outlet.isEmpty()) continue;
    QWidget* w = p.panel.outlet(c.outlet);
    ASSERT_NE(w, nullptr) << c.outlet.toStdString();
    const std::string name = c.outlet.toStdString();
    switch (c.kind) {
      case ControlKind::PopUp: {
        auto* popUp = qobject_cast<QComboBox*>(w);
        ASSERT_NE(popUp, nullptr) << name;
        // The families come from the installed fonts and not from the table, so there is nothing
        // to compare them with.
        if (c.outlet == "fontFamilyPopUpButton") break;
        QList<qint64> tags;
        for (const MenuItem& item : c.items) tags.append(item.tag);
        EXPECT_EQ(tagsOf(popUp), tags) << name;
        for (int i = 0; i < c.items.size(); ++i) EXPECT_EQ(popUp->itemText(i), c.items[i].title) << name;
        break;
      }
      case ControlKind::PullDown: {
        auto* button = qobject_cast<QToolButton*>(w);
        ASSERT_NE(button, nullptr) << name;
        QList<qint64> tags;
        // A separator has no data and would read as 0; it is given -1 so that it matches the tag
        // of a separator in the table.
        for (QAction* a : button->menu()->actions()) tags.append(a->isSeparator() ? -1 : a->data().toLongLong());
        QList<qint64> expected;
        for (const MenuItem& item : c.items) expected.append(item.tag);
        EXPECT_EQ(tags, expected) << name;
        break;
      }
      case ControlKind::Field:
      case ControlKind::FramesField: {
        auto* field = qobject_cast<QBScrubbableValueField*>(w);
        ASSERT_NE(field, nullptr) << name;
        EXPECT_EQ(field->model().minValue(), c.minimum) << name;
        EXPECT_EQ(field->model().maxValue(), c.maximum) << name;
        EXPECT_EQ(field->model().stepValue(), c.step) << name;
        EXPECT_EQ(field->model().showsSign(), c.showsSign) << name;
        EXPECT_EQ(field->resetButton() != nullptr, !std::isnan(c.resetValue)) << name;
        // NaN in the table means no reset value. It never equals itself, so comparing it would
        // fail even for a field built correctly.
        if (!std::isnan(c.resetValue)) {
          EXPECT_EQ(field->model().resetValue(), c.resetValue) << name;
        }
        // No refresh has run yet, so each field still holds the minimum it starts with.
        EXPECT_EQ(field->doubleValue(), c.minimum) << name;
        EXPECT_EQ(field->toolTip(), c.toolTip) << name;
        break;
      }
      case ControlKind::Well:
        ASSERT_NE(qobject_cast<QBOpenCaptionColorWell*>(w), nullptr) << name;
        EXPECT_EQ(w->property("tag").toInt(), c.tag) << name;
        EXPECT_EQ(w->width(), 44) << name;
        break;
      case ControlKind::LinkButton:
        ASSERT_NE(qobject_cast<QBScrubbableValueFieldLinkButton*>(w), nullptr) << name;
        EXPECT_FALSE(static_cast<QAbstractButton*>(w)->isChecked()) << name;
        break;
      case ControlKind::Checkbox:
        EXPECT_EQ(qobject_cast<QCheckBox*>(w)->text(), c.title) << name;
        break;
      case ControlKind::ToggleButton:
        EXPECT_TRUE(qobject_cast<QPushButton*>(w)->isCheckable()) << name;
        break;
      case ControlKind::SymbolButton:
        EXPECT_EQ(w->toolTip(), c.toolTip) << name;
        EXPECT_FALSE(qobject_cast<QToolButton*>(w)->icon().isNull()) << name;
        break;
    }
    ++checked;
  }
  // Guards the loop itself: if the table came out nearly empty or the outlets lost their names,
  // the checks above would pass without checking much.
  EXPECT_GT(checked, 100);
  // Colour links carry their tags; the scale pairs' links are the pairs' own buttons.
  EXPECT_EQ(p.panel.outlet("backgroundBorderColorLinkButton")->property("tag").toInt(), 10);
  auto* pair = p.panel.outlet<QBScrubbableValuePairField>("showScalePairField");
  ASSERT_NE(pair, nullptr);
  // The link button belongs to the pair but is also registered under an outlet name of its own;
  // both ways must lead to the same object.
  EXPECT_EQ(p.panel.outlet("showScaleLinkButton"), pair->linkButton());
  EXPECT_EQ(pair->xField(), p.panel.outlet("showScaleXField"));
}

TEST(StylePanel, RowsHeadersAndTheSharedLabelColumn) {
  Panel p;
  int widest = 0;
  for (int tab = 0; tab < 3; ++tab) {
    bool first = true;
    for (const auto& row : p.panel.gridRows(tab)) {
      if (row.isHeader) {
        // Headers after the first get 14 points above them to set their section apart; the first
        // one in a tab starts at the top.
        EXPECT_EQ(row.label->contentsMargins().top(), first ? 0 : 14) << row.label->text().toStdString();
        first = false;
      } else {
        // Only the labels of ordinary rows count; a long header does not widen the column.
        widest = std::max(widest, row.label->sizeHint().width());
      }
    }
  }
  // One width, taken over all three tabs, so that the controls start at the same place whichever
  // tab is shown.
  EXPECT_EQ(p.panel.labelColumnWidth(), widest);
  for (int tab = 0; tab < 3; ++tab) {
    p.panel.tabControl()->setCurrentIndex(tab);
    // The cells have no usable geometry until their tab has been shown and laid out, hence the
    // wait before cellRect().
    ASSERT_TRUE(testsupport::waitUntil([&] { return p.panel.grids()[tab]->geometry().isValid(); }));
    EXPECT_EQ(p.panel.tabView()->currentIndex(), tab);
    EXPECT_EQ(p.panel.grids()[tab]->cellRect(1, 0).width(), widest) << tab;
  }
  // The four inactive colour rows are hidden; two of them also belong to the background rows.
  for (const auto& row : p.panel.rowList("inactiveColorRows")) EXPECT_TRUE(row.control->isHidden());
  const auto background = p.panel.rowList("backgroundRows");
  ASSERT_EQ(background.size(), 16);
  // The list holds rows in table order, so the shared inactive rows follow the twelve background
  // and shadow rows, at index 12.
  EXPECT_EQ(background[12].label->text(), QStringLiteral("Inactive BG"));
  EXPECT_TRUE(p.panel.row("linesHeaderRow").isHeader);
  // The labels the refresh renames are stored, in their rows.
  EXPECT_EQ(p.panel.row("textSizeRow").label, p.panel.outlet("textSizeCaptionLabel"));
  EXPECT_EQ(p.panel.outlet<QLabel>("fillCaptionLabel")->text(), QStringLiteral("Fill"));

  // Disabling a row disables its label and every view of a row of several.
  const auto fade = p.panel.rowList("showAnimatedRows").first();
  // The first animated row is the fade, which has two views, the link button and the field; both
  // must follow the row.
  QBOpenCaptionStyleControls::setRowEnabled(fade, false);
  EXPECT_FALSE(fade.label->isEnabled());
  EXPECT_FALSE(p.panel.outlet("showFadeLinkButton")->isEnabled());
  EXPECT_FALSE(p.panel.outlet("showFadeField")->isEnabled());
  QBOpenCaptionStyleControls::setRowEnabled(fade, true);
  EXPECT_TRUE(p.panel.outlet("showFadeField")->isEnabled());
}

TEST(StylePanel, FramesFieldsFollowTheOpenFile) {
  Panel p;
  auto* show = p.field("showDurationField");
  auto* hold = p.field("holdField");
  show->setDoubleValue(400);
  EXPECT_EQ(show->displayText(), QStringLiteral("0 fr"));  // no open file
  // With no file there is no frame length to convert with, so the typed 5 is stored as 0 ms in
  // place of the 400 set above.
  show->model().commit(QStringLiteral("5"));
  EXPECT_EQ(show->doubleValue(), 0);

  p.openFileAt25FramesPerSecond();
  // The same field objects are used before and after the file is opened; the test neither
  // refreshes nor rebuilds the panel in between.
  show->setDoubleValue(40);
  hold->setDoubleValue(40);
  // 40 ms is one frame. A transition shows at least 2, while the hold shows the true count.
  EXPECT_EQ(show->displayText(), QStringLiteral("2 fr"));
  EXPECT_EQ(hold->displayText(), QStringLiteral("1 fr"));
  EXPECT_TRUE(show->model().commit(QStringLiteral("3")));
  EXPECT_EQ(show->doubleValue(), 120);
  // The typed 1 is raised to 2 frames, so 80 ms are stored and not 40.
  EXPECT_TRUE(show->model().commit(QStringLiteral("1")));
  EXPECT_EQ(show->doubleValue(), 80);
  EXPECT_TRUE(hold->model().commit(QStringLiteral("-4")));
  EXPECT_EQ(hold->doubleValue(), 0);
}

TEST(StylePanel, FieldAndPopUpValuesAsTheHandlersReadThem) {
  Panel p;
  auto* size = p.field("textSizeField");
  size->setDoubleValue(0.04);
  // The field shows steps, not the fraction itself: 16 stands for 0.04, so a step is 0.0025.
  EXPECT_EQ(size->displayText(), QStringLiteral("16"));
  EXPECT_EQ(size->resetButton(), nullptr);
  auto* fill = p.field("fillField");
  fill->setDoubleValue(0.9);
  QSignalSpy sent(&p.panel, &QBOpenCaptionStyleControls::actionSent);
  // The click both sets the reset value of 0.4 and sends the field's action, once.
  QTest::mouseClick(fill->resetButton(), Qt::LeftButton);
  EXPECT_EQ(fill->displayText(), QStringLiteral("40%"));
  ASSERT_EQ(sent.count(), 1);
  EXPECT_EQ(sent[0][0].toString(), QStringLiteral("captionFillChanged"));

  auto* textCase = p.popUp("textCasePopUpButton");
  const int original = textCase->findText(QStringLiteral("Original"));
  ASSERT_EQ(original, 1);
  textCase->setCurrentIndex(original);
  // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user, so
  // the test emits it by hand.
  emit textCase->activated(original);
  ASSERT_EQ(sent.count(), 2);
  EXPECT_EQ(sent[1][0].toString(), QStringLiteral("captionTextCaseChanged"));
  // The item is at index 1 but its tag is 0. A handler has to read the tag, since the two numbers
  // differ.
  EXPECT_EQ(qobject_cast<QComboBox*>(sent[1][1].value<QObject*>())->currentData().toLongLong(), 0);

  auto* offset = p.field("verticalOffsetField");
  offset->setDoubleValue(5);
  EXPECT_EQ(offset->displayText(), QStringLiteral("+5%"));
  offset->setDoubleValue(-500);
  EXPECT_EQ(offset->displayText(), QStringLiteral("-100%"));
}

// Receives actions by name, as the application controller does.
class ActionRecorder : public QObject {
  Q_OBJECT
 public:
  QList<QObject*> senders;
 public slots:
  // The slot is found by name, so it has to be spelt like the action in the control table and take
  // a QObject*. For that the class needs its meta-object, which comes from the .moc file included
  // at the end.
  void captionShadowTypeChanged(QObject* sender) { senders.append(sender); }
};

TEST(StylePanel, ActionsReachTheTargetsSlotOfTheirName) {
  Panel p;
  ActionRecorder recorder;
  p.panel.setActionTarget(&recorder);
  auto* shadow = p.popUp("shadowTypePopUpButton");
  emit shadow->activated(2);
  ASSERT_EQ(recorder.senders.size(), 1);
  EXPECT_EQ(recorder.senders[0], shadow);
  emit p.popUp("displayPopUpButton")->activated(1);  // no slot: dropped quietly
  EXPECT_EQ(recorder.senders.size(), 1);
}

// What the style handlers are given for each kind of control the panel builds, read from the
// control itself: a field's value, a pop-up's tag or represented name, a checkbox's and a button's
// state, a well's colour and tag, a link's tag, a pair's reset button told by its pair.
TEST(StylePanel, EachKindOfControlIsReadAsTheStyleHandlersTakeIt) {
  Panel p;
  using Kind = StyleControlInput::Kind;
  p.field("fillField")->setDoubleValue(0.63);
  const StyleControlInput field = OpenCaptionStyleController::inputOf(p.field("fillField"));
  EXPECT_EQ(field.kind, Kind::Field);
  EXPECT_DOUBLE_EQ(field.number, 0.63);
  EXPECT_EQ(field.outlet, QStringLiteral("fillField"));

  QComboBox* shadow = p.popUp("shadowTypePopUpButton");
  shadow->setCurrentIndex(shadow->findText(QStringLiteral("Block")));
  const StyleControlInput pick = OpenCaptionStyleController::inputOf(shadow);
  EXPECT_EQ(pick.kind, Kind::PopUp);
  // "Block" is looked up by its text, so the test holds wherever the item stands in the list.
  EXPECT_EQ(pick.number, 2) << "the item's tag, not its index";

  QComboBox* family = p.popUp("fontFamilyPopUpButton");
  ASSERT_GT(family->count(), 0);
  family->setCurrentIndex(family->count() - 1);
  // A font family has no number to go by; it is handed over as text.
  EXPECT_EQ(OpenCaptionStyleController::inputOf(family).text, family->currentText());

  auto* shrink = p.panel.outlet<QCheckBox>(QStringLiteral("shrinkToFitCheckbox"));
  shrink->setChecked(true);
  const StyleControlInput check = OpenCaptionStyleController::inputOf(shrink);
  EXPECT_EQ(check.kind, Kind::Checkbox);
  // A checked state travels in the same number field as a value does: 1 for on and 0 for off.
  EXPECT_EQ(check.number, 1);

  auto* advanced = p.panel.outlet<QAbstractButton>(QStringLiteral("highlightingAdvancedButton"));
  advanced->setChecked(false);
  const StyleControlInput toggle = OpenCaptionStyleController::inputOf(advanced);
  EXPECT_EQ(toggle.kind, Kind::Button);
  EXPECT_EQ(toggle.number, 0);

  auto* well = p.panel.outlet<QBOpenCaptionColorWell>(QStringLiteral("outlineColorWell"));
  well->setColor(QColor(255, 0, 0, 128));
  const StyleControlInput colour = OpenCaptionStyleController::inputOf(well);
  EXPECT_EQ(colour.kind, Kind::Well);
  // Wells and colour links are told apart by kind and tag: 1 is the outline colour here, and 7
  // below is the emphasis text colour.
  EXPECT_EQ(colour.tag, 1);
  EXPECT_NEAR(colour.colour.red, 1, 1e-9);
  EXPECT_NEAR(colour.colour.alpha, 128 / 255.0, 1e-3);

  auto* link = p.panel.outlet<QAbstractButton>(QStringLiteral("emphasisTextColorLinkButton"));
  const StyleControlInput linkInput = OpenCaptionStyleController::inputOf(link);
  EXPECT_EQ(linkInput.kind, Kind::Button);
  EXPECT_EQ(linkInput.tag, 7);

  auto* pair = p.panel.outlet<QBScrubbableValuePairField>(QStringLiteral("emphasisScalePairField"));
  ASSERT_NE(pair, nullptr);
  // The reset button is known by the outlet of the pair around it, whereas the pair's link button
  // has its own.
  EXPECT_EQ(OpenCaptionStyleController::inputOf(pair->resetButton()).parentOutlet, QStringLiteral("emphasisScalePairField"));
  EXPECT_EQ(OpenCaptionStyleController::inputOf(pair->linkButton()).outlet, QStringLiteral("emphasisScaleLinkButton"));
}

TEST(StylePanel, FontPopUpListsSortedFamiliesWithoutHiddenOnes) {
  Panel p;
  auto* fonts = p.popUp("fontFamilyPopUpButton");
  ASSERT_GT(fonts->count(), 0);
  for (int i = 0; i < fonts->count(); ++i) {
    // A leading point marks a font family that is hidden from users, so none may be offered.
    EXPECT_FALSE(fonts->itemData(i).toString().startsWith('.'));
    if (i > 0) {
      EXPECT_LE(QString::localeAwareCompare(fonts->itemText(i - 1), fonts->itemText(i)), 0);
    }
  }
  // The faces depend on the chosen family and are filled in by a refresh, which has not run yet.
  EXPECT_EQ(p.popUp("fontFacePopUpButton")->count(), 0);
}

TEST(StylePanel, ANarrowPanelShrinksTheAreaPopUpFirst) {
  Panel p;
  p.state.setCaptionAreasUser({});
  auto area = std::make_shared<QBOpenCaptionArea>();
  area->setPresetUUID(QStringLiteral("a1"));
  area->setName(QStringLiteral("A saved area with a rather long name indeed"));
  p.state.setCaptionAreasUser({area});
  // The order matters: the state has to hold the area before the pop-up is rebuilt from it, and
  // the item has to exist before it can be selected.
  p.panel.rebuildCaptionAreaPopUp();
  p.panel.selectCaptionArea(QStringLiteral("a1"));
  p.panel.tabControl()->setCurrentIndex(2);
  p.panel.resize(220, 600);
  auto* popUp = p.popUp("captionAreaPopUpButton");
  auto* actions = p.panel.outlet<QToolButton>("captionAreaActionsPullDown");
  ASSERT_TRUE(testsupport::waitUntil([&] { return popUp->isVisible() && popUp->width() > 0; }));
  // A plain pop-up with the same text gives the width this name would ask for, whatever font the
  // test runs with.
  QComboBox natural;
  natural.addItem(area->name());
  EXPECT_LT(popUp->width(), natural.sizeHint().width());
  // Only the pop-up gives way; the button beside it keeps its full width.
  EXPECT_EQ(actions->width(), actions->sizeHint().width());
  EXPECT_LE(popUp->geometry().right(), p.panel.tabView()->width());
}

std::vector<QBOpenCaptionAreaPtr> savedAreas(std::initializer_list<std::pair<const char*, const char*>> areas) {
  std::vector<QBOpenCaptionAreaPtr> out;
  for (const auto& [uuid, name] : areas) {
    auto area = std::make_shared<QBOpenCaptionArea>();
    area->setPresetUUID(uuid);
    area->setName(name);
    out.push_back(area);
  }
  return out;
}

QStringList itemsOf(const QComboBox* popUp) {
  QStringList items;
  for (int i = 0; i < popUp->count(); ++i) {
    // Separators carry no data, while each area item carries its uuid, including "Custom".
    items.append(popUp->itemData(i).isValid() ? popUp->itemText(i) : QStringLiteral("---"));
  }
  return items;
}

TEST(StylePanel, AreaPopUpAndItsActions) {
  Panel p;
  auto* popUp = p.popUp("captionAreaPopUpButton");
  auto* actions = p.panel.outlet<QToolButton>("captionAreaActionsPullDown");
  const QString landscape = openCaptionArea::builtInAreaName(openCaptionArea::kLandscapeUUID);
  const QString portrait = openCaptionArea::builtInAreaName(openCaptionArea::kPortraitUUID);
  const QString reels = openCaptionArea::builtInAreaName(openCaptionArea::kPortraitReelsShortsUUID);

  // Building the panel does not fill this pop-up; the caller has to ask for a rebuild after
  // setting the state, and again after each change to it.
  EXPECT_EQ(popUp->count(), 0);
  p.state.setViewerAspectMultiplier(9.0 / 16.0);
  p.panel.rebuildCaptionAreaPopUp();
  EXPECT_EQ(itemsOf(popUp), (QStringList{landscape, "---", "Custom"}));
  p.panel.selectCaptionArea(openCaptionArea::kSquareUUID);  // offered only for a square viewer
  EXPECT_EQ(popUp->currentText(), QStringLiteral("Custom"));
  // The actions follow the area passed in, not the item selected in the pop-up, so callers have to
  // keep the two in step. A built-in area can be neither renamed nor deleted, which leaves the
  // menu empty and the button disabled.
  p.panel.rebuildCaptionAreaActionsForArea(openCaptionArea::builtInAreaWithUUID(openCaptionArea::kSquareUUID));
  EXPECT_FALSE(actions->isEnabled());

  p.state.setViewerAspectMultiplier(16.0 / 9.0);
  p.state.setCaptionAreasUser(savedAreas({{"a1", "Lower"}, {"a2", "Upper"}}));
  p.panel.rebuildCaptionAreaPopUp();
  EXPECT_EQ(itemsOf(popUp), (QStringList{portrait, reels, "---", "Lower", "Upper", "---", "Custom"}));

  const auto actionTitles = [&] {
    QStringList titles;
    for (QAction* a : actions->menu()->actions()) titles.append(a->text() + "=" + a->data().toString());
    return titles;
  };
  // The second saved area, "Upper": being saved already, it can be renamed or deleted but not
  // saved as new.
  p.panel.rebuildCaptionAreaActionsForArea(p.state.captionAreasUser()[1]);
  EXPECT_EQ(actionTitles(), (QStringList{"Rename Area…=4", "Delete Area…=5"}));
  EXPECT_TRUE(actions->isEnabled());
  auto custom = std::make_shared<QBOpenCaptionArea>();
  custom->setPresetUUID(QBOpenCaptionArea::customUUID());
  p.panel.rebuildCaptionAreaActionsForArea(custom);
  EXPECT_EQ(actionTitles(), QStringList{"Save as New Area…=1"});
  EXPECT_TRUE(actions->isEnabled());
  QSignalSpy sent(&p.panel, &QBOpenCaptionStyleControls::actionSent);
  // The first item is the only one left from the rebuild for the custom area; one choice sends one
  // action.
  actions->menu()->actions()[0]->trigger();
  ASSERT_EQ(sent.count(), 1);
  EXPECT_EQ(sent[0][0].toString(), QStringLiteral("captionAreaActionSelected"));

  // Areas named alike keep their own items and are chosen by uuid.
  p.state.setCaptionAreasUser(savedAreas({{"a1", "Same"}, {"a2", "Same"}, {"a3", "Custom"}}));
  p.panel.rebuildCaptionAreaPopUp();
  // The list has "Custom" twice, the saved area a3 and the fixed last item. A search by title
  // would stop at the first of them, so the selection goes by uuid.
  EXPECT_EQ(itemsOf(popUp), (QStringList{portrait, reels, "---", "Same", "Same", "Custom", "---", "Custom"}));
  p.panel.selectCaptionArea(QStringLiteral("a2"));
  EXPECT_EQ(popUp->currentData().toString(), QStringLiteral("a2"));
  p.panel.selectCaptionArea(QStringLiteral("a3"));
  EXPECT_EQ(popUp->currentData().toString(), QStringLiteral("a3"));
  p.panel.selectCaptionArea(QBOpenCaptionArea::customUUID());
  EXPECT_EQ(popUp->currentData().toString(), QBOpenCaptionArea::customUUID());
}

TEST(StylePanel, TheRuleBesideTheTabControlAndTheTemplateButton) {
  Panel p;
  ASSERT_TRUE(testsupport::waitUntil([&] { return p.panel.tabControl()->width() > 0; }));
  const QRect tab = p.panel.tabControl()->geometry();
  const auto rules = p.panel.tabRuleRects();
  ASSERT_EQ(rules.size(), 2);
  // The rule is one point high at mid-height of the tab control and has two pieces, one up to its
  // left edge and one from its right edge to the side of the panel.
  EXPECT_EQ(rules[0], QRect(0, tab.y() + tab.height() / 2, tab.x(), 1));
  EXPECT_EQ(rules[1].left(), tab.x() + tab.width());
  // right() names the last column inside the rectangle, hence the - 1.
  EXPECT_EQ(rules[1].right(), p.panel.width() - 1);
  p.panel.tabControl()->hide();
  EXPECT_TRUE(p.panel.tabRuleRects().isEmpty());
  p.panel.tabControl()->show();

  // The height follows from the panel's width of 300: 272 / 3.1 is 87.7, rounded to 88.
  EXPECT_EQ(p.panel.templateButton()->height(), std::lround((300 - 28) / 3.1));
  EXPECT_TRUE(p.panel.templateHintView()->isHidden());
  EXPECT_TRUE(p.panel.templateBrowserContainer()->isHidden());
  // bottom() is the last row inside the button, so the hidden browser starts directly under it.
  EXPECT_EQ(p.panel.templateBrowserContainer()->y(), p.panel.templateButton()->geometry().bottom() + 1);
}

TEST(StylePanel, Screenshots) {
  Panel p;
  p.openFileAt25FramesPerSecond();
  p.panel.setPalette(Appearance::darkPalette());
  p.panel.resize(300, 1700);
  p.state.setCaptionAreasUser(savedAreas({{"a1", "Lower third"}}));
  p.panel.rebuildCaptionAreaPopUp();
  p.panel.selectCaptionArea(openCaptionArea::kLandscapeUUID);
  // Values as a refresh would give them, so that the pictures show real texts.
  QBOpenCaptionTemplate defaults;
  p.field("textSizeField")->setDoubleValue(defaults.textSize());
  p.field("fillField")->setDoubleValue(defaults.fillFraction());
  p.field("lineSpacingField")->setDoubleValue(defaults.lineHeight());
  p.field("shadowDirectionField")->setDoubleValue(defaults.shadowDirection());
  // With the 25 frames a second opened above, this shows as 5 frames; without a file it would show
  // 0.
  p.field("showDurationField")->setDoubleValue(200);
  p.field("inactiveOpacityField")->setDoubleValue(defaults.inactiveOpacity());
  p.field("verticalOffsetField")->setDoubleValue(5);
  p.panel.outlet<QAbstractButton>("emphasisScaleLinkButton")->setChecked(true);
  const char* names[] = {"open_caption_style_tab", "open_caption_animation_tab", "open_caption_layout_tab"};
  for (int tab = 0; tab < 3; ++tab) {
    p.panel.tabControl()->setCurrentIndex(tab);
    ASSERT_TRUE(testsupport::waitUntil([&] { return p.panel.tabView()->currentWidget()->isVisible(); }));
    // The returned path is empty when saving failed. The pictures are not compared with anything
    // here.
    EXPECT_FALSE(testsupport::saveScreenshot(&p.panel, QString::fromUtf8(names[tab])).isEmpty());
  }
}

// ---- The refresh applied ----

openCaptionStyleRefresh::Inputs refreshInputs(const std::function<void(QBOpenCaptionTemplate&)>& change) {
  // Starts from a default template and applies the test's own change to it. The landscape area is
  // both selected and offered, so the area part of the refresh is the same for all tests that use
  // this.
  openCaptionStyleRefresh::Inputs in;
  in.style = std::make_shared<QBOpenCaptionTemplate>();
  change(*in.style);
  in.offeredAreaUUIDs = {QString(openCaptionArea::kLandscapeUUID), QBOpenCaptionArea::customUUID()};
  in.areaPresetUUID = openCaptionArea::kLandscapeUUID;
  return in;
}

// A refresh hides items in the pop-up's list view and does not remove them, so the tag can still
// be found while its row is hidden.
bool itemHidden(QComboBox* popUp, qint64 tag) {
  auto* list = qobject_cast<QListView*>(popUp->view());
  return list->isRowHidden(popUp->findData(tag));
}

TEST(StylePanelRefresh, AnAnswerIsAppliedWholeAndLeavesNothingOfTheLastOne) {
  Panel p;
  auto* family = p.popUp("fontFamilyPopUpButton");
  auto* face = p.popUp("fontFacePopUpButton");
  const int families = family->count();
  p.panel.applyRefresh(openCaptionStyleRefresh::refresh(refreshInputs([](QBOpenCaptionTemplate& t) {
    t.setFontName("NoSuchFont-Heavy");
    t.setDisplayType(1);
    t.setBackgroundType(2);
    t.setShowUnit(0);
    t.setTextSize(0.05);
  })));
  // The missing font gets an item of its own at the top of the list, so the count grows by one and
  // the index is 0.
  EXPECT_EQ(family->count(), families + 1);
  EXPECT_EQ(family->currentIndex(), 0);
  EXPECT_EQ(family->currentText(), "[MISSING] NoSuchFont-Heavy");
  EXPECT_EQ(face->count(), 0);
  p.panel.setPalette(Appearance::darkPalette());
  EXPECT_FALSE(testsupport::saveScreenshot(&p.panel, QStringLiteral("open_caption_missing_font")).isEmpty());
  EXPECT_TRUE(itemHidden(p.popUp("showUnitPopUpButton"), 0));
  // The template asks for unit 0, which this answer hides, so the selection moves on to 1.
  EXPECT_EQ(p.popUp("showUnitPopUpButton")->currentData().toLongLong(), 1);
  EXPECT_TRUE(p.panel.row("maxLinesRow").control->isHidden());
  EXPECT_FALSE(p.panel.row("sizeModeRow").control->isHidden());
  EXPECT_DOUBLE_EQ(p.field("textSizeField")->doubleValue(), 0.05);
  EXPECT_FALSE(p.field("randomizeOffsetField")->isEnabled());

  // The next answer removes the missing item, shows the installed font's faces and every item.
  p.panel.applyRefresh(openCaptionStyleRefresh::refresh(refreshInputs([](QBOpenCaptionTemplate& t) {
    t.setFontName("Helvetica-Bold");
    t.setBackgroundType(0);
  })));
  // The added item is gone again: left in place, such items would pile up with each missing font.
  EXPECT_EQ(family->count(), families);
  EXPECT_NE(family->currentText(), "[MISSING] NoSuchFont-Heavy");
  EXPECT_GT(face->count(), 0);
  EXPECT_EQ(face->currentIndex() >= 0, true);
  // This answer comes from a new default template, so the display type set before no longer
  // applies. What the first answer hid has to be shown again explicitly.
  EXPECT_FALSE(itemHidden(p.popUp("showUnitPopUpButton"), 0));
  EXPECT_FALSE(p.panel.row("maxLinesRow").control->isHidden());
  EXPECT_FALSE(p.panel.outlet("backgroundColorWell")->isEnabled());
  EXPECT_TRUE(p.panel.outlet("emphasisTextColorLinkButton")->isEnabled());
}

TEST(StylePanelRefresh, AdvancedRowsFadeInOnlyWhenAsked) {
  Panel p;
  const auto advanced = [](QBOpenCaptionTemplate& t) {
    t.setHighlightingType(1);
    t.setInactiveFaceLinked(false);
  };
  for (const bool animate : {false, true}) {
    SCOPED_TRACE(animate);
    // Applies a plain template first, so that the rows are hidden again at the start of each pass
    // and their showing is a real change.
    p.panel.applyRefresh(openCaptionStyleRefresh::refresh(refreshInputs([](QBOpenCaptionTemplate&) {})));
    openCaptionStyleRefresh::Result r = openCaptionStyleRefresh::refresh(refreshInputs(advanced));
    // Overrides the flag in the finished result, so both ways are tested with otherwise equal
    // answers.
    r.animateAdvancedRows = animate;
    p.panel.applyRefresh(r);
    const QList<QBOpenCaptionStyleControls::GridRow> rows = p.panel.rowList("inactiveColorRows");
    ASSERT_EQ(rows.size(), 4);
    EXPECT_FALSE(rows.first().control->isHidden());
    EXPECT_TRUE(p.panel.row("inactiveOpacityRow").control->isHidden());
    // Checked directly after applying, while the fade still runs; the effect on the control is
    // what carries it.
    EXPECT_EQ(rows.first().control->graphicsEffect() != nullptr, animate);
    // The fade ends with the effect gone.
    EXPECT_TRUE(testsupport::waitUntil([&] { return rows.first().control->graphicsEffect() == nullptr; }));
  }
}

TEST(StylePanelRefresh, AViewedFileOffersOnlyTheOverlayUntilItMayBeEdited) {
  Panel p;
  openCaptionStyleRefresh::Inputs in = refreshInputs([](QBOpenCaptionTemplate& t) {
    t.setBackgroundType(3);
    t.setUuid("A1");
  });
  in.fileIsEditable = false;
  p.panel.applyRefresh(openCaptionStyleRefresh::refresh(in));
  EXPECT_FALSE(p.field("textSizeField")->isEnabled());
  EXPECT_FALSE(p.panel.outlet("backgroundColorWell")->isEnabled());
  EXPECT_FALSE(p.panel.outlet("showScaleLinkButton")->isEnabled());
  EXPECT_TRUE(p.panel.outlet("showOverlayCheckbox")->isEnabled());
  QMenu* actions = p.panel.outlet<QToolButton>("templateActionsPullDown")->menu();
  const auto action = [&](qint64 tag) {
    for (QAction* a : actions->actions()) {
      // A separator's empty data would read as tag 0, so separators are passed over first.
      if (!a->isSeparator() && a->data().toLongLong() == tag) return a;
    }
    // The cast gives both returns the same type, which a lambda without a stated return type
    // requires.
    return static_cast<QAction*>(nullptr);
  };
  // Actions 2 and 5 are off for a file that may not be edited, while 1 stays available.
  EXPECT_FALSE(action(2)->isEnabled());
  EXPECT_FALSE(action(5)->isEnabled());
  EXPECT_TRUE(action(1)->isEnabled());

  in.fileIsEditable = true;
  // Applied to the same panel, so the second answer has to switch back on what the first one
  // disabled.
  p.panel.applyRefresh(openCaptionStyleRefresh::refresh(in));
  EXPECT_TRUE(p.field("textSizeField")->isEnabled());
  EXPECT_TRUE(p.panel.outlet("backgroundColorWell")->isEnabled());
  EXPECT_TRUE(action(2)->isEnabled());
}

TEST(StylePanelRefresh, LinkedFieldsFollowTheirPartner) {
  Panel p;
  p.panel.applyRefresh(openCaptionStyleRefresh::refresh(refreshInputs([](QBOpenCaptionTemplate& t) {
    t.setShowDurationMs(480);
    t.setShowFadeLinked(true);
    t.setHideDurationMs(400);
    t.setHideFadeMs(120);
    t.setHideFadeLinked(false);
  })));
  // Linked, the fade shows the duration's 480; the hide fade is not linked and keeps its own 120.
  EXPECT_EQ(p.field("showFadeField")->doubleValue(), 480);
  EXPECT_EQ(p.field("hideFadeField")->doubleValue(), 120);
  p.field("showDurationField")->setDoubleValue(320);
  p.field("hideDurationField")->setDoubleValue(600);
  // Works from the fields alone, without a template: a linked fade takes the duration field's
  // present value, 320, and the unlinked one stays at 120 although its duration is now 600. The
  // values are milliseconds, so no open file is needed.
  p.panel.updateLinkedFieldValues();
  EXPECT_EQ(p.field("showFadeField")->doubleValue(), 320);
  EXPECT_EQ(p.field("hideFadeField")->doubleValue(), 120);
}

}  // namespace

#include "StylePanelWidgetTest.moc"
