// The add-words popover's content: its pop-up from the pure list, Return and Escape in the text
// field, the choice handed on, the new speaker's name, and its screenshot.
#include "model/QBSpeaker.h"
#include "support/TestSupport.h"
#include "timeline/QBAddWordsPopoverViewController.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QBSpeakerPtr speaker(const char* name) {
  auto s = std::make_shared<QBSpeaker>();
  s->setName(QString::fromLatin1(name));
  s->setUuid(QString::fromLatin1(name).toLower());
  return s;
}

class AddWordsPopoverWidget : public ::testing::Test {
 protected:
  AddWordsPopoverWidget() {
    // The initial index is a position in this very list, separators included, so both calls must
    // get the same items.
    const QList<addwords::SpeakerItem> items = addwords::speakerItems({ann, bob}, ann, bob);
    popover.reloadSpeakerPopup(items, addwords::initialSelectionIndex(items, ann, bob));
    popover.onAdd = [this](const QString& text, int tag, const QBSpeakerPtr& s) { adds.push_back({text, tag, s}); };
    popover.onCancel = [this] { ++cancels; };
    popover.onSpeakerSelectionChanged = [this](int tag, const QBSpeakerPtr&) { choices.push_back(tag); };
    popover.show();
    popover.focusTextField();
  }
  struct Add {
    QString text;
    int tag;
    QBSpeakerPtr speaker;
  };
  QBSpeakerPtr ann = speaker("Ann"), bob = speaker("Bob");
  QBAddWordsPopoverViewController popover;
  std::vector<Add> adds;
  std::vector<int> choices;
  int cancels = 0;
};

// Ann appears twice, as the previous speaker and in the list. The pop-up opens on the listed
// entry, as its text "Ann" shows, and that entry carries the speaker itself.
TEST_F(AddWordsPopoverWidget, ThePopupListsTheChoicesAndOpensOnThePreviousSpeaker) {
  EXPECT_EQ(popover.size(), QSize(320, 166));
  QStringList titles;
  for (int i = 0; i < popover.speakerPopup()->count(); ++i) titles << popover.speakerPopup()->itemText(i);
  EXPECT_EQ(titles, (QStringList{"New Speaker", "", "Lyrics", "", "Previous Speaker (Ann)", "Next Speaker (Bob)", "", "Ann", "Bob"}));
  EXPECT_EQ(popover.speakerPopup()->currentText(), "Ann");
  EXPECT_EQ(popover.selectedSpeaker(), ann);
  EXPECT_TRUE(choices.empty()) << "filling the pop-up chooses nothing";

  // Picking "New Speaker" reports its tag once. The name that arrives afterwards replaces the text
  // shown for the choice.
  popover.speakerPopup()->setCurrentIndex(0);
  EXPECT_EQ(choices, std::vector<int>{addwords::TagNewSpeaker});
  popover.updatePendingSpeakerName("Speaker 3");
  EXPECT_EQ(popover.speakerPopup()->currentText(), "Speaker 3");
  EXPECT_FALSE(testsupport::saveScreenshot(&popover, QStringLiteral("timeline-add-words-popover")).isEmpty());
}

// Return takes the same way out as the Add button: onAdd gets the text with the tag and speaker of
// the current choice, here the listed Ann the pop-up opened on.
TEST_F(AddWordsPopoverWidget, ReturnAddsTheTypedWordsAndEscapeCancels) {
  QTest::keyClicks(popover.textField(), "two words");
  QTest::keyClick(popover.textField(), Qt::Key_Return);
  ASSERT_EQ(adds.size(), 1u);
  EXPECT_EQ(adds[0].text, "two words");
  EXPECT_EQ(adds[0].tag, addwords::TagListedSpeaker);
  EXPECT_EQ(adds[0].speaker, ann);
  EXPECT_EQ(popover.textField()->toPlainText(), "two words") << "Return is no line break";
  // Escape and the Cancel button both end in onCancel, so the count goes to 1 and then to 2.
  QTest::keyClick(popover.textField(), Qt::Key_Escape);
  EXPECT_EQ(cancels, 1);
  popover.cancelButton()->click();
  EXPECT_EQ(cancels, 2);
  // Separators count as positions: 0 is New Speaker, 2 Lyrics, 4 the previous speaker and 5 the
  // next one.
  popover.speakerPopup()->setCurrentIndex(5);  // Next Speaker (Bob)
  popover.addButton()->click();
  ASSERT_EQ(adds.size(), 2u);
  EXPECT_EQ(adds[1].tag, addwords::TagNextSpeaker);
  // A neighbour entry hands on its tag with a null speaker, unlike the listed entry above, so the
  // receiver has to work out who the next speaker is.
  EXPECT_EQ(adds[1].speaker, nullptr);
}

}  // namespace
