// The caption settings sheet's decisions without its widgets: how it loads from the open file, the
// fields against their template, the action menu, the template actions on the account's node,
// Apply while shot changes are detected, the clamp of limits no field takes, the later pass's
// questions, and the controls' pure rules.
#include <gtest/gtest.h>

#include "CaptionDisplayFixture.h"
#include "RecordingCaptionEditingHost.h"
#include "captions/CaptionEditingController.h"
#include "captions/CaptionSettingsControls.h"
#include "captions/CaptionSettingsPanelModel.h"
#include "cloud/DatabaseReference.h"
#include "model/QBCaptionTemplate.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/system/MainQueue.h"
#include "state/DefaultsKeys.h"
#include "state/LaunchTables.h"
#include "support/TestSupport.h"

namespace {

using captiondisplaytest::DisplayFixture;
using captionsettings::Field;
using clouddb::Value;
using Panel = CaptionSettingsPanelModel;

// The limits come in by const reference and are copied before the name goes in, so a caller's map
// is not changed. An empty map gives a template that has a name and no limit keys, which the clamp
// test relies on.
QBCaptionTemplatePtr userTemplate(const QString& uuid, const QString& name, const QVariantMap& limits) {
  QVariantMap dictionary = limits;
  dictionary.insert("name", name);
  return std::make_shared<QBCaptionTemplate>(uuid, dictionary);
}

// The limits of a user template in characters per second, and one in words per minute.
QVariantMap cpsLimits() {
  // These numbers differ from those of the first built-in template (42 characters, 1 line, 7
  // seconds, 20 per second), so a panel that took its values from the wrong template would show
  // it.
  return {{"maxCharactersPerLine", 37}, {"maxLinesPerPage", 2}, {"maxCaptionDurationSeconds", 6.0},
          {"minCaptionDurationSeconds", 1.0}, {"targetHoldSecondsAfterSpeechEnd", 0.25}, {"minGapFrames", 3},
          {"shotChangeBoundaryFrames", 10}, {"maxCharactersPerSecond", 17}, {"maxWordsPerMinute", 0},
          {"cpsIncludesSpacesAndPunctuation", false}};
}
QVariantMap wpmLimits() {
  // The metric is told by which of the two speeds is not zero, so one has to be cleared when the
  // other is set. The other limits stay equal to those of the characters-per-second template.
  QVariantMap limits = cpsLimits();
  limits["maxCharactersPerSecond"] = 0;
  limits["maxWordsPerMinute"] = 180;
  return limits;
}

// The engine's side of a later pass, scripted: the custom pages it counts and what it was asked
// to do. The tier is the engine's own pure function.
class ScriptedEngine : public CaptionSettingsChangeEngine {
 public:
  // Set by a test before Apply. A count above zero is what brings the extra removal step and the
  // longer warning text.
  int64_t customPages = 0;
  // One list for both kinds of call, so a test can check their order as well as their number.
  QStringList calls;
  int64_t customCaptionPageCount() override { return customPages; }
  void removeCustomCaptionPagesAndOverrides() override { calls << "removeCustom"; }
  void applyCaptionSettingsChangeForTier(QBCaptionSettingsChangeTier applied) override {
    calls << QStringLiteral("apply %1").arg(int(applied));
  }
};

// A video file without caption settings on the in-memory store, the seven built-in templates and
// two of the user's own ("Alpha" in characters per second, "Zulu" in words per minute), the
// account's template node at users/U/caption_templates_closed; the window records and answers.
class CaptionSettingsPanelTest : public ::testing::Test, public DisplayFixture {
 protected:
  // Also called by hand, after TearDown, by tests that loop over cases. It therefore replaces the
  // store, database and controller and sets the file's fields again instead of relying on a new
  // fixture object.
  void SetUp() override {
    store = std::make_shared<clouddb::MemoryStore>();
    db = std::make_unique<clouddb::Database>(store, QStringLiteral("captionsettings"));
    db->setPrincipal(clouddb::Principal::service());
    db->rootReference();
    // The wait runs on the virtual clock, so no real time passes. A failed ASSERT leaves SetUp at
    // once, before the controller or the file is prepared.
    ASSERT_TRUE(testsupport::advanceUntil(clock, [&] { return db->isConnected(); }));

    editing = std::make_unique<CaptionEditingController>(state, *manager);
    editing->setHost(&window);
    manager->setCaptionEditing(editing.get());

    file->setUuid("F");
    file->setFileType(1);
    file->setHasVideo(true);
    // An empty type and null settings are what make this a new file. Tests that need an already
    // captioned file put both back after SetUp.
    file->setCaptionType(QString());
    file->setCaptionSettings(nullptr);
    file->setFileMetadataRef(makeDatabaseReference(db->reference("files/F")));
    state.setIsViewingOnly(false);
    state.setCaptionTemplatesBuiltIn(LaunchTables::makeBuiltInCaptionTemplates());
    // Both are handed over in name order. The expected lists further down depend on Alpha coming
    // before Zulu.
    state.setCaptionTemplatesUser({userTemplate("UA", "Alpha", cpsLimits()), userTemplate("UZ", "Zulu", wpmLimits())});
    state.setUserCaptionTemplatesRef(db->reference("users/U/caption_templates_closed"));
    // The file has no type of its own, so this default makes a panel open with closed captions
    // unless a test changes it.
    defaults->setString(DefaultsKeys::QBCaptionsDefaultType, "closed");
  }

