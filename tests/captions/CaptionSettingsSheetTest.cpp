// The caption settings sheet's widgets offscreen: the limit fields' keystrokes, focus and refusal,
// the tiles' drawing, the sheet following its model (collapse, detection status, action menu),
// with screenshots under build/screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "CaptionDisplayFixture.h"
#include "captions/CaptionEditingController.h"
#include "captions/CaptionSettingsPanelModel.h"
#include "captions/QBCaptionSettingsControls.h"
#include "captions/QBCaptionSettingsViewController.h"
#include "model/QBCaptionTemplate.h"
#include "state/DefaultsKeys.h"
#include "state/LaunchTables.h"
#include "support/TestSupport.h"
#include "widgets/Appearance.h"

using captiondisplaytest::DisplayFixture;
using captionsettings::Field;

namespace {

// Drives the settings sheet the way a user would: real clicks and keystrokes go into its widgets,
// and the results are read back from the widgets and from the panel model behind them. The model
// is built on the shared app state and the editing controller, and the sheet on the model, so a
// test can act from either end and check the other. Changes that take time, such as focus,
// collapsing and the check mark's scaling, are waited for before they are checked or pictured.
class CaptionSettingsSheetTest : public ::testing::Test, public DisplayFixture {
 protected:
  void SetUp() override {
    editing = std::make_unique<CaptionEditingController>(state, *manager);
    // The file starts with no caption type and no settings of its own, so the "closed" default
    // stored below is the one on offer when the model loads.
    file->setCaptionType(QString());
    file->setCaptionSettings(nullptr);
    defaults->setString(DefaultsKeys::QBCaptionsDefaultType, "closed");
    state.setCaptionTemplatesBuiltIn(LaunchTables::makeBuiltInCaptionTemplates());
    QVariantMap mine{{"name", "My Square & Co"}, {"maxCharactersPerLine", 30}, {"maxLinesPerPage", 2},
                     {"maxCaptionDurationSeconds", 6.0}, {"minCaptionDurationSeconds", 1.0}, {"minGapFrames", 2},
                     {"maxCharactersPerSecond", 17}, {"cpsIncludesSpacesAndPunctuation", true}};
    state.setCaptionTemplatesUser({std::make_shared<QBCaptionTemplate>("U1", mine)});
    // An empty list, not an absent one: the state holds a shot change result with no frames in it.
    state.setShotChangeFrames(std::vector<qint64>{});
    model = std::make_unique<CaptionSettingsPanelModel>(state, *manager, *editing, true);
    // The model is loaded after the templates and shot changes are in the state and before the
    // sheet is built on it.
    model->load();
    sheet = std::make_unique<QBCaptionSettingsViewController>(*model);
    sheet->show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheet->isVisible(); }));
  }
  void TearDown() override {
    // Torn down in the reverse order of building, because the sheet was given a reference to the
    // model and the model one to the editing controller. Neither may outlive what it refers to.
    sheet.reset();
    model.reset();
    editing.reset();
  }

  QBSelectAllTextField* field(Field which) const { return sheet->field(which); }
  template <typename T>
  T* child(const char* name) const {
    return sheet->findChild<T*>(QString::fromLatin1(name));
  }
  // Waits for focus and for the full selection, since it is the selection that makes the next
  // keystrokes replace the old value instead of adding to it. A failed ASSERT here leaves only
  // this helper; the calling test runs on.
  void clickInto(QBSelectAllTextField* f) {
    QTest::mouseClick(f, Qt::LeftButton, {}, QPoint(5, f->height() / 2));
    ASSERT_TRUE(testsupport::waitUntil([&] { return f->hasFocus() && f->selectedText() == f->text(); }))
        << "the click selects the whole text";
  }

  std::unique_ptr<CaptionEditingController> editing;
  std::unique_ptr<CaptionSettingsPanelModel> model;
  std::unique_ptr<QBCaptionSettingsViewController> sheet;
};

}  // namespace

