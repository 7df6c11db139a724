// The open-caption style handlers against the in-memory store: scratch, live and final drags with
// the primary button held and released, the colour series and its one delayed apply on the virtual
// clock, the rules (shadow and background types, durations and fades in frames, links, resets,
// Advanced, highlighting, fonts, max lines), and what none of them may do: change a closed-caption
// file, change a file only viewed, or carry a pending change over to the next file.
#include <gtest/gtest.h>

#include "CaptionDisplayFixture.h"
#include "CaptionFixture.h"
#include "CaptionStoreFixture.h"
#include "OpenCaptionStoreFixture.h"
#include "RecordingCaptionEditingHost.h"
#include "captions/CaptionEditingController.h"
#include "captions/OpenCaptionEngine.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBCaptionSettings.h"
#include "model/QBFile.h"
#include "model/QBTimeConversions.h"
#include "opencaptions/OpenCaptionFonts.h"
#include "opencaptions/OpenCaptionStyleControlTable.h"
#include "opencaptions/OpenCaptionStyleHandlers.h"
#include "opencaptions/QBOpenCaptionTemplate.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/system/UndoManager.h"
#include "state/BeforeFileLeft.h"
#include "support/TestSupport.h"

using captionfixture::CaptionFixture;
using clouddb::Value;
using Kind = StyleControlInput::Kind;

namespace {

StyleControlInput field(double value, const QString& outlet = {}) { return {Kind::Field, outlet, {}, value}; }
// The tag of the chosen item travels in the value as a double. The separate tag member is set for
// buttons and wells.
StyleControlInput popUp(double tag) { return {Kind::PopUp, {}, {}, tag}; }
// For the font menus, whose choice is a name and not a number.
StyleControlInput popUpText(const QString& text) {
  StyleControlInput in{Kind::PopUp};
  in.text = text;
  return in;
}
// The state is sent as 1 or 0. Some handlers know the button by its outlet and others by its tag,
// so both can be given, and the default of -1 stands for no tag.
StyleControlInput button(const QString& outlet, bool on, int tag = -1) {
  StyleControlInput in{Kind::Button, outlet, {}, on ? 1.0 : 0.0};
  in.tag = tag;
  return in;
}
// The tag says which colour the well edits; in the tests below 0 is the text and 1 the outline.
StyleControlInput well(int tag, QBColor colour) {
  StyleControlInput in{Kind::Well};
  in.tag = tag;
  in.colour = colour;
  return in;
}
// A reset button is known by the pair field it sits in, so the parent's outlet is filled and not
// its own.
StyleControlInput resetOf(const QString& pair) {
  StyleControlInput in{Kind::Button};
  in.parentOutlet = pair;
  return in;
}

// Drives the handlers as the panel would, by action name and input, with the mouse button and the
// clock under the test's control. What comes out is checked on the template, the preview state,
// the undo stack, the engine and the store.
class OpenCaptionStyleHandlersTest : public ::testing::Test, public captiondisplaytest::DisplayFixture,
                                     public captionstoretest::StoredOpenCaptionFile {
 protected:
  void SetUp() override {
    ASSERT_TRUE(setUpOpenFile(state, *manager, QStringLiteral("stylehandlers")));
    file = fixture.file;
    handlers = std::make_unique<OpenCaptionStyleHandlers>(state, *manager);
    // The query reads the flag anew on each call, so setting buttonDown between two sends is
    // enough to turn a drag step into a release.
    handlers->setPrimaryButtonQuery([this] { return buttonDown; });
    // The panel itself is replaced by two counters: one for the refresh of linked fields and one
    // for the notice of a timing drag.
    handlers->setPanelHooks({[this] { ++linkedFieldUpdates; }, [this](QObject*) { ++timingDrags; }});
    // The playhead rests in the first page, which is on screen.
    player.time = MediaTime::make(1200, 1000);
    // 1.2 seconds lies in the first page. A scratch preview bakes the page at the playhead, so
    // without a page there the previews could not be counted.
    manager->displayCaptionPageAtTime(player.time, true);
  }
  void TearDown() override {
    // The handlers were built on the manager, so they go first, while it still has its engine and
    // its editing.
    handlers.reset();
    tearDownOpenFile(*manager);
  }

  QBOpenCaptionTemplatePtr style() const { return manager->openCaptionTemplate(); }
  // Edits the current template in place: no undo step, no layout and no write to the store. Tests
  // use it to set a starting point without disturbing what they count, so the stored style may
  // differ from it until the next apply.
  void change(const std::function<void(QBOpenCaptionTemplate&)>& edit) { edit(*style()); }
  // What the store holds for the file's style now.
  Value storedStyle() { return captionstoretest::storedValue(clock, *db, *memory, "files/F/caption_settings/open/style"); }
  Value storedStyleValue(const QString& key) { return storedStyle().child(key); }

  // One control action; a drag sends each value with the button held, then the last once more
  // after release, as the value fields do.
  void send(const char* action, const StyleControlInput& input) {
    handlers->handle(QString::fromLatin1(action), input);
    // Each action becomes an undo step of its own, as separate user actions are, and the name on
    // the stack belongs to the last one.
    undo.closeAutomaticGroup();
  }
  // For 0.5 and 0.4 the handler gets 0.5 and 0.4 with the button held, then 0.4 with it released.
  // The list must not be empty, because the last value is read from it after the loop.
  void drag(const char* action, std::initializer_list<double> values, const QString& outlet = {}) {
    buttonDown = true;
    for (double v : values) send(action, field(v, outlet));
    buttonDown = false;
    send(action, field(*(values.end() - 1), outlet));
  }

  std::unique_ptr<OpenCaptionStyleHandlers> handlers;
  bool buttonDown = false;
  int linkedFieldUpdates = 0;
  int timingDrags = 0;
};

}  // namespace