  // The controller goes before the database. SetUp must follow before the fixture is used again,
  // because it builds both anew and gives the manager the new controller.
  void TearDown() override {
    editing.reset();
    db.reset();
  }

  // The default is the first pass on a file. Passing false gives the later pass, where Apply
  // weighs the change against the file's existing settings and may ask a question.
  std::unique_ptr<Panel> load(bool initialPass = true) {
    auto panel = std::make_unique<Panel>(state, *manager, *editing, initialPass);
    panel->load();
    return panel;
  }
  static QString selectedName(const Panel& panel) {
    return panel.selectedTemplate() ? panel.selectedTemplate()->name() : QStringLiteral("(none)");
  }
  // The index counts the menu's items, including those that carry no template, so it is not an
  // index into the built-in or user list. An unknown uuid gives -1.
  static int itemIndex(const Panel& panel, const QString& uuid) {
    const auto& items = panel.templateItems();
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i].captionTemplate && items[i].captionTemplate->uuid() == uuid) return int(i);
    return -1;
  }
  QStringList userNames() const {
    QStringList names;
    for (const QBCaptionTemplatePtr& t : state.captionTemplatesUser()) names << t->name();
    return names;
  }
  // Reads the store itself and not the database object in front of it, so an expectation on this
  // value shows that a write really arrived.
  Value stored(const QString& path) const { return store->valueAt(path.split('/')); }
  // Advancing by zero gives work that is already due its turn without moving the time. Tests call
  // it between an action and a look at the store.
  void settle() { clock.advance(0); }

  // Members are destroyed in reverse order, so the clock, declared first, outlives the store,
  // database and controller. The window is likewise declared before the controller that has it as
  // host.
  VirtualClock clock;
  std::shared_ptr<clouddb::MemoryStore> store;
  std::unique_ptr<clouddb::Database> db;
  RecordingCaptionEditingHost window;
  std::unique_ptr<CaptionEditingController> editing;
};

}  // namespace

TEST(CaptionSettingsControls, SamplePhrasesAndWhereTheySit) {
  using namespace captioncontrols;
  struct Case {
    QString marked;
    QString phrase;
    MarkedRange range;
    int hug;
  };
  // The range is counted in the phrase after the braces are gone: "yes it seems " is 13
  // characters, so "uh" is at 13 with length 2. A range starting at 0 hugs left, and one ending at
  // the phrase's end (7 + 8 = 15) hugs right. Braces that are missing, reversed or unclosed give
  // no range, yet are still removed from the phrase.
  const Case cases[] = {
      {"yes it seems {uh} really good", "yes it seems uh really good", {13, 2}, kHugCentre},
      {"{Open} captions", "Open captions", {0, 4}, kHugLeft},
      {"closed {captions}", "closed captions", {7, 8}, kHugRight},
      {"no braces at all", "no braces at all", {}, kHugCentre},
      {"wrong }order{ here", "wrong order here", {}, kHugCentre},
      {"only {open", "only open", {}, kHugCentre},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.marked.toStdString());
    // Starts with a range that looks valid, so the cases without a pair of braces pass only if the
    // function overwrites it with the empty range.
    MarkedRange range{1, 1};
    EXPECT_EQ(phraseFromMarkedString(c.marked, &range), c.phrase);
    EXPECT_EQ(range, c.range);
    EXPECT_EQ(hugForMarkedRange(range, c.phrase.size()), c.hug);
  }
  EXPECT_FALSE(MarkedRange{}.found());
  // The largest integer stands for "not found", because 0 is a real position, as in "{Open}
  // captions".
  EXPECT_EQ(MarkedRange{}.location, std::numeric_limits<int64_t>::max());

  // A tile from x 100, 200 wide, with content 80 wide; and content wider than the tile.
  EXPECT_DOUBLE_EQ(contentOriginXForWidth(100, 200, 80, kHugLeft), 112);
  // Centred content starts at 100 + (200 - 80) / 2 = 160. Hugging an edge leaves 12 free: 100 + 12
  // = 112 on the left, and 100 + 200 - 80 - 12 = 208 on the right. The same sums hold for content
  // that is too wide, so 100 + 200 - 300 - 12 gives -12.
  EXPECT_DOUBLE_EQ(contentOriginXForWidth(100, 200, 80, kHugCentre), 160);
  EXPECT_DOUBLE_EQ(contentOriginXForWidth(100, 200, 80, kHugRight), 208);
  EXPECT_DOUBLE_EQ(contentOriginXForWidth(100, 200, 300, kHugLeft), 112) << "runs past the right edge";
  EXPECT_DOUBLE_EQ(contentOriginXForWidth(100, 200, 300, kHugRight), -12) << "runs past the left edge";
  EXPECT_TRUE(fadesLeftEdge(kHugCentre) && fadesRightEdge(kHugCentre));
  // The edge that the content hugs stays sharp, since the marked word sits there. Centred content
  // may run out on both sides and fades at both.
  EXPECT_FALSE(fadesLeftEdge(kHugLeft));
  EXPECT_FALSE(fadesRightEdge(kHugRight));

  // The closed sample's box: text 100 wide, box 120 wide, the text 10 in from its reference.
  const ClosedSampleBox left = closedSampleBox(0, 300, 100, kHugLeft);
  // The box starts 12 in from the tile and runs on to its edge, 300 - 12 = 288 wide, and the text
  // starts another 10 in, at 22.
  EXPECT_DOUBLE_EQ(left.left, 12);
  EXPECT_DOUBLE_EQ(left.width, 288) << "to the tile's right edge";
  EXPECT_DOUBLE_EQ(left.textX, 22);
  const ClosedSampleBox right = closedSampleBox(0, 300, 100, kHugRight);
  // The mirror of the left case: the box begins at the tile's left edge and stops 12 short of the
  // right one.
  EXPECT_DOUBLE_EQ(right.left, 0);
  EXPECT_DOUBLE_EQ(right.width, 288);
  const ClosedSampleBox centre = closedSampleBox(0, 300, 100, kHugCentre);
  // Only the centred box is sized by its text: 100 + 2 * 10 = 120 wide, placed at (300 - 120) / 2
  // = 90.
  EXPECT_DOUBLE_EQ(centre.left, 90);
  EXPECT_DOUBLE_EQ(centre.width, 120);
}

