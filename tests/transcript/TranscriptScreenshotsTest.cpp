/*
 * Fills an application state with a made-up transcript, shows it in a real transcript table and
 * saves what is painted as images, for two text sizes. SampleTable completes the state before
 * handing it to the table and controllers; each test then alters its own table and grabs it. One
 * test adds highlight and group marks, the other opens two words for editing and types after them.
 * Words are picked by index from one flat list, so the tests depend on the sample text. The checks
 * cover only the image size, the caret and the editing colour.
 */
#include "state/AppState.h"
#include "state/LaunchTables.h"
#include "state/TextMetrics.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBFile.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "platform/system/UndoManager.h"
#include "platform/system/UserDefaults.h"
#include "support/TestSupport.h"
#include "TranscriptTestWords.h"
#include "transcript/KeyHandlerNeighbours.h"
#include "transcript/QBTableViewTranscript.h"
#include "transcript/QBTextView.h"
#include "transcript/SpeakersController.h"
#include "transcript/TextViewEditing.h"
#include "transcript/TranscriptController.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QScopeGuard>
#include <QImage>
#include <QTemporaryDir>
#include <QTextEdit>

namespace {

// The alpha comes from the argument alone, not from the QBColor, so one brand colour can be drawn
// at full and at half strength.
QColor toColor(const QBColor& c, double alpha = 1) {
  return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(alpha));
}

// An empty string means no flags or no group. Flags combine, as in "nf", and neighbouring words
// with the same group name belong together, such as "the real story" in g1.
struct Styled {
  const char* text;
  const char* flags;  // p paragraph, n not heard, f favourite, v verbatim, o overridden, e emphasis, b bold, i italic
  const char* group;
};

// Three speaker ranges whose words show every style the transcript paints.
std::vector<std::vector<Styled>> sampleRanges() {
  // The tests address words by position. The first range has 31 words, so 3 is "started", 9 and 10
  // are "believed that", and 31 + 4 is the "the" that opens g1. A word added or removed earlier
  // shifts these indexes.
  return {
      {{"So", "", ""},         {"when", "", ""},      {"we", "", ""},        {"started", "", ""},
       {"the", "", ""},        {"project", "", ""},   {"in", "", ""},        {"March,", "", ""},
       {"nobody", "f", ""},    {"believed", "f", ""}, {"that", "f", ""},     {"a", "f", ""},
       {"small", "f", ""},     {"team", "f", ""},     {"could", "f", ""},    {"finish", "f", ""},
       {"the", "f", ""},       {"whole", "f", ""},    {"thing", "f", ""},    {"before", "f", ""},
       {"the", "f", ""},       {"summer.", "f", ""},  {"But", "", ""},       {"we", "", ""},
       {"did.", "", ""},       {"And", "n", ""},      {"then", "n", ""},     {"the", "n", ""},
       {"reviews", "n", ""},   {"came", "n", ""},     {"in.", "n", ""}},
      {{"Well,", "", ""},      {"um,", "v", ""},      {"I", "", ""},         {"think", "", ""},
       {"the", "", "g1"},      {"real", "", "g1"},    {"story", "", "g1"},   {"is", "", ""},
       {"what", "", ""},       {"happened", "e", ""}, {"next.", "", ""},     {"The", "p", ""},
       {"numbers", "b", ""},   {"were", "", ""},      {"honestly", "i", ""}, {"better", "o", ""},
       {"than", "o", ""},      {"anyone", "", "g2"},  {"expected,", "", "g2"}, {"uh,", "v", ""},
       {"by", "", ""},         {"a", "", ""},         {"lot.", "", ""}},
      {{"Right.", "n", ""},    {"Let's", "n", ""},    {"talk", "n", ""},     {"about", "n", ""},
       {"the", "n", ""},       {"launch", "nf", ""},  {"itself.", "nf", ""}},
  };
}

