// Fragments, fragment groups, pages made from a batch, and speaker-name prefixes, on the
// transcript's own word records.

#include "CaptionFixture.h"
#include "captions/CaptionFragmentLayout.h"
#include "captions/CaptionWordText.h"
#include "captions/QBCaptionSpeakerPrefixes.h"
#include "captions/QBClosedCaptionLayout.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBCaptionWordsOverride.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"

#include <gtest/gtest.h>

namespace {

// Words of a fixture, with the silence before each word and the break weights set the way
// source-word preparation sets them.
std::vector<QBWordPtr> preparedWords(const QByteArray& json) {
  QString error;
  auto fixture = captionfixture::parseFixture(json, &error);
  // EXPECT_TRUE records the failure but lets the function go on, and the fatal ASSERT macros
  // cannot be used in a function that returns a value. The early return below therefore keeps the
  // empty optional from being dereferenced, and the caller gets an empty list.
  EXPECT_TRUE(fixture.has_value()) << error.toStdString();
  if (!fixture) return {};
  std::vector<QBWordPtr> words(fixture->words.begin(), fixture->words.end());
  for (size_t i = 0; i < words.size(); ++i) {
    words[i]->setNameCaption(words[i]->name());
    // The gap is measured from the previous word's end and cut off at 0, so words that overlap
    // count as having no silence between them. The first word has no predecessor and gets 0.
    words[i]->setLayoutGapBeforeMs(i == 0 ? 0 : std::max<int64_t>(0, words[i]->start() - words[i - 1]->end()));
  }
  // Called after the loop, when each word already has its caption text and its gap.
  captionwords::calculateBreakWeightsForWords(words);
  return words;
}

// Builds fixture JSON from parallel lists. `pauses` and `groups` may be shorter than `words`: a
// missing or zero pause and a missing or empty group leave the key out. Words go in without JSON
// escaping, so a quote or backslash in one would break the text.
QByteArray wordsJson(const QStringList& words, const QList<int>& pauses = {}, const QStringList& groups = {}) {
  QStringList items;
  for (int i = 0; i < words.size(); ++i) {
    QString item = QStringLiteral("{\"name\": \"%1\"").arg(words[i]);
    if (i < pauses.size() && pauses[i] > 0) item += QStringLiteral(", \"pause_ms\": %1").arg(pauses[i]);
    if (i < groups.size() && !groups[i].isEmpty()) item += QStringLiteral(", \"group\": \"%1\"").arg(groups[i]);
    items << item + QStringLiteral("}");
  }
  // With gap_ms at 0, a word's pause_ms is the whole silence before it. Pauses {0, 0, 400} put
  // three words at 0-300, 300-600 and 1000-1300, so the thresholds tested below are exact gaps.
  return QStringLiteral("{\"gap_ms\": 0, \"word_ms\": 300, \"words\": [%1]}").arg(items.join(", ")).toUtf8();
}

QBClosedCaptionLayout layoutWith(int64_t M, int64_t P, bool spanish = false) {
  QBClosedCaptionLayoutEnvironment env;
  env.parameters.maxCharsPerLine = M;
  env.parameters.maxLinesPerPage = P;
  env.languageIsSpanish = spanish;
  // One frame is 40 ms, and integer division drops the remainder, so 900 ms becomes frame 22.
  env.millisecondsToFrames = [](int64_t ms) { return ms / 40; };
  return QBClosedCaptionLayout(env);
}

// Word counts of each fragment.
std::vector<int64_t> fragmentSizes(const std::vector<QBCaptionFragmentSpan>& spans) {
  std::vector<int64_t> sizes;
  for (const auto& s : spans) sizes.push_back(s.wordCount);
  return sizes;
}

}  // namespace