TEST(OpenCaptionStyleHandlerTable, EveryStyleActionHasOneRowAndItsPropertyIsKnown) {
  using namespace openCaptionStyle;
  QStringList styleActions;
  for (const Row& r : controlRows()) {
    for (const Control& c : r.controls) {
      // Controls without an action and pull-down menus are passed over, as they send no style
      // action.
      if (c.action.isEmpty() || c.kind == ControlKind::PullDown) continue;
      // The panel also has controls whose actions are handled elsewhere, so just those with an
      // entry in the handler table are collected.
      if (handlerForAction(c.action)) styleActions << c.action;
    }
  }
  for (const Handler& h : handlerTable()) {
    SCOPED_TRACE(h.action.toStdString());
    // Checks the opposite direction: a handler that no control sends, for instance after an action
    // was renamed on one side, fails here.
    EXPECT_TRUE(styleActions.contains(h.action)) << "no control of the panel sends it";
    // Rules work out their own result, some handlers have no property, and the font name is text.
    // What remains must be readable as a number from the template, or a misspelt property would go
    // unnoticed.
    if (h.kind == HandlerKind::Rule || h.property.isEmpty() || h.property == QLatin1String("fontName")) continue;
    EXPECT_TRUE(templateNumber(QBOpenCaptionTemplate(), h.property)) << h.property.toStdString();
  }
  // A fixed count, so adding or removing a handler has to be a deliberate change here too.
  EXPECT_EQ(handlerTable().size(), 75u);
  // The area, alignment, display and offset controls have handlers of their own.
  EXPECT_FALSE(handlerForAction(QStringLiteral("captionDisplayChanged")));
  EXPECT_FALSE(handlerForAction(QStringLiteral("captionVerticalOffsetChanged")));
}

TEST(OpenCaptionStyleHandlerTable, ConversionsRoundAndKeepWholeFrames) {
  using namespace openCaptionStyle;
  // At 25 frames a second a frame lasts 40 ms, which the milliseconds in the cases below are
  // multiples of or lie between.
  const MediaTime frame = MediaTime::make(1, 25);
  FrameConversions frames;
  frames.millisecondsToFrames = [&](qint64 ms) { return qbtime::convertMillisecondsToFrames(ms, frame); };
  frames.millisecondsToTransitionFrames = [&](qint64 ms) { return qbtime::convertMillisecondsToTransitionFrames(ms, frame); };
  frames.framesToMilliseconds = [&](qint64 f) { return qbtime::convertFramesToMilliseconds(f, frame); };
  // No functions are set, which stands for a file without a usable frame duration.
  const FrameConversions none;
  struct Case {
    Conversion conversion;
    double in;
    const FrameConversions* frames;
    double out;
  };
  // Halves round away from zero: -0.125 gives -0.13, and 0.04125 is 16.5 four-hundredths, so 17,
  // which is 0.0425. For transitions 190 ms is 4.75 frames, so 5 or 200 ms, while 40 ms is one
  // frame and is raised to two, 80 ms. A plain frame value may stay at one.
  const Case cases[] = {
      {Conversion::Hundredths, 0.456, &frames, 0.46},     {Conversion::Hundredths, -0.125, &frames, -0.13},
      {Conversion::FourHundredths, 0.0412, &frames, 0.04}, {Conversion::FourHundredths, 0.04125, &frames, 0.0425},
      {Conversion::Degrees, 134.5, &frames, 135},          {Conversion::TransitionFrames, 40, &frames, 80},
      {Conversion::TransitionFrames, 50, &frames, 80},     {Conversion::TransitionFrames, 190, &frames, 200},
      {Conversion::Frames, 40, &frames, 40},               {Conversion::Frames, 70, &frames, 80},
      // No usable frame duration: the milliseconds stay, within the field's limits.
      {Conversion::TransitionFrames, 1500, &none, 1000},   {Conversion::TransitionFrames, 333, &none, 333},
      {Conversion::Frames, -5, &none, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.conversion) << " " << c.in);
    // The last argument is the field's upper limit, which cuts 1500 down to 1000. Results are
    // compared with a small tolerance because hundredths have no exact binary form.
    EXPECT_NEAR(convertedValue(c.conversion, c.in, *c.frames, 1000), c.out, 1e-12);
  }
}

// The search returns an index into the list it is given. Distance in weight decides first, and the
// slant matters just between faces that are equally far.
TEST(OpenCaptionStyleHandlerTable, ANearerWeightWinsAndAnUprightFaceReplacesAnItalicTie) {
  using openCaptionStyle::nearestFamilyMember;
  const auto face = [](const char* name, int weight, bool italic) {
    OpenCaptionFace f;
    f.postScriptName = QString::fromLatin1(name);
    f.family = QStringLiteral("F");
    f.weight = weight;
    f.italic = italic;
    return f;
  };
  // From weight 140: 80 and 200 are equally far.
  EXPECT_EQ(nearestFamilyMember({face("Regular-Italic", 80, true), face("Bold", 200, false)}, 140), 1);
  // Both faces are 60 away from 140. The upright one wins here although it comes first, and in the
  // check above although it comes second, so the order does not decide.
  EXPECT_EQ(nearestFamilyMember({face("Regular", 80, false), face("Bold-Italic", 200, true)}, 140), 0);
  // 200 and 210 are both 5 away from 205 and both upright, so the earlier one in the list stays.
  EXPECT_EQ(nearestFamilyMember({face("Light", 50, false), face("Bold", 200, false), face("Black", 210, false)}, 205), 1);
  // An empty family has no index to give, so callers must be ready for -1.
  EXPECT_EQ(nearestFamilyMember({}, 80), -1);
}

