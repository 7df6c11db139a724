// The speakers panel's rules: the caption pop-ups' titles, enabling and area height, the rows'
// look and editability, and the rows following a change of the speakers, watched by Qt's model
// tester.
#include "model/QBSpeaker.h"
#include "transcript/SpeakerMenus.h"
#include "transcript/SpeakersPanelRules.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace speakerspanel;

// The uuid is the name in upper case, so two speakers in one test need names that differ in more
// than case. The default colour is not "gray", which would make the row fixed.
QBSpeakerPtr speaker(const QString& name, const QString& color = "blue") {
  auto s = std::make_shared<QBSpeaker>();
  s->setUuid(name.toUpper());
  s->setName(name);
  s->setColor(color);
  return s;
}

// Gives the list as the panel would show it: deleted speakers dropped, the rest in the menus'
// order. The list is taken by value, so the caller's order is kept.
std::vector<QBSpeakerPtr> sorted(std::vector<QBSpeakerPtr> list) {
  std::erase_if(list, [](const QBSpeakerPtr& s) { return s->deleted(); });
  speakermenus::sortSpeakersList(list);
  return list;
}

QStringList names(const std::vector<QBSpeakerPtr>& list) {
  QStringList found;
  for (const QBSpeakerPtr& s : list) found << s->name();
  return found;
}

TEST(SpeakersPanelRules, VisibilityTitle) {
  const auto a = speaker("Ada"), b = speaker("Bob"), c = speaker("Cy");
  EXPECT_EQ(visibilityTitle({a, b, c}), "All Speakers");
  // With nobody hidden the title is the plain one, and an empty list counts as such instead of
  // giving "0 of 0".
  EXPECT_EQ(visibilityTitle({}), "All Speakers");
  b->setHideInCaptions(true);
  // The lists share the speaker objects, so hiding b shows in the next list built: three speakers
  // less one hidden gives 2 of 3.
  EXPECT_EQ(visibilityTitle({a, b, c}), "2 of 3 Speakers");
  a->setHideInCaptions(true);
  c->setHideInCaptions(true);
  EXPECT_EQ(visibilityTitle({a, b, c}), "0 of 3 Speakers");
}

TEST(SpeakersPanelRules, PopupsEnablingTable) {
  const struct {
    double rate;
    bool viewOnly, popover;
    const char* mode;
    // The expected values; mode_ has its underscore only to differ from the input called mode.
    bool mode_, visibility, lyrics;
  } cases[] = {
      {0, false, false, "name", true, true, true},  {0, false, false, "none", true, false, true},
      {0, false, false, "", true, false, true},     {1, false, false, "name", false, false, false},
      {0, true, false, "name", false, false, false}, {0, false, true, "name", false, false, false},
  };
  // A mode of "none" or "" turns off only the visibility menu. A running player, view-only and the
  // open popover each turn off all three, and the table tries them one at a time.
  for (const auto& c : cases) {
    const PopupsEnabled e = popupsEnabled(c.rate, c.viewOnly, c.popover, c.mode);
    EXPECT_EQ(e.speakerMode, c.mode_) << c.mode << c.rate << c.viewOnly << c.popover;
    EXPECT_EQ(e.visibility, c.visibility) << c.mode << c.rate << c.viewOnly << c.popover;
    EXPECT_EQ(e.lyricsFormat, c.lyrics) << c.mode << c.rate << c.viewOnly << c.popover;
  }
}

TEST(SpeakersPanelRules, ModeItemsHeightsCountsAndEditability) {
  QStringList titles, values;
  for (const ModeItem& item : speakerModeItems()) {
    titles << item.title;
    values << item.value;
  }
  // The empty titles are separators and take up an index, so "NAME:" is item 6 and its value is
  // values[6].
  EXPECT_EQ(titles, (QStringList{"None", "", "- (without space)", "- (with space)", "", "Name:", "NAME:", "[Name]",
                                 "[NAME]", ">> NAME:"}));
  EXPECT_EQ(values[6], "nameUpper");
  EXPECT_EQ(selectableSpeakerMode("bracketsName"), "bracketsName");
  // An empty or unknown mode in a file falls back to "none", so the pop-up has an item to select.
  EXPECT_EQ(selectableSpeakerMode(""), "none");
  EXPECT_EQ(selectableSpeakerMode("shouting"), "none");

  // The first argument is captions mode, the second open captions. Open captions take 28 less than
  // closed ones, and outside captions mode the second argument makes no difference.
  EXPECT_EQ(captionsAreaHeight(true, true), 88);
  EXPECT_EQ(captionsAreaHeight(true, false), 116);
  EXPECT_EQ(captionsAreaHeight(false, false), 0);
  EXPECT_EQ(captionsAreaHeight(false, true), 0);

  EXPECT_EQ(rangeCountStyle(99).pointSize, 13);
  EXPECT_EQ(rangeCountStyle(99).verticalOffset, -1);
  // A third digit needs a smaller font, so the step lies exactly between 99 and 100.
  EXPECT_EQ(rangeCountStyle(100).pointSize, 11);
  EXPECT_EQ(rangeCountStyle(100).verticalOffset, -3);

  EXPECT_TRUE(rowEditable(speaker("Ada"), true));
  EXPECT_FALSE(rowEditable(speaker("Ada"), false)) << "a file only viewed";
  EXPECT_FALSE(rowEditable(speaker("Old", "gray"), true));
}

