// Page surgery without the application state: the hand edits of lines and pages with their
// hand-set bits and line starts, homes for words that lost their page, pages for words between
// pages, the seam transfers, the speaker seams and the re-derivation of page times. Pages are
// drawn as pictures (CaptionSurgeryPages.h).
#include <gtest/gtest.h>

#include "CaptionSurgeryPages.h"
#include "captions/CaptionFrameMath.h"

using surgerypages::Doc;
using surgerypages::dump;
using surgerypages::makeDoc;

namespace {

// Picks the CaptionPageSurgery call for a table row, so that the rows stay plain data. SplitPage
// and SplitPageForced go to the same method and differ in its force flag; the two transfers share
// one method too and differ in the side of the seam the words leave by.
enum class Op {
  MovePrev,
  MoveNext,
  MergeNext,
  MergePrev,
  FirstLineToPrev,
  LastLineToNext,
  SplitPage,
  SplitPageForced,
  SplitLine,
  Extract,
  TransferLeading,
  TransferTrailing,
};

// Runs one operation on the page of the target word (the first of the target words), putting a
// page that a split or an extraction made into the list as the callers do.
bool runOperation(Doc& d, Op op, const QString& target) {
  std::vector<QBWordPtr> words;
  // The transfers hand the whole list over, while the other operations work on its first word
  // alone. Splitting a string yields at least one piece, so front() below has something to answer.
  for (const QString& name : target.split(QLatin1Char(' '))) words.push_back(d.word(name));
  const QBWordPtr w = words.front();
  // Read before the operation runs, because a split or an extraction can give the word a new page.
  // The insertions below need the place of the page it came from.
  const QBCaptionPagePtr page = w->captionPage();
  CaptionPageSurgery s(d.pages, d.env);
  // Looks a page up by identity in the list as it is at the moment of the call. A page that is not
  // in the list would give the list's size, so callers must pass one that is.
  auto indexOf = [&](const QBCaptionPagePtr& p) { return std::find(d.pages.begin(), d.pages.end(), p) - d.pages.begin(); };
  switch (op) {
    case Op::MovePrev: return s.applyMoveWordToPreviousLine(w);
    case Op::MoveNext: return s.applyMoveWordToNextLine(w);
    case Op::MergeNext: return s.mergePageWithNext(page);
    case Op::MergePrev: return s.mergePageWithPrevious(page);
    case Op::FirstLineToPrev: return s.moveFirstLineOfPageToPreviousPage(page);
    case Op::LastLineToNext: return s.moveLastLineOfPageToNextPage(page);
    case Op::SplitPage:
    case Op::SplitPageForced: {
      // The split only answers the new page, or null when it refuses; the list is left to the
      // caller. The new page holds the words from the target on, so it goes right behind the page
      // it was cut from.
      const QBCaptionPagePtr made = s.splitPageAtWord(w, op == Op::SplitPageForced);
      if (made) d.pages.insert(d.pages.begin() + indexOf(page) + 1, made);
      return made != nullptr;
    }
    case Op::SplitLine: return s.splitLineAtWord(w);
    case Op::Extract: {
      // Here the new page holds the words before the target, so it goes in front of the old page:
      // "a1 a2 a3" cut at a2 gives a1 first, then a2 a3.
      const QBCaptionPagePtr made = s.extractLeadingWordsBeforeWord(w, page);
      if (made) d.pages.insert(d.pages.begin() + indexOf(page), made);
      return made != nullptr;
    }
    case Op::TransferLeading:
    case Op::TransferTrailing: {
      const bool leading = op == Op::TransferLeading;
      // A leading transfer goes to the page before and a trailing one to the page after. The row's
      // picture must draw that neighbour, since the index is used without a range check.
      const auto at = indexOf(page) + (leading ? -1 : 1);
      // This call gives no verdict, so the case answers true and a transfer row has to expect a
      // change.
      s.transferSeamWords(words, page, d.pages[static_cast<size_t>(at)], leading);
      return true;
    }
  }
  // Every enumerator returns inside the switch; this line serves the function's return type.
  return false;
}

}  // namespace

