// The editing panel's widget over its controller: titles and places by language, enabling drawn,
// clicks reaching the word commands, and its screenshots.
#include <gtest/gtest.h>

#include "widgets/Appearance.h"
#include "state/AppState.h"
#include "model/QBFile.h"
#include "model/QBWord.h"
#include "support/TestSupport.h"
#include "transcript/EditingPanelController.h"
#include "transcript/EditingPanelRules.h"
#include "transcript/QBEditingViewController.h"

#include "EditingPanelFakes.h"

#include <QApplication>
#include <QImage>
#include <QTest>

namespace ep = editingpanel;

namespace {

// Runs the real panel and controller over an application state in memory, with the recording
// commands at the far end. A click travels from the panel's buttonPressed signal to the
// controller, which calls a command that lands in the log.
struct EditingPanelWidget : ::testing::Test {
  EditingPanelWidget() {
    Appearance::apply(*qApp);
    file->setHasTranscript(true);
    ad.setCurrentFile(file);
    auto w = std::make_shared<QBWord>();
    w->setName(QStringLiteral("Wort"));
    // One word object is both the selection and the current word, so a paragraph flag set by a
    // command is seen through either.
    commands.selection = {w};
    ad.setCurrentWord(w);
    controller.setView(&panel);
    QObject::connect(&panel, &QBEditingViewController::buttonPressed, &controller,
                     &EditingPanelController::buttonPressed);
  }
  // The language has to be in place before the controller sets up titles and places. Pending
  // events are run at the end so that the panel is shown and drawn before a test reads or clicks
  // it.
  void show(const QString& language) {
    file->setLanguage(language);
    controller.configureUI();
    controller.refreshEditingOptions();
    panel.show();
    QApplication::processEvents();
  }
  QRect geometry(int tag) const { return panel.button(tag)->geometry(); }

  QBFilePtr file = std::make_shared<QBFile>();
  AppState ad;
  RecordingCommands commands;
  // Declared after the state and commands it is built from, since members are initialised in order
  // of declaration.
  EditingPanelController controller{ad, commands};
  QBEditingViewController panel;
};

}  // namespace

TEST_F(EditingPanelWidget, GermanTitlesAndPlaces) {
  show(QStringLiteral("de"));
  EXPECT_EQ(panel.size(), QSize(480, 90));
  EXPECT_EQ(panel.button(ep::kSingleQuotes)->text(), QStringLiteral("›\u2009‹"));
  EXPECT_EQ(panel.button(ep::kDoubleQuotes)->text(), QStringLiteral("»\u2009«"));
  // The frames are measured up from the bottom edge: y 49 is the top row.
  EXPECT_EQ(geometry(ep::kQuestionMark), QRect(261, 15, 26, 26));
  // The panel is 90 high, so a frame at y 15 and 26 high lands at 90 - 15 - 26 = 49 from the top;
  // the question mark goes from 49 to 15 the same way.
  EXPECT_EQ(geometry(ep::kHyphen), QRect(295, 49, 26, 26));
  EXPECT_TRUE(panel.button(ep::kQuestionMark)->toolTip().startsWith("Add question mark"));
  testsupport::saveScreenshot(&panel, "editing-panel-german");

  // No two buttons overlap.
  for (int a = 1; a <= ep::kButtonCount; ++a)
    for (int b = a + 1; b <= ep::kButtonCount; ++b)
      EXPECT_FALSE(geometry(a).intersects(geometry(b))) << a << " " << b;
}

TEST_F(EditingPanelWidget, SpanishMarksMoveAndWrap) {
  show(QStringLiteral("es"));
  EXPECT_EQ(panel.button(ep::kQuestionMark)->text(), QStringLiteral("¿ ?"));
  EXPECT_EQ(panel.button(ep::kExclamationMark)->text(), QStringLiteral("¡ !"));
  EXPECT_EQ(geometry(ep::kQuestionMark), QRect(307, 49, 26, 26));
  EXPECT_EQ(geometry(ep::kExclamationMark), QRect(307, 15, 26, 26));
  EXPECT_EQ(geometry(ep::kHyphen), QRect(261, 15, 26, 26));
  // Spanish moves three buttons, so the overlap check is repeated; b starts at a + 1 to take each
  // pair once.
  for (int a = 1; a <= ep::kButtonCount; ++a)
    for (int b = a + 1; b <= ep::kButtonCount; ++b)
      EXPECT_FALSE(geometry(a).intersects(geometry(b))) << a << " " << b;
  testsupport::saveScreenshot(&panel, "editing-panel-spanish");

  QTest::mouseClick(panel.button(ep::kQuestionMark), Qt::LeftButton);
  // The whole log is compared, so the order counts: the words are wrapped first and playback
  // resumes afterwards.
  EXPECT_EQ(commands.log, (QStringList{"wrapWordsInQuestionMarks(Wort)", "resumePlayback"}));
}

TEST_F(EditingPanelWidget, AllDisabledWithoutATranscript) {
  file->setHasTranscript(false);
  show(QStringLiteral("en-US"));
  for (int tag = 1; tag <= ep::kButtonCount; ++tag) EXPECT_FALSE(panel.button(tag)->isEnabled()) << tag;
  // Enabling is also drawn: the image fades to 0.23 while the button is off and is back at full
  // strength after the refresh below.
  EXPECT_DOUBLE_EQ(panel.button(ep::kEdit)->imageAlpha(), 0.23);
  testsupport::saveScreenshot(&panel, "editing-panel-disabled");
  // A disabled button sends nothing.
  QTest::mouseClick(panel.button(ep::kPeriod), Qt::LeftButton);
  EXPECT_TRUE(commands.log.isEmpty());

  file->setHasTranscript(true);
  controller.refreshEditingOptions();
  EXPECT_DOUBLE_EQ(panel.button(ep::kEdit)->imageAlpha(), 1.0);
}

TEST_F(EditingPanelWidget, ClicksOnTheEditAndParagraphButtons) {
  show(QStringLiteral("en-US"));
  // The edit button shows the edit's state, not its clicks.
  QTest::mouseClick(panel.button(ep::kEdit), Qt::LeftButton);
  EXPECT_EQ(commands.log, QStringList{"editWordsStartWithMode(0|null)"});
  EXPECT_FALSE(panel.buttonState(ep::kEdit));
  // The recording command starts no edit, so the test reports one itself.
  controller.setEditButtonOn(true);
  EXPECT_TRUE(panel.buttonState(ep::kEdit));

  // The paragraph button turns itself on, and the word gets its break.
  commands.log.clear();
  // This ends the test on failure: if the button began in the on state, the clicks below would not
  // match the commands expected of them.
  ASSERT_FALSE(panel.buttonState(ep::kParagraphBreak));
  QTest::mouseClick(panel.button(ep::kParagraphBreak), Qt::LeftButton);
  EXPECT_EQ(commands.log, QStringList{"addNewParagraphForWord(Wort)"});
  EXPECT_TRUE(panel.buttonState(ep::kParagraphBreak));
  QTest::mouseClick(panel.button(ep::kParagraphBreak), Qt::LeftButton);
  // The log was not cleared between the clicks, so it holds both, and neither click resumes
  // playback.
  EXPECT_EQ(commands.log, (QStringList{"addNewParagraphForWord(Wort)", "deleteParagraphForWord(Wort)"}));
  EXPECT_FALSE(panel.buttonState(ep::kParagraphBreak));
}
