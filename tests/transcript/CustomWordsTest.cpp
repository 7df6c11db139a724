// The custom-words panel's rules and its controller over the in-memory store: the file's list
// through the open file's observer, the account's through an observer of the signed-in user's
// node, both refreshing the chips' model.

#include "CustomWordsFixture.h"

#include "state/DefaultsKeys.h"
#include "transcript/CustomWordsRules.h"

using namespace customwords;
using namespace customwordstest;

namespace {

// Spaces and punctuation go from the ends while those inside stay, as in "Hello, world". Tabs
// split the text into pieces that are trimmed, dropped when empty and joined with one space:
// "\tNew \t\t York.\t" leaves "New" and "York", giving "New York". A text of punctuation alone
// comes out empty, which callers treat as nothing to add.
TEST(CustomWordsRules, CleaningTrimsAndJoinsTabSeparatedPieces) {
  const struct {
    QString in, out;
  } cases[] = {
      {"  Acme ", "Acme"},
      {"\u00ABAcme\u00BB,", "Acme"},
      {"(new york),", "new york"},
      {"New\tYork", "New York"},
      {"\tNew \t\t York.\t", "New York"},
      {"Hello, world", "Hello, world"},
      {"...", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanCustomWord(c.in), c.out) << c.in.toStdString();
}

// Texts are cleaned before they are compared, so "New\tYork" matches the stored "New York" and is
// skipped. The input is checked against itself too: "Paris" and " Paris." clean to the same text
// and give one word. Case counts, so "acme" is new beside "Acme".
TEST(CustomWordsRules, WordsToWriteSkipEmptyAndPresentTextsCaseSensitively) {
  const Words list{{"k1", "Acme"}, {"k2", "New York"}};
  const struct {
    QStringList in, out;
  } cases[] = {
      {{"Acme"}, {}},
      {{"acme"}, {"acme"}},
      {{"New\tYork"}, {}},
      {{"Paris", " Paris.", "", "--"}, {"Paris"}},
      {{"Oslo", "Acme", "Lima"}, {"Oslo", "Lima"}},
  };
  for (const auto& c : cases) EXPECT_EQ(wordsToWrite(c.in, list), c.out) << c.in.join('|').toStdString();
}

TEST(CustomWordsRules, EntryLinesAndTheSelectionPhrase) {
  EXPECT_EQ(entryLines("Acme\n\nNew York"), QStringList({"Acme", "New York"}));
  // A line of five words is the longest that is kept; the line of six is dropped whole rather than
  // cut short.
  EXPECT_EQ(entryLines("one two three four five\none two three four five six\nLima"),
            QStringList({"one two three four five", "Lima"}));
  EXPECT_EQ(entryLines("\u00ABAcme\u00BB,\n  \n..."), QStringList({"Acme"}));
  // The words are joined with a space and only the ends of the phrase are cleaned, so the comma
  // after "Hello" stays and the final full stop goes.
  EXPECT_EQ(selectionPhrase({"Hello,", "world."}), QStringLiteral("Hello, world"));
  EXPECT_EQ(selectionPhrase({"\u201Cny\tcity\u201D"}), QStringLiteral("ny\tcity"));  // tabs stay in a phrase
  const struct {
    int count;
    bool menu;
  } menu[] = {{0, false}, {1, true}, {5, true}, {6, false}};
  // The menu offers a selection of one to five words, the same limit as for an entered line. With
  // none, or with six, the button does not show it.
  for (const auto& c : menu) EXPECT_EQ(addButtonShowsMenu(c.count), c.menu) << c.count;
  EXPECT_EQ(addToFileMenuTitle("Hello, world"), QStringLiteral("Add \u201CHello, world\u201D to File"));
  EXPECT_EQ(addToAccountMenuTitle("x"), QStringLiteral("Add \u201Cx\u201D to Account"));
  EXPECT_EQ(copyConfirmation(3, "Account"), QStringLiteral("Copied 3 words to Account"));
}

TEST(CustomWordsRules, ShownWordsAreTheShownListsOnceSortedWithoutCase) {
  const Words file{{"a", "banana"}, {"b", "Acme"}, {"c", "cherry"}};
  const Words account{{"x", "Acme"}, {"y", "apple"}, {"z", "Zulu"}};
  // "Acme" is in both lists and appears once. Ignoring case puts "apple" between "Acme" and
  // "banana"; a case-sensitive sort would put it after "Zulu".
  EXPECT_EQ(shownWords(file, account, true, true), QStringList({"Acme", "apple", "banana", "cherry", "Zulu"}));
  EXPECT_EQ(shownWords(file, account, true, false), QStringList({"Acme", "banana", "cherry"}));
  EXPECT_EQ(shownWords(file, account, false, true), QStringList({"Acme", "apple", "Zulu"}));
  EXPECT_TRUE(shownWords(file, account, false, false).isEmpty());

  EXPECT_EQ(tooltipForWord("Acme", file, account), QStringLiteral("Exists in File & Account"));
  EXPECT_EQ(tooltipForWord("banana", file, account), QStringLiteral("Exists in File"));
  EXPECT_EQ(tooltipForWord("Zulu", file, account), QStringLiteral("Exists in Account"));
  // Looking a word up is case-sensitive although the sorting is not, so "acme" belongs to neither
  // list and gets a null tooltip.
  EXPECT_TRUE(tooltipForWord("acme", file, account).isNull());
  // The same text can be stored under several keys, and all of them are returned so that a
  // deletion can remove every copy.
  EXPECT_EQ(keysForWord({{"a", "x"}, {"b", "y"}, {"c", "x"}}, "x"), QStringList({"a", "c"}));
}

// Rows for an insertion are places in the new list, and rows for a deletion are places in the old
// one. Going from {"b"} to {"a", "b", "c"} gives 0 and 2, where "a" and "c" end up. A change that
// both adds and removes, or one that is not animated, reloads and carries no rows.
TEST(CustomWordsRules, RefreshDiffInsertsDeletesOrReloads) {
  using K = RefreshDiff::Kind;
  const struct {
    QStringList before, after;
    bool animated;
    K kind;
    QList<int> rows;
  } cases[] = {
      {{"a", "c"}, {"a", "b", "c"}, true, K::Insert, {1}},
      {{"b"}, {"a", "b", "c"}, true, K::Insert, {0, 2}},
      {{"a", "b", "c"}, {"a", "c"}, true, K::Delete, {1}},
      {{"a", "b", "c"}, {}, true, K::Delete, {0, 1, 2}},
      {{"a", "b"}, {"a", "b"}, true, K::Nothing, {}},
      {{"a", "b"}, {"a", "c"}, true, K::Reload, {}},  // one added and one removed
      {{"a"}, {"a", "b"}, false, K::Reload, {}},
  };
  for (const auto& c : cases) {
    const RefreshDiff diff = refreshDiff(c.before, c.after, c.animated);
    EXPECT_EQ(diff.kind, c.kind) << c.before.join(',').toStdString() << " -> " << c.after.join(',').toStdString();
    EXPECT_EQ(diff.rows, c.rows);
  }
}

TEST(CustomWordsRules, ChipSizeAndLeftPackedFlow) {
  // The width is the text's plus 10, rounded up: 27.2 gives 37.2 and so 38, while 27.0 gives
  // exactly 37.
  EXPECT_EQ(chipSize(27.2), QSizeF(38, 16));
  EXPECT_EQ(chipSize(27.0), QSizeF(37, 16));

  // Rows of 100 wide with insets 5: 40 + 4 + 40 fits (5..89), the third wraps; a 120-wide item
  // takes a row of its own.
  const FlowInsets inset{5, 6, 5, 7};
  // The right edge for items is 100 - 5 = 95. The third item would start at 89 + 4 = 93 and end at
  // 113, so it wraps. Rows are 16 high with 3 between them, which puts their tops at 6, 25, 44 and
  // 63. The 120-wide item still starts at the left inset and runs past the edge, and the item
  // after it begins a new row.
  const QList<QRectF> frames =
      leftPackedFlow({QSizeF(40, 16), QSizeF(40, 16), QSizeF(20, 16), QSizeF(120, 16), QSizeF(10, 16)}, 100, inset, 4, 3);
  const QList<QRectF> expected{QRectF(5, 6, 40, 16), QRectF(49, 6, 40, 16), QRectF(5, 25, 20, 16),
                               QRectF(5, 44, 120, 16), QRectF(5, 63, 10, 16)};
  EXPECT_EQ(frames, expected);
  // The last row ends at 63 + 16 = 79, and the bottom inset of 7 makes 86. With no items only the
  // top and bottom insets remain, 6 + 7 = 13.
  EXPECT_EQ(flowHeight(frames, inset), 86);
  EXPECT_EQ(flowHeight({}, inset), 13);
}

TEST(CustomWordsRules, TokenMetrics) {
  // A cell is the chip's width of 38 plus 5 of space after it, which pillRect takes off again
  // below.
  EXPECT_EQ(TokenMetrics::cellSize(27.2), QSizeF(43, 16));
  // Ascent 12.1 and descent 3.2: a line of 16 sits on the baseline 3.2 below the cell's bottom.
  EXPECT_EQ(TokenMetrics::lineHeight(12.1, 3.2), 16);
  EXPECT_EQ(TokenMetrics::baselineOffset(12.1, 3.2), QPointF(0, -3.2));
  // Ascent 9 and descent 3 fill 12 of the cell's 16, leaving 2 above and 2 below, so the baseline
  // lies 3 + 2 = 5 above the bottom.
  EXPECT_EQ(TokenMetrics::baselineOffset(9, 3), QPointF(0, -5));
  const QRectF frame(10, 20, 43, 16);
  EXPECT_EQ(TokenMetrics::pillRect(frame), QRectF(10, 20, 38, 16));
  // The text starts 5 in from the left and takes 43 - 10 = 33 of the width. Its 12 of height is
  // centred, so it starts at 20 + 2 = 22. The baseline at 22 + 9 = 31 agrees with the offset of 5
  // from the cell's bottom at 36.
  EXPECT_EQ(TokenMetrics::textRect(frame, 9, 3), QRectF(15, 22, 33, 12));
}

// Adds nothing to the shared fixture; it gives the controller's tests a suite name of their own.
class CustomWordsControllerTest : public CustomWordsFixture {};

TEST_F(CustomWordsControllerTest, BothListsShowAWordOnceAndNameItsLists) {
  words_->changedViewAccountWords(true);
  openFile({{"f1", "Acme"}, {"f2", "Paris"}});
  signIn({{"a1", "Acme"}, {"a2", "apple"}});
  EXPECT_EQ(shown(), QStringList({"Acme", "apple", "Paris"}));
  EXPECT_EQ(words_->chipTooltip("Acme"), QStringLiteral("Exists in File & Account"));
  EXPECT_EQ(words_->chipTooltip("Paris"), QStringLiteral("Exists in File"));
  EXPECT_EQ(words_->chipTooltip("apple"), QStringLiteral("Exists in Account"));
  // The toggle is also saved in the user defaults, not just applied to the chips.
  EXPECT_TRUE(defaults_->boolForKey(DefaultsKeys::QBCustomWordsViewAccount));

  words_->changedViewAccountWords(false);
  EXPECT_TRUE(words_->chipTooltip("Acme").isEmpty());  // one list shown: no tooltip
}

TEST_F(CustomWordsControllerTest, ObservedChangesAnimateInsertAndDeleteAtSortedPlaces) {
  words_->changedViewAccountWords(true);
  openFile({{"f1", "Acme"}, {"f2", "Paris"}});
  signIn({{"a1", "Zulu"}});
  // Opening the file and signing in insert rows of their own, so the log is cleared to leave only
  // the changes made from here on.
  rows_.clear();
  fileRef().child("f3").setValue("Lima");
  ASSERT_TRUE(testsupport::advanceUntil(clock_, [&] { return shown().size() == 4; }));
  EXPECT_EQ(shown(), QStringList({"Acme", "Lima", "Paris", "Zulu"}));
  EXPECT_EQ(rows_, QStringList({"insert:1"}));
  EXPECT_EQ(view_.calls.last(), "noWords:0");

  // The account gains a word the file shows already: nothing moves.
  accountRef().child("a2").setValue("Lima");
  // The wait is on the account's state because the shown words do not change here and could not
  // tell when the write has arrived.
  ASSERT_TRUE(testsupport::advanceUntil(clock_, [&] { return ad_.userCustomWords().size() == 2; }));
  EXPECT_EQ(rows_, QStringList({"insert:1"}));

  fileRef().child("f2").removeValue();
  ASSERT_TRUE(testsupport::advanceUntil(clock_, [&] { return shown().size() == 3; }));
  // "Paris" was at row 2, after "Acme" and "Lima". The log still holds the first insertion, so the
  // account's duplicate added no row change in between.
  EXPECT_EQ(rows_, QStringList({"insert:1", "remove:2"}));

  // A list the panel does not show changes nothing.
  words_->changedViewFileWords(false);
  // Cleared after the toggle, since hiding the file's words changes the rows itself.
  rows_.clear();
  fileRef().child("f9").setValue("Oslo");
  ASSERT_TRUE(testsupport::advanceUntil(clock_, [&] { return file_->customWords().size() == 3; }));
  EXPECT_TRUE(rows_.isEmpty());
}

TEST_F(CustomWordsControllerTest, TogglesOffEmptyTheGridAndKeepTheMessage) {
  openFile({{"f1", "Acme"}});
  EXPECT_EQ(shown(), QStringList({"Acme"}));
  view_.calls.clear();
  words_->changedViewFileWords(false);
  EXPECT_TRUE(shown().isEmpty());
  // Hiding the only list empties the grid without a word to the view about the no-words message,
  // in either direction, since the file still has words.
  EXPECT_EQ(view_.count("noWords:1") + view_.count("noWords:0"), 0);
  EXPECT_FALSE(defaults_->boolForKey(DefaultsKeys::QBCustomWordsViewFile));
  words_->changedViewFileWords(true);
  EXPECT_EQ(shown(), QStringList({"Acme"}));
}

TEST_F(CustomWordsControllerTest, TheAddButtonOffersTheSelectionAsOnePhrase) {
  signIn();
  openFile();
  selectWords({"Hello,", "world."});
  words_->pressedAddWordsButton();
  EXPECT_EQ(view_.calls.last(), "menu");
  EXPECT_EQ(view_.fileTitle, QStringLiteral("Add \u201CHello, world\u201D to File"));
  EXPECT_EQ(view_.accountTitle, QStringLiteral("Add \u201CHello, world\u201D to Account"));
  words_->addSelectedWordsToFileAsCustomWords();
  EXPECT_EQ(stored(fileRef()), QStringList({"Hello, world"}));
  // A second add of the same phrase finds it in the file's list and writes nothing, so the list
  // does not gain a second key with the same text.
  words_->addSelectedWordsToFileAsCustomWords();  // already there
  EXPECT_EQ(stored(fileRef()), QStringList({"Hello, world"}));
  EXPECT_EQ(shown(), QStringList({"Hello, world"}));
  EXPECT_TRUE(stored(accountRef()).isEmpty());

  // Six words are one more than a custom word may have, so the button opens the popover for typing
  // instead of offering the selection.
  selectWords({"a", "b", "c", "d", "e", "f"});
  words_->pressedAddWordsButton();
  EXPECT_EQ(view_.calls.last(), "popover");
  selectWords({});
  words_->pressedAddWordsButton();
  EXPECT_EQ(view_.calls.last(), "popover");
  words_->addSelectedWordsToAccountAsCustomWords();  // nothing selected
  EXPECT_TRUE(stored(accountRef()).isEmpty());
}

TEST_F(CustomWordsControllerTest, AddingSkipsPresentWordsPerListAccountFirst) {
  signIn({{"a1", "Acme"}, {"a2", "New York"}});
  openFile();
  // Each destination is checked against its own list. The account already has "Acme" and "New
  // York" and gains "acme" and "Lima"; the empty file gains all four, so both end with the same
  // words.
  words_->addNewWords({"Acme", "acme", "New\tYork", "Lima"}, {kDestinationFile, kDestinationAccount});
  EXPECT_EQ(stored(accountRef()), QStringList({"Acme", "Lima", "New York", "acme"}));
  EXPECT_EQ(stored(fileRef()), QStringList({"Acme", "Lima", "New York", "acme"}));
  words_->addNewWords({"Acme"}, {kDestinationAccount});
  EXPECT_EQ(stored(accountRef()).size(), 4);
}

TEST_F(CustomWordsControllerTest, TheAddPopoverEntryGoesToTheChosenListsAndAlwaysCloses) {
  signIn();
  openFile();
  // The two flags choose the account and then the file, so this entry goes to the file alone.
  words_->addEnteredWords("Acme\n\nNew York", false, true);
  EXPECT_EQ(stored(fileRef()), QStringList({"Acme", "New York"}));
  EXPECT_TRUE(stored(accountRef()).isEmpty());
  words_->addEnteredWords("one two three four five\none two three four five six\n\u00ABOslo\u00BB,", true, false);
  EXPECT_EQ(stored(accountRef()), QStringList({"Oslo", "one two three four five"}));
  // The only line has six words and is dropped, so nothing is written although both lists are
  // chosen. The next call has a good word but no list. Both still close the popover, which makes
  // four closes for four calls.
  words_->addEnteredWords("a b c d e f\n", true, true);
  words_->addEnteredWords("Lima", false, false);
  EXPECT_EQ(stored(accountRef()).size(), 2);
  EXPECT_EQ(stored(fileRef()).size(), 2);
  EXPECT_EQ(view_.count("closePopover"), 4);
}

TEST_F(CustomWordsControllerTest, ADestinationWithoutReferenceOrViewOnlyIsSkipped) {
  // Nobody signed in and no file open: nothing is written anywhere.
  words_->addNewWords({"Acme"}, {kDestinationAccount, kDestinationFile});
  EXPECT_TRUE(store_->valueAt({"users"}).isNull());
  EXPECT_TRUE(store_->valueAt({"files"}).isNull());

  signIn();
  // The account now has a reference and the file does not. The missing destination is passed over
  // and does not stop the other.
  words_->addNewWords({"Acme"}, {kDestinationAccount, kDestinationFile});
  EXPECT_EQ(stored(accountRef()), QStringList({"Acme"}));

  openFile();
  // View-only concerns the file's list alone; the signed-in user's own list still takes new words.
  ad_.setIsViewingOnly(true);
  words_->addNewWords({"Lima"}, {kDestinationAccount, kDestinationFile});
  EXPECT_EQ(stored(accountRef()), QStringList({"Acme", "Lima"}));
  EXPECT_TRUE(stored(fileRef()).isEmpty());
}

TEST_F(CustomWordsControllerTest, DraggedChipsAreCopiedAndConfirmedForThreeSeconds) {
  words_->changedViewAccountWords(true);
  signIn({{"a1", "Acme"}, {"a2", "Lima"}});
  openFile({{"f1", "Acme"}, {"f2", "Lima"}, {"f3", "Oslo"}});
  ASSERT_EQ(shown(), QStringList({"Acme", "Lima", "Oslo"}));
  // The drag names rows and not words, and the rows may come in any order.
  words_->dragStarted({2, 0, 1});
  words_->copySelectedWordsToDestination(kDestinationAccount);
  words_->dragEnded();
  EXPECT_EQ(stored(accountRef()), QStringList({"Acme", "Lima", "Oslo"}));
  // The message counts the chips dragged and not the words written: the account already had "Acme"
  // and "Lima" and gained only "Oslo".
  EXPECT_EQ(view_.confirmation, QStringLiteral("Copied 3 words to Account"));
  EXPECT_EQ(view_.calls.filter("confirmation:").last(), "confirmation:account");
  // Checks both sides of the limit: the confirmation is still open after 2999 ms and closes on the
  // next one.
  clock_.advance(2999);
  EXPECT_EQ(view_.count("closeConfirmation"), 0);
  clock_.advance(1);
  EXPECT_EQ(view_.count("closeConfirmation"), 1);
  EXPECT_FALSE(words_->isDragging());

  // Onto the file's list of a file viewed only: nothing is copied, and nothing confirmed.
  ad_.setIsViewingOnly(true);
  accountRef().child("a3").setValue("Zulu");
  ASSERT_TRUE(testsupport::advanceUntil(clock_, [&] { return shown().size() == 4; }));
  // Row 3 is "Zulu", which only the account has, so it would have been written had the file
  // accepted words. The copy is refused because of the view-only state and not as a duplicate.
  words_->dragStarted({3});
  words_->copySelectedWordsToDestination(kDestinationFile);
  words_->dragEnded();
  EXPECT_EQ(stored(fileRef()), QStringList({"Acme", "Lima", "Oslo"}));
  // The one entry left is from the first drag. The colon in the filter keeps "closeConfirmation"
  // out of the count.
  EXPECT_EQ(view_.calls.filter("confirmation:").size(), 1);
}

TEST_F(CustomWordsControllerTest, DeletingRemovesEveryKeyFromTheShownListsOnly) {
  signIn({{"a1", "Acme"}});
  // "Acme" sits under two keys of the file and one of the account, while only the file's words are
  // shown, so the deletion below has copies to remove and one to leave.
  openFile({{"f1", "Acme"}, {"f2", "Acme"}, {"f3", "Lima"}});
  ASSERT_EQ(shown(), QStringList({"Acme", "Lima"}));
  words_->pressedEditButton(true);
  EXPECT_TRUE(ad_.debugCharacterEditing().endsWith("\nself.isEditing set to 1 in pressedEditButton\n"));
  // Row 1 is "Lima" now. "Berlin" is about to take that row, so a selection kept by row number
  // would end up deleting the wrong word.
  words_->selectionChanged({1});
  // A word coming in moves the rows: the selection is dropped.
  fileRef().child("f0").setValue("Berlin");
  ASSERT_TRUE(testsupport::advanceUntil(clock_, [&] { return shown().size() == 3; }));
  // These are the two calls before the last one, since one more call to the view follows the
  // dropped selection.
  EXPECT_EQ(view_.calls.mid(view_.calls.size() - 3, 2), QStringList({"deselect", "deleteEnabled:0"}));
  words_->deleteSelectedCustomWords();
  EXPECT_EQ(view_.count("confirmDelete"), 0);
  host_.clear();

  words_->selectionChanged({0});
  EXPECT_EQ(view_.calls.last(), "deleteEnabled:1");
  EXPECT_EQ(host_, QStringList({"resetFocus"}));
  words_->deleteSelectedCustomWords();
  ASSERT_TRUE(view_.pendingDelete);
  // The file holds four keys here, f0 to f3, because both copies of "Acme" are still stored while
  // the question is open.
  EXPECT_EQ(stored(fileRef()).size(), 4);  // nothing until "OK"
  view_.pendingDelete();
  // Confirming removes f1 and f2 together. Removing just one would leave "Acme" showing after its
  // deletion.
  EXPECT_EQ(stored(fileRef()), QStringList({"Berlin", "Lima"}));
  EXPECT_EQ(stored(accountRef()), QStringList({"Acme"}));
  EXPECT_EQ(shown(), QStringList({"Berlin", "Lima"}));

  // Nothing selected: no alert.
  view_.calls.clear();
  words_->deleteSelectedCustomWords();
  EXPECT_EQ(view_.count("confirmDelete"), 0);
  words_->pressedEditButton(false);
  // Leaving edit mode also clears the selection and turns the delete button off, so no old
  // selection is waiting when editing starts again.
  EXPECT_EQ(view_.calls, QStringList({"editMode:0", "deselect", "deleteEnabled:0"}));
}

TEST_F(CustomWordsControllerTest, AClickedChipGoesIntoTheTranscript) {
  openFile({{"f1", "Paris"}});
  words_->chipClicked(0);
  // With no edit open the chip replaces the selected words and the focus is reset afterwards, in
  // that order.
  EXPECT_EQ(host_, QStringList({"replace:Paris", "resetFocus"}));
  EXPECT_EQ(view_.calls.last(), "deselect");

  host_.clear();
  ad_.setIsEditing(true);
  words_->chipClicked(0);
  // During an open edit the word goes into the text being typed, and the focus is not reset.
  EXPECT_EQ(host_, QStringList({"insert:Paris"}));

  // Viewing only, or in the panel's edit mode, a click puts nothing in.
  host_.clear();
  ad_.setIsEditing(false);
  ad_.setIsViewingOnly(true);
  EXPECT_FALSE(words_->chipsSelectable());
  words_->chipClicked(0);
  // View-only is turned off first, so that the panel's edit mode is the only thing left to stop
  // the second click.
  ad_.setIsViewingOnly(false);
  words_->pressedEditButton(true);
  words_->chipClicked(0);
  EXPECT_TRUE(host_.isEmpty());
}

}  // namespace