TEST(CaptionSettingsControls, LimitFieldKeystrokes) {
  using captioncontrols::limitedNumberPartialStringValid;
  struct Case {
    QString partial;
    int maxLength;
    bool decimals;
    bool accepted;
  };
  // This check runs while the user types, so it has to let unfinished text through: an empty field
  // is accepted. The length counts the decimal point, which makes "1.25" four characters and
  // "1.250" one too many. A maximum length of 0 means no length limit.
  const Case cases[] = {
      {"42", 2, false, true},   {"420", 2, false, false}, {"4.", 2, false, false}, {"", 2, false, true},
      {"1.25", 4, true, true},  {"1.250", 4, true, false}, {"1a", 4, true, false}, {"-1", 4, true, false},
      {"1.2.", 4, true, true},  // two points are refused only when editing ends
      {"12345", 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.partial.toStdString());
    EXPECT_EQ(limitedNumberPartialStringValid(c.partial, c.maxLength, c.decimals), c.accepted);
  }
}

TEST(CaptionSettingsControls, FinishedEntriesAndNarrowGaps) {
  using captionsettings::fieldLimits;
  using captionsettings::fieldValueFromText;
  // Here the entry is finished, so it must be a number within the field's range. "60" has no more
  // digits than an accepted 42 and is refused for its value. Refusal is an empty optional, not a
  // clamped number.
  EXPECT_EQ(fieldValueFromText("60", fieldLimits(Field::MaxCharactersPerLine, false)), std::nullopt);
  EXPECT_EQ(fieldValueFromText("1.2.3", fieldLimits(Field::MaxCaptionDuration, false)), std::nullopt);
  EXPECT_EQ(fieldValueFromText("", fieldLimits(Field::MinGapFrames, false)), std::nullopt);
  EXPECT_EQ(fieldValueFromText("0.4", fieldLimits(Field::MinCaptionDuration, false)), std::nullopt);
  // The lower bound itself is allowed: 0.5 passes where 0.4 does not.
  EXPECT_EQ(fieldValueFromText("0.50", fieldLimits(Field::MinCaptionDuration, false)), 0.5);
  // The second argument of fieldLimits picks words per minute. The same entry of 150 is within
  // that range and outside the one for characters per second.
  EXPECT_EQ(fieldValueFromText("150", fieldLimits(Field::MaxReadingSpeed, true)), 150);
  EXPECT_EQ(fieldValueFromText("150", fieldLimits(Field::MaxReadingSpeed, false)), std::nullopt);
  // The second argument is the number of decimals shown. The text may therefore say less than the
  // value holds, which is why the panel keeps the exact value beside it.
  EXPECT_EQ(captionsettings::textForFieldValue(0.833, 2), "0.83");
  EXPECT_EQ(captionsettings::textForFieldValue(42, 0), "42");
}