// Checks each hand edit by its return value and by the picture of all pages afterwards. A picture
// gives every word or empty page a slot of 25 frames, 20 of them filled: the first runs 0 to 20,
// the second 25 to 45, the third 50 to 70. In pictures "|" parts lines, "/" parts pages, "^" marks
// a line start set by hand, and S and E mark page edges set by hand.
TEST(CaptionPageSurgeryTest, HandEditsKeepLinesPagesAndHandSetMarksInStep) {
  struct Case {
    const char* name;
    const char* picture;
    Op op;
    // One word of the page to edit, or several separated by spaces for a transfer. The first one
    // decides which page is edited.
    const char* target;
    // The answer expected from runOperation; for splits and extractions it says whether a page was
    // made.
    bool changes;
    const char* expected;  // null: unchanged
  };
  // Take a3 moved across the seam of "a1 a2 {SE} / a3 a4 {SE}". It fills frames 50 to 70, so the
  // first page's end goes from 45 to 70 and the second page's start from 50 to 75. Those two edges
  // lose their hand-set bits, while the outer start and end keep theirs. A page that loses all its
  // words stays in the list with its old times and shows as "(none)".
  const Case cases[] = {
      // Word moves within a page and across a seam.
      {"the only word of a line to the line before: the line goes", "a1 a2|a3", Op::MovePrev, "a3", true,
       "[0-70] a1 a2 a3"},
      {"to the line before: the rest of the line now starts it by hand", "a1 a2|^a3 a4", Op::MovePrev, "a3", true,
       "[0-95] a1 a2 a3|^a4"},
      {"the whole only line to the previous page: it takes the page's end and hand-set end",
       "a1 a2 / a3 a4 {E}", Op::MovePrev, "a4", true, "[0-95 E] a1 a2 a3 a4 / [50-95 E] (none)"},
      {"across the seam: both moved edges follow their words and lose their bits", "a1 a2 {SE} / a3 a4 {SE}",
       Op::MovePrev, "a3", true, "[0-70 S] a1 a2 a3 / [75-95 E] ^a4"},
      {"the first word of a line to the next line: the whole line goes, the old start is released",
       "a1 a2|^a3 a4", Op::MoveNext, "a1", true, "[0-95] ^a1 a2 a3 a4"},
      {"to the next page across the seam", "a1 a2 {SE} / a3 a4 {SE}", Op::MoveNext, "a2", true,
       "[0-20 S] a1 / [25-95 E] ^a2 a3 a4"},
      {"the whole only line to the next page: it takes the page's start and hand-set start", "a1 {S} / a2 a3",
       Op::MoveNext, "a1", true, "[0-20 S] (none) / [0-70 S] ^a1 a2 a3"},
      {"no line before the first page's first line", "a1 a2 / b3", Op::MovePrev, "a1", false, nullptr},
      {"the next line is of another speaker range", "a1 a2 / b3", Op::MoveNext, "a2", false, nullptr},
      {"the line before is custom text", "#c / a1 a2", Op::MovePrev, "a1", false, nullptr},
      // Merges.
      {"merge with the next page: its start and hand-set start, its own end, every line",
       "a1|^a2 {S} / a3|a4 {E}", Op::MergeNext, "a1", true, "[0-45 S] (none) / [0-95 SE] a1|^a2|a3|a4"},
      {"merge with the previous page: its end and hand-set end", "a1 {S} / a2|a3 {E}", Op::MergePrev, "a2", true,
       "[0-70 SE] a1|a2|a3 / [25-70 E] (none)"},
      {"the first page has no page before", "a1 / a2", Op::MergePrev, "a1", false, nullptr},
      {"the last page has no page after", "a1 / a2", Op::MergeNext, "a2", false, nullptr},
      {"pages of two speaker ranges", "a1 / b2", Op::MergeNext, "a1", false, nullptr},
      {"a custom page", "a1 / #c", Op::MergeNext, "a1", false, nullptr},
      // Whole lines across a seam.
      {"the first line to the previous page stays a line of its own", "a1 {E} / a2|a3 a4 {S}",
       Op::FirstLineToPrev, "a2", true, "[0-45] a1|^a2 / [50-95] a3 a4"},
      {"the only line to the next page: that page takes the start and hand-set start", "a1 a2 {S} / a3 a4",
       Op::LastLineToNext, "a1", true, "[0-45 S] (none) / [0-95 S] ^a1 a2|^a3 a4"},
      {"no page before the first", "a1|a2 / a3", Op::FirstLineToPrev, "a1", false, nullptr},
      // Splits.
      {"split at the second line: the new page takes the end and hand-set end", "a1 a2|^a3 a4 {SE}",
       Op::SplitPage, "a3", true, "[0-45 S] a1 a2 / [50-95 E] ^a3 a4"},
      {"the forced split divides a line and marks no line start", "a1 a2 a3", Op::SplitPageForced, "a2", true,
       "[0-20] a1 / [25-70] a2 a3"},
      {"a split at the page's first word would leave a page without words", "a1 a2|a3", Op::SplitPage, "a1",
       false, nullptr},
      {"split a line: the word starts a line by hand", "a1 a2 a3", Op::SplitLine, "a2", true,
       "[0-70] a1|^a2 a3"},
      {"a word that already starts its line", "a1|a2 a3", Op::SplitLine, "a2", false, nullptr},
      // Extraction and seam transfers.
      {"extraction at the second line takes whole lines and the hand-set start", "a1 a2|a3 a4 {S}", Op::Extract,
       "a3", true, "[0-45 S] a1 a2 / [50-95] a3 a4"},
      {"extraction inside a line cuts the line", "a1 a2 a3", Op::Extract, "a2", true, "[0-20] a1 / [25-70] a2 a3"},
      {"nothing before the page's first word", "a1 a2", Op::Extract, "a1", false, nullptr},
      {"leading transfer: the previous page's end and this page's start move", "a1 {SE} / a2 a3 {SE}",
       Op::TransferLeading, "a2", true, "[0-45 S] a1 a2 / [50-70 E] a3"},
      {"trailing transfer: this page's end and the next page's start move", "a1 a2 {SE} / a3 {SE}",
       Op::TransferTrailing, "a2", true, "[0-20 S] a1 / [25-70 E] a2 a3"},
      {"leading transfer onto a page without lines makes its line", "() / a2 a3", Op::TransferLeading, "a2", true,
       "[0-45] a2 / [50-70] a3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drawn anew for each row, because the operations change the pages in place.
    auto d = makeDoc(QString::fromUtf8(c.picture));
    // Taken before the operation, so that a refused edit is also shown to have left lines, times
    // and hand-set bits as they were.
    const QString before = dump(d->pages);
    EXPECT_EQ(runOperation(*d, c.op, QString::fromUtf8(c.target)), c.changes);
    EXPECT_EQ(dump(d->pages), c.expected ? QString::fromUtf8(c.expected) : before);
  }
}

// Pins the order in which new identities are handed out: n0 to the line from the line split, n1 to
// the page from the forced split, n2 to that page's line. A change in the order of creation shows
// up here even when the pages look the same.
TEST(CaptionPageSurgeryTest, LinesMadeBySurgeryHaveTheirOwnUUIDs) {
  auto d = makeDoc(QStringLiteral("a1 a2 a3"));
  ASSERT_TRUE(runOperation(*d, Op::SplitLine, QStringLiteral("a2")));
  // By now a3 is the second word of the line that a2 starts. The forced split has to cut that
  // line, and so needs a new line as well as a new page.
  ASSERT_TRUE(runOperation(*d, Op::SplitPageForced, QStringLiteral("a3")));
  EXPECT_EQ(d->pages[0]->captionLines()[1]->uuid(), QStringLiteral("n0"));
  EXPECT_EQ(d->pages[1]->uuid(), QStringLiteral("n1"));
  EXPECT_EQ(d->pages[1]->captionLines()[0]->uuid(), QStringLiteral("n2"));
}

// Asks which existing page should take in a word that has none, without moving the word. The span
// of a page's words is half open: a1 ends at frame 20, which is 800 ms at 40 ms a frame, so a word
// starting at 800 is outside and one starting at 760, frame 19, is inside.
TEST(CaptionPageSurgeryTest, AdoptingPage) {
  struct Case {
    const char* name;
    const char* picture;
    const char* word;
    int64_t startMs;        // the word's start when not -1
    const char* expected;   // the adopting page's uuid, or "" for none
    const char* logged;     // a piece of the log, or null for no log line
  };
  // In the two rows that pass pages over, 400 ms is frame 10, in the middle of the first page's
  // slot. The time alone would fit, so it is the kind of page that rules it out.
  const Case cases[] = {
      {"a word within a page's span", "a1 _a2 a3 / a4", "a2", -1, "p0", nullptr},
      {"a word starting on the frame where the page's words end", "a1 / _a2 / a3", "a2", 800, "", nullptr},
      {"a word starting one frame before", "a1 / _a2 / a3", "a2", 760, "p0", nullptr},
      {"custom pages are passed over", "#c / _a1 / a2", "a1", 400, "", nullptr},
      {"pages without lines are passed over", "() / _a1 / a2", "a1", 400, "", nullptr},
      {"a page of another speaker range", "b1 _a2 b3", "a2", -1, "", "caption integrator: 'a2' not adopted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = makeDoc(QString::fromUtf8(c.picture));
    const QBWordPtr w = d->word(QString::fromUtf8(c.word));
    // Moves the word away from its drawn slot, which no picture can do by itself. Rows with -1
    // keep the drawn time.
    if (c.startMs >= 0) w->setStart(c.startMs);
    CaptionPageSurgery s(d->pages, d->env);
    const QBCaptionPagePtr page = s.adoptingCaptionPageForUnhousedWord(w);
    EXPECT_EQ(page ? page->uuid() : QString(), QString::fromUtf8(c.expected));
    if (c.logged) {
      // Has to be an ASSERT, since front() on an empty list is not allowed. Only the beginning of
      // the message is compared, which leaves its details free to change.
      ASSERT_EQ(d->logLines.size(), 1);
      EXPECT_TRUE(d->logLines.front().startsWith(QString::fromUtf8(c.logged))) << d->logLines.front().toStdString();
    } else {
      // Finding no page is not logged in general: of the rows without a page, only the one with
      // another speaker range expects a message.
      EXPECT_TRUE(d->logLines.isEmpty());
    }
  }
}

// Checks where in a given page adoptWord puts a word: behind the nearest transcript word before it
// if that one is on the page, otherwise at the front.
TEST(CaptionPageSurgeryTest, AdoptedWordsFollowTheNearestWordBeforeThem) {
  struct Case {
    const char* name;
    const char* picture;
    const char* word;
    const char* home;  // a word of the home page, or null for the second page
    const char* expected;
  };
  // Adoption leaves the page times alone. In the second row a2 starts at frame 25, yet its new
  // page still starts at 50; in the third the page without lines keeps its 25 to 45 although a3
  // fills 50 to 70. New times take a separate call of rederiveTimingForCaptionPage.
  const Case cases[] = {
      {"after the nearest transcript word before it", "a1 _a2 a3|a4", "a2", "a1", "[0-95] a1 a2 a3|a4"},
      {"the word before it is on another page: at the front", "a1 / _a2 a3 a4", "a2", "a3",
       "[0-20] a1 / [50-95] a2 a3 a4"},
      {"a page without lines gets one", "a1 / () / _a3 / a4", "a3", nullptr, "[0-20] a1 / [25-45] a3 / [75-95] a4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = makeDoc(QString::fromUtf8(c.picture));
    // A page without lines has no word to be found by, so a null home stands for the second page
    // of the picture.
    const QBCaptionPagePtr home = c.home ? d->pageOf(QString::fromUtf8(c.home)) : d->pages[1];
    CaptionPageSurgery(d->pages, d->env).adoptWord(d->word(QString::fromUtf8(c.word)), home);
    EXPECT_EQ(dump(d->pages), QString::fromUtf8(c.expected));
  }
  // The line made for the page without lines has an identity of its own.
  auto d = makeDoc(QStringLiteral("a1 / () / _a3 / a4"));
  CaptionPageSurgery(d->pages, d->env).adoptWord(d->word(QStringLiteral("a3")), d->pages[1]);
  EXPECT_EQ(d->pages[1]->captionLines().first()->uuid(), QStringLiteral("n0"));
}

// Covers words that lie between pages and get pages of their own. With a2 starting at frame 25 and
// a gap of 2 frames, a previous page ending at 40 is cut back to 23; the page maker then gets 23 *
// 40 = 920 ms as its lower limit and a3's start, 50 * 40 = 2000 ms, as its upper one. Without a
// page before or after, the limits are -1 and the largest 64-bit value.
TEST(CaptionPageSurgeryTest, GapBornPagesAndTheMinimumGapBeforeThem) {
  struct Case {
    const char* name;
    const char* picture;
    const char* words;
    int64_t previousStart, previousEnd;  // the first page's frames when not -1
    bool authored;                       // words added on the timeline
    const char* expected;
    const char* maker;    // the limits the page maker got, in milliseconds
    const char* trimmed;  // uuids of the trimmed pages
  };
  // A hand-set end holds unless the words were added on the timeline; then it is cut back and
  // loses its bit. A custom page keeps its end in either case, and the maker gets that end as its
  // limit: frame 24, so 960 ms.
  const Case cases[] = {
      {"the previous page ends the minimum gap before the new page", "a1 / _a2 / a3", "a2", -1, 40, false,
       "[0-23] a1 / [25-45] a2 / [50-70] a3", "maker 920 2000", "p0"},
      {"a hand-set end stays and is the maker's limit", "a1 {E} / _a2 / a3", "a2", -1, 40, false,
       "[0-40 E] a1 / [25-45] a2 / [50-70] a3", "maker 1600 2000", ""},
      {"words added on the timeline push a hand-set end back", "a1 {E} / _a2 / a3", "a2", -1, 40, true,
       "[0-23] a1 / [25-45] a2 / [50-70] a3", "maker 920 2000", "p0"},
      {"a custom page is never shortened", "#c / _a2 / a3", "a2", -1, 24, true,
       "[0-24] #c / [25-45] a2 / [50-70] a3", "maker 960 2000", ""},
      {"never before the page's own start", "a1 / _a2 / a3", "a2", 24, 40, false,
       "[24-24] a1 / [25-45] a2 / [50-70] a3", "maker 920 2000", "p0"},
      {"a page already clear of the gap is left alone", "a1 / _a2 / a3", "a2", -1, -1, false,
       "[0-20] a1 / [25-45] a2 / [50-70] a3", "maker 800 2000", ""},
      {"no page before, none after", "_a1 _a2", "a1 a2", -1, -1, false, "[0-45] a1 a2", "maker -1 9223372036854775807",
       ""},
      {"a word that is no source word does not end a run", "a1 / _a2 _x3 _a4 / a5", "a2 x3 a4", -1, -1, false,
       "[0-20] a1 / [25-95] a2 a4 / [100-120] a5", "maker 800 4000", ""},
      {"a source word on a page between them does", "a1 / _a2 / a3 / _a4 / a5", "a2 a4", -1, -1, false,
       "[0-20] a1 / [25-45] a2 / [50-70] a3 / [75-95] a4 / [100-120] a5", "maker 800 2000|maker 2800 4000", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = makeDoc(QString::fromUtf8(c.picture));
    // "x" words are transcript words that take no part in captions.
    std::vector<QBWordPtr> source;
    // The x words stay in the document's transcript and are left out of the source list alone.
    for (const QBWordPtr& w : d->words)
      if (!w->name().startsWith(QLatin1Char('x'))) source.push_back(w);
    d->env.sourceWords = source;
    // Must agree with the list above: both tell source words by the same first letter. In the x3
    // row, x3 is passed in with a2 and a4; those two still share one page, and x3 gets none.
    d->env.isSourceWord = [](const QBWord& w) { return !w.name().startsWith(QLatin1Char('x')); };
    d->env.gapBornWordsAreNewlyAuthored = c.authored;
    // Both overrides act on the first page, the one before the new words. They allow an end past
    // the new word's start, which a picture cannot draw.
    if (c.previousStart >= 0) d->pages.front()->setStartFrame(c.previousStart);
    if (c.previousEnd >= 0) d->pages.front()->setEndFrame(c.previousEnd);
    std::vector<QBWordPtr> words;
    for (const QString& name : QString::fromUtf8(c.words).split(QLatin1Char(' '))) words.push_back(d->word(name));
    std::vector<QBCaptionPagePtr> trimmed;
    const auto made = CaptionPageSurgery(d->pages, d->env).createCaptionPagesForGapBornWords(words, trimmed);
    EXPECT_EQ(dump(d->pages), QString::fromUtf8(c.expected));
    // The log has one entry for each page made, so this also checks the number of runs: a2 and a4
    // with a3's page between them give two entries, joined by "|".
    EXPECT_EQ(d->logLines.join(QLatin1Char('|')), QString::fromUtf8(c.maker));
    QStringList trimmedUUIDs;
    for (const auto& page : trimmed) trimmedUUIDs << page->uuid();
    EXPECT_EQ(trimmedUUIDs.join(QLatin1Char(' ')), QString::fromUtf8(c.trimmed));
    // Checks the link in the other direction too: each word on a new page must name that page as
    // its own.
    for (const auto& page : made)
      for (const auto& w : page->words()) EXPECT_EQ(w->captionPage(), page);
  }
}

// Checks how a page with words of two speaker ranges is divided. In these rows the longer run
// stays, and of two equally long runs the first. The other run joins the neighbouring page if that
// is of its range and not custom, or else becomes a page of its own.
TEST(CaptionPageSurgeryTest, SpeakerSeams) {
  struct Case {
    const char* name;
    const char* picture;
    const char* page;  // a word of the touched page
    int64_t gapMs;     // the pause before the word after the picture's first page, when not -1
    const char* expected;
    const char* anchors;
  };
  // An anchor pairs a page's uuid with a word. If the front run leaves, it is a start anchor with
  // the first word of the page that took the run, as in p0=a1. If the back run leaves, it is an
  // end anchor with that page's last word, as in p1=b5. A sentence end keeps the run away from its
  // neighbour only together with a long enough pause, and the rows at 999 and 1000 ms fix that
  // limit.
  const Case cases[] = {
      {"A A B B B: the A run joins the previous page", "a1 / a2 a3 b4 b5 b6", "a2", -1,
       "[0-70] a1 a2 a3 / [75-145] b4 b5 b6", "start p0=a1"},
      {"a sentence end and 999 ms of silence do not keep the run away", "a1. / a2 a3 b4 b5 b6", "a2", 999,
       "[0-70] a1. a2 a3 / [75-145] b4 b5 b6", "start p0=a1."},
      {"a sentence end and 1000 ms of silence: a page of its own with the old start", "a1. / a2 a3 b4 b5 b6", "a2",
       1000, "[0-20] a1. / [25-70] a2 a3 / [75-145] b4 b5 b6", "start n0=a2"},
      {"A A B B: the first run stays, B joins the next page", "a1 a2 b3 b4 / b5", "a1", -1,
       "[0-45] a1 a2 / [50-120] b3 b4 b5", "end p1=b5"},
      {"beside a custom page a run becomes a page of its own", "#c / a1 a2 b3 b4 b5", "a1", -1,
       "[0-20] #c / [25-70] a1 a2 / [75-145] b3 b4 b5", "start n0=a1"},
      {"a neighbour of another range: the back run is cut off with the old end", "a1 a2 a3 b4 / c5", "a1", -1,
       "[0-70] a1 a2 a3 / [75-95] b4 / [100-120] c5", "end n0=b4"},
      {"words of one range are left alone", "a1 / a2 a3", "a2", -1, "[0-20] a1 / [25-70] a2 a3", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = makeDoc(QString::fromUtf8(c.picture));
    // The pause belongs to the word after it, so it is set on the first word of the second page.
    if (c.gapMs >= 0) d->pages[1]->words().first()->setLayoutGapBeforeMs(c.gapMs);
    // Starts with the one page under test; the call adds the other pages it changes or makes.
    std::vector<QBCaptionPagePtr> touched{d->pageOf(QString::fromUtf8(c.page))};
    CaptionPageSurgery::Anchors starts, ends;
    const auto created = CaptionPageSurgery(d->pages, d->env).resolveSpeakerSeamsForPages(touched, starts, ends);
    EXPECT_EQ(dump(d->pages), QString::fromUtf8(c.expected));
    QStringList anchors;
    // No row expects more than one anchor, so the order in which the map is walked does not
    // matter.
    for (auto it = starts.cbegin(); it != starts.cend(); ++it) anchors << "start " + it.key() + "=" + it.value()->name();
    for (auto it = ends.cbegin(); it != ends.cend(); ++it) anchors << "end " + it.key() + "=" + it.value()->name();
    EXPECT_EQ(anchors.join(QStringLiteral(", ")), QString::fromUtf8(c.anchors));
    // Every page that changed or was made is touched; the made ones are answered.
    for (const auto& page : created) {
      EXPECT_NE(std::find(touched.begin(), touched.end(), page), touched.end());
      // Unlike splitPageAtWord, this call puts its new pages into the document's list itself.
      EXPECT_NE(std::find(d->pages.begin(), d->pages.end(), page), d->pages.end());
    }
  }
}

// Checks the new times of one page against its words, its neighbours and the timing settings. The
// end is worked out first, from the start the page still has: with a start of 30 and a minimum of
// 30 frames the end becomes 60, and only then does the start go back to 25.
TEST(CaptionPageSurgeryTest, TimingReDerivation) {
  struct Case {
    const char* name;
    const char* picture;
    const char* page;  // a word of the page re-derived
    // Which edges are re-derived; an edge not asked for keeps its frame.
    bool start, end;
    bool previousToo;                    // the previous page is re-derived in the same run
    int64_t hold, minDuration;           // frames
    int64_t pageStart;                   // the page's start frame before, when not -1
    int64_t previousEnd;                 // the previous page's end frame before, when not -1
    const char* expected;
  };
  // Wanting 10 frames of hold, a2 would end at 45 + 10 = 55, but the next page starts at 50 and
  // the gap is 2, so it ends at 48. At the start, a fixed previous page ending at 24 pushes the
  // page to 26; one re-derived in the same run is cut back to 23 instead, and the page starts on
  // its word at 25. The unhoused a3 in some rows only leaves free room behind a2.
  const Case cases[] = {
      {"the hold after the last word", "a1 / a2 / a3", "a2", false, true, false, 2, 0, -1, -1,
       "[0-20] a1 / [25-47] a2 / [50-70] a3"},
      {"the hold stops the minimum gap before the next page", "a1 / a2 / a3", "a2", false, true, false, 10, 0, -1,
       -1, "[0-20] a1 / [25-48] a2 / [50-70] a3"},
      {"a Lyrics page gets no hold", "a1 / l2 / a3", "l2", false, true, false, 2, 0, -1, -1,
       "[0-20] a1 / [25-45] l2 / [50-70] a3"},
      {"the minimum duration counts from the start the page has", "a1 / a2 _a3 / a4", "a2", false, true, false, 0,
       30, -1, -1, "[0-20] a1 / [25-55] a2 / [75-95] a4"},
      {"the end is settled before the start moves", "a1 / a2 _a3 / a4", "a2", true, true, false, 0, 30, 30, -1,
       "[0-20] a1 / [25-60] a2 / [75-95] a4"},
      {"an end before the start becomes the start", "a1 / a2 / a3", "a2", false, true, false, 0, 0, 47, -1,
       "[0-20] a1 / [47-47] a2 / [50-70] a3"},
      {"the start on the first word", "a1 / a2 / a3", "a2", true, false, false, 0, 0, 30, -1,
       "[0-20] a1 / [25-45] a2 / [50-70] a3"},
      {"the first page has no previous limit", "a1 / a2", "a1", true, false, false, 0, 0, 5, -1,
       "[0-20] a1 / [25-45] a2"},
      {"the start keeps the minimum gap after a fixed previous page", "a1 / a2 / a3", "a2", true, false, false, 0, 0,
       -1, 24, "[0-24] a1 / [26-45] a2 / [50-70] a3"},
      {"a previous page re-derived too gives way", "a1 / a2 / a3", "a2", true, false, true, 0, 0, -1, 24,
       "[0-23] a1 / [25-45] a2 / [50-70] a3"},
      {"unless its end is hand-set", "a1 {E} / a2 / a3", "a2", true, false, true, 0, 0, -1, 24,
       "[0-24 E] a1 / [26-45] a2 / [50-70] a3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = makeDoc(QString::fromUtf8(c.picture));
    d->env.timing.holdFrames = c.hold;
    d->env.timing.minDurationFrames = c.minDuration;
    // A page counts as Lyrics when its first word begins with "l". The check for words comes first
    // because first() needs a list that is not empty.
    d->env.timing.isLyricsPage = [](const QBCaptionPage& page) {
      return !page.words().isEmpty() && page.words().first()->name().startsWith(QLatin1Char('l'));
    };
    const QBCaptionPagePtr page = d->pageOf(QString::fromUtf8(c.page));
    const auto index = std::find(d->pages.begin(), d->pages.end(), page) - d->pages.begin();
    // Drawn pages already sit on their words, so the edge is moved off them to show what the call
    // does with it.
    if (c.pageStart >= 0) page->setStartFrame(c.pageStart);
    // Rows that use the previous page must pick a page that has one, as index - 1 is not checked.
    if (c.previousEnd >= 0) d->pages[static_cast<size_t>(index - 1)]->setEndFrame(c.previousEnd);
    std::vector<QBCaptionPagePtr> rederived{page};
    // The previous page is only named in the list and not re-derived here. Being in the list is
    // what allows its end to give way.
    if (c.previousToo) rederived.push_back(d->pages[static_cast<size_t>(index - 1)]);
    CaptionPageSurgery(d->pages, d->env).rederiveTimingForCaptionPage(page, c.start, c.end, rederived);
    EXPECT_EQ(dump(d->pages), QString::fromUtf8(c.expected));
  }
}

// Runs the seam, timing and new-page steps in a row on one document. The words must end up where
// they would with a frame rate: a2 and a3 join a1, b4 to b6 stay together and b7 gets its own
// page, while every page keeps the same failure value at both edges.
TEST(CaptionPageSurgeryTest, WithoutAFrameRateTimesStayAndWordsStillMove) {
  // Pages laid out without a usable frame duration carry the conversions' failure value as their
  // frames; a hold, gap or duration added to it must neither overflow nor land on a page.
  auto d = makeDoc(QStringLiteral("a1 / a2 a3 b4 b5 b6 / _b7 / c8"));
  d->env.timing.frameDuration = MediaTime::invalid();
  // The settings from here on are all nonzero, so that each sum of a frame and a hold, duration or
  // cut zone has something to add.
  d->env.timing.holdFrames = 12;
  d->env.timing.minDurationFrames = 20;
  d->env.timing.shotChangeBoundaryFrames = 7;
  d->env.timing.shotChangeFrames = {30, 160};
  d->env.mediaEndFrame = captionframes::kMaxFrame;
  // makeDoc laid the pages out with a usable frame duration, so the failure value has to be put on
  // each edge by hand.
  for (const auto& page : d->pages) {
    page->setStartFrame(captionframes::kMaxFrame);
    page->setEndFrame(captionframes::kMaxFrame);
  }
  std::vector<QBCaptionPagePtr> touched{d->pages[1]};
  CaptionPageSurgery::Anchors starts, ends;
  CaptionPageSurgery s(d->pages, d->env);
  s.resolveSpeakerSeamsForPages(touched, starts, ends);
  // Has to follow the seam step, which adds the changed pages to the touched list. The same list
  // tells each call which neighbours are re-derived as well.
  for (const auto& page : touched) s.rederiveTimingForCaptionPage(page, true, true, touched);
  std::vector<QBCaptionPagePtr> trimmed;
  s.createCaptionPagesForGapBornWords({d->word(QStringLiteral("b7"))}, trimmed);
  const QString m = QString::number(captionframes::kMaxFrame);
  // The maker's own page for b7 has the failure value as its frames too.
  EXPECT_EQ(dump(d->pages), QStringLiteral("[%1-%1] a1 a2 a3 / [%1-%1] b4 b5 b6 / [%1-%1] b7 / [%1-%1] c8").arg(m));
  // The page before b7 ends at the failure value, which must not be taken for an end that runs
  // into the new page.
  EXPECT_TRUE(trimmed.empty());
}

// Checks the two-stage search for an edge near a cut: first with the full minimum duration, then
// with 5 frames if no clear place is left.
TEST(CaptionPageSurgeryTest, AnEdgeThatCannotClearACutAtTheMinimumDurationTriesFiveFrames) {
  // a2's words run from frame 25 to 45, the page before ends at 21 and the page after starts at
  // 62; the minimum duration is 30 frames, the gap 2, the cut's zone 5 frames either side.
  // The end: the duration asks for 55 and 60 is the latest. A cut at 58 lets it sit the gap before
  // the cut; a cut at 56 leaves neither 54 (too short) nor 61 (too late), and a page of 5 frames
  // may end at 54.
  // The start: between 23 and, at the minimum duration, 25. A cut at 24 takes it at once; a cut
  // at 27 leaves no clear start there, and a page of 5 frames may start on the cut.
  struct Case {
    bool start;
    int64_t cut;
    int64_t expected;
  };
  // For the end, 58 - 2 = 56 lies between 55 and 60 and is taken. With the cut at 56, 54 is too
  // early for 30 frames from 25, but it is 29 frames long and so passes the shorter minimum.
  for (const Case c : {Case{false, 58, 56}, Case{false, 56, 54}, Case{true, 24, 24}, Case{true, 27, 27}}) {
    SCOPED_TRACE(QStringLiteral("%1 with a cut at %2").arg(c.start ? "start" : "end").arg(c.cut).toStdString());
    auto d = makeDoc(QStringLiteral("a1 / a2 _a3 / a4"));
    d->env.timing.minDurationFrames = 30;
    d->env.timing.shotChangeBoundaryFrames = 5;
    d->env.timing.shotChangeFrames = {c.cut};
    // Moves the neighbours from their drawn frames, 20 and 75, to narrow the room: with the gap of
    // 2 the page may start at 23 at the earliest and end at 60 at the latest. The unhoused a3
    // keeps the frames behind a2 free for this.
    d->pages[0]->setEndFrame(21);
    d->pages[2]->setStartFrame(62);
    const QBCaptionPagePtr page = d->pages[1];
    // Re-derives one edge per row, so the other keeps its drawn frame. Only the page itself is in
    // the list, so its neighbours count as fixed and cannot give way.
    CaptionPageSurgery(d->pages, d->env).rederiveTimingForCaptionPage(page, c.start, !c.start, {page});
    EXPECT_EQ(c.start ? page->startFrame() : page->endFrame(), c.expected);
  }
}
