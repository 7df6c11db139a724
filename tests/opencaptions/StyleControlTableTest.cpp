// The style panel's control table, the clamp of imported templates against it and the caption-area
// menus.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QSet>
#include <cmath>
#include <limits>

#include "TemplateTestSupport.h"
#include "model/QBOpenCaptionArea.h"
#include "opencaptions/OpenCaptionAreaMenu.h"
#include "opencaptions/OpenCaptionAreas.h"
#include "opencaptions/OpenCaptionStyleControlTable.h"
#include "opencaptions/OpenCaptionStyleController.h"
#include "opencaptions/QBOpenCaptionTemplateFile.h"

namespace {

using namespace openCaptionStyle;

// Checks the style panel's control table as plain data, without building the panel: outlets are
// unique, edited properties are known to the clamp, actions have slots on the controller, and
// links carry the right tags. It then runs templates through the clamp that uses the table's
// ranges and menu items, both directly and after reading one from file data. Last come the
// caption-area menus, whose items are compared as text or as tags so that order and separators
// count too.
TEST(StyleControlTable, EveryTemplateValueTheClampMustReachHasItsControl) {
  QSet<QString> outlets;
  QSet<QString> clampedIntegers;
  int wells = 0;
  QSet<int> wellTags;
  QStringList signedFields;
  for (const Row& row : controlRows()) {
    for (const Control& c : row.controls) {
      // Outlets are names by which controls are looked up, so two controls with the same one could
      // not be told apart.
      if (!c.outlet.isEmpty()) {
        EXPECT_FALSE(outlets.contains(c.outlet)) << c.outlet.toStdString();
        outlets.insert(c.outlet);
      }
      if (c.kind == ControlKind::Field && !c.edits.isEmpty()) {
        EXPECT_TRUE(isClampableNumberProperty(c.edits)) << c.edits.toStdString();
      }
      // Pop-ups without items in the table are left out, since there is no list of tags to check a
      // value against.
      if (c.kind == ControlKind::FramesField || (c.kind == ControlKind::PopUp && !c.items.isEmpty() && !c.edits.isEmpty())) {
        EXPECT_TRUE(isClampableIntegerProperty(c.edits)) << c.edits.toStdString();
        // A set, so a property edited by two controls counts once.
        clampedIntegers.insert(c.edits);
      }
      if (c.showsSign) signedFields.append(c.outlet);
      if (c.kind == ControlKind::Well) {
        ++wells;
        wellTags.insert(c.tag);
      }
    }
  }
  EXPECT_EQ(clampedIntegers.size(), 25);  // 20 enumerations and 5 durations
  EXPECT_EQ(signedFields, QStringList{"verticalOffsetField"});
  EXPECT_EQ(wells, 17);
  EXPECT_EQ(wellTags.size(), 17);
  // Seventeen different tags with 16 as the highest leave no gap from 0 up, provided none is
  // negative. A new well needs the next free tag and a change to these numbers.
  EXPECT_EQ(*std::max_element(wellTags.begin(), wellTags.end()), 16);
}

TEST(StyleControlTable, EveryActionHasItsSlotOnTheController) {
  QStringList actions{kTemplateButtonAction, kAreaActionSelected};
  // These actions are added without a test for empty ones: an empty name would turn into
  // "(QObject*)" below and fail the slot check.
  for (const Control& c : templateRowControls()) actions.append(c.action);
  for (const Row& row : controlRows()) {
    for (const Control& c : row.controls) {
      if (!c.action.isEmpty()) actions.append(c.action);
    }
  }
  // Several controls may send the same action; 89 is the number of different names.
  actions.removeDuplicates();
  EXPECT_EQ(actions.size(), 89);
  for (const QString& action : actions) {
    // Actions reach their slots by name at run time, so the compiler would not notice a renamed
    // slot. indexOfSlot() compares normalized signatures and returns -1 when there is none.
    const QByteArray signature = QMetaObject::normalizedSignature((action + "(QObject*)").toUtf8().constData());
    EXPECT_GE(OpenCaptionStyleController::staticMetaObject.indexOfSlot(signature.constData()), 0) << signature.constData();
  }
}

TEST(StyleControlTable, ColourLinksCarryTheTagOfTheColourTheyName) {
  const struct {
    const char* link;
    int tag;
  } cases[] = {{"textColorLinkButton", 0},          {"outlineColorLinkButton", 1},
               {"backgroundColorLinkButton", 2},    {"backgroundBorderColorLinkButton", 10},
               {"emphasisTextColorLinkButton", 7},  {"emphasisOutlineColorLinkButton", 8},
               {"emphasisBackgroundColorLinkButton", 9}, {"emphasisBackgroundBorderColorLinkButton", 12},
               {"showFadeLinkButton", 0},           {"hideFadeLinkButton", 0}};
  for (const auto& c : cases) {
    const Control* link = controlNamed(QString::fromUtf8(c.link));
    ASSERT_NE(link, nullptr) << c.link;
    // A link's tag is the tag of the colour it links, not a number of its own. The two fade links
    // name no colour and keep 0, which is also the text colour's tag, so a tag alone does not
    // identify a link.
    EXPECT_EQ(link->tag, c.tag) << c.link;
  }
}

TEST(StyleControlTable, RowListsHoldTheirRowsInOrder) {
  QMap<QString, QStringList> lists;
  for (const Row& row : controlRows()) {
    // A row may belong to several lists: "Inactive BG" and "Inactive border" are in both the
    // background rows and the inactive colour rows. The order within a list is the order of the
    // table.
    for (const QString& list : row.rowLists) lists[list].append(row.label);
  }
  EXPECT_EQ(lists.value("backgroundRows"),
            (QStringList{"Color", "Shading", "Corners", "Padding H", "Padding V", "Border", "Border color", "Type", "Color",
                         "Size", "Softness", "Direction", "Inactive BG", "Inactive border", "Background", "Border"}));
  EXPECT_EQ(lists.value("inactiveColorRows"),
            (QStringList{"Inactive text", "Inactive outline", "Inactive BG", "Inactive border"}));
  const QStringList animated{"Fade", "Curve", "Offset X", "Offset Y", "Scale", "Rotation", "Soft type", "", "Glow color"};
  EXPECT_EQ(lists.value("showAnimatedRows"), animated);
  EXPECT_EQ(lists.value("hideAnimatedRows"), animated);
  EXPECT_EQ(lists.value("shadowRows"), (QStringList{"Color", "Size", "Softness", "Direction"}));
}

TEST(TemplateClamp, NumbersGoIntoTheirFieldsAndEnumerationsWithoutAnItemTakeTheDefault) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  QBOpenCaptionTemplate t;
  t.setTextSize(1.0);
  t.setInactiveOpacity(-3);
  t.setHideDurationMs(5000);
  t.setDisplayType(7);
  // The same unit is valid in one pop-up and not in another, so each property has to be checked
  // against its own control's items.
  t.setRandomizeUnit(QBOpenCaptionUnitLine);  // the randomize pop-up has no Line item
  t.setShowUnit(QBOpenCaptionUnitLine);       // the show pop-up has one
  t.setHideUnit(-1);
  t.setShowFadeMs(1500);
  t.setShowDurationMs(400);
  t.setHoldMs(-20);
  t.setTracking(nan);
  t.setGlowThreshold(nan);
  t.setEmphasisScaleY(0.5);
  // A direction is clamped like other numbers and not wrapped around: 400 becomes 359, not 40.
  t.setShadowDirection(400);
  t.setTextCase(2);
  t.setBackgroundType(3);
  clampTemplateToControlRanges(t);