// Which choices, template and values the sheet opens with.
TEST_F(CaptionSettingsPanelTest, LoadsFromTheFileOnlyWhenItsSettingsCount) {
  struct Case {
    const char* name;
    std::function<void(CaptionSettingsPanelTest&)> arrange;
    bool open;
    bool verbatim;
    QString selected;
    double charactersPerLine;
    double linesPerPage;
  };
  // Gives the file 3 lines, and 30 characters if closed. No template used here has these numbers,
  // so they can only have come from the file. Open settings leave the characters at 0.
  const auto fileSettings = [](CaptionSettingsPanelTest& t, const QString& type, const QString& templateUUID) {
    auto settings = std::make_shared<QBCaptionSettings>();
    settings->setMaxLinesPerPage(3);
    if (type == "closed") {
      settings->setMaxCharactersPerLine(30);
      settings->setMaxCharactersPerSecond(15);
    }
    t.file->setCaptionSettings(settings);
    t.file->setCaptionType(type);
    t.file->setCaptionTemplateUUID(templateUUID);
    t.file->setWordsMode("verbatim");
  };
  // The last four columns are the verbatim choice, the selected template, its characters per line
  // and its lines. In the open case the template shown is just the first built-in one, while 0 and
  // 3 come from the file. In the closed case with "UZ" the name is Zulu but 30 and 3 are the
  // file's, not the template's 37 and 2.
  const Case cases[] = {
      {"a new file: the default type, the clean words, the last applied template",
       [](CaptionSettingsPanelTest& t) {
         t.defaults->setString(DefaultsKeys::QBCaptionsInitialTemplateUUID, "built-in-web-square-2-lines");
       },
       false, false, "Web Square (2 Lines)", 32, 2},
      {"an open file with settings opens as open with its own settings",
       [&](CaptionSettingsPanelTest& t) { fileSettings(t, "open", "style-template"); }, true, true,
       "Web Landscape (1 Line)", 0, 3},
      {"a closed file without a template uuid opens as a new file",
       [&](CaptionSettingsPanelTest& t) {
         // Without a uuid the file's settings are passed over as a whole: Alpha's 37 and 2 replace
         // 30 and 3, and the words mode is clean although the file says verbatim.
         fileSettings(t, "closed", QString());
         t.defaults->setString(DefaultsKeys::QBCaptionsInitialTemplateUUID, "UA");
       },
       false, false, "Alpha", 37, 2},
      {"a closed file with its template keeps its own settings",
       [&](CaptionSettingsPanelTest& t) { fileSettings(t, "closed", "UZ"); }, false, true, "Zulu", 30, 3},
      {"an unknown initial template gives the first built-in one",
       [](CaptionSettingsPanelTest& t) { t.defaults->setString(DefaultsKeys::QBCaptionsInitialTemplateUUID, "gone"); },
       false, false, "Web Landscape (1 Line)", 42, 1},
      {"no type anywhere is open, with two lines",
       [](CaptionSettingsPanelTest& t) { t.defaults->removeObject(DefaultsKeys::QBCaptionsDefaultType); }, true, false,
       "Web Landscape (1 Line)", 42, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh file. The initial template's uuid is not reset by SetUp, so a case
    // that depends on it has to store its own value.
    TearDown();
    SetUp();
    c.arrange(*this);
    const std::unique_ptr<Panel> panel = load();
    EXPECT_EQ(panel->isOpenSelected(), c.open);
    EXPECT_EQ(panel->isVerbatimSelected(), c.verbatim);
    EXPECT_EQ(selectedName(*panel), c.selected);
    EXPECT_EQ(panel->fieldValue(Field::MaxCharactersPerLine), c.charactersPerLine);
    EXPECT_EQ(panel->fieldValue(Field::MaxLinesPerCaption), c.linesPerPage);
  }
}

TEST_F(CaptionSettingsPanelTest, AFieldKeepsItsExactValueUntilEdited) {
  const std::unique_ptr<Panel> panel = load();
  ASSERT_EQ(selectedName(*panel), "Web Landscape (1 Line)");
  EXPECT_EQ(panel->fieldText(Field::MinCaptionDuration), "0.83");
  // The text is rounded to two decimals but the value is not. If the value were read back from the
  // text, an untouched template would count as modified.
  EXPECT_EQ(panel->fieldValue(Field::MinCaptionDuration), 0.833);
  EXPECT_FALSE(panel->isModified());
  EXPECT_EQ(panel->templateItems()[0].title, "Web Landscape (1 Line)   ");

  // Editing it, even to the text it shows, makes it hold that value: the template is modified.
  EXPECT_TRUE(panel->fieldEditingEnded(Field::MinCaptionDuration, "0.83"));
  // 0.83 is now compared with the template's 0.833, and this small difference is enough to mark
  // the template.
  EXPECT_EQ(panel->fieldValue(Field::MinCaptionDuration), 0.83);
  EXPECT_TRUE(panel->isModified());
  EXPECT_EQ(panel->templateItems()[0].title, QString("Web Landscape (1 Line) \u2022"));

  // A refused entry keeps the value the field had.
  EXPECT_FALSE(panel->fieldEditingEnded(Field::MaxCharactersPerLine, "60"));
  // Such an entry can be typed, since a second point is let through during typing, so the end of
  // editing is where it has to be stopped.
  EXPECT_FALSE(panel->fieldEditingEnded(Field::MaxCaptionDuration, "1.2.3"));
  EXPECT_EQ(panel->fieldValue(Field::MaxCharactersPerLine), 42);
  EXPECT_EQ(panel->fieldValue(Field::MaxCaptionDuration), 7);
}

TEST_F(CaptionSettingsPanelTest, TheReadingSpeedMetricAndTheCheckBox) {
  const std::unique_ptr<Panel> panel = load();
  panel->readingSpeedPopUpChanged(true);
  // Switching the metric fills in a starting speed for the new one, because 20 characters per
  // second means nothing as a number of words.
  EXPECT_EQ(panel->fieldValue(Field::MaxReadingSpeed), 180);
  EXPECT_FALSE(panel->includeSpacesCheckboxEnabled());
  // Three characters are needed for speeds such as 180, where two are enough for characters per
  // second.
  EXPECT_EQ(panel->limits(Field::MaxReadingSpeed).maxLength, 3);
  EXPECT_TRUE(panel->isModified()) << "the built-in template counts in characters per second";
  panel->readingSpeedPopUpChanged(false);
  EXPECT_EQ(panel->fieldValue(Field::MaxReadingSpeed), 20);
  EXPECT_TRUE(panel->includeSpacesCheckboxEnabled());
  // Going back gives 20 again, which equals the built-in template's speed, so the mark goes away
  // without a Revert.
  EXPECT_FALSE(panel->isModified());

  // In words per minute the check box is not compared.
  panel->templatePopUpChanged(itemIndex(*panel, "UZ"));
  ASSERT_TRUE(panel->usesWordsPerMinute());
  panel->buttonPressedIncludeSpacesAndPunctuation(!panel->includesSpacesAndPunctuation());
  EXPECT_FALSE(panel->isModified());
  // In characters per second it is.
  panel->templatePopUpChanged(itemIndex(*panel, "UA"));
  panel->buttonPressedIncludeSpacesAndPunctuation(!panel->includesSpacesAndPunctuation());
  EXPECT_TRUE(panel->isModified());
}

TEST_F(CaptionSettingsPanelTest, TheActionMenuFollowsTheTemplateAndTheFields) {
  using Item = Panel::ActionItem;
  const Item saveAs{Panel::SaveAsCustom, "Save as Custom Template\u2026"};
  const Item revert{Panel::Revert, "Revert Template"};
  // A default-constructed item is the separator, and the lists are compared item by item, so its
  // place in the menu is checked too.
  const Item separator{};
  struct Case {
    const char* name;
    QString uuid;
    bool modify;
    std::vector<Item> items;
  };
  // Update is offered only for the user's own template with changed fields, as a built-in one
  // cannot be overwritten. Duplicate, Rename and Delete are offered only while the fields match,
  // so they never act on a template with unsaved edits.
  const Case cases[] = {
      {"built in, matching", "built-in-web-portrait-1-line", false, {saveAs}},
      {"built in, modified", "built-in-web-portrait-1-line", true, {saveAs, separator, revert}},
      {"own, matching",
       "UA",
       false,
       {saveAs, {Panel::Duplicate, "Duplicate Template\u2026"}, separator, {Panel::Rename, "Rename Template\u2026"},
        {Panel::Delete, "Delete Template\u2026"}}},
      {"own, modified", "UA", true, {{Panel::Update, "Update Template"}, saveAs, separator, revert}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<Panel> panel = load();
    panel->templatePopUpChanged(itemIndex(*panel, c.uuid));
    if (c.modify) {
      // 7 is within the field's range and differs from the limits of both templates used here, so
      // the edit is accepted and marks either of them.
      ASSERT_TRUE(panel->fieldEditingEnded(Field::MinGapFrames, "7"));
    }
    EXPECT_EQ(panel->actionItems(), c.items);
    // Revert puts the template's limits back.
    if (c.modify) {
      panel->templateActionSelected(Panel::Revert);
      EXPECT_FALSE(panel->isModified());
      EXPECT_FALSE(panel->templateItems()[size_t(panel->selectedTemplateIndex())].title.endsWith(QChar(0x2022)));
    }
  }
}

TEST_F(CaptionSettingsPanelTest, TemplateActionsChangeTheListAndTheAccountsNode) {
  const std::unique_ptr<Panel> panel = load();
  panel->templatePopUpChanged(itemIndex(*panel, "built-in-web-square-1-line"));
  // The edit comes before the save, so the new template has to take its limits from the fields.
  // Copying the built-in template would not give 28.
  ASSERT_TRUE(panel->fieldEditingEnded(Field::MaxCharactersPerLine, "28"));

  // 1. Save as a custom template: named by the prompt, listed in name order, stored, selected.
  panel->templateActionSelected(Panel::SaveAsCustom);
  ASSERT_EQ(window.prompts.size(), 1u);
  EXPECT_EQ(window.prompts.front().title, "Save as Custom Template");
  EXPECT_EQ(window.prompts.front().defaultName, "Web Square (1 Line) Copy");
  window.answerPrompt("Mine");
  settle();
  EXPECT_EQ(userNames(), (QStringList{"Alpha", "Mine", "Zulu"}));
  // Kept for the later steps, which check that Update leaves the uuid alone and Duplicate does
  // not.
  const QString mine = panel->selectedTemplate()->uuid();
  EXPECT_EQ(mine.size(), 32);
  EXPECT_EQ(selectedName(*panel), "Mine");
  EXPECT_FALSE(panel->isModified());
  const QVariantMap node = stored("users/U/caption_templates_closed/" + mine).toVariant().toMap();
  // The name and the ten limits. The unused speed is written as well, so a reader of the node
  // finds a full set of keys.
  EXPECT_EQ(node.size(), 11);
  EXPECT_EQ(node.value("name").toString(), "Mine");
  EXPECT_EQ(node.value("maxCharactersPerLine").toInt(), 28);
  // The field shows 0.83, so this proves that saving takes the exact value and not the text.
  EXPECT_EQ(node.value("minCaptionDurationSeconds").toDouble(), 0.833);
  EXPECT_EQ(node.value("maxCharactersPerSecond").toInt(), 20);

  // A prompt without a name does nothing.
  panel->templateActionSelected(Panel::Duplicate);
  window.answerPrompt(QString());
  EXPECT_EQ(state.captionTemplatesUser().size(), 3u);

  // 2. Update: the same uuid and name with the fields' limits, in the same place.
  ASSERT_TRUE(panel->fieldEditingEnded(Field::MaxLinesPerCaption, "3"));
  // Update has to be at the front here, because the edit above has just modified one of the user's
  // own templates.
  ASSERT_EQ(panel->actionItems().front().tag, Panel::Update);
  panel->templateActionSelected(Panel::Update);
  settle();
  EXPECT_EQ(userNames(), (QStringList{"Alpha", "Mine", "Zulu"}));
  EXPECT_EQ(stored("users/U/caption_templates_closed/" + mine + "/maxLinesPerPage").toVariant().toInt(), 3);
  EXPECT_FALSE(panel->isModified());

  // 3. Duplicate: a copy under a new uuid with the same limits.
  panel->templateActionSelected(Panel::Duplicate);
  // An answered prompt leaves the window's list, so the front one is always the prompt just
  // raised.
  EXPECT_EQ(window.prompts.front().title, "Duplicate Template");
  EXPECT_EQ(window.prompts.front().defaultName, "Mine Copy");
  window.answerPrompt("beta");
  settle();
  EXPECT_EQ(userNames(), (QStringList{"Alpha", "beta", "Mine", "Zulu"})) << "sorted without regard to case";
  EXPECT_NE(panel->selectedTemplate()->uuid(), mine);
  // The value 3 was set by the Update step, so the copy is made from the template as it now
  // stands.
  EXPECT_EQ(panel->selectedTemplate()->maxLinesPerPage(), 3);

  // 4. Rename: the selected template moves to its sorted place, and is stored under its uuid.
  const QString beta = panel->selectedTemplate()->uuid();
  panel->templateActionSelected(Panel::Rename);
  EXPECT_EQ(window.prompts.front().defaultName, "beta");
  window.answerPrompt("Omega");
  settle();
  EXPECT_EQ(userNames(), (QStringList{"Alpha", "Mine", "Omega", "Zulu"}));
  // The path uses the uuid taken before the rename, which shows that the name changed in place and
  // no second node was needed.
  EXPECT_EQ(stored("users/U/caption_templates_closed/" + beta + "/name"), Value("Omega"));
  EXPECT_EQ(selectedName(*panel), "Omega");

  // 5. Delete, after the question: gone from the list and the node; the first built-in template
  // is selected with its limits.
  panel->templateActionSelected(Panel::Delete);
  ASSERT_EQ(window.questions.size(), 1u);
  EXPECT_EQ(window.questions.front().question.message, QString("Delete \u201cOmega\u201d?"));
  EXPECT_EQ(window.questions.front().question.informativeText, "This cannot be undone.");
  EXPECT_TRUE(window.questions.front().question.destructive);
  window.answerQuestion(false);
  EXPECT_EQ(state.captionTemplatesUser().size(), 4u) << "Cancel keeps it";
  // The question has to be raised again, since Cancel ended the first one without deleting
  // anything.
  panel->templateActionSelected(Panel::Delete);
  window.answerQuestion(true);
  settle();
  EXPECT_EQ(userNames(), (QStringList{"Alpha", "Mine", "Zulu"}));
  EXPECT_TRUE(stored("users/U/caption_templates_closed/" + beta).isNull());
  EXPECT_EQ(panel->selectedTemplateIndex(), 0);
  EXPECT_EQ(selectedName(*panel), "Web Landscape (1 Line)");
  EXPECT_EQ(panel->fieldValue(Field::MaxCharactersPerLine), 42);
  // A matching built-in template offers Save as Custom and nothing else.
  EXPECT_EQ(panel->actionItems().size(), 1u);
}

TEST_F(CaptionSettingsPanelTest, ApplyDuringDetectionWaitsThenAppliesOnce) {
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "detection fails" : "detection completes");
    TearDown();
    SetUp();
    // An empty list means that detection has not finished. A finished detection without any result
    // is stored as a single -1 instead.
    state.setShotChangeFrames(std::vector<qint64>{});
    const std::unique_ptr<Panel> panel = load();
    int ends = 0;
    // The handler also checks the code: 1 means that the settings were applied, and this must hold
    // whether detection succeeds or fails.
    QObject::connect(panel.get(), &Panel::ended, [&](int code) {
      ++ends;
      EXPECT_EQ(code, 1);
    });
    EXPECT_FALSE(panel->shotChangeDetectionComplete());
    EXPECT_EQ(panel->shotChangeStatus().label, QString("Detecting shot changes\u2026"));
    panel->showShotChangeRefineProgressWithCount(1);
    EXPECT_EQ(panel->shotChangeStatus().label, "1 shot change detected");
    panel->showShotChangeRefineProgressWithCount(4);
    EXPECT_EQ(panel->shotChangeStatus().label, "4 shot changes detected");

    panel->buttonPressedApply();
    EXPECT_FALSE(panel->applyEnabled());
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(file->captionSettings(), nullptr) << "nothing is stored before detection ends";
    // A second press during the wait must not queue a second Apply. The count of ends stays at 1
    // below.
    panel->buttonPressedApply();
    if (fails) {
      // A failure still releases the waiting Apply, so the user is not left with a sheet that
      // never closes.
      panel->shotChangeDetectionDidFailWithError();
      EXPECT_EQ(panel->shotChangeStatus().label, "Shot change detection failed");
      EXPECT_FALSE(panel->shotChangeStatus().checkmarkVisible);
    } else {
      // Five frames against a live count of four, so the label shows which of the two numbers it
      // was taken from.
      state.setShotChangeFrames(std::vector<qint64>{10, 20, 30, 40, 50});
      panel->shotChangeDetectionDidComplete();
      EXPECT_EQ(panel->shotChangeStatus().label, "4 shot changes detected") << "the live count";
      EXPECT_TRUE(panel->shotChangeStatus().checkmarkVisible);
    }
    EXPECT_EQ(ends, 1);
    ASSERT_NE(file->captionSettings(), nullptr);
    EXPECT_EQ(file->captionSettings()->maxCharactersPerLine(), 42);
    // A late completion finds nothing waiting any more. In the failing run it comes after the
    // failure has already applied the settings.
    panel->shotChangeDetectionDidComplete();
    EXPECT_EQ(ends, 1) << "applied once";
  }
}