TEST_F(CaptionSettingsSheetTest, LimitFieldsSelectOnClickAndRefuseWhatTheyCannotHold) {
  QBSelectAllTextField* characters = field(Field::MaxCharactersPerLine);
  ASSERT_EQ(characters->text(), "42");
  EXPECT_EQ(characters->alignment() & Qt::AlignRight, Qt::AlignRight);

  clickInto(characters);
  // The selected "42" is replaced by "4", then "45"; the "6" would make a third digit and is
  // dropped.
  QTest::keyClicks(characters, "456");
  EXPECT_EQ(characters->text(), "45") << "two digits at most";
  // Tab moves the focus away and so ends the edit, after which the model is asked for the value.
  QTest::keyClick(characters, Qt::Key_Tab);
  EXPECT_EQ(model->fieldValue(Field::MaxCharactersPerLine), 45);

  QBSelectAllTextField* gap = field(Field::MinGapFrames);
  clickInto(gap);
  QTest::keyClicks(gap, "1.");
  EXPECT_EQ(gap->text(), "1") << "no decimal point without decimals";

  QBSelectAllTextField* hold = field(Field::TargetHold);
  clickInto(hold);
  // While typing, the text stays as entered; it is rewritten to two decimals only when Tab ends
  // the edit.
  QTest::keyClicks(hold, "1.5");
  EXPECT_EQ(hold->text(), "1.5");
  QTest::keyClick(hold, Qt::Key_Tab);
  EXPECT_EQ(hold->text(), "1.50") << "durations show two decimals";

  // An entry out of range is refused when editing ends: the value from before comes back.
  clickInto(characters);
  // 60 has two digits, so the keystrokes pass and only the check at the end of editing can refuse
  // it. The value that returns is the 45 entered above, not the 42 the template began with.
  QTest::keyClicks(characters, "60");
  QTest::keyClick(characters, Qt::Key_Tab);
  EXPECT_EQ(characters->text(), "45");
  EXPECT_EQ(model->fieldValue(Field::MaxCharactersPerLine), 45);
}

TEST_F(CaptionSettingsSheetTest, TilesDrawUnselectedAtSixtyPercentWithoutTheOutline) {
  QBCaptionChoiceButton tile;
  tile.resize(120, 60);
  const auto picture = [&] {
    // A transparent image with an alpha channel, so that the alpha read back is what the tile
    // itself painted.
    QImage image(tile.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    tile.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);  // without the window background
    return image;
  };
  tile.setSelected(true);
  const QImage selected = picture();
  tile.setSelected(false);
  const QImage unselected = picture();
  const QPoint middle(60, 30);
  EXPECT_NEAR(selected.pixelColor(middle).alphaF(), 0.7, 0.01);
  // Unselected, the whole tile is drawn at 60 percent, which brings the fill's 0.7 down to 0.42.
  EXPECT_NEAR(unselected.pixelColor(middle).alphaF(), 0.7 * 0.6, 0.01);
  // One pixel in from the left edge at half height, where the selected tile has its outline. The
  // brand colour is matched within 30 of 255 per channel.
  const QColor outline = selected.pixelColor(1, 30);
  EXPECT_NEAR(outline.red(), Appearance::kBrandColour.red(), 30);
  EXPECT_NEAR(outline.blue(), Appearance::kBrandColour.blue(), 30);
  EXPECT_NE(unselected.pixelColor(1, 30).blue(), outline.blue());

  auto* open = child<QBCaptionChoiceButtonType>("captionTypeOpenButton");
  auto* verbatim = child<QBCaptionChoiceButtonWords>("captionWordsVerbatimButton");
  ASSERT_TRUE(open && verbatim);
  EXPECT_TRUE(open->open());
  EXPECT_TRUE(verbatim->verbatim());
  // The fixture's default type is closed, so the open tile starts unselected.
  EXPECT_FALSE(open->selected());
  testsupport::saveScreenshot(child<QBCaptionChoiceButtonWords>("captionWordsCleanButton"),
                              "caption_settings_tile_clean");
  testsupport::saveScreenshot(open, "caption_settings_tile_open");
  testsupport::saveScreenshot(child<QBCaptionChoiceButtonType>("captionTypeClosedButton"),
                              "caption_settings_tile_closed");
}

