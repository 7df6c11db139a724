// The pure parts of the speaker-range edits and menus: sentence endings and capitals at a new turn,
// change sets and their inverses, the speaker menu of a row, the speakers list's order and the
// add-or-insert menu.
#include <gtest/gtest.h>

#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "transcript/SpeakerMenus.h"
#include "transcript/SpeakerRangeEdits.h"
#include "transcript/WordCapitals.h"

#include <QStringList>

namespace edits = speakerrangeedits;
namespace menus = speakermenus;

namespace {

QBSpeakerPtr speaker(const QString& uuid, const QString& name) {
  auto s = std::make_shared<QBSpeaker>();
  s->setUuid(uuid);
  s->setName(name);
  return s;
}

QBSpeakerRangePtr range(const QString& uuid, const QBSpeakerPtr& who, qint64 start) {
  auto r = std::make_shared<QBSpeakerRange>();
  r->setUuid(uuid);
  r->setSpeaker(who);
  r->setStart(start);
  return r;
}

// Sets neither end nor status, as the tests here place words by their start alone.
QBWordPtr word(const QString& uuid, const QString& name, qint64 start) {
  auto w = std::make_shared<QBWord>();
  w->setUuid(uuid);
  w->setName(name);
  w->setStart(start);
  return w;
}

// Checks two text rules for a speaker change: how the word before it ends its sentence, and
// whether a first word can still take a capital.
TEST(SpeakerBoundaryText, SentenceEndingsAndCapitals) {
  struct Case {
    const char* in;
    const char* out;
  };
  // A comma, semicolon or colon gives way to a full stop, and a bare word gains one. "Mr." gets a
  // second stop although "done." does not, so a trailing dot does not always count as a sentence
  // end. An ending inside closing quotes counts, a dash is left alone, and an empty name stays
  // empty.
  for (const Case c : {Case{"", ""}, Case{"fine,", "fine."}, Case{"a;", "a."}, Case{"b:", "b."}, Case{"so", "so."},
                       Case{"Mr.", "Mr.."}, Case{"done.", "done."}, Case{"why?", "why?"}, Case{"\"stop!\"", "\"stop!\""},
                       Case{"well—", "well—"}})
    EXPECT_EQ(edits::nameEndingSentenceAtSpeakerBoundary(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;

  struct Capital {
    const char* text;
    bool can;
  };
  // Opening punctuation is passed over to find the letter, so "\"and" qualifies while "..." has no
  // letter to change. "McDonald" qualifies although it begins with a capital, so the answer does
  // not depend on the first letter's case alone.
  for (const Capital c : {Capital{"and", true}, Capital{"eBook", true}, Capital{"And", false}, Capital{"McDonald", true},
                          Capital{"\"and", true}, Capital{"...", false}, Capital{"", false}, Capital{"I", false},
                          Capital{"élan", true}})
    EXPECT_EQ(wordcapitals::canUppercaseFirstWords({word("w", QString::fromUtf8(c.text), 0)}), c.can) << c.text;
}

// In Dutch a sentence opening with a clitic puts its capital on the following word, as in "’s
// Morgens". These cases show when the capital moves on and when it stays.
TEST(SpeakerBoundaryText, DutchCliticPassesTheCapitalToTheNextWordOfItsRange) {
  const auto a = speaker("A", "Ada");
  // The first range covers 0 to 1999 ms and the second starts at 2000, so words 0 to 2 belong to
  // the first and word 3 to the second.
  const std::vector<QBSpeakerRangePtr> ranges{range("R", a, 0), range("S", a, 2000)};
  const WordList words{word("w0", QString::fromUtf8("’s"), 0), word("w1", "morgens", 1000),
                       word("w2", "'t", 1500), word("w3", "is", 2000)};
  auto rangeOf = [&](const QBWordPtr& w) { return edits::speakerRangeAtTime(ranges, w->start()); };
  // The same word pair gives word 1 under "nl" but stays with word 0 under "en-US", so the
  // language decides. Word 0 has the typographic apostrophe and word 2 the straight one.
  EXPECT_EQ(wordcapitals::wordTakingCapitalForWord(words[0], words, rangeOf, "nl"), words[1]);
  EXPECT_EQ(wordcapitals::wordTakingCapitalForWord(words[0], words, rangeOf, "en-US"), words[0]);
  EXPECT_EQ(wordcapitals::wordTakingCapitalForWord(words[2], words, rangeOf, "nl"), words[2])
      << "the next word starts another range";
  // An ordinary word keeps its capital, and as the last in the list it has no next word to pass it
  // to.
  EXPECT_EQ(wordcapitals::wordTakingCapitalForWord(words[3], words, rangeOf, "nl"), words[3]);
}

// Follows one change set through undo and redo, comparing the database writes each of them
// produces.
TEST(SpeakerRangeChangeSet, InverseUndoesAndItsInverseRevives) {
  const auto a = speaker("ADA", "Ada");
  edits::ChangeSet change;
  change.ranges.push_back({range("R1", a, 3000), edits::RangeChange::Kind::Create});
  // A word change holds the uuid, the old and new name, then the old and new paragraph flag. Here
  // the flag is false on both sides, so only the name of w2 is written.
  change.words.push_back({"w2", "so", "so.", false, false});
  change.words.push_back({"w3", "and", "And", true, false});

  using clouddb::Value;
  using Values = std::map<QString, Value>;
  // A created range is written as one whole object, whereas a word gets one path for each field
  // that changed.
  EXPECT_EQ(change.databaseValues(),
            (Values{{"speaker_ranges/R1", Value(Value::Object{{"speaker", Value("ADA")}, {"start", Value(3000)}})},
                    {"words/w2/name", Value("so.")},
                    {"words/w3/name", Value("And")},
                    {"words/w3/new_paragraph", Value(false)}}));
  // Old and new values trade places, and undoing the creation sets a deleted flag on the range
  // instead of removing its record.
  const edits::ChangeSet back = change.inverse();
  EXPECT_EQ(back.databaseValues(), (Values{{"speaker_ranges/R1/deleted", Value(true)},
                                           {"words/w2/name", Value("so")},
                                           {"words/w3/name", Value("and")},
                                           {"words/w3/new_paragraph", Value(true)}}));
  // Redo only clears the deleted flag; the range's speaker and start are not written again, as the
  // record still holds them.
  EXPECT_EQ(back.inverse().databaseValues(), (Values{{"speaker_ranges/R1/deleted", Value(false)},
                                                     {"words/w2/name", Value("so.")},
                                                     {"words/w3/name", Value("And")},
                                                     {"words/w3/new_paragraph", Value(false)}}));
}

TEST(SpeakerRangeChangeSet, EqualStartsKeepTheirOrder) {
  const auto a = speaker("A", "Ada");
  // Each start occurs twice, with "1" ahead of "2" and "3" ahead of "4". The sort has to be
  // stable, or ranges with equal starts could change places.
  std::vector<QBSpeakerRangePtr> ranges{range("3", a, 500), range("1", a, 0), range("2", a, 0), range("4", a, 500)};
  edits::sortRangesByStart(ranges);
  QStringList order;
  for (const auto& r : ranges) order << r->uuid();
  EXPECT_EQ(order, (QStringList{"1", "2", "3", "4"}));
}

// Holds the inputs of a speaker range's menu as members, which a test alters before it calls
// build(). Rows 0 to 3 belong to Ada, Bob, Lyrics and Ada.
class SpeakerRangeMenuTest : public ::testing::Test {
 protected:
  // Writes separators as "-", so a single list comparison covers the items, their order and their
  // grouping.
  QStringList titles(const menus::SpeakerRangeMenu& menu) const {
    QStringList out;
    for (const auto& item : menu.items) out << (item.separator ? QStringLiteral("-") : item.title);
    return out;
  }
  QString selectedTitle(const menus::SpeakerRangeMenu& menu) const {
    // A negative index means that no item is selected and must not be used to look one up.
    return menu.selected < 0 ? QString() : menu.items[size_t(menu.selected)].title;
  }
  // The inputs point at the fixture's own vectors, so a change to ranges or listed shows up in the
  // next menu built.
  menus::SpeakerRangeMenu build(qint64 index, bool pending = false) const {
    menus::SpeakerRangeMenuInputs in;
    in.ranges = &ranges;
    in.speakersList = &listed;
    in.index = index;
    in.rangePending = pending;
    in.captionsMode = captionsMode;
    in.captionsSpeakerMode = speakerMode;
    in.captionTypeOpen = open;
    return menus::buildSpeakerRangeMenu(in);
  }

  // The speakers stand before the two vectors because the vectors' initialisers copy these
  // pointers, and members are initialised in the order of declaration.
  QBSpeakerPtr ada = speaker("ADA", "Ada");
  QBSpeakerPtr bob = speaker("BOB", "Bob %1");  // a name holding a placeholder stays as it is
  QBSpeakerPtr lyrics = speaker("lyrics", "Lyrics");
  // Lyrics is not among the listed speakers although it has a range; the menu gives it an item of
  // its own.
  std::vector<QBSpeakerPtr> listed{ada, bob};
  std::vector<QBSpeakerRangePtr> ranges{range("0", ada, 0), range("1", bob, 1000), range("2", lyrics, 2000),
                                        range("3", ada, 3000)};
  bool captionsMode = false;
  QString speakerMode = "name";
  bool open = false;
};

TEST_F(SpeakerRangeMenuTest, ItemsOfARow) {
  const menus::SpeakerRangeMenu first = build(0);
  EXPECT_EQ(titles(first), (QStringList{"New Speaker", "-", "Lyrics", "-", "Merge Ada into…", "-",
                                        "Next Speaker (Bob %1)", "-", "Ada", "Bob %1"}));
  EXPECT_EQ(selectedTitle(first), "Ada");
  // Ada cannot be merged into herself, so of the two listed speakers only Bob is offered.
  ASSERT_EQ(first.items[4].submenu.size(), 1u);
  EXPECT_EQ(first.items[4].submenu[0].title, "Bob %1");
  EXPECT_EQ(first.items[4].submenu[0].tag, menus::kTagMerge);
  EXPECT_EQ(first.items[4].submenu[0].speaker, bob);

  // Bob's row: Ada before, a Lyrics range after (no item for it); the tags tell the picks apart.
  const menus::SpeakerRangeMenu second = build(1);
  EXPECT_EQ(titles(second), (QStringList{"New Speaker", "-", "Lyrics", "-", "Merge Bob %1 into…", "-",
                                         "Previous Speaker (Ada)", "-", "Ada", "Bob %1"}));
  // Items 6 and 8 both stand for Ada, and only their tags show whether she was picked as the
  // previous speaker or from the list.
  EXPECT_EQ(second.items[6].tag, menus::kTagPreviousSpeaker);
  EXPECT_EQ(second.items[8].tag, menus::kTagSpeaker);

  // A Lyrics range: no merge item, none of the listed speakers selected but the Lyrics item.
  const menus::SpeakerRangeMenu lyricsRow = build(2);
  EXPECT_EQ(titles(lyricsRow), (QStringList{"New Speaker", "-", "Lyrics", "-", "Previous Speaker (Bob %1)",
                                            "Next Speaker (Ada)", "-", "Ada", "Bob %1"}));
  // The Lyrics item is third, after "New Speaker" and a separator, hence index 2.
  EXPECT_EQ(lyricsRow.selected, 2);
  EXPECT_EQ(lyricsRow.items[2].tag, menus::kTagLyrics);

  // The last range has no next item; with one listed speaker there is nothing to merge into.
  listed = {ada};
  EXPECT_EQ(titles(build(3)), (QStringList{"New Speaker", "-", "Lyrics", "-", "Ada"}))
      << "the previous range is Lyrics and there is no next";

  // An index beyond the ranges builds nothing.
  EXPECT_FALSE(build(4).built);
  // Valid indexes run from 0 to 3, so 4 and -1 are the first ones outside at either end.
  EXPECT_FALSE(build(-1).built);
}

TEST_F(SpeakerRangeMenuTest, WhileARangeIsPendingTheNeighboursAreLookedForOneFurther) {
  // Range 1 is the pending one split from range 0 (both Ada's); range 2 is Bob's.
  ranges = {range("0", ada, 0), range("1", ada, 1000), range("2", bob, 2000), range("3", ada, 3000)};
  // Neighbours are taken two rows away instead of one. For row 1 that gives -1, so no previous
  // item, and 3, which is Ada's.
  EXPECT_EQ(titles(build(1, true)), (QStringList{"New Speaker", "-", "Lyrics", "-", "Merge Ada into…", "-",
                                                 "Next Speaker (Ada)", "-", "Ada", "Bob %1"}))
      << "no previous item at index 1; the next item skips to index 3";
  // For row 2 the same step gives row 0, Ada's, as the previous one, and 4, past the end, so there
  // is no next item.
  EXPECT_EQ(titles(build(2, true)), (QStringList{"New Speaker", "-", "Lyrics", "-", "Merge Bob %1 into…", "-",
                                                 "Previous Speaker (Ada)", "-", "Ada", "Bob %1"}));
}

TEST_F(SpeakerRangeMenuTest, HideOrShowItemOnlyWhereCaptionsShowTheName) {
  // One combination of settings and the hide-or-show item it should lead to. Index 0 is Ada's
  // range and index 2 the Lyrics range.
  struct Case {
    const char* what;
    bool captionsMode;
    QString mode;
    bool speakerHidden;
    bool rangeHidden;
    qint64 index;
    bool open;
    QString expected;  // the last item's title, or empty for no item
  };
  const Case cases[] = {
      {"transcript mode", false, "name", false, false, 0, false, ""},
      {"mode none", true, "none", false, false, 0, false, ""},
      {"no mode stored", true, "", false, false, 0, false, ""},
      {"shown range", true, "name", false, false, 0, false, "Hide Speaker Name for This Range"},
      {"hidden range", true, "name", false, true, 0, false, "Show Speaker Name for This Range"},
      {"speaker hidden in captions", true, "name", true, false, 0, false, ""},
      {"lyrics, closed captions", true, "name", false, false, 2, false, ""},
      {"lyrics, open captions", true, "name", false, false, 2, true, "Hide Speaker Name for This Range"},
  };
  for (const Case& c : cases) {
    // Sets every input again on each pass, since the fixture's speakers and ranges are shared and
    // a flag left from one case would alter the next.
    captionsMode = c.captionsMode;
    speakerMode = c.mode;
    open = c.open;
    ada->setHideInCaptions(c.speakerHidden);
    ranges[0]->setHideInCaptions(c.rangeHidden);
    // Both ranges get the flag because the case's index decides which of them the menu is built
    // for.
    ranges[2]->setHideInCaptions(c.rangeHidden);
    const menus::SpeakerRangeMenu menu = build(c.index);
    const menus::MenuItem& last = menu.items.back();
    // The item, when present, comes last. If another item is last, the left side becomes an empty
    // string, which matches the cases that expect none.
    EXPECT_EQ(last.tag == menus::kTagHideInCaptions ? last.title : QString(), c.expected) << c.what;
  }
}

TEST(SpeakersList, ByNameAsUsersSortWithoutLyrics) {
  SpeakerSet set;
  // The names differ in case and in number length: plain character order would put "Speaker 10"
  // before "speaker 9" and "Bert" before "anna".
  for (const auto& [uuid, name] : std::vector<std::pair<QString, QString>>{
           {"1", "Speaker 10"}, {"2", "speaker 9"}, {"3", "anna"}, {"4", "Bert"}, {"lyrics", "Lyrics"}, {"6", "Anna"}})
    set.insert(speaker(uuid, name));
  QStringList names;
  for (const auto& s : menus::buildSpeakersList(set)) names << s->uuid() + ":" + s->name();
  // Digits compare by value, so 9 comes before 10, and case does not separate names, so both Annas
  // precede Bert. The Lyrics speaker is left out.
  EXPECT_EQ(names, (QStringList{"3:anna", "6:Anna", "4:Bert", "2:speaker 9", "1:Speaker 10"}));
}

TEST(AddOrInsertMenu, ItemsAndTheirAlternates) {
  auto tags = [](const std::vector<menus::AddOrInsertItem>& items) {
    QList<int> out;
    for (const auto& item : items) out << item.tag;
    return out;
  };
  // With true, each plain item has an alternate: 2 belongs to 1 and 4 to 3.
  const auto all = menus::addOrInsertMenuItems(true);
  EXPECT_EQ(tags(all), (QList<int>{1, 2, 3, 4}));
  EXPECT_EQ(all[3].title, "Insert Speaker Range with Previous Speaker");
  EXPECT_TRUE(all[3].shift && all[3].alt && all[3].alternate);
  // The second argument chooses between the plain items and their alternates, so two entries show
  // either way and never all four.
  EXPECT_EQ(tags(menus::visibleAddOrInsertItems(all, false)), (QList<int>{1, 3}));
  EXPECT_EQ(tags(menus::visibleAddOrInsertItems(all, true)), (QList<int>{2, 4}));
  // With false there are no alternates, so asking for them still gives the plain items 1 and 3 and
  // the menu does not end up empty.
  const auto without = menus::addOrInsertMenuItems(false);
  EXPECT_EQ(tags(menus::visibleAddOrInsertItems(without, true)), (QList<int>{1, 3})) << "nothing replaces them";
}

}  // namespace