TEST_F(CaptionSettingsPanelTest, KnownShotChangesShowTheirCountAtOnce) {
  // The -1 is a marker and not a frame, so it counts as 0 shot changes although the list has one
  // element.
  state.setShotChangeFrames(std::vector<qint64>{-1});
  const std::unique_ptr<Panel> panel = load();
  EXPECT_TRUE(panel->shotChangeDetectionComplete());
  EXPECT_EQ(panel->shotChangeStatus().label, "0 shot changes detected");
  state.setShotChangeFrames(std::vector<qint64>{5});
  EXPECT_EQ(load()->shotChangeStatus().label, "1 shot change detected");
}

TEST_F(CaptionSettingsPanelTest, ApplyStoresTheChoicesAndClampsLimitsNoFieldTakes) {
  // A user template whose node had no keys: zero limits, which no field accepts.
  state.setCaptionTemplatesUser({userTemplate("EMPTY", "Empty", {})});
  // Detection counts as finished, so the Apply below runs at once and does not wait.
  state.setShotChangeFrames(std::vector<qint64>{-1});
  const std::unique_ptr<Panel> panel = load();
  panel->templatePopUpChanged(itemIndex(*panel, "EMPTY"));
  panel->captionWordsChanged(true);
  panel->buttonPressedApply();
  settle();

  const QBCaptionSettingsPtr applied = file->captionSettings();
  ASSERT_NE(applied, nullptr);
  // Each zero is raised to the lowest value its field would accept. For example, 0 characters per
  // line becomes 12 and a maximum duration of 0 becomes 2 seconds.
  EXPECT_EQ(applied->maxCharactersPerLine(), 12);
  EXPECT_EQ(applied->maxLinesPerPage(), 1);
  EXPECT_EQ(applied->minCaptionDurationSeconds(), 0.5);
  EXPECT_EQ(applied->maxCaptionDurationSeconds(), 2);
  EXPECT_EQ(applied->maxCharactersPerSecond(), 10);
  // With both speeds at zero the template counts in characters per second. That speed is raised to
  // 10, and the unused one must stay 0, because it tells the metric.
  EXPECT_EQ(applied->maxWordsPerMinute(), 0);
  EXPECT_EQ(file->wordsMode(), "verbatim");
  EXPECT_EQ(file->captionType(), "closed");
  EXPECT_EQ(file->captionTemplateUUID(), "EMPTY");
  // The applied template is remembered here, and the next new file opens with it.
  EXPECT_EQ(defaults->stringForKey(DefaultsKeys::QBCaptionsInitialTemplateUUID), "EMPTY");
  EXPECT_EQ(stored("files/F/caption_words_mode"), Value("verbatim"));
  EXPECT_EQ(stored("files/F/caption_template_uuid"), Value("EMPTY"));
  EXPECT_EQ(stored("files/F/caption_settings/max_characters_per_line").toVariant().toInt(), 12);

  // Open captions keep only their lines and no template.
  TearDown();
  SetUp();
  state.setShotChangeFrames(std::vector<qint64>{-1});
  const std::unique_ptr<Panel> open = load();
  open->captionTypeChanged(true);
  // The selected built-in template has one line, so this 2 comes from the switch to open captions
  // and not from the template.
  EXPECT_EQ(open->fieldValue(Field::MaxLinesPerCaption), 2) << "the first pass offers two lines";
  open->buttonPressedApply();
  ASSERT_NE(file->captionSettings(), nullptr);
  EXPECT_EQ(file->captionSettings()->maxLinesPerPage(), 2);
  EXPECT_EQ(file->captionSettings()->maxCharactersPerLine(), 0);
  EXPECT_EQ(file->captionType(), "open");
}

