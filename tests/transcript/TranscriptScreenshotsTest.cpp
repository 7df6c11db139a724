#include "app/state/AppState.h"
#include "app/state/LaunchTables.h"
#include "app/state/TextMetrics.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBFile.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "platform/system/UndoManager.h"
#include "platform/system/UserDefaults.h"
#include "support/TestSupport.h"
#include "TranscriptTestWords.h"
#include "transcript/QBTableViewTranscript.h"
#include "transcript/QBTextView.h"
#include "transcript/SpeakersController.h"
#include "transcript/TranscriptController.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

namespace {

QColor toColor(const QBColor& c, double alpha = 1) {
  return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(alpha));
}

struct Styled {
  const char* text;
  const char* flags;  // p paragraph, n not heard, f favourite, v verbatim, o overridden, e emphasis, b bold, i italic
  const char* group;
};

// Three speaker ranges whose words show every style the transcript paints.
std::vector<std::vector<Styled>> sampleRanges() {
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

class TranscriptScreenshots : public ::testing::TestWithParam<double> {};

}  // namespace

TEST_P(TranscriptScreenshots, EveryStyleAtTheTextSize) {
  const double size = GetParam();
  QTemporaryDir dir;
  UserDefaults defaults(dir.filePath("settings.ini"));
  AppState state;
  LaunchTables::applyTextColors(state);
  const QBColor brand = state.brandColor();
  state.setSpeakerColorPalette(LaunchTables::makeSpeakerColorPalette());
  state.setTextSizeDisplay(size);
  TextMetrics::applyDisplay(state);
  auto file = std::make_shared<QBFile>();
  file->setCaptionType(QStringLiteral("closed"));
  state.setCurrentFile(file);

  SpeakerSet speakers;
  std::vector<QBSpeakerPtr> people;
  auto palette = state.speakerColorPalette().begin();
  for (const char* name : {"Ada Byron", "Grace Hopper"}) {
    auto speaker = std::make_shared<QBSpeaker>();
    speaker->setName(QString::fromLatin1(name));
    speaker->setColor((palette++)->first);
    speakers.insert(speaker);
    people.push_back(speaker);
  }
  std::vector<QBSpeakerRangePtr> ranges;
  std::vector<QBWordPtr> words;
  qint64 t = 0;
  int i = 0;
  for (const auto& styled : sampleRanges()) {
    auto range = std::make_shared<QBSpeakerRange>();
    range->setStart(t);
    range->setUuid(QStringLiteral("range%1").arg(i));
    range->setSpeaker(people[size_t(i++ % 2)]);
    ranges.push_back(range);
    for (const Styled& s : styled) {
      words.push_back(transcripttest::styledWord(QString::fromUtf8(s.text), t, QString::fromLatin1(s.flags),
                                                 *s.group ? QString::fromLatin1(s.group) : QString()));
      t += 500;
    }
  }
  state.setSpeakers(speakers);
  state.setSpeakerRanges(ranges);
  state.setWords(words);

  UndoManager undo;
  QBCaptionsManager captions(state, defaults);
  SpeakersController speakersController(state, undo, captions);
  TranscriptController transcript(state);
  QBTableViewTranscript table;
  table.resize(1440, 900);
  table.setController(&transcript, &state, &speakersController);
  transcript.setTableHost(&table);
  table.show();

  // The current word ("started") with the group it is in; the gap after "real" in the second
  // range at half alpha with its group underlined; the ">" before the first word.
  QBTextView* first = table.textViewAtRow(1, false);
  QBTextView* second = table.textViewAtRow(3, false);
  ASSERT_TRUE(first && second);
  const QBWordPtr current = words[3];
  table.setHighlightedRange(first, {current->characterStart(), current->name().size()}, toColor(brand));
  const QBWordPtr gap = words[31 + 5];
  table.setHighlightedRange(second, {gap->characterStart(), gap->name().size()}, toColor(brand, 0.5));
  table.setGroupIndicatorRanges(second, {{words[31 + 4]->characterStart(), 14}}, toColor(brand));
  table.setBeforeFirstWordIndicatorShown(1, true);

  const QString path = testsupport::saveScreenshot(&table, QStringLiteral("transcript-view-%1").arg(size));
  ASSERT_FALSE(path.isEmpty());
  const QImage image(path);
  EXPECT_EQ(image.size(), QSize(1440, 900));
}

INSTANTIATE_TEST_SUITE_P(TextSizes, TranscriptScreenshots, ::testing::Values(14.0, 18.0));
