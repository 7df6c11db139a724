// Page edges around cuts over whole pages, without the application state: the adjustment of a
// run of new pages, the seam snap and repair between two pages, and the seam after a move.
#include <gtest/gtest.h>

#include "CaptionTimingPages.h"
#include "captions/CaptionFrameMath.h"
#include "captions/QBCaptionTiming.h"

using timingpages::frames;
using timingpages::PageShape;

namespace {

const MediaTime k25 = MediaTime::make(1, 25);
constexpr int64_t kMs = 40;  // one frame at 25 frames per second

class CaptionSeamsTest : public ::testing::Test {
 protected:
  // 25 frames per second, the given boundary and gap, cuts at the given frames.
  QBCaptionTiming timing(int64_t B, int64_t G, std::vector<int64_t> cuts = {100}) const {
    QBCaptionTiming t;
    t.frameDuration = k25;
    t.hasCaptionSettings = true;
    t.captionTypeIsClosed = true;
    t.shotChangeBoundaryFrames = B;
    t.minGapFrames = G;
    t.shotChangeFrames = std::move(cuts);
    return t;
  }
  // A page of one line of words between the given word frames.
  QBCaptionPagePtr page(int64_t start, int64_t end, int64_t wordStart, int64_t wordEnd, uint64_t manual = 0,
                        const QString& text = QStringLiteral("some words here")) const {
    return timingpages::makePage(context, PageShape{start, end, {text}, wordStart * kMs, wordEnd * kMs, manual});
  }

  QBCaptionContextPtr context = std::make_shared<timingpages::FrameContext>(k25);
};

}  // namespace