TEST_F(CaptionSettingsSheetTest, TheSheetFollowsItsModel) {
  auto* progress = child<QProgressBar>("shotChangeProgressIndicator");
  auto* status = child<QLabel>("shotChangeStatusLabel");
  auto* checkmark = child<QBCaptionSettingsCheckmark>("shotChangeCheckmark");
  auto* apply = child<QPushButton>("applyButton");
  ASSERT_TRUE(progress && status && checkmark && apply);
  model->showShotChangeRefineProgressWithCount(3);
  model->setShotChangeProgress(40);
  EXPECT_TRUE(progress->isVisible());
  EXPECT_FALSE(checkmark->isVisible());
  // The same text is expected after completion, so it is the bar and the check mark that tell the
  // two phases apart.
  EXPECT_EQ(status->text(), "3 shot changes detected");
  testsupport::saveScreenshot(sheet.get(), "caption_settings_first_pass");

  state.setShotChangeFrames(std::vector<qint64>{12, 80, 140});
  model->shotChangeDetectionDidComplete();
  EXPECT_FALSE(checkmark->isHidden());
  EXPECT_TRUE(progress->isHidden());
  EXPECT_EQ(status->text(), "3 shot changes detected");
  // The check mark grows to full size over time; waiting for 1.0 keeps a half-grown one out of the
  // screenshot.
  ASSERT_TRUE(testsupport::waitUntil([&] { return checkmark->scale() == 1.0; })) << "the check mark scales in";
  testsupport::saveScreenshot(sheet.get(), "caption_settings_complete");

  // Apply while detecting: disabled until the detection ends, which then ends the sheet.
  model->showShotChangeCoarseProgress();
  QTest::mouseClick(apply, Qt::LeftButton);
  EXPECT_FALSE(apply->isEnabled());
  EXPECT_TRUE(sheet->isVisible());
  // A failure counts as the end of detection too: the waiting Apply is carried out and the sheet
  // closes with result 1.
  model->shotChangeDetectionDidFailWithError();
  EXPECT_EQ(status->text(), "Shot change detection failed");
  EXPECT_EQ(sheet->result(), 1);
  EXPECT_FALSE(sheet->isVisible());
}

TEST_F(CaptionSettingsSheetTest, OpenCaptionsCollapseTheLimitsAndTheMenuShowsTheTemplateActions) {
  auto* templates = child<QComboBox>("templatePopUp");
  ASSERT_TRUE(templates);
  // 7 + 1 + 1 = 9 entries, which puts the user's template at index 8.
  EXPECT_EQ(templates->count(), 9) << "seven built in, a separator and the user's own";
  EXPECT_EQ(templates->itemText(8), "My Square & Co   ") << "a stored name is shown as it is";
  ASSERT_GT(sheet->midBackgroundView()->height(), 100);

  // A modified template: the bullet and the four actions of a modified built-in template.
  QBSelectAllTextField* lines = field(Field::MaxLinesPerCaption);
  clickInto(lines);
  // The template allows one line, so 2 departs from it and marks it as modified.
  QTest::keyClicks(lines, "2");
  QTest::keyClick(lines, Qt::Key_Tab);
  EXPECT_EQ(templates->currentText(), QString("Web Landscape (1 Line) \u2022"));
  QStringList titles;
  for (QAction* action : sheet->templateActionsMenu()->actions()) titles << (action->isSeparator() ? "-" : action->text());
  EXPECT_EQ(titles, (QStringList{"Save as Custom Template\u2026", "-", "Revert Template"}));
  QMenu* menu = sheet->templateActionsMenu();
  // popup returns at once, where exec would block the test until the menu closed.
  menu->popup(sheet->mapToGlobal(QPoint(20, 20)));
  ASSERT_TRUE(testsupport::waitUntil([&] { return menu->isVisible(); }));
  testsupport::saveScreenshot(menu, "caption_settings_action_menu");
  menu->hide();

  QTest::mouseClick(child<QBCaptionChoiceButtonType>("captionTypeOpenButton"), Qt::LeftButton);
  EXPECT_TRUE(model->isOpenSelected());
  ASSERT_TRUE(testsupport::waitUntil([&] { return sheet->midBackgroundView()->height() == 0; }))
      << "the closed-caption limits collapse";
  testsupport::saveScreenshot(sheet.get(), "caption_settings_open_collapsed");
  QTest::mouseClick(child<QBCaptionChoiceButtonType>("captionTypeClosedButton"), Qt::LeftButton);
  // The same bound as before the collapse, so the limits must have opened again.
  ASSERT_TRUE(testsupport::waitUntil([&] { return sheet->midBackgroundView()->height() > 100; }));
}