TEST_F(OpenCaptionStyleHandlersTest, AScratchDragPreviewsThePageAtThePlayheadAndAppliesOnRelease) {
  // Fixes the size the drag starts from and returns to. It is not saved, so the stored style read
  // next may still hold another size.
  change([](QBOpenCaptionTemplate& t) { t.setTextSize(0.04); });
  const Value before = storedStyle();
  const int layouts = engine->layouts;

  // Up five steps and back: every step bakes the page at the playhead under a copy; nothing else.
  drag("captionTextSizeChanged", {0.0425, 0.045, 0.0475, 0.05, 0.0525, 0.05, 0.0475, 0.045, 0.0425, 0.04});
  // Ten steps with the button held bake ten previews, and the release adds none.
  ASSERT_EQ(engine->scratchStyles.size(), 10u);
  // The fifth step, the top of the drag. The engine copies each style it is given, so later steps
  // cannot change what is read here.
  EXPECT_NEAR(engine->scratchStyles[4]->textSize(), 0.0525, 1e-9);
  EXPECT_EQ(engine->scratchPages.front()->uuid(), QStringLiteral("P1"));
  EXPECT_NEAR(style()->textSize(), 0.04, 1e-9) << "the file's template is never changed by a scratch preview";
  EXPECT_FALSE(state.openCaptionTemplatePreviewPending()) << "the release at the start ends the preview";
  // The value at release equals the one at the start, so there is nothing to apply however far the
  // drag went in between.
  EXPECT_FALSE(undo.canUndo());
  EXPECT_EQ(engine->layouts, layouts);
  EXPECT_EQ(storedStyle(), before);
  // Ten held steps and the release make eleven.
  EXPECT_EQ(linkedFieldUpdates, 11) << "every step of a field keeps the linked fields in step";

  // Released away from the start: one apply, every page laid out, one step that undoes it.
  drag("captionTextSizeChanged", {0.045, 0.0501});
  // The released 0.0501 is 20.04 four-hundredths and rounds to 20, which is 0.05. The store keeps
  // that number of steps, so 20 is expected there too.
  EXPECT_NEAR(style()->textSize(), 0.05, 1e-9);
  EXPECT_EQ(engine->layouts, layouts + 1);
  EXPECT_EQ(undo.undoActionName(), QStringLiteral("Text Size"));
  EXPECT_EQ(storedStyleValue("text_size"), Value(qint64(20)));
  undo.undo();
  EXPECT_NEAR(style()->textSize(), 0.04, 1e-9);
  // The held step at 0.045 must not have left an undo step of its own.
  EXPECT_FALSE(undo.canUndo());
}

TEST_F(OpenCaptionStyleHandlersTest, ALiveDragChangesTheTemplateInPlaceAndUndoesToItsStart) {
  // The values below are counted from this default, so a changed default stops the test here and
  // not in a confusing place later.
  ASSERT_NEAR(style()->fillFraction(), 0.40, 1e-9);
  const Value before = storedStyle();
  buttonDown = true;
  send("captionFillChanged", field(0.45));
  send("captionFillChanged", field(0.6));
  EXPECT_NEAR(style()->fillFraction(), 0.60, 1e-9) << "shown at once from the template itself";
  EXPECT_TRUE(state.openCaptionTemplatePreviewPending());
  ASSERT_TRUE(state.openCaptionTemplateBeforePreview());
  // Were the template captured anew at the second step, 0.45 would become the start and the undo
  // would go back to the middle of the drag.
  EXPECT_NEAR(state.openCaptionTemplateBeforePreview()->fillFraction(), 0.40, 1e-9) << "the first capture stays";
  EXPECT_FALSE(undo.canUndo());
  EXPECT_EQ(storedStyle(), before) << "nothing is saved during a drag";
  buttonDown = false;
  // The template already holds 0.6 from the last step, so the release has to be compared with the
  // capture to count as a change at all.
  send("captionFillChanged", field(0.6));
  EXPECT_EQ(undo.undoActionName(), QStringLiteral("Fill"));
  // The fill is stored in whole percents, so 0.6 becomes 60.
  EXPECT_EQ(storedStyleValue("fill"), Value(qint64(60)));
  EXPECT_FALSE(state.openCaptionTemplatePreviewPending());
  EXPECT_FALSE(state.openCaptionTemplateBeforePreview());
  undo.undo();
  EXPECT_NEAR(style()->fillFraction(), 0.40, 1e-9);
  EXPECT_EQ(storedStyleValue("fill"), Value(qint64(40)));
  undo.removeAllActions();

  // Away and back: the preview is applied (and ends) but there is nothing to undo.
  drag("captionFillChanged", {0.5, 0.4});
  // Unlike a scratch drag, this one changed the template itself, so the value at release must also
  // be written into it to get rid of the 0.5.
  EXPECT_NEAR(style()->fillFraction(), 0.40, 1e-9);
  EXPECT_FALSE(state.openCaptionTemplatePreviewPending());
  EXPECT_FALSE(undo.canUndo());
}