TEST_F(CaptionSettingsPanelTest, AViewingComputerStoresNothing) {
  state.setShotChangeFrames(std::vector<qint64>{-1});
  const std::unique_ptr<Panel> panel = load();
  // -1 stands for "not ended yet", which keeps it apart from 0, the code for a sheet that closed
  // without applying.
  int code = -1;
  QObject::connect(panel.get(), &Panel::ended, [&](int returnCode) { code = returnCode; });
  state.setIsViewingOnly(true);  // another computer took the file while the sheet was up
  panel->buttonPressedApply();
  settle();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(file->captionSettings(), nullptr);
  EXPECT_TRUE(file->wordsMode().isEmpty());
  // The whole node is empty, so not even one of the choices was written before the viewing state
  // was noticed.
  EXPECT_TRUE(stored("files/F").isNull());
  EXPECT_EQ(window.count("viewingOnlyExplained"), 1);
}

// A later pass on a file with pages: the tier decides the question.
TEST_F(CaptionSettingsPanelTest, ALaterPassAsksWhereTheChangeIsDrastic) {
  // The numbers repeat those of the built-in template named below, so a panel left alone finds no
  // difference and reaches tier 0. It must run after SetUp, which clears the file's settings.
  const auto arrange = [&] {
    auto settings = std::make_shared<QBCaptionSettings>();
    settings->setMaxCharactersPerLine(42);
    settings->setMaxLinesPerPage(1);
    settings->setMinGapFrames(2);
    settings->setMinCaptionDurationSeconds(0.833);
    settings->setMaxCaptionDurationSeconds(7);
    settings->setTargetHoldSecondsAfterSpeechEnd(0.5);
    settings->setShotChangeBoundaryFrames(12);
    settings->setMaxCharactersPerSecond(20);
    settings->setCpsIncludesSpacesAndPunctuation(true);
    file->setCaptionSettings(settings);
    file->setCaptionType("closed");
    file->setCaptionTemplateUUID("built-in-web-landscape-1-line");
    file->setWordsMode("clean");
    // Gaps of 1, 3 and 5 frames.
    state.setCaptionPages(std::vector<QBCaptionPagePtr>{page(0, 10, {"a"}), page(11, 20, {"b"}), page(23, 30, {"c"}),
                                                       page(35, 40, {"d"})});
  };
  struct Case {
    const char* name;
    int64_t customPages;
    std::function<void(Panel&)> change;
    QString question;  // empty: none
    QString informative;
    QStringList engineCalls;
  };
  // A minimum of 4 catches the gaps of 1 and 3 frames, hence "2 gaps". A minimum of 3 catches only
  // the gap of 1, since a gap equal to the minimum is not narrower. That gap was already under the
  // old minimum of 2 and is counted all the same. Lowering the minimum asks nothing, but the
  // engine still gets tier 1.
  const Case cases[] = {
      {"lines per page only: tier 2", 0,
       [](Panel& p) { ASSERT_TRUE(p.fieldEditingEnded(Field::MaxLinesPerCaption, "2")); }, "", "", {"apply 2"}},
      {"the words mode: tier 3", 0, [](Panel& p) { p.captionWordsChanged(true); },
       "captionRelayoutAlert", "You cannot undo this action.", {"apply 3"}},
      {"to open captions with custom pages: tier 3", 2, [](Panel& p) { p.captionTypeChanged(true); },
       "captionRelayoutAlert",
       "Any words overrides and non-speech captions will be removed.\n\nYou cannot undo this action.",
       {"removeCustom", "apply 3"}},
      {"a gap raised over two existing gaps: tier 1", 0,
       [](Panel& p) { ASSERT_TRUE(p.fieldEditingEnded(Field::MinGapFrames, "4")); }, "narrowGapsAlert",
       "2 gaps between captions are narrower than the new minimum and will be flagged. Existing caption timing is "
       "not changed.",
       {"apply 1"}},
      {"a gap raised over one existing gap", 0,
       [](Panel& p) { ASSERT_TRUE(p.fieldEditingEnded(Field::MinGapFrames, "3")); }, "narrowGapsAlert",
       "1 gap between captions is narrower than the new minimum and will be flagged. Existing caption timing is not "
       "changed.",
       {"apply 1"}},
      {"a gap lowered", 0,
       [](Panel& p) { ASSERT_TRUE(p.fieldEditingEnded(Field::MinGapFrames, "0")); }, "", "", {"apply 1"}},
      {"nothing changed: tier 0", 0, [](Panel&) {}, "", "", {}},
  };
  for (const Case& c : cases) {
    for (const bool confirm : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (confirm ? ", continued" : ", cancelled"));
      TearDown();
      SetUp();
      arrange();
      // Made anew for each run so that the calls start empty, and declared before the panel, which
      // is given its address, so that it outlives it.
      ScriptedEngine engine;
      engine.customPages = c.customPages;
      // False makes this a later pass. On a first pass the default argument would be used and the
      // tiers would not be tested.
      const std::unique_ptr<Panel> panel = load(false);
      panel->setChangeEngine(&engine);
      int code = -1;
      QObject::connect(panel.get(), &Panel::ended, [&](int returnCode) { code = returnCode; });
      c.change(*panel);
      panel->buttonPressedApply();
      if (c.question.isEmpty()) {
        EXPECT_TRUE(window.questions.empty());
      } else {
        ASSERT_EQ(window.questions.size(), 1u);
        EXPECT_EQ(window.questions.front().question.objectName, c.question);
        EXPECT_EQ(window.questions.front().question.informativeText, c.informative);
        EXPECT_EQ(code, -1) << "nothing before the answer";
        window.answerQuestion(confirm);
      }
      const bool applied = c.question.isEmpty() || confirm;
      // Cancel sends no end at all, so the code stays -1 and the sheet remains up. With nothing
      // changed the sheet still ends with 1, although the engine is not called.
      EXPECT_EQ(code, applied ? 1 : -1);
      // The lists are compared in order: the custom pages have to be removed before tier 3 is
      // applied.
      EXPECT_EQ(engine.calls, applied ? c.engineCalls : QStringList{});
      // Open captions are left out because they store only their lines, so there is no minimum
      // duration to compare.
      if (!panel->isOpenSelected()) {
        EXPECT_EQ(file->captionSettings()->minCaptionDurationSeconds(), 0.833) << "nothing stored is rounded";
      }
      // Without a question the answer makes no difference, so the first run, labelled as
      // cancelled, does apply and the second would only repeat it.
      if (c.question.isEmpty()) break;  // one run is enough without a question
    }
  }
}