TEST_F(CaptionSeamsTest, SeamSnap) {
  struct Case {
    const char* name;
    int64_t B, G;
    int64_t aStart, aEnd, aWordStart, aWordEnd;
    int64_t zStart, zEnd, zWordStart, zWordEnd;
    uint64_t aManual, zManual;
    const char* expected;
  };
  const Case cases[] = {
      // The cut at 100 falls in the tail of A's speech, Z's words start 10 frames after it: the seam
      // goes just after the cut's zone.
      {"cut in the tail of A's speech", 12, 2, 60, 104, 60, 104, 110, 200, 110, 180, 0, 0, "60-112 114-200"},
      {"both edges hand-set", 12, 2, 60, 104, 60, 104, 110, 200, 110, 180, QBManualTimingAdjustmentEnd,
       QBManualTimingAdjustmentStart, "60-104 110-200"},
      // Z starts on the cut; A ends G before it.
      {"Z's words start just after the cut", 3, 2, 60, 101, 60, 97, 101, 200, 101, 180, 0, 0, "60-98 100-200"},
      {"Z's start hand-set: only A moves", 3, 2, 60, 101, 60, 97, 101, 200, 101, 180, 0,
       QBManualTimingAdjustmentStart, "60-98 101-200"},
      // No cut near: Z starts on its first word, A keeps its end within its cage.
      {"no cut near the seam", 3, 2, 160, 200, 160, 198, 205, 300, 203, 280, 0, 0, "160-200 203-300"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QBCaptionTiming t = timing(c.B, c.G);
    auto a = page(c.aStart, c.aEnd, c.aWordStart, c.aWordEnd, c.aManual);
    auto z = page(c.zStart, c.zEnd, c.zWordStart, c.zWordEnd, c.zManual);
    t.snapShotChangeTransition(*a, *z, c.G, c.B, 0);
    EXPECT_EQ(frames({a, z}), QString::fromLatin1(c.expected));
  }
}

TEST_F(CaptionSeamsTest, SeamRepairChoosesByPenaltyThenExcessThenDrift) {
  // B 3, G 2, a cut at 100; A's last line starts at frame 80 and its speech ends at 97; Z's words
  // start at 101. The pairs are (98, 100) and (103, 105); 103 comes after Z's first word.
  {
    const QBCaptionTiming t = timing(3, 2);
    auto a = timingpages::makePage(context, PageShape{60, 99, {"one two", "three four"}, 60 * kMs, 97 * kMs});
    a->captionLines().last()->words().first()->setStart(80 * kMs);
    auto z = page(101, 200, 101, 180);
    t.resolveIllegalShotChangeEdges(*a, *z, 2, 3, 0);
    EXPECT_EQ(frames({a, z}), QStringLiteral("60-98 100-200"));

    // A hand-set end: nothing changes, even with Z's start illegal.
    a->setEndFrame(99);
    a->setManualTimingAdjustments(QBManualTimingAdjustmentEnd);
    z->setStartFrame(101);
    t.resolveIllegalShotChangeEdges(*a, *z, 2, 3, 0);
    EXPECT_EQ(frames({a, z}), QStringLiteral("60-99 101-200"));
  }

  // At 20 characters a second: A (7 characters from 90) is readable to 99 and too fast if it ended
  // at 98; Z (24 characters) starts on the cut and is too fast already, more so from 105. (98, 100)
  // has the smaller excess sum but makes A too fast; (103, 105) wins.
  {
    QBCaptionTiming t = timing(3, 2);
    t.maxCharactersPerSecond = 20;
    auto a = timingpages::makePage(context, PageShape{90, 99, {"abcdefg"}, 90 * kMs, 97 * kMs});
    auto z = timingpages::makePage(context, PageShape{100, 120, {"abcdefghijk abcdefghijkl"}, 110 * kMs, 118 * kMs});
    ASSERT_GT(t.readingSpeedExcessForPage(*z, 100, 120), 0);
    ASSERT_EQ(t.readingSpeedExcessForPage(*a, 90, 99), 0);
    ASSERT_LT(t.readingSpeedExcessForPage(*a, 90, 98) + t.readingSpeedExcessForPage(*z, 100, 120),
              t.readingSpeedExcessForPage(*z, 105, 120));
    t.resolveIllegalShotChangeEdges(*a, *z, 2, 3, 0);
    EXPECT_EQ(frames({a, z}), QStringLiteral("90-103 105-120"));
  }
}

TEST_F(CaptionSeamsTest, RunAdjustment) {
  struct Case {
    const char* name;
    std::vector<PageShape> pages;  // word times in frames, scaled below
    int64_t P, N;
    const char* expected;
  };
  // B 3, G 2, a cut at 100 and one at 300.
  const Case cases[] = {
      {"first start snapped before the zone, last end G before the next cut",
       {{98, 150, {"a b"}, 98, 150}, {160, 299, {"c d"}, 160, 297}}, 0, 1000, "97-150 160-298"},
      // 97 would come within G of the page before: the start goes onto the cut.
      {"first start never within G of the page before", {{98, 150, {"a b"}, 98, 150}}, 96, 1000, "100-150"},
      {"a page with both edges hand-set is left alone",
       {{99, 301, {"a b"}, 99, 301, QBManualTimingAdjustmentStart | QBManualTimingAdjustmentEnd}}, 0, 1000,
       "99-301"},
      {"inner seam at a cut", {{40, 101, {"a b"}, 40, 97}, {101, 200, {"c d"}, 101, 180}}, 0, 1000, "40-98 100-200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QBCaptionTiming t = timing(3, 2, {100, 300});
    QBCaptionTiming::Pages pages;
    for (PageShape shape : c.pages) {
      shape.wordStartMs *= kMs;
      shape.wordEndMs *= kMs;
      pages.push_back(timingpages::makePage(context, shape));
    }
    t.applyShotChangeBoundaryAdjustments(pages, c.P, c.N, 2, 3, 0);
    EXPECT_EQ(frames(pages), QString::fromLatin1(c.expected));
  }
}

TEST_F(CaptionSeamsTest, SeamAfterAMoveOnlyLengthensAAndPullsZEarlier) {
  // G 2, hold 13, minimum 25 frames, 10 characters a second, no cut near.
  QBCaptionTiming t = timing(3, 2, {900});
  t.holdFrames = 13;
  t.minDurationFrames = 25;
  t.maxCharactersPerSecond = 10;
  struct Case {
    const char* name;
    int64_t aEnd;
    QString zText;
    bool withA, withZ;
    const char* expected;
  };
  const Case cases[] = {
      // A (0-10, 4 characters) wants the minimum duration: 25.
      {"A lengthened, Z readable", 10, QStringLiteral("ab"), true, true, "0-25 40-100"},
      {"A never shortened", 30, QStringLiteral("ab"), true, true, "0-30 40-100"},
      // Z (40-50, 20 characters) needs 2000 ms: pulled 250 ms (6 frames) before its first word.
      {"Z too fast, pulled earlier", 10, QStringLiteral("abcdefghi abcdefghij"), true, true, "0-25 34-50"},
      // Without Z, A is bounded by the next start given: 20 - G.
      {"no Z", 10, QString(), true, false, "0-18"},
      // Without A, Z is bounded by the previous end given (33) plus G.
      {"no A", 10, QStringLiteral("abcdefghi abcdefghij"), false, true, "35-50"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto a = timingpages::makePage(context, PageShape{0, c.aEnd, {"abcd"}, 0, 10 * kMs});
    const bool zFast = c.zText.size() > 5;
    auto z = timingpages::makePage(context, PageShape{40, zFast ? 50 : 100, {c.zText.isEmpty() ? "ab" : c.zText},
                                                     40 * kMs, 50 * kMs});
    t.adjustCrossPageMoveSeam(c.withA ? a.get() : nullptr, c.withZ ? z.get() : nullptr, 20, 33);
    std::vector<QBCaptionPagePtr> shown;
    if (c.withA) shown.push_back(a);
    if (c.withZ) shown.push_back(z);
    EXPECT_EQ(frames(shown), QString::fromLatin1(c.expected));
  }
}

TEST_F(CaptionSeamsTest, WithoutAFrameDurationPagesStayAsLaidOut) {
  const int64_t kMax = captionframes::kMaxFrame;
  QBCaptionTiming t = timing(3, 2);
  t.frameDuration = MediaTime::invalid();
  t.maxCharactersPerSecond = 10;
  t.holdFrames = 13;
  auto a = page(kMax, kMax, 0, 0);
  auto z = page(kMax, kMax, 0, 0);
  QBCaptionTiming::Pages pages{a, z};
  t.applyShotChangeBoundaryAdjustments(pages, kMax, kMax, 2, 3, 0);
  t.snapShotChangeTransition(*a, *z, 2, 3, 0);
  t.resolveIllegalShotChangeEdges(*a, *z, 2, 3, 0);
  t.adjustCrossPageMoveSeam(a.get(), z.get(), kMax, kMax);
  t.applyReadingSpeedRemedies(pages, kMax, kMax);
  EXPECT_EQ(frames(pages), QStringLiteral("%1-%1 %1-%1").arg(kMax));
  EXPECT_EQ(pages.size(), 2u);
}