// Colour wells send a stream of changes with no clear release, so the end of a series is found by
// waiting. Each change shows at once, and one apply follows after the rest.
TEST_F(OpenCaptionStyleHandlersTest, AColourSeriesIsOneStepNamedAfterTheLastWellHalfASecondAfterItsLastChange) {
  const QBColor text = style()->faceColor();
  const QBColor outline = style()->outlineColor();
  // The ten changes are 100 ms apart and last a second in all, twice the waiting time. Each change
  // must start the wait again, or an apply would fall in the middle of the series.
  for (int i = 0; i < 10; ++i) {
    send("captionColorChanged", well(0, colorWith255sRGB(25 * i, 0, 0, 1)));
    EXPECT_EQ(style()->faceColor(), colorWith255sRGB(25 * i, 0, 0, 1)) << "every colour shows at once";
    clock.advance(100);
  }
  // A second well joins the running series and does not apply the first one by itself; the last
  // well gives the step its name.
  send("captionColorChanged", well(1, colorWith255sRGB(0, 0, 255, 1)));
  EXPECT_TRUE(state.openCaptionTemplatePreviewPending());
  // One millisecond short of the wait, then the last one, to fix the limit at exactly 500 ms.
  clock.advance(499);
  EXPECT_TRUE(handlers->colorCommitWaiting());
  EXPECT_FALSE(undo.canUndo()) << "nothing applied before the series rests for 0.5 s";
  clock.advance(1);
  EXPECT_FALSE(handlers->colorCommitWaiting());
  // This apply came from the clock and not through send, so its undo group has to be closed by
  // hand.
  undo.closeAutomaticGroup();
  EXPECT_EQ(undo.undoActionName(), QStringLiteral("Outline Color"));
  // Stored as red, green, blue and alpha in two hexadecimal digits each: full blue, opaque.
  EXPECT_EQ(storedStyleValue("outline_color"), Value(QStringLiteral("0000FFFF")));
  undo.undo();
  // The text colour comes back too, although the step is named after the outline, because the
  // capture was made before the first change.
  EXPECT_EQ(style()->faceColor(), text);
  EXPECT_EQ(style()->outlineColor(), outline);
  EXPECT_FALSE(undo.canUndo()) << "one step for the whole series";

  // A well past the table still previews and commits, under no name and changing no colour.
  const Value before = storedStyle();
  send("captionColorChanged", well(17, colorWith255sRGB(1, 2, 3, 1)));
  clock.advance(500);
  EXPECT_EQ(storedStyle(), before);
}

TEST_F(OpenCaptionStyleHandlersTest, ShadowTypesSetBlockDirectionAndAVisibleSize) {
  struct Case {
    const char* name;
    const char* action;
    qint64 from;
    double size, softness;
    qint64 to;
    double expectSize, expectDirection;
  };
  // A block shadow gets the direction 135, and a size of 0.06 when it has none. A drop shadow of
  // size 0 with a softness of 0.05 can already be seen, so its size stays 0. Turning a shadow off
  // changes nothing but the type.
  const Case cases[] = {
      {"none to block, no size", "captionShadowTypeChanged", 0, 0, 0, 2, 0.06, 135},
      {"none to drop, a size", "captionShadowTypeChanged", 0, 0.1, 0, 1, 0.1, 90},
      {"none to drop, softness only", "captionShadowTypeChanged", 0, 0, 0.05, 1, 0, 90},
      {"block to none", "captionShadowTypeChanged", 2, 0, 0, 0, 0, 90},
      {"background none to block", "captionBackgroundShadowTypeChanged", 0, 0, 0, 2, 0.06, 135},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Compared as strings, since comparing the two character pointers would not compare the text.
    const bool background = QLatin1String(c.action) == QLatin1String("captionBackgroundShadowTypeChanged");
    // Both the old type and the direction of 90 are set for every case, so a 135 left by an
    // earlier row cannot pass for a result of this one.
    change([&](QBOpenCaptionTemplate& t) {
      background ? t.setBackgroundShadowType(c.from) : t.setShadowType(c.from);
      background ? t.setBackgroundShadowSize(c.size) : t.setShadowSize(c.size);
      background ? t.setBackgroundShadowSoftness(c.softness) : t.setShadowSoftness(c.softness);
      background ? t.setBackgroundShadowDirection(90) : t.setShadowDirection(90);
    });
    send(c.action, popUp(double(c.to)));
    const QBOpenCaptionTemplatePtr t = style();
    EXPECT_EQ(background ? t->backgroundShadowType() : t->shadowType(), c.to);
    EXPECT_NEAR(background ? t->backgroundShadowSize() : t->shadowSize(), c.expectSize, 1e-9);
    EXPECT_NEAR(background ? t->backgroundShadowDirection() : t->shadowDirection(), c.expectDirection, 1e-9);
    // Softness helps to decide whether a size is needed, but no case may change it.
    EXPECT_NEAR(background ? t->backgroundShadowSoftness() : t->shadowSoftness(), c.softness, 1e-9);
    EXPECT_EQ(undo.undoActionName(), background ? QStringLiteral("Background Shadow Type") : QStringLiteral("Shadow Type"));
  }
}