  const QBOpenCaptionTemplate defaults;
  EXPECT_EQ(t.textSize(), 0.15);
  EXPECT_EQ(t.inactiveOpacity(), 0);
  EXPECT_EQ(t.hideDurationMs(), 1000);
  EXPECT_EQ(t.showDurationMs(), 400);
  EXPECT_EQ(t.showFadeMs(), 1000);  // the fade's own limit, not the duration
  EXPECT_EQ(t.holdMs(), 0);
  EXPECT_EQ(t.displayType(), defaults.displayType());
  EXPECT_EQ(t.randomizeUnit(), defaults.randomizeUnit());
  EXPECT_EQ(t.showUnit(), QBOpenCaptionUnitLine);
  EXPECT_EQ(t.hideUnit(), defaults.hideUnit());
  // NaN goes to the field's minimum, here and for the glow threshold.
  EXPECT_EQ(t.tracking(), -0.1);
  EXPECT_EQ(t.glowThreshold(), 0.1);
  EXPECT_EQ(t.emphasisScaleY(), 1);
  EXPECT_EQ(t.shadowDirection(), 359);
  EXPECT_EQ(t.textCase(), 2);
  EXPECT_EQ(t.backgroundType(), 3);
}

TEST(TemplateClamp, ColoursFontFlagsAndLinksAreLeftAlone) {
  QBOpenCaptionTemplate t;
  t.setUuid(QStringLiteral("u-1"));
  t.setName(QStringLiteral("Mine"));
  t.setFontName(QStringLiteral("NoSuchFont-Bold"));
  t.setFaceColor(QBColor{1, 2, 3, 4});
  t.setEmphasisGlowColor(QBColor{9, 8, 7, 6});
  t.setShrinkToFit(true);
  t.setHidePunctuation(true);
  t.setInactiveFaceLinked(false);
  t.setShowScaleLinked(true);
  t.setShowScaleY(7);  // clamped although it follows its X scale while linked
  t.setHideFadeLinked(true);
  t.setHideFadeMs(3000);
  // The copy is taken after the out-of-range values are set and corrected only in the two numbers
  // that should change, so the full comparison catches a change to any other property.
  QBOpenCaptionTemplate expected(t);
  expected.setShowScaleY(2);
  expected.setHideFadeMs(1000);
  clampTemplateToControlRanges(t);
  expectSameProperties(t, expected);
}