// The sample transcript shown in a 1440 x 900 table at a text size.
struct SampleTable {
  // The text size is stored before applyDisplay runs, because that call is handed nothing but the
  // state and has to find the size there.
  explicit SampleTable(double size) {
    LaunchTables::applyTextColors(state);
    state.setSpeakerColorPalette(LaunchTables::makeSpeakerColorPalette());
    state.setTextSizeDisplay(size);
    TextMetrics::applyDisplay(state);
    auto file = std::make_shared<QBFile>();
    file->setCaptionType(QStringLiteral("closed"));
    state.setCurrentFile(file);

    SpeakerSet speakers;
    std::vector<QBSpeakerPtr> people;
    // Each speaker takes the next palette entry and uses its key as colour, so the palette needs
    // at least two entries.
    auto palette = state.speakerColorPalette().begin();
    for (const char* name : {"Ada Byron", "Grace Hopper"}) {
      auto speaker = std::make_shared<QBSpeaker>();
      speaker->setName(QString::fromLatin1(name));
      speaker->setColor((palette++)->first);
      speakers.insert(speaker);
      people.push_back(speaker);
    }
    std::vector<QBSpeakerRangePtr> ranges;
    // Time runs on across the ranges, 500 per word: the second range starts at 31 * 500 = 15500
    // and the third, after 23 more words, at 27000.
    qint64 t = 0;
    int i = 0;
    for (const auto& styled : sampleRanges()) {
      auto range = std::make_shared<QBSpeakerRange>();
      range->setStart(t);
      range->setUuid(QStringLiteral("range%1").arg(i));
      // Ranges 0, 1 and 2 go to the first, second and first speaker. The increment sits here,
      // after the uuid has used the same i.
      range->setSpeaker(people[size_t(i++ % 2)]);
      ranges.push_back(range);
      for (const Styled& s : styled) {
        // A word without a group gets a null QString, not an empty group name.
        words.push_back(transcripttest::styledWord(QString::fromUtf8(s.text), t, QString::fromLatin1(s.flags),
                                                   *s.group ? QString::fromLatin1(s.group) : QString()));
        t += 500;
      }
    }
    state.setSpeakers(speakers);
    state.setSpeakerRanges(ranges);
    state.setWords(words);

    table.resize(1440, 900);
    table.setController(&transcript, &state, &speakersController);
    transcript.setTableHost(&table);
    table.show();
  }

  // Members are built in this order and destroyed in reverse. The directory comes first because
  // the settings file lies in it, and the state precedes everything that holds a reference to it.
  QTemporaryDir dir;
  UserDefaults defaults{dir.filePath("settings.ini")};
  AppState state;
  std::vector<QBWordPtr> words;
  UndoManager undo;
  QBCaptionsManager captions{state, defaults};
  SpeakersController speakersController{state, undo, captions};
  TranscriptController transcript{state};
  // Last, so that it is destroyed first, while the controllers and the state it was given still
  // exist.
  QBTableViewTranscript table;
};

class TranscriptScreenshots : public ::testing::TestWithParam<double> {};

}  // namespace

TEST_P(TranscriptScreenshots, EveryStyleAtTheTextSize) {
  const double size = GetParam();
  SampleTable sample(size);
  AppState& state = sample.state;
  QBTableViewTranscript& table = sample.table;
  const std::vector<QBWordPtr>& words = sample.words;
  const QBColor brand = state.brandColor();

  // The current word ("started") with the group it is in; the gap after "real" in the second
  // range at half alpha with its group underlined; the ">" before the first word.
  QBTextView* first = table.textViewAtRow(1, false);
  // The second speaker range is found at row 3, as the first is at row 1, so a range's index is
  // not its row.
  QBTextView* second = table.textViewAtRow(3, false);
  ASSERT_TRUE(first && second);
  const QBWordPtr current = words[3];
  table.setHighlightedRange(first, {current->characterStart(), current->name().size()}, toColor(brand));
  const QBWordPtr gap = words[31 + 5];
  table.setHighlightedRange(second, {gap->characterStart(), gap->name().size()}, toColor(brand, 0.5));
  // 14 is the length of "the real story": 3 + 1 + 4 + 1 + 5, counting the spaces.
  table.setGroupIndicatorRanges(second, {{words[31 + 4]->characterStart(), 14}}, toColor(brand));
  table.setBeforeFirstWordIndicatorShown(1, true);

  // The size is part of the name, which keeps the two runs from overwriting each other's picture.
  const QString path = testsupport::saveScreenshot(&table, QStringLiteral("transcript-view-%1").arg(size));
  ASSERT_FALSE(path.isEmpty());
  const QImage image(path);
  EXPECT_EQ(image.size(), QSize(1440, 900));
}