TEST_F(OpenCaptionStyleHandlersTest, PicksApplyOnlyAChangeAndTheBackgroundTypeRaisesTheUnitsAndLaysOut) {
  // Starts with units smaller than a caption, so that it shows whether they are raised.
  change([](QBOpenCaptionTemplate& t) {
    t.setShowUnit(QBOpenCaptionUnitWord);
    t.setHideUnit(QBOpenCaptionUnitWord);
    t.setRandomizeUnit(QBOpenCaptionUnitWord);
    t.setBackgroundType(QBOpenCaptionBackgroundTypeNone);
  });
  const int layouts = engine->layouts;
  // With one background for a whole caption the words can no longer come and go one by one, so the
  // three units follow in the same undo step.
  send("captionBackgroundTypeChanged", popUp(QBOpenCaptionBackgroundTypeCaption));
  EXPECT_EQ(style()->showUnit(), QBOpenCaptionUnitCaption);
  EXPECT_EQ(style()->hideUnit(), QBOpenCaptionUnitCaption);
  EXPECT_EQ(style()->randomizeUnit(), QBOpenCaptionUnitCaption);
  EXPECT_EQ(engine->layouts, layouts + 1) << "the background type is part of what is measured";
  EXPECT_EQ(undo.undoActionName(), QStringLiteral("Background Type"));
  undo.removeAllActions();

  // The same item again applies nothing.
  send("captionBackgroundTypeChanged", popUp(QBOpenCaptionBackgroundTypeCaption));
  // Sends the state the checkbox already has, whichever it is, so the test does not depend on the
  // default.
  send("captionShrinkToFitChanged", StyleControlInput{Kind::Checkbox, {}, {}, style()->shrinkToFit() ? 1.0 : 0.0});
  EXPECT_FALSE(undo.canUndo());
  send("captionShrinkToFitChanged", StyleControlInput{Kind::Checkbox, {}, {}, style()->shrinkToFit() ? 0.0 : 1.0});
  EXPECT_EQ(undo.undoActionName(), QStringLiteral("Shrink to Fit"));

  // Max lines go to the file's caption settings, with their own step.
  send("captionMaxLinesChanged", popUp(3));
  // The number of lines is kept in the caption settings and not in the template, so it is read
  // there.
  EXPECT_EQ(file->captionSettings()->maxLinesPerPage(), 3);
  EXPECT_EQ(undo.undoActionName(), QStringLiteral("Max Lines"));
}

// Value 2 is the one that affects the timing, so a change to it or away from it retimes, while a
// change between 0 and 1 does not.
TEST_F(OpenCaptionStyleHandlersTest, HighlightingRetimesOnlyAroundKeepActive) {
  struct Case {
    qint64 from, to;
    bool retimes;
  };
  for (const Case& c : {Case{1, 2, true}, Case{2, 1, true}, Case{0, 1, false}, Case{1, 0, false}}) {
    SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
    change([&](QBOpenCaptionTemplate& t) { t.setHighlightingType(c.from); });
    // Read before each change because the counter runs on over the cases.
    const int timings = engine->timings;
    send("captionHighlightingTypeChanged", popUp(double(c.to)));
    EXPECT_EQ(style()->highlightingType(), c.to);
    EXPECT_EQ(engine->timings > timings, c.retimes);
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Highlighting"));
  }
}

TEST_F(OpenCaptionStyleHandlersTest, DurationsAndFadesAreWholeFramesAndLinkAtTheirLimits) {
  // 25 frames a second: 40 ms a frame.
  const auto reset = [this](qint64 duration, qint64 fadeMs, bool linked) {
    // The handlers for duration and fade look at each other's values, so all three are set
    // together before each check.
    change([&](QBOpenCaptionTemplate& t) {
      t.setShowDurationMs(duration);
      t.setShowFadeMs(fadeMs);
      t.setShowFadeLinked(linked);
    });
    undo.removeAllActions();
  };
  // A single value with the button up, as when a number is typed or a drag ends.
  const auto released = [this](const char* action, double value) {
    buttonDown = false;
    send(action, field(value));
  };

  reset(500, 300, false);
  // 200 ms is five whole frames and shorter than the fade of 300. A fade cannot outlast its
  // duration, so it is linked to it, while its stored length stays.
  released("captionShowDurationChanged", 200);
  EXPECT_EQ(style()->showDurationMs(), 200);
  EXPECT_TRUE(style()->showFadeLinked()) << "a fade no shorter than the duration links";
  EXPECT_EQ(style()->showFadeMs(), 300);
  EXPECT_EQ(undo.undoActionName(), QStringLiteral("Show Duration"));

  reset(400, 200, false);
  // Equal to the duration is already enough to link.
  released("captionShowFadeChanged", 400);
  EXPECT_TRUE(style()->showFadeLinked());
  EXPECT_EQ(style()->showFadeMs(), 200) << "the stored length is kept for an unlink";
  EXPECT_EQ(undo.undoActionName(), QStringLiteral("Show Fade"));
  reset(400, 200, false);
  // 121 ms is 3.025 frames, which rounds to 3, so 120 ms is kept and the fade stays unlinked below
  // 400.
  released("captionShowFadeChanged", 121);
  EXPECT_FALSE(style()->showFadeLinked());
  EXPECT_EQ(style()->showFadeMs(), 120);
  reset(400, 200, true);
  // While linked, the fade follows the duration, so a value sent to its field is refused without
  // an undo step.
  released("captionShowFadeChanged", 120);
  EXPECT_EQ(style()->showFadeMs(), 200) << "a linked fade's field changes nothing";
  EXPECT_FALSE(undo.canUndo());

  reset(400, 200, true);
  // Unlinking starts from what was in effect, the whole duration: the fade becomes 400, not the
  // 200 stored before.
  send("captionFadeLinkChanged", button("showFadeLinkButton", false));
  EXPECT_FALSE(style()->showFadeLinked());
  EXPECT_EQ(style()->showFadeMs(), 400);
  EXPECT_EQ(undo.undoActionName(), QStringLiteral("Show Fade Link"));
  // Has a valid tag but an unknown outlet, which shows that this handler goes by the outlet.
  send("captionFadeLinkChanged", button("someOtherButton", true, 0));
  EXPECT_FALSE(style()->showFadeLinked()) << "only the two fade link buttons count";

  // One frame: a transition is never one frame long, a hold may be.
  reset(400, 200, true);
  // One frame of 40 ms is raised to two for a transition. The hold below takes the same 40 ms
  // unchanged, and its 70 ms is 1.75 frames and becomes 80.
  released("captionHideDurationChanged", 40);
  EXPECT_EQ(style()->hideDurationMs(), 80);
  released("captionHoldChanged", 40);
  EXPECT_EQ(style()->holdMs(), 40);
  released("captionHoldChanged", 70);
  EXPECT_EQ(style()->holdMs(), 80);

  // A drag step applies nothing and shows nothing; the timing drag and the animation notice come first.
  const int drags = timingDrags;
  buttonDown = true;
  // The panel is told about the drag, but the duration stays 400 until the release.
  send("captionShowDurationChanged", field(800));
  EXPECT_EQ(timingDrags, drags + 1);
  EXPECT_EQ(style()->showDurationMs(), 400);
  buttonDown = false;
}