// A pause belongs to the word after it, so a cut falls before the word that carries it. With
// pauses {0, 0, 400} the cut stands before "go" and the sizes are 2 and 1.
TEST(CaptionFragments, CutsByPauseWeightAndClause) {
  struct Case {
    const char* name;
    QStringList words;
    QList<int> pauses;
    QStringList groups;
    bool spanish;
    std::vector<int64_t> sizes;
  };
  // Several cases come in pairs that differ in one input, such as 400 against 399 ms or Spanish
  // against not, so a failure points at one rule. In the word group case the comma after "New,"
  // leaves the group whole, while the 500 ms before "City" still split it into 2 and 2.
  const Case cases[] = {
      {"full stop then two words", {"Yes.", "we", "can"}, {}, {}, false, {1, 2}},
      {"pause of 400 cuts", {"we", "can", "go"}, {0, 0, 400}, {}, false, {2, 1}},
      {"pause of 399 does not", {"we", "can", "go"}, {0, 0, 399}, {}, false, {3}},
      {"pause cuts inside a word group, punctuation does not",
       {"New,", "York", "City", "today"}, {0, 0, 500, 0}, {"g", "g", "g", ""}, false, {2, 2}},
      {"stutter comma does not cut", {"I,", "I", "think"}, {}, {}, false, {3}},
      {"comma cuts", {"Well,", "I", "think"}, {}, {}, false, {1, 2}},
      {"closing mark cuts", {"(really)", "we", "went"}, {}, {}, false, {1, 2}},
      {"Spanish clause keeps its comma", {"¿Vienes,", "mañana?", "dijo", "ella"}, {}, {}, true, {4}},
      {"same words elsewhere cut at the comma", {"¿Vienes,", "mañana?", "dijo", "ella"}, {}, {}, false, {1, 1, 2}},
      {"clause opened by a sentence end stays closed", {"¡Hola!", "amigo,", "ven"}, {}, {}, true, {1, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto words = preparedWords(wordsJson(c.words, c.pauses, c.groups));
    const auto layout = layoutWith(42, 2, c.spanish);
    // The sizes of one case add up to its word count, since each word belongs to one fragment.
    // Keep that true when adding a case.
    EXPECT_EQ(fragmentSizes(layout.fragmentSpansForSingleSpeakerWords(words)), c.sizes);
  }
}

// The counts are fragments per group, not words. "Yes. we can" has two fragments and 11
// characters, so it merges into one group at a width of 42 but stays as two groups at a width of
// 8.
TEST(CaptionFragments, GroupsEndAndMerge) {
  struct Case {
    const char* name;
    QStringList words;
    QList<int> pauses;
    int64_t M;
    int64_t prefix;
    std::vector<int64_t> groupFragmentCounts;
  };
  // A count of {2} can mean two groups that were merged or one that was not divided. In "two words
  // then 1500" it must be the second, because a pause that long would have blocked a merge.
  const Case cases[] = {
      // Two groups (the first ends a sentence) merged because all fits and the pause is short.
      {"sentence end, merged", {"Yes.", "we", "can"}, {}, 42, 0, {2}},
      {"sentence end, too long to merge", {"Yes.", "we", "can"}, {}, 8, 0, {1, 1}},
      // A pause of 1000 ms after more than two words ends a group and blocks the merge.
      {"pause 1000 after three words", {"we", "can", "go", "now"}, {0, 0, 0, 1000}, 42, 0, {1, 1}},
      {"pause 999 merges", {"we", "can", "go.", "now"}, {0, 0, 0, 999}, 42, 0, {2}},
      {"pause 1000 after sentence end", {"we", "can", "go.", "now"}, {0, 0, 0, 1000}, 42, 0, {1, 1}},
      // Two words before a pause of 1500 ms do not end a group.
      {"two words then 1500", {"we", "can", "go", "now"}, {0, 0, 1500, 0}, 42, 0, {2}},
      {"two words ending a sentence then 1500", {"we", "can.", "go", "now"}, {0, 0, 1500, 0}, 42, 0, {1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto words = preparedWords(wordsJson(c.words, c.pauses));
    const auto layout = layoutWith(c.M, 2);
    const auto spans = layout.fragmentSpansForSingleSpeakerWords(words);
    // The spans point into the word list by position, so the layout words have to be made from the
    // same list, in the same order.
    const auto groups = CaptionFragmentLayout::fragmentGroups(spans, QBClosedCaptionLayout::layoutWordsForWords(words),
                                                              c.M, c.prefix);
    std::vector<int64_t> counts;
    for (const auto& g : groups) counts.push_back(g.count);
    EXPECT_EQ(counts, c.groupFragmentCounts);
  }
}

TEST(CaptionFragments, MergeCountsThePrefixOnlyForTheBatchFirstGroup) {
  // Two one-fragment groups of 12 and 14 characters (27 with the space), limit 32, prefix 6.
  const QStringList tail{"abcdefghijk.", "abcdefghijklmn."};  // 12 and 14 characters
  // With their full stops the two tail words have 12 and 15 characters, 28 when joined by a space.
  // That fits in 32, but the 6 of the prefix make 34. So they stay apart when they open the batch
  // and merge when other words come first.
  for (bool startsLater : {false, true}) {
    QStringList words = startsLater ? QStringList{"Intro", "words", "here."} : QStringList{};
    // The 1000 ms stand before the first tail word. They keep the three opening words in a group
    // of their own, so the last group holds just the tail.
    QList<int> pauses = startsLater ? QList<int>{0, 0, 0, 1000, 0} : QList<int>{0, 0};
    words << tail;
    const auto prepared = preparedWords(wordsJson(words, pauses));
    const auto layout = layoutWith(32, 2);
    const auto spans = layout.fragmentSpansForSingleSpeakerWords(prepared);
    const auto groups = CaptionFragmentLayout::fragmentGroups(
        spans, QBClosedCaptionLayout::layoutWordsForWords(prepared), 32, 6);
    // The last two fragments: merged only when they do not start the batch.
    EXPECT_EQ(groups.back().count, startsLater ? 2 : 1) << startsLater;
  }
}

TEST(CaptionPages, EveryWordOnExactlyOnePageInOrder) {
  QStringList text;
  const QString sentence = QStringLiteral(
      "So, we went down to the river because it was warm, and people were there with their families. "
      "I, I think it was the most important day of the year? Nobody could leave for weeks when the water rose.");
  // The sentence has 39 words, so six copies give 234, enough to fill many pages with a mix of
  // commas, sentence ends and pauses.
  for (int i = 0; i < 6; ++i) text << sentence.split(' ');
  QList<int> pauses;
  // The longer pause is tested first and wins where both patterns meet, as at index 73. The two
  // values lie above the 400 ms that cut a fragment, and 1200 also lies above the 1000 ms that can
  // end a group.
  for (int i = 0; i < text.size(); ++i) pauses << (i % 17 == 5 ? 1200 : i % 7 == 3 ? 450 : 0);
  QStringList groups(text.size());
  groups[10] = groups[11] = groups[12] = QStringLiteral("g1");
  const auto words = preparedWords(wordsJson(text, pauses, groups));
  // The same word records are laid out again for each page height, so the check of captionPage()
  // below also shows that a new layout moves the words from their earlier pages to the new ones.
  for (int64_t P : {1, 2, 3}) {
    auto layout = layoutWith(32, P);
    std::vector<QBCaptionPagePtr> pages;
    layout.appendCaptionPagesForFragments(words, layout.fragmentSpansForSingleSpeakerWords(words),
                                          QStringLiteral("Host: "), pages);
    size_t next = 0;
    for (const auto& page : pages) {
      for (const auto& line : page->captionLines())
        for (const auto& word : line->words()) {
          // Fatal on purpose: a surplus word on the pages would otherwise index past the end of
          // `words`. The comparison of `next` after the loops catches the opposite case, words
          // left off the pages.
          ASSERT_LT(next, words.size());
          EXPECT_EQ(word, words[next]);
          EXPECT_EQ(word->captionPage(), page);
          ++next;
        }
    }
    EXPECT_EQ(next, words.size());
    // The prefix is on the first page only; lines respect the width, the prefix included.
    for (size_t i = 0; i < pages.size(); ++i) {
      EXPECT_EQ(pages[i]->captionLines().first()->speakerName(), i == 0 ? QStringLiteral("Host: ") : QString(""));
      for (const auto& text : pages[i]->assembledLines()) EXPECT_LE(text.size(), 32) << text.toStdString();
      EXPECT_LE(pages[i]->captionLines().size(), std::min<int64_t>(P, 3));
      EXPECT_EQ(pages[i]->position(), QBCaptionPositionBottomCenter);
      EXPECT_FALSE(pages[i]->uuid().isEmpty());
    }
  }
}

TEST(CaptionPages, GroupPageMakingOffsetsAndEmptyCaptionText) {
  auto words = preparedWords(wordsJson({"We", "can", "go"}));
  auto layout = layoutWith(42, 2);
  std::vector<QBCaptionPagePtr> pages;
  const auto spans = layout.fragmentSpansForSingleSpeakerWords(words);
  layout.layoutFragmentGroupAsCaptionPages(words, spans, QStringLiteral("Host: "), false, pages);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0]->captionLines().first()->speakerName(), QString(""));  // not the range's first group
  // Offsets count from 0 within "We can go", and the end is the index of the word's last
  // character, not one past it. "can" covers 3 to 5, and the space at 6 belongs to no word.
  const std::pair<int64_t, int64_t> offsets[] = {{0, 1}, {3, 5}, {7, 8}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(words[i]->characterStartCaption(), offsets[i].first);
    EXPECT_EQ(words[i]->characterEndCaption(), offsets[i].second);
  }
  // The page takes the bare speech times, with no hold added: 0 to 900 ms, which is frames 0 to
  // 22.
  EXPECT_EQ(pages[0]->startFrame(), words.front()->start() / 40);
  EXPECT_EQ(pages[0]->endFrame(), words.back()->end() / 40);

  // A line may begin with a word whose caption text is empty: it is laid out and placed.
  auto withEmpty = preparedWords(wordsJson({"Well.", "um", "we", "can", "go", "home", "now."}));
  // The text is emptied after the break weights were computed. The word follows the sentence end
  // of "Well.", so it is the first of its fragment and can open a line.
  withEmpty[1]->setNameCaption(QStringLiteral(""));
  auto narrow = layoutWith(8, 2);
  std::vector<QBCaptionPagePtr> narrowPages;
  narrow.appendCaptionPagesForFragments(withEmpty, narrow.fragmentSpansForSingleSpeakerWords(withEmpty), {},
                                        narrowPages);
  int64_t placed = 0;
  for (const auto& page : narrowPages) placed += page->words().size();
  // Seven words went in, and the one without text counts too. Were it skipped, it would have no
  // page.
  EXPECT_EQ(placed, 7);
  EXPECT_TRUE(withEmpty[1]->captionPage() != nullptr);
}

// ---------------------------------------------------------------------------------------------
// Speaker-name prefixes

TEST(CaptionSpeakerPrefixes, Modes) {
  using QBCaptionSpeakerPrefixes::formattedSpeakerPrefixForName;
  const std::pair<const char*, const char*> table[] = {
      {"none", ""},          {"hyphenNoSpace", "-"},     {"hyphen", "- "},
      {"name", "Host: "},    {"nameUpper", "HOST: "},    {"bracketsName", "[Host] "},
      {"bracketsNameUpper", "[HOST] "}, {"arrowsNameUpper", ">> HOST: "}, {"", ""}, {"unknown", ""},
  };
  for (const auto& [mode, prefix] : table) {
    EXPECT_EQ(formattedSpeakerPrefixForName(QStringLiteral("Host"), QString::fromUtf8(mode)), QString::fromUtf8(prefix))
        << mode;
    // A null QString compares equal to an empty one, so this asks for no visible prefix and does
    // not tell the two apart. Even modes with fixed marks, such as "hyphen", give nothing without
    // a name.
    EXPECT_EQ(formattedSpeakerPrefixForName(QString(), QString::fromUtf8(mode)), QString("")) << mode;
  }
  // A name that contains placeholders must come through unchanged, which guards against formatting
  // it a second time.
  EXPECT_EQ(formattedSpeakerPrefixForName(QStringLiteral("%1 %@ 50%"), QStringLiteral("name")),
            QStringLiteral("%1 %@ 50%: "));

  auto host = std::make_shared<QBSpeaker>();
  host->setName(QStringLiteral("Host"));
  auto range = std::make_shared<QBSpeakerRange>();
  range->setSpeaker(host);
  using QBCaptionSpeakerPrefixes::formattedSpeakerPrefixForRange;
  EXPECT_EQ(formattedSpeakerPrefixForRange(range, "name", false, "♪"), QStringLiteral("Host: "));
  range->setHideInCaptions(true);
  EXPECT_EQ(formattedSpeakerPrefixForRange(range, "name", false, "♪"), QString(""));
  // Cleared again so that the next check depends on the speaker's own flag. Either flag alone is
  // enough to suppress the prefix.
  range->setHideInCaptions(false);
  host->setHideInCaptions(true);
  EXPECT_EQ(formattedSpeakerPrefixForRange(range, "name", false, "♪"), QString(""));
  EXPECT_EQ(formattedSpeakerPrefixForRange(nullptr, "name", false, "♪"), QString(""));

  auto lyrics = std::make_shared<QBSpeaker>();
  lyrics->setUuid(QBSpeaker::lyricsUUID());
  lyrics->setName(QStringLiteral("Lyrics"));
  auto lyricsRange = std::make_shared<QBSpeakerRange>();
  lyricsRange->setSpeaker(lyrics);
  // For the lyrics speaker the boolean decides whether the mark is shown, and the mark then takes
  // the place of the mode's usual prefix. Mode "none" still wins over it.
  EXPECT_EQ(formattedSpeakerPrefixForRange(lyricsRange, "hyphen", false, "♪"), QString(""));
  EXPECT_EQ(formattedSpeakerPrefixForRange(lyricsRange, "hyphen", true, "♪"), QStringLiteral("♪ "));
  EXPECT_EQ(formattedSpeakerPrefixForRange(lyricsRange, "none", true, "♪"), QString(""));

  // The speaker has to be visible again: a hidden one gives an empty prefix in both modes, and the
  // length would not change.
  host->setHideInCaptions(false);
  // "Host: " and "HOST: " both have 6 characters, so the layout width stays the same. Going to "-
  // " leaves 2, which counts as a change. Without ranges there is nothing to compare, and the
  // answer is false.
  EXPECT_TRUE(QBCaptionSpeakerPrefixes::speakerPrefixLengthChangesFromMode({range}, "name", "nameUpper", false, "♪") ==
              false);
  EXPECT_TRUE(QBCaptionSpeakerPrefixes::speakerPrefixLengthChangesFromMode({range}, "name", "hyphen", false, "♪"));
  EXPECT_FALSE(QBCaptionSpeakerPrefixes::speakerPrefixLengthChangesFromMode({}, "name", "hyphen", false, "♪"));
}

namespace {

struct PrefixScene {
  QBSpeakerRangePtr hostRange, guestRange;
  QBCaptionWordsOverridePtr override;  // the file's overrides own them; pages refer back weakly
  std::vector<QBCaptionPagePtr> pages;
  std::function<QBSpeakerRangePtr(int64_t)> rangeAt;
};

QBCaptionPagePtr pageWithWordAt(int64_t start) {
  auto word = std::make_shared<QBWord>();
  word->setStart(start);
  word->setEnd(start + 100);
  auto line = std::make_shared<QBCaptionLine>();
  line->words().append(word);
  auto page = std::make_shared<QBCaptionPage>();
  page->captionLines().append(line);
  return page;
}

// Pages at 0 and 500 (Host), an override page at 1000 heading the Guest range, a page at 1500
// (Guest), and a page at 2000 back in a second Host range.
PrefixScene scene() {
  PrefixScene s;
  auto host = std::make_shared<QBSpeaker>();
  host->setName(QStringLiteral("Host"));
  auto guest = std::make_shared<QBSpeaker>();
  guest->setName(QStringLiteral("Guest"));
  s.hostRange = std::make_shared<QBSpeakerRange>();
  s.hostRange->setSpeaker(host);
  s.hostRange->setStart(0);
  s.guestRange = std::make_shared<QBSpeakerRange>();
  s.guestRange->setSpeaker(guest);
  s.guestRange->setStart(1000);
  auto host2 = std::make_shared<QBSpeakerRange>();
  host2->setSpeaker(host);
  host2->setStart(2000);
  std::vector<QBSpeakerRangePtr> ranges{s.hostRange, s.guestRange, host2};
  // The ranges are captured by value because the local vector ends with scene(). The last range
  // that starts at or before `t` wins, so they must be sorted by start: 1500 matches the starts 0
  // and 1000 and gives Guest. A time before the first start gives null.
  s.rangeAt = [ranges](int64_t t) {
    QBSpeakerRangePtr found;
    for (const auto& r : ranges)
      if (r->start() <= t) found = r;
    return found;
  };
  // The override page: custom text, no words, anchored by its first overridden word.
  auto overridden = std::make_shared<QBWord>();
  overridden->setStart(1000);
  auto override = std::make_shared<QBCaptionWordsOverride>();
  override->overriddenWords().append(overridden);
  auto customLine = std::make_shared<QBCaptionLine>();
  customLine->setCustomText(QBStyledText{});
  auto overridePage = std::make_shared<QBCaptionPage>();
  overridePage->captionLines().append(customLine);
  overridePage->setWordsOverride(override);
  // The local pointer ends with this function, so the scene has to carry the override for as long
  // as its pages are in use.
  s.override = override;
  s.pages = {pageWithWordAt(0), pageWithWordAt(500), overridePage, pageWithWordAt(1500), pageWithWordAt(2000)};
  return s;
}

// Reads the first line of each page, so each page needs at least one line.
QStringList prefixes(const std::vector<QBCaptionPagePtr>& pages) {
  QStringList out;
  for (const auto& p : pages) out << p->captionLines().first()->speakerName();
  return out;
}

}  // namespace

TEST(CaptionSpeakerPrefixes, AppliedToPagesByRange) {
  auto s = scene();
  // A page gets the prefix when it is the first in its range. The page at 500 shares the range of
  // the page at 0, and the one at 1500 shares the range already headed by the override page, so
  // both stay empty.
  QBCaptionSpeakerPrefixes::applySpeakerNamesToCaptionPages(s.pages, "name", s.rangeAt, false, "♪");
  EXPECT_EQ(prefixes(s.pages), (QStringList{"Host: ", "", "Guest: ", "", "Host: "}));
  // Switching to "none" clears every prefix, the override page heading a range included.
  QBCaptionSpeakerPrefixes::applySpeakerNamesToCaptionPages(s.pages, "none", s.rangeAt, false, "♪");
  EXPECT_EQ(prefixes(s.pages), (QStringList{"", "", "", "", ""}));
  // Applied to pages that were just cleared, so the prefixes must be worked out afresh from the
  // ranges and not from what the lines held before.
  QBCaptionSpeakerPrefixes::applySpeakerNamesToCaptionPages(s.pages, "hyphen", s.rangeAt, false, "♪");
  EXPECT_EQ(prefixes(s.pages), (QStringList{"- ", "", "- ", "", "- "}));
  QBCaptionSpeakerPrefixes::applySpeakerNamesToCaptionPages(s.pages, "", s.rangeAt, false, "♪");
  EXPECT_EQ(prefixes(s.pages), (QStringList{"", "", "", "", ""}));
}