TEST(TemplateClamp, AnImportedFileIsBroughtIntoRange) {
  QVariantMap object = QBOpenCaptionTemplateFile::fileObject(QBOpenCaptionTemplate());
  object.insert(QStringLiteral("text_size"), 200);
  const auto read = QBOpenCaptionTemplateFile::readData(QJsonDocument::fromVariant(object).toJson());
  ASSERT_EQ(read.status, QBOpenCaptionTemplateFile::Status::Read);
  // Reading has a wider limit of its own and turns 200 into 0.5; only the clamp after it brings
  // the size down to the control's 0.15.
  EXPECT_EQ(read.openCaptionTemplate->textSize(), 0.5);
  clampTemplateToControlRanges(*read.openCaptionTemplate);
  EXPECT_EQ(read.openCaptionTemplate->textSize(), 0.15);
}

QBOpenCaptionAreaPtr savedArea(const QString& uuid, const QString& name) {
  auto area = std::make_shared<QBOpenCaptionArea>();
  area->setPresetUUID(uuid);
  area->setName(name);
  return area;
}

QStringList describe(const std::vector<openCaptionAreaMenu::Item>& items) {
  QStringList out;
  // Title and uuid are joined because areas may share a title; separators get a text of their own
  // so that their places are compared as well.
  for (const auto& i : items) out.append(i.isSeparator() ? QStringLiteral("---") : i.title + "=" + i.uuid);
  return out;
}

TEST(CaptionAreaMenu, BuiltInsForTheViewerThenSavedAreasThenCustom) {
  const QString landscape = openCaptionArea::builtInAreaWithUUID(openCaptionArea::kLandscapeUUID)->name();
  const QString portrait = openCaptionArea::builtInAreaWithUUID(openCaptionArea::kPortraitUUID)->name();
  const QString reels = openCaptionArea::builtInAreaWithUUID(openCaptionArea::kPortraitReelsShortsUUID)->name();
  // The ratio is height over width, so 9/16 is a wide viewer and gets the landscape area. With no
  // saved areas their separator is left out too.
  EXPECT_EQ(describe(openCaptionAreaMenu::popUpItems(9.0 / 16.0, {})),
            (QStringList{landscape + "=" + openCaptionArea::kLandscapeUUID, "---", "Custom=area-custom"}));
  // An area with an empty name is listed with a single space as its title, so it still has an
  // item.
  EXPECT_EQ(describe(openCaptionAreaMenu::popUpItems(16.0 / 9.0, {savedArea("a1", "Low third"), savedArea("a2", "")})),
            (QStringList{portrait + "=" + openCaptionArea::kPortraitUUID,
                         reels + "=" + openCaptionArea::kPortraitReelsShortsUUID, "---", "Low third=a1", " =a2", "---",
                         "Custom=area-custom"}));
  // Areas named like each other, like a built-in or like "Custom" each keep their own item.
  EXPECT_EQ(describe(openCaptionAreaMenu::popUpItems(9.0 / 16.0, {savedArea("a1", "Top"), savedArea("a2", "Top"),
                                                                   savedArea("a3", landscape), savedArea("a4", "Custom")})),
            (QStringList{landscape + "=" + openCaptionArea::kLandscapeUUID, "---", "Top=a1", "Top=a2", landscape + "=a3",
                         "Custom=a4", "---", "Custom=area-custom"}));
}

TEST(CaptionAreaMenu, ActionsFollowTheKindOfArea) {
  const std::vector<QBOpenCaptionAreaPtr> saved{savedArea("a1", "Mine")};
  const auto tags = [&](const QBOpenCaptionAreaPtr& area) {
    QList<qint64> out;
    for (const auto& item : openCaptionAreaMenu::actionItems(area.get(), saved)) out.append(item.tag);
    return out;
  };
  EXPECT_EQ(tags(savedArea(QBOpenCaptionArea::customUUID(), "Custom")), QList<qint64>{1});
  EXPECT_EQ(tags(savedArea("a1", "Mine")), (QList<qint64>{4, 5}));
  EXPECT_EQ(tags(openCaptionArea::builtInAreaWithUUID(openCaptionArea::kSquareUUID)), QList<qint64>{});
  // The area is looked up by uuid among the saved ones; one that is no longer there can be neither
  // renamed nor deleted, so it gets no actions.
  EXPECT_EQ(tags(savedArea("deleted-elsewhere", "Gone")), QList<qint64>{});
  EXPECT_EQ(tags(nullptr), QList<qint64>{});
}

}  // namespace