TEST_F(OpenCaptionStyleHandlersTest, LinksWriteThePartnerOnUnlinkAndResetsGoToOneHundredPercent) {
  // Y is 2 while it is linked to an X of 0.5, so the difference shows whether unlinking writes the
  // partner.
  change([](QBOpenCaptionTemplate& t) {
    t.setShowScaleLinked(true);
    t.setShowScaleX(0.5);
    t.setShowScaleY(2);
    t.setEmphasisScaleX(1.5);
    t.setEmphasisScaleY(1.5);
    t.setFaceColor(colorWith255sRGB(10, 20, 30, 1));
    t.setInactiveFaceColor(colorWith255sRGB(0, 0, 0, 1));
    t.setInactiveFaceLinked(true);
    t.setEmphasisFaceLinked(true);
  });
  // While linked, X counts for both. Unlinking copies it to Y, so the look does not jump to the
  // old 2.
  send("captionScaleLinkChanged", button("showScaleLinkButton", false));
  EXPECT_NEAR(style()->showScaleY(), 0.5, 1e-9);
  EXPECT_FALSE(style()->showScaleLinked());
  EXPECT_EQ(undo.undoActionName(), QStringLiteral("Show Scale Link"));
  send("captionScaleLinkChanged", button("showScaleLinkButton", true));
  EXPECT_TRUE(style()->showScaleLinked());
  EXPECT_NEAR(style()->showScaleX(), 0.5, 1e-9) << "linking changes no value";
  EXPECT_NEAR(style()->showScaleY(), 0.5, 1e-9);

  // Here the tag chooses the pair. The inactive colour takes over the active text colour, so
  // nothing changes on screen until one of them is edited.
  send("captionColorLinkChanged", button("textColorLinkButton", false, 0));
  EXPECT_EQ(undo.undoActionName(), QStringLiteral("Text Color Link"));
  EXPECT_EQ(style()->inactiveFaceColor(), colorWith255sRGB(10, 20, 30, 1));
  EXPECT_FALSE(style()->inactiveFaceLinked());
  send("captionColorLinkChanged", button("emphasisTextColorLinkButton", false, 7));
  EXPECT_EQ(undo.undoActionName(), QStringLiteral("Emphasis Text Color Link"));
  EXPECT_EQ(style()->emphasisFaceColor(), colorWith255sRGB(10, 20, 30, 1));
  undo.removeAllActions();
  send("captionColorLinkChanged", button("x", false, 3));
  send("captionColorLinkChanged", StyleControlInput{Kind::Field, {}, {}, 0});
  EXPECT_FALSE(undo.canUndo()) << "a tag outside the link table, or a sender that is no button";

  send("buttonPressedResetCaptionScale", resetOf("emphasisScalePairField"));
  EXPECT_NEAR(style()->emphasisScaleX(), 1, 1e-9);
  EXPECT_NEAR(style()->emphasisScaleY(), 1, 1e-9);
  EXPECT_EQ(undo.undoActionName(), QStringLiteral("Emphasis Scale"));
  undo.removeAllActions();
  // The first reset brought 1.5 to 1, so the second finds nothing to change; an unknown pair field
  // is ignored as well.
  send("buttonPressedResetCaptionScale", resetOf("emphasisScalePairField"));
  send("buttonPressedResetCaptionScale", resetOf("somewhereElse"));
  EXPECT_FALSE(undo.canUndo()) << "a pair at 100 % applies nothing";
}

TEST_F(OpenCaptionStyleHandlersTest, AdvancedHighlightingStartsFromTheFadedActiveColours) {
  change([](QBOpenCaptionTemplate& t) {
    t.setFaceColor(colorWith255sRGB(255, 255, 255, 1));
    t.setOutlineColor(colorWith255sRGB(0, 0, 0, 0.8));
    t.setInactiveOpacity(0.5);
    // Switched off beforehand, so that an Advanced that touched the background link would be
    // noticed.
    t.setInactiveBackgroundLinked(false);
  });
  send("captionHighlightingAdvancedChanged", button("highlightingAdvancedButton", true));
  // The inactive look was the active colour at half opacity. Multiplying this into the alpha, 1 to
  // 0.5 here and 0.8 to 0.4 for the outline, keeps the look when the colours get values of their
  // own.
  EXPECT_EQ(style()->inactiveFaceColor(), colorWith255sRGB(255, 255, 255, 0.5));
  EXPECT_NEAR(style()->inactiveOutlineColor().alpha, 0.4, 1e-9);
  EXPECT_FALSE(style()->inactiveFaceLinked());
  EXPECT_FALSE(style()->inactiveOutlineLinked());
  EXPECT_FALSE(style()->inactiveBackgroundLinked()) << "the background link stays as it was";
  EXPECT_EQ(undo.undoActionName(), QStringLiteral("Advanced Highlighting"));
  // Switching off links all the inactive colours again, even the background that was unlinked
  // before Advanced was switched on.
  send("captionHighlightingAdvancedChanged", button("highlightingAdvancedButton", false));
  EXPECT_TRUE(style()->inactiveFaceLinked());
  EXPECT_TRUE(style()->inactiveOutlineLinked());
  EXPECT_TRUE(style()->inactiveBackgroundLinked());
  EXPECT_TRUE(style()->inactiveBackgroundBorderLinked());
  EXPECT_EQ(style()->inactiveFaceColor(), colorWith255sRGB(255, 255, 255, 0.5)) << "the stored colours stay";
}

