#include "model/QBCaptionContext.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBCaptionWordsOverride.h"
#include "model/QBTimeConversions.h"
#include "model/QBWord.h"

#include <gtest/gtest.h>

#include <QObject>

namespace {

// The open file as pages see it: a frame duration and the reading-speed setting.
class FakeContext : public QBCaptionContext {
 public:
  MediaTime frameDuration = MediaTime::make(1, 25);
  bool includeSpaces = false;
  int64_t convertFramesToMilliseconds(int64_t frame) const override {
    return qbtime::convertFramesToMilliseconds(frame, frameDuration);
  }
  bool cpsIncludesSpacesAndPunctuation() const override { return includeSpaces; }
};

// A context whose lines are lyrics lines, with rules recognisable in the output.
class LyricsContext : public FakeContext {
 public:
  bool isLyricsLine(const QBCaptionLine& line) const override { return !line.isCustom(); }
  std::optional<QString> lyricsPageStartCapitalizedText(const QString& text) const override {
    if (text.startsWith(QLatin1Char('\''))) return std::nullopt;  // passes the capital on
    return text.left(1).toUpper() + text.mid(1);
  }
  QString applyLyricsAssemblyRulesToLine(const QBCaptionLine& line, const QString& text) const override {
    QString t = text;
    if (t.endsWith(QLatin1Char(','))) t.chop(1);
    if (line.isFirstLineOfPage()) t.prepend(QStringLiteral("\u266A "));
    if (line.isLastLineOfPage()) t.append(QStringLiteral(" \u266A"));
    return t;
  }
};

QBWordPtr makeWord(const QString& caption) {
  auto w = std::make_shared<QBWord>();
  w->setName(caption);
  w->setNameCaption(caption);
  return w;
}

// A page holding word lines made of the given caption texts; words point back at the page.
QBCaptionPagePtr makePage(const QBCaptionContextPtr& ctx, const QList<QStringList>& lines) {
  auto page = std::make_shared<QBCaptionPage>(ctx);
  for (const QStringList& texts : lines) {
    auto line = std::make_shared<QBCaptionLine>(ctx);
    for (const QString& t : texts) {
      QBWordPtr w = makeWord(t);
      w->setCaptionPage(page);
      line->words().append(w);
    }
    page->captionLines().append(line);
  }
  return page;
}

QBCaptionLinePtr customLine(const QString& prefix, const QString& text) {
  auto line = std::make_shared<QBCaptionLine>();
  line->setSpeakerName(prefix);
  line->setCustomText(QBStyledText(text));
  return line;
}

TEST(CaptionLineAssembly, WordAndCustomLinesWithPrefixes) {
  auto line = std::make_shared<QBCaptionLine>();
  line->words() = {makeWord(QStringLiteral("Hello,")), makeWord(QStringLiteral("world."))};
  EXPECT_EQ(line->assembledWords(), QStringLiteral("Hello, world."));
  line->setSpeakerName(QStringLiteral("- "));  // hyphen mode
  EXPECT_EQ(line->assembledWords(), QStringLiteral("- Hello, world."));
  line->setSpeakerName(QStringLiteral("-"));  // no-space mode: nothing after the hyphen
  EXPECT_EQ(line->assembledWords(), QStringLiteral("-Hello, world."));
  line->setSpeakerName(QStringLiteral("ANNA: "));
  EXPECT_EQ(line->assembledWords(), QStringLiteral("ANNA: Hello, world."));

  // A word without caption text adds nothing but its separating space.
  line->setSpeakerName(QStringLiteral(""));
  line->words().append(makeWord(QString()));
  line->words().last()->setNameCaption(QString());
  EXPECT_EQ(line->assembledWords(), QStringLiteral("Hello, world. "));

  // A word line without words shows no prefix.
  auto empty = std::make_shared<QBCaptionLine>();
  empty->setSpeakerName(QStringLiteral("ANNA: "));
  EXPECT_EQ(empty->assembledWords(), QStringLiteral(""));

  EXPECT_EQ(customLine(QStringLiteral("ANNA: "), QStringLiteral("Hi"))->assembledWords(), QStringLiteral("ANNA: Hi"));
  EXPECT_EQ(customLine(QStringLiteral(""), QStringLiteral("Hi"))->assembledWords(), QStringLiteral("Hi"));
}

TEST(CaptionLineAssembly, LyricsHookCapitalisesThePageStartAndAppliesItsRules) {
  auto ctx = std::make_shared<LyricsContext>();
  auto page = makePage(ctx, {{QStringLiteral("'t"), QStringLiteral("was,")},
                             {QStringLiteral("a"), QStringLiteral("b")},
                             {QStringLiteral("c"), QStringLiteral("d,")}});
  // The first word passes the capital on; only the first line gets it and the opening note,
  // only the last the closing note.
  EXPECT_EQ(page->assembledLines(),
            QStringList({QStringLiteral("\u266A 't Was"), QStringLiteral("a b"), QStringLiteral("c d \u266A")}));

  auto single = makePage(ctx, {{QStringLiteral("love"), QStringLiteral("me,")}});
  EXPECT_EQ(single->assembledLines(), QStringList({QStringLiteral("\u266A Love me \u266A")}));
  EXPECT_TRUE(single->captionLines().first()->isFirstLineOfPage());
  EXPECT_TRUE(single->captionLines().first()->isLastLineOfPage());
}

// The length test without assembling agrees with the assembled text at every limit around it:
// prefixes, words without text, custom lines, lines without words and lyrics lines (whose notes
// and rules change the length).
TEST(CaptionLineAssembly, LongerThanAgreesWithTheAssembledLength) {
  auto plain = std::make_shared<QBCaptionLine>();
  plain->words() = {makeWord(QStringLiteral("Hello,")), makeWord(QString()), makeWord(QStringLiteral("world."))};
  plain->setSpeakerName(QStringLiteral("ANNA: "));
  auto lyrics = makePage(std::make_shared<LyricsContext>(), {{QStringLiteral("love"), QStringLiteral("me,")}});
  auto empty = std::make_shared<QBCaptionLine>();
  empty->setSpeakerName(QStringLiteral("ANNA: "));
  const QBCaptionLinePtr lines[] = {plain, lyrics->captionLines().first(), empty,
                                    customLine(QStringLiteral("- "), QStringLiteral("Hi there"))};
  for (const QBCaptionLinePtr& line : lines) {
    const qsizetype length = line->assembledWords().size();
    for (qsizetype limit = std::max<qsizetype>(0, length - 3); limit <= length + 3; ++limit)
      EXPECT_EQ(line->assembledWordsLongerThan(limit), length > limit) << line->assembledWords().toStdString() << " at " << limit;
  }
}

TEST(CaptionPageReadingSpeed, CountsCharactersAndWordsOfTheAssembledLines) {
  auto ctx = std::make_shared<FakeContext>();
  auto page = makePage(ctx, {{QStringLiteral("Hello,"), QStringLiteral("world.")}, {QStringLiteral("Yes.")}});
  page->setStartFrame(0);
  page->setEndFrame(25);  // 1,000 ms at 25 frames a second
  ASSERT_EQ(page->start(), 0);
  ASSERT_EQ(page->end(), 1000);

  page->calculateReadingSpeed();
  EXPECT_EQ(page->readingSpeedCharacterCount(), 13);
  EXPECT_EQ(page->wordCount(), 3);
  EXPECT_DOUBLE_EQ(page->cps(), 13.0);
  EXPECT_DOUBLE_EQ(page->wpm(), 180.0);

  ctx->includeSpaces = true;
  page->calculateReadingSpeed();
  EXPECT_EQ(page->readingSpeedCharacterCount(), 17);
  EXPECT_DOUBLE_EQ(page->cps(), 17.0);

  // The prefix counts like other text: "ANNA: " adds a word and 6 characters, or 4 without
  // spaces and punctuation.
  page->captionLines().first()->setSpeakerName(QStringLiteral("ANNA: "));
  EXPECT_EQ(page->readingSpeedCharacterCount(), 23);
  EXPECT_EQ(page->wordCount(), 4);
  ctx->includeSpaces = false;
  EXPECT_EQ(page->readingSpeedCharacterCount(), 17);
}

TEST(CaptionPageReadingSpeed, ZeroWhenThePageDoesNotEndAfterItStarts) {
  auto ctx = std::make_shared<FakeContext>();
  auto page = makePage(ctx, {{QStringLiteral("Hello")}});
  for (auto [startFrame, endFrame] : {std::pair{10, 10}, std::pair{10, 5}}) {
    page->setCps(9);
    page->setWpm(9);
    page->setStartFrame(startFrame);
    page->setEndFrame(endFrame);
    page->calculateReadingSpeed();
    EXPECT_EQ(page->cps(), 0.0);
    EXPECT_EQ(page->wpm(), 0.0);
  }
}

TEST(CaptionPageReadingSpeed, CustomLinesCountTheirWordsAndEmojiCountAsSymbols) {
  auto ctx = std::make_shared<FakeContext>();
  auto page = std::make_shared<QBCaptionPage>(ctx);
  page->captionLines().append(customLine(QStringLiteral(""), QStringLiteral("-- \u2026")));
  EXPECT_EQ(page->wordCount(), 0);  // dashes and an ellipsis are no words
  EXPECT_EQ(page->readingSpeedCharacterCount(), 0);

  page->captionLines().append(customLine(QStringLiteral(""), QStringLiteral("Hi \U0001F600\nthere 42")));
  EXPECT_EQ(page->wordCount(), 3);  // Hi, there, 42: the emoji alone is no word
  // H i, the emoji (two UTF-16 units), the line break, t h e r e, 4 2.
  EXPECT_EQ(page->readingSpeedCharacterCount(), 2 + 2 + 1 + 5 + 2);
}

TEST(CaptionPageFrames, StartAndEndKeepTheirValueWithoutAUsableFrameDuration) {
  auto ctx = std::make_shared<FakeContext>();
  auto page = std::make_shared<QBCaptionPage>(ctx);
  page->setStartFrame(30);
  page->setEndFrame(60);
  EXPECT_EQ(page->start(), 1200);
  EXPECT_EQ(page->end(), 2400);

  ctx->frameDuration = MediaTime::invalid();
  page->setStartFrame(50);
  EXPECT_EQ(page->startFrame(), 50);
  EXPECT_EQ(page->start(), 1200);

  ctx->frameDuration = MediaTime::make(0, 25);
  page->setEndFrame(75);
  EXPECT_EQ(page->endFrame(), 75);
  EXPECT_EQ(page->end(), 2400);

  // A page whose context is gone converts nothing either.
  auto orphan = std::make_shared<QBCaptionPage>(std::make_shared<FakeContext>());
  orphan->setStartFrame(25);
  EXPECT_EQ(orphan->startFrame(), 25);
  EXPECT_EQ(orphan->start(), 0);
}

TEST(CaptionPageWords, AreTheLinesWordsInOrder) {
  auto ctx = std::make_shared<FakeContext>();
  auto page = makePage(ctx, {{QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("c")}});
  page->captionLines().append(customLine(QStringLiteral(""), QStringLiteral("custom")));
  QStringList names;
  for (const QBWordPtr& w : page->words()) names << w->nameCaption();
  EXPECT_EQ(names, QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
}

TEST(CaptionPageWordsOverride, TheOverrideOwnsItsPagesAndPagesPointBackWeakly) {
  auto override_ = std::make_shared<QBCaptionWordsOverride>();
  auto page = std::make_shared<QBCaptionPage>();
  page->setWordsOverride(override_);
  override_->captionPages().append(page);
  std::weak_ptr<QBCaptionPage> weakPage = page;
  page.reset();
  ASSERT_FALSE(weakPage.expired());
  EXPECT_EQ(weakPage.lock()->wordsOverride(), override_);
  override_.reset();
  EXPECT_TRUE(weakPage.expired());
}

}  // namespace