// Applies to both tests of the suite, also the one defined below, because the parameters are
// expanded when the test program starts. Two tests at two sizes make four runs.
INSTANTIATE_TEST_SUITE_P(TextSizes, TranscriptScreenshots, ::testing::Values(14.0, 18.0));

// A row being edited: the edited words in the editing colour, a word typed into the favourite
// phrase on its yellow, and the caret after it.
TEST_P(TranscriptScreenshots, ARowBeingEdited) {
  const double size = GetParam();
  // A caret that does not blink is there whenever the window is grabbed.
  const int flashTime = QApplication::cursorFlashTime();
  QApplication::setCursorFlashTime(0);
  // Set up before the table exists, so the old flash time returns after the table is gone, and
  // also when a failed ASSERT leaves the test early.
  const auto restore = qScopeGuard([flashTime] { QApplication::setCursorFlashTime(flashTime); });
  SampleTable sample(size);
  AppState& state = sample.state;
  KeyHandlerNeighbours neighbours;
  TextViewEditing editing(state, neighbours);
  sample.table.setTextViewEditing(&editing);
  // Keyboard focus needs an active window, so the table is activated before the view asks for
  // focus further down.
  sample.table.activateWindow();
  QApplication::setActiveWindow(&sample.table);
  QBTextView* view = sample.table.textViewAtRow(1, false);
  ASSERT_TRUE(view);
  view->setEditing(&editing);
  // "believed that" in the favourite phrase, opened as word editing opens an edit.
  const QBWordPtr first = sample.words[9], last = sample.words[10];
  state.setIsEditing(true);
  state.setCurrentTextView(view);
  // The locks count characters from the front and from the back. The point last->characterEnd() +
  // 1 ends the unlocked part and the styled range and is also where the caret goes, so the three
  // have to change together.
  view->setCharacterLocks(first->characterStart(), view->textLength() - (last->characterEnd() + 1));
  view->setSelectable(true);
  view->setEditable(true);
  view->styleRange({first->characterStart(), last->characterEnd() + 1 - first->characterStart()},
                   EditTypingAttributes{state.editingTextAttributes(), std::nullopt});
  view->focus();
  view->setSelectedRange({last->characterEnd() + 1, 0});
  // The caret stands right at the edge of the locked tail, where typing must still be accepted.
  ASSERT_TRUE(view->insertText(QStringLiteral("!")));
  // Focus can arrive later through the event loop; a grab before that would lack the caret.
  ASSERT_TRUE(testsupport::waitUntil([&] { return view->editor()->hasFocus(); }));

  const QString path = testsupport::saveScreenshot(&sample.table, QStringLiteral("transcript-edit-%1").arg(size));
  ASSERT_FALSE(path.isEmpty());
  const QImage image = QImage(path).convertToFormat(QImage::Format_RGB32);
  // The caret is drawn where the editor puts it, in the text colour, as tall as the text size says.
  const QRect caret = view->caretRect().translated(view->mapTo(&sample.table, QPoint(0, 0)));
  // The rectangle has been moved from the view's coordinates to the table's, since the image shows
  // the whole table.
  EXPECT_EQ(caret.height(), QBTextView::caretHeightForTextSize(size));
  const QColor text = toColor(state.defaultTextColor());
  // Samples one pixel in the middle of the caret and compares red only, allowing 2 for rounding.
  EXPECT_LE(std::abs(QColor(image.pixel(caret.center())).red() - text.red()), 2);
  // The edited words are in the editing colour.
  const QColor blue = toColor(state.editingTextColor());
  // 8 is the length of "believed". Only the first rectangle is used, so a word broken over lines
  // would be searched on its first line.
  const QRectF edited = view->rowText()->lineRectsOfRun({first->characterStart(), 8}).front()
                            .translated(view->mapTo(&sample.table, QPoint(0, 0)));
  // One matching pixel is enough. Glyph edges blend with the background, so each channel may be
  // off by up to 39: a channel of 100 accepts 61 to 139.
  bool found = false;
  for (int y = int(edited.top()); y < int(edited.bottom()) && !found; ++y)
    for (int x = int(edited.left()); x < int(edited.right()) && !found; ++x) {
      const QColor c(image.pixel(x, y));
      found = std::abs(c.red() - blue.red()) < 40 && std::abs(c.green() - blue.green()) < 40 &&
              std::abs(c.blue() - blue.blue()) < 40;
    }
  EXPECT_TRUE(found);
}