// Each case: the speakers before, a change, and what the rows must do.
TEST(SpeakersListModelTest, ResyncTable) {
  // The change works on the speakers in the order they were made: 0 is Ada, 1 is Bob, 2 is Cy. A
  // move is the old row and the row it ends on.
  struct Case {
    const char* name;
    std::function<void(std::vector<QBSpeakerPtr>&)> change;
    QStringList expected;
    bool reload;
    std::optional<std::pair<int, int>> move;
    int removed, inserted;
  };
  // When neighbours swap, either row could move; Ada renamed to Bz expects Bob's row to go from 1
  // to 0. A rename that leaves the order alone has no row to move, and a rename that comes with an
  // addition is not told as single steps, so both expect a reload.
  const std::vector<Case> cases = {
      {"first of three renamed to last", [](auto& l) { l[0]->setName("Zoe"); }, {"Bob", "Cy", "Zoe"}, false,
       std::make_pair(0, 2), 0, 0},
      {"neighbours swap", [](auto& l) { l[0]->setName("Bz"); }, {"Bob", "Bz", "Cy"}, false, std::make_pair(1, 0), 0, 0},
      {"last renamed to first", [](auto& l) { l[2]->setName("Aa"); }, {"Aa", "Ada", "Bob"}, false,
       std::make_pair(2, 0), 0, 0},
      {"order kept", [](auto& l) { l[1]->setName("Bert"); }, {"Ada", "Bert", "Cy"}, true, std::nullopt, 0, 0},
      {"a delete and an add",
       [](auto& l) {
         // The speaker only gets the flag here; sorted() drops it from the new list.
         l[1]->setDeleted(true);
         l.push_back(speaker("Dee"));
       },
       {"Ada", "Cy", "Dee"}, false, std::nullopt, 1, 1},
      {"a rename with an add", [](auto& l) {
         l[0]->setName("Zoe");
         l.push_back(speaker("Abe"));
       },
       {"Abe", "Bob", "Cy", "Zoe"}, true, std::nullopt, 0, 1},
  };
  for (const Case& c : cases) {
    // Made anew for each case, because the changes rename the speakers themselves.
    std::vector<QBSpeakerPtr> all{speaker("Ada"), speaker("Bob"), speaker("Cy")};
    // Must be taken before the change, to keep the old order. It shares its speakers with the new
    // list, so by the time of resync() its names are already the new ones.
    const std::vector<QBSpeakerPtr> before = sorted(all);
    SpeakersListModel model;
    // Fatal stops the run at the first model signal that disagrees with the rows. The tester is
    // declared after the model and so goes before it.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.reload(before);
    // The spies start after the first reload, so that its reset is not counted.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
    c.change(all);
    const ResyncPlan plan = model.resync(before, sorted(all));
    EXPECT_EQ(names(model.rows()), c.expected) << c.name;
    EXPECT_EQ(plan.reload, c.reload) << c.name;
    EXPECT_EQ(resets.count(), c.reload ? 1 : 0) << c.name;
    // A reload replaces every row at once, so the single steps are compared only for the other
    // plans.
    if (!c.reload) {
      EXPECT_EQ(plan.move, c.move) << c.name;
      EXPECT_EQ(moves.count(), c.move ? 1 : 0) << c.name;
      EXPECT_EQ(int(plan.removedRows.size()), c.removed) << c.name;
      EXPECT_EQ(int(plan.insertedRows.size()), c.inserted) << c.name;
    }
  }
}

TEST(SpeakersListModelTest, ATableThatDisagreesWithTheListReloads) {
  const std::vector<QBSpeakerPtr> list{speaker("Ada"), speaker("Bob")};
  SpeakersListModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  model.reload({list[0]});
  // The old list has two speakers but the table one row, so steps worked out from the lists would
  // hit wrong rows.
  EXPECT_TRUE(model.resync(list, {list[1], list[0]}).reload) << "row count differs";
  model.reload({list[1], list[0]});
  // Old and new list are equal here, and comparing them alone would find nothing to do. The rows
  // have to be checked against the old list as well.
  EXPECT_TRUE(model.resync(list, list).reload) << "another speaker on a row";
  EXPECT_EQ(model.rows(), list);
  EXPECT_EQ(model.data(model.index(0), Qt::DisplayRole).toString(), "Ada");
  EXPECT_EQ(model.rowOf(list[1]), 1);
}

}  // namespace