TEST_F(OpenCaptionStyleHandlersTest, AFamilyTakesItsFaceNearestInWeightAndTheSameFamilyDoesNothing) {
  change([](QBOpenCaptionTemplate& t) { t.setFontName(QStringLiteral("DejaVuSans-Bold")); });
  // The test needs this font on the machine. The family and the weight to look for are taken from
  // the installed face.
  ASSERT_TRUE(openCaptionFonts::installedFace(QStringLiteral("DejaVuSans-Bold")).isValid());
  const int layouts = engine->layouts;
  // Choosing the family again must not replace a face the user picked within it.
  send("captionFontFamilyChanged", popUpText(QStringLiteral("DejaVu Sans")));
  EXPECT_FALSE(undo.canUndo()) << "the font's own family";
  send("captionFontFamilyChanged", popUpText(QString()));
  EXPECT_FALSE(undo.canUndo()) << "the placeholder of a missing font";
  // The weight is carried over: from a bold face the bold one of the new family is taken, not its
  // regular one.
  send("captionFontFamilyChanged", popUpText(QStringLiteral("Nimbus Sans")));
  EXPECT_EQ(style()->fontName(), QStringLiteral("NimbusSans-Bold"));
  EXPECT_EQ(undo.undoActionName(), QStringLiteral("Font"));
  EXPECT_EQ(engine->layouts, layouts + 1);
  // The face menu sends the exact font name, so no search by weight takes place.
  send("captionFontFaceChanged", popUpText(QStringLiteral("NimbusSans-Regular")));
  EXPECT_EQ(style()->fontName(), QStringLiteral("NimbusSans-Regular"));
  EXPECT_EQ(undo.undoActionName(), QStringLiteral("Font Face"));
}

// The third kind of drag: it has neither a preview on a copy nor a change in place, and acts on
// the release alone.
TEST_F(OpenCaptionStyleHandlersTest, AFinalFieldShowsNothingDuringADragAndAppliesAtRelease) {
  const int previews = int(engine->scratchStyles.size());
  buttonDown = true;
  send("captionRandomizeOffsetChanged", field(0.1));
  send("captionRandomizeOffsetChanged", field(0.2));
  EXPECT_NEAR(style()->randomizeOffset(), 0, 1e-9);
  EXPECT_FALSE(state.openCaptionTemplatePreviewPending());
  EXPECT_EQ(int(engine->scratchStyles.size()), previews);
  buttonDown = false;
  send("captionRandomizeOffsetChanged", field(0.2));
  EXPECT_NEAR(style()->randomizeOffset(), 0.2, 1e-9);
  EXPECT_EQ(undo.undoActionName(), QStringLiteral("Randomize Offset"));
  // A typed value (no button held) applies at once.
  send("captionRandomizeAngleChanged", field(7.4));
  // 7.4 is rounded to whole degrees, so 7 is kept.
  EXPECT_NEAR(style()->randomizeAngle(), 7, 1e-9);
}

// What every handler is sent in the refusal tables below: a drag step and a release of a value
// that differs from the template's.
void sendEveryHandler(const std::function<void(const char*, const StyleControlInput&, bool held)>& send) {
  // Goes through the handler table itself, so a handler added later is covered by the refusals
  // without a change here.
  for (const openCaptionStyle::Handler& h : openCaptionStyle::handlerTable()) {
    // Held in a variable because the pointer passed to send below must stay valid for both calls.
    const QByteArray action = h.action.toLatin1();
    StyleControlInput in{Kind::Field, {}, {}, 0.13};
    if (h.conversion == openCaptionStyle::Conversion::Tag) in = popUp(1);
    if (h.conversion == openCaptionStyle::Conversion::Text) in = popUpText(QStringLiteral("NimbusSans-Regular"));
    // The outlet serves the fade link and the tag 0 the colour links, so one input reaches both
    // kinds.
    if (h.conversion == openCaptionStyle::Conversion::State) in = button("showFadeLinkButton", false, 0);
    if (h.conversion == openCaptionStyle::Conversion::Colour) in = well(0, colorWith255sRGB(1, 2, 3, 1));
    // Comes last, as the reset is chosen by its action and replaces whatever the conversion has
    // put in.
    if (h.action == QLatin1String("buttonPressedResetCaptionScale")) in = resetOf("showScalePairField");
    send(action.constData(), in, true);
    send(action.constData(), in, false);
  }
}

TEST_F(OpenCaptionStyleHandlersTest, AClosedCaptionFileOrAFileOnlyViewedIsNeverChanged) {
  // A scale of 0.5 gives the reset something to change; at 1 it would do nothing even on a file
  // that may be edited.
  change([](QBOpenCaptionTemplate& t) {
    t.setShowScaleX(0.5);
    t.setShowDurationMs(400);
  });
  const QVariantMap before = style()->serializedDictionary();
  const Value stored = storedStyle();
  const int64_t lines = file->captionSettings()->maxLinesPerPage();
  for (const char* situation : {"closed captions", "viewing only"}) {
    SCOPED_TRACE(situation);
    const bool closed = QLatin1String(situation) == QLatin1String("closed captions");
    // One condition at a time: the closed file may be edited and the viewed file has open
    // captions, so neither refusal can hide a missing one.
    if (closed) file->setCaptionType(QStringLiteral("closed"));
    state.setIsViewingOnly(!closed);
    const size_t scratch = engine->scratchStyles.size();
    sendEveryHandler([this](const char* action, const StyleControlInput& in, bool held) {
      buttonDown = held;
      send(action, in);
    });
    buttonDown = false;
    // Longer than the half second of a colour series, so an apply that was wrongly left waiting
    // would happen before the checks.
    clock.advance(1000);
    EXPECT_EQ(style()->serializedDictionary(), before);
    EXPECT_EQ(engine->scratchStyles.size(), scratch) << "not even a preview";
    EXPECT_FALSE(state.openCaptionTemplatePreviewPending());
    EXPECT_FALSE(state.openCaptionTemplateBeforePreview());
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(file->captionSettings()->maxLinesPerPage(), lines);
    // Puts the file back to open captions and editing, so that the next round starts from a state
    // in which changes are allowed.
    file->setCaptionType(QStringLiteral("open"));
    state.setIsViewingOnly(false);
  }
  EXPECT_EQ(storedStyle(), stored);
}

