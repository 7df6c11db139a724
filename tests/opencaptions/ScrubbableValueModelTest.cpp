// The scrubbable value field's model: display values, dragging, typed commits, reset, and the
// frames fields' transforms.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "TemplateTestSupport.h"
#include "opencaptions/ScrubbableValueModel.h"

namespace {

// Exercises the value field's arithmetic without a widget. A model holds a clamped value and shows
// it as a whole number of steps, so this field from 0 to 1 in steps of 0.01 shows 0.4 as 40%. A
// drag goes through press, drag and release in that order, where drag tells whether an action is
// due and release whether to open the editor. Typed text is parsed, turned into a value and
// clamped. The frames fields replace the step arithmetic with two functions between milliseconds
// and frames, tested first alone and then inside a model.
ScrubbableValueModel percentField() { return ScrubbableValueModel(0, 1, 0.01, QStringLiteral("%"), 0.4); }

TEST(ScrubbableValueModel, NewFieldHoldsItsMinimumAndValuesAreClamped) {
  ScrubbableValueModel m(0.02, 0.15, 0.0025, QString());
  EXPECT_EQ(m.value(), 0.02);
  EXPECT_FALSE(m.hasReset());
  m.setValue(0.04);
  // The shown number counts steps: 0.04 / 0.0025 = 16.
  EXPECT_EQ(m.displayText(), QStringLiteral("16"));
  m.setValue(1.0);
  EXPECT_EQ(m.value(), 0.15);
  // NaN is neither below the minimum nor above the maximum, so a plain clamp could let it through;
  // it has to end at the minimum.
  m.setValue(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(m.value(), 0.02);
}

TEST(ScrubbableValueModel, SignedFieldShowsSignOnlyInItsText) {
  ScrubbableValueModel m(-100, 100, 1, QStringLiteral("%"), 0);
  m.setShowsSign(true);
  const struct {
    double value;
    const char* text;
    const char* editor;
  } cases[] = {{5, "+5%", "5"}, {-5, "-5%", "-5"}, {0, "0%", "0"}};
  for (const auto& c : cases) {
    m.setValue(c.value);
    EXPECT_EQ(m.displayText(), QString::fromUtf8(c.text)) << c.value;
    EXPECT_EQ(m.editorText(), QString::fromUtf8(c.editor)) << c.value;
  }
}

TEST(ScrubbableValueModel, DragStepsEveryThreePointsAndOpensTheEditorWithoutAStep) {
  // {pointer moves from 100, actions sent while dragging, what release does, display value after}
  const struct {
    std::vector<double> moves;
    int actions;
    ScrubbableValueModel::Release release;
    qint64 displayValue;
  } cases[] = {
      {{102.9}, 0, ScrubbableValueModel::Release::OpenEditor, 40},
      {{103}, 1, ScrubbableValueModel::Release::SendFinalAction, 41},
      {{101, 102, 105.9, 106}, 2, ScrubbableValueModel::Release::SendFinalAction, 42},
      {{97.1}, 0, ScrubbableValueModel::Release::OpenEditor, 40},  // truncated toward zero
      {{97}, 1, ScrubbableValueModel::Release::SendFinalAction, 39},
      {{103, 100}, 2, ScrubbableValueModel::Release::SendFinalAction, 40},  // back to the anchor
  };
  for (const auto& c : cases) {
    auto m = percentField();
    m.setValue(0.4);
    m.press(100);
    int actions = 0;
    // An action is due when the count of whole steps changes, not for each move. From 100, the
    // moves 101 and 102 give none, 105.9 gives the first step and 106 the second, so four moves
    // send two actions.
    for (double x : c.moves) actions += m.drag(x) ? 1 : 0;
    EXPECT_EQ(actions, c.actions) << c.moves.back();
    // Having stepped at all decides the release: 103 and back to 100 ends on the old value but
    // still sends the final action.
    EXPECT_EQ(m.release(), c.release) << c.moves.back();
    EXPECT_EQ(m.displayValue(), c.displayValue) << c.moves.back();
  }
}

TEST(ScrubbableValueModel, DragReanchorsAtTheLimits) {
  auto m = percentField();
  m.setValue(0.95);
  m.press(0);
  EXPECT_TRUE(m.drag(45));  // 15 steps, clamped at 100
  EXPECT_EQ(m.displayValue(), 100);
  // The last move anchored the drag at 45 with the value 100. Another 30 points ask for 110, are
  // clamped again and move the anchor to 75, which is why 72 is already one step down.
  EXPECT_TRUE(m.drag(75));  // still past the limit: the action goes out although nothing changed
  EXPECT_EQ(m.displayValue(), 100);
  EXPECT_TRUE(m.drag(72));  // 3 points back lowers the value at once
  EXPECT_EQ(m.displayValue(), 99);

  m.setValue(0.02);
  m.press(0);
  // From 2, ten steps down would give -8; the value stops at 0 and the anchor moves to -30, so -27
  // is one step up.
  EXPECT_TRUE(m.drag(-30));
  EXPECT_EQ(m.displayValue(), 0);
  EXPECT_TRUE(m.drag(-27));
  EXPECT_EQ(m.displayValue(), 1);
}

TEST(ScrubbableValueModel, CommitReadsTheLeadingNumberOfTheKeptCharacters) {
  const struct {
    const char* typed;
    std::optional<qint64> parsed;
  } cases[] = {
      {"12%", 12},   {"1,5", 15},  {"2.5", 3},      {"-2.5", -3}, {"+7", 7},      {" 4 fr", 4}, {".5", 1},
      {"abc", {}},   {"+", {}},    {"-", {}},       {".", {}},    {"", {}},       {"x+y", {}},  {"1-2", 1},
      {"--3", 0},    {"0.49", 0},  {"-0.5", -1},
  };
  for (const auto& c : cases) {
    // Characters other than digits, signs and the point are dropped first, so "1,5" becomes 15.
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. Text without a digit gives no
    // value, whereas "--3" has a digit but no readable number in front and gives 0.
    EXPECT_EQ(ScrubbableValueModel::parseCommittedText(QString::fromUtf8(c.typed)), c.parsed) << c.typed;
  }
}

TEST(ScrubbableValueModel, CommitSendsAnActionOnlyForANewDisplayValue) {
  ScrubbableValueModel m(0, 100, 1, QStringLiteral("%"));
  m.setValue(80);
  EXPECT_FALSE(m.commit(QStringLiteral("letters")));
  // The unit is ignored, and 80 is already shown, so there is nothing to send.
  EXPECT_FALSE(m.commit(QStringLiteral("80%")));
  EXPECT_EQ(m.value(), 80);
  EXPECT_TRUE(m.commit(QStringLiteral("500")));
  EXPECT_EQ(m.value(), 100);
  EXPECT_TRUE(m.commit(QStringLiteral("-20")));
  EXPECT_EQ(m.value(), 0);
}

TEST(ScrubbableValueModel, ResetRestoresItsValueOrDoesNothingWithoutOne) {
  auto m = percentField();
  m.setValue(0.9);
  EXPECT_TRUE(m.reset());
  EXPECT_EQ(m.displayText(), QStringLiteral("40%"));
  ScrubbableValueModel none(0, 1, 0.01, QStringLiteral("%"));
  none.setValue(0.9);
  EXPECT_FALSE(none.reset());
  EXPECT_EQ(none.value(), 0.9);
}

// A file at 25 frames a second (40 ms a frame), or none.
framesField::Conversions conversions(bool fileOpen) {
  framesField::Conversions c;
  // With no open file, each of the three conversions answers with the same marker for "no
  // conversion" instead of a frame count.
  const auto none = [](qint64) { return framesField::kNoFrameConversion; };
  if (!fileOpen) {
    c.millisecondsToFrames = c.millisecondsToTransitionFrames = c.framesToMilliseconds = none;
    return c;
  }
  c.millisecondsToFrames = [](qint64 ms) { return static_cast<qint64>(std::llround(ms / 40.0)); };
  c.millisecondsToTransitionFrames = [](qint64 ms) {
    const qint64 frames = std::llround(ms / 40.0);
    // A transition of one frame is raised to two; zero stays zero.
    return frames == 1 ? 2 : frames;
  };
  c.framesToMilliseconds = [](qint64 frames) { return frames * 40; };
  return c;
}

TEST(FramesField, TransitionsAreNeverOneFrameAndNoFileShowsAndStoresZero) {
  const struct {
    bool fileOpen;
    bool transition;
    double shownMs;
    qint64 shows;
    qint64 typed;
    double stores;
  } cases[] = {
      {true, true, 40, 2, 1, 80},     // a transition: 1 frame shows and stores as 2
      {true, false, 40, 1, 1, 40},    // the hold keeps 1 as 1
      {true, true, 400, 10, -3, 0},   // a negative count stores 0 ms
      {true, false, 39.6, 1, 0, 0},   // milliseconds taken to the nearest whole first
      {false, true, 400, 0, 5, 0},    // no open file
      {false, false, 2000, 0, 1, 0},
  };
  for (const auto& c : cases) {
    const auto conv = conversions(c.fileOpen);
    EXPECT_EQ(framesField::displayValue(c.shownMs, c.transition, conv), c.shows) << c.shownMs;
    // For a typed 1 in a transition, the count is first raised to 2 and then stored as 2 * 40 = 80
    // ms.
    EXPECT_EQ(framesField::value(c.typed, c.transition, conv), c.stores) << c.typed;
  }
}

TEST(FramesField, AFieldWithTheTransformsCommitsFrames) {
  ScrubbableValueModel m(0, 1000, 1, QStringLiteral(" fr"));
  const auto conv = conversions(true);
  // Both directions are set together. Without them the step of 1 would show 400 ms as 400 instead
  // of 10 frames.
  m.displayValueForValue = [conv](double ms) { return framesField::displayValue(ms, true, conv); };
  m.valueForDisplayValue = [conv](qint64 n) { return framesField::value(n, true, conv); };
  m.setValue(400);
  EXPECT_EQ(m.displayText(), QStringLiteral("10 fr"));
  EXPECT_TRUE(m.commit(QStringLiteral("1")));
  EXPECT_EQ(m.value(), 80);
  EXPECT_TRUE(m.commit(QStringLiteral("100")));
  EXPECT_EQ(m.value(), 1000);  // 4000 ms clamped to the field's maximum
}

}  // namespace