TEST_F(OpenCaptionStyleHandlersTest, WhatWaitsForTheFileReachesItBeforeItIsLeft) {
  BeforeFileLeft beforeFileLeft;
  // What waits is applied while the file is still the current one. After the switch the manager
  // would write it to the next file.
  beforeFileLeft.add(handlers.get(), [this] { handlers->applyPendingChangesBeforeFileIsLeft(); });
  // The other file gets a style of its own and an empty undo stack, so a change carried over shows
  // up as a different style or as an undo step.
  const auto openOtherFile = [this] {
    auto other = std::make_shared<QBFile>();
    other->setUuid(QStringLiteral("G"));
    other->setCaptionType(QStringLiteral("open"));
    other->setVideoFrameDuration(file->videoFrameDuration());
    other->setCaptionSettings(std::make_shared<QBCaptionSettings>());
    other->setOpenCaptionSettings(QBOpenCaptionTemplate::basicLinesTemplate());
    state.setCurrentFile(other);
    manager->setFile(other);
    undo.removeAllActions();
    return other;
  };
  const QVariantMap otherStyle = QBOpenCaptionTemplate::basicLinesTemplate()->serializedDictionary();
  // The page is displayed again because the previews below need one at the playhead.
  const auto backToTheFile = [this] {
    state.setCurrentFile(file);
    manager->setFile(file);
    manager->displayCaptionPageAtTime(player.time, true);
  };

  // A colour series within its half second: applied to this file, not to the next.
  send("captionColorChanged", well(0, colorWith255sRGB(255, 0, 0, 1)));
  // 300 ms of the wait are still left, so the series has not been applied by itself.
  clock.advance(200);
  beforeFileLeft.run();
  EXPECT_FALSE(handlers->colorCommitWaiting());
  EXPECT_EQ(undo.undoActionName(), QStringLiteral("Text Color"));
  EXPECT_EQ(storedStyleValue("face_color"), Value(QStringLiteral("FF0000FF")));
  openOtherFile();
  // Runs well past the moment at which the old wait would have ended.
  clock.advance(1000);
  EXPECT_EQ(manager->openCaptionTemplate()->serializedDictionary(), otherStyle);
  EXPECT_FALSE(undo.canUndo());

  // A live drag still held: applied to its file under its name, nothing captured left over.
  backToTheFile();
  buttonDown = true;
  send("captionFillChanged", field(0.7));
  // There was no release, so the value and the name of the step have to come from the last drag
  // step.
  beforeFileLeft.run();
  EXPECT_FALSE(state.openCaptionTemplateBeforePreview());
  EXPECT_FALSE(state.openCaptionTemplatePreviewPending());
  EXPECT_EQ(undo.undoActionName(), QStringLiteral("Fill"));
  EXPECT_EQ(storedStyleValue("fill"), Value(qint64(70)));
  buttonDown = false;
  openOtherFile();
  clock.advance(1000);
  EXPECT_EQ(manager->openCaptionTemplate()->serializedDictionary(), otherStyle);

  // A live drag on a file that is only viewed by now: nothing is stored, and what was changed in
  // place goes back.
  backToTheFile();
  const QVariantMap style0 = style()->serializedDictionary();
  const Value stored0 = storedStyle();
  buttonDown = true;
  send("captionFillChanged", field(0.2));
  ASSERT_TRUE(state.openCaptionTemplatePreviewPending());
  // The right to edit goes away in the middle of the drag, when the template has already been
  // changed in place. Applying is no longer allowed, so the capture is what the template returns
  // to.
  state.setIsViewingOnly(true);
  // Clears the earlier steps, so canUndo below shows whether leaving the file registered one.
  undo.removeAllActions();
  beforeFileLeft.run();
  buttonDown = false;
  EXPECT_EQ(style()->serializedDictionary(), style0);
  EXPECT_FALSE(state.openCaptionTemplatePreviewPending());
  EXPECT_FALSE(state.openCaptionTemplateBeforePreview());
  EXPECT_FALSE(undo.canUndo());
  EXPECT_EQ(storedStyle(), stored0);
  state.setIsViewingOnly(false);

  // A scratch preview ends; the file keeps its style.
  backToTheFile();
  const double size = style()->textSize();
  buttonDown = true;
  send("captionTextSizeChanged", field(size + 0.01));
  EXPECT_TRUE(state.openCaptionTemplatePreviewPending());
  beforeFileLeft.run();
  EXPECT_FALSE(state.openCaptionTemplatePreviewPending());
  // A scratch preview lives on a copy, so ending it needs nothing put back. In contrast to the
  // live drag above, the value is dropped and not applied.
  EXPECT_NEAR(style()->textSize(), size, 1e-9);
  buttonDown = false;
}
