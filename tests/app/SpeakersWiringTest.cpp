// The speaker operations' alerts in the launched application: removing all speaker ranges from the
// Edit menu, and a change to Lyrics over caption overrides; each shown as a window alert in plain
// text and answered by its buttons, with screenshots.
#include "PlaybackApp.h"
#include "SpeakerTranscript.h"
#include "WindowParts.h"

#include "app/MainWindow.h"
#include "app/shell/MenuCommands.h"
#include "model/QBCaptionWordsOverride.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "transcript/QBTableViewTranscript.h"
#include "transcript/SpeakerMenus.h"
#include "transcript/SpeakersController.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

namespace {

class SpeakersWiring : public PlaybackAppTest {
 protected:
  void SetUp() override {
    PlaybackAppTest::SetUp();
    AppState& state = app_->state();
    openLoadedFile(state, false);
    // Ada, Bob, then Ada again.
    ada_ = apptest::makeSpeaker("ADA", "Ada", "blue");
    bob_ = apptest::makeSpeaker("BOB", "Bob", "red");
    apptest::setSpeakerTranscript(state, SpeakerSet{ada_, bob_}, {{"A", ada_, 0}, {"B", bob_, 2000}, {"C", ada_, 4000}}, 6);
    state.setCurrentMode(QBViewingModeTranscript);
    app_->speakersController()->buildSpeakersList();
    part<QBTableViewTranscript>(*app_->mainWindow(), "tableView")->reloadData();
  }
  QMessageBox* alert(const QString& name) { return shownAlert(*app_->mainWindow(), name); }
  static QStringList buttonTitles(QMessageBox* box) {
    QStringList titles;
    for (QAbstractButton* b : box->buttons()) titles << b->text();
    titles.sort();
    return titles;
  }
  static QAbstractButton* button(QMessageBox* box, const QString& title) {
    for (QAbstractButton* b : box->buttons())
      if (b->text() == title) return b;
    return nullptr;
  }
  const std::vector<QBSpeakerRangePtr>& ranges() const { return *app_->state().speakerRanges(); }

  QBSpeakerPtr ada_;
  QBSpeakerPtr bob_;
};

TEST_F(SpeakersWiring, RemoveAllSpeakerRangesAsksFirstAndKeepsTheFirstRange) {
  app_->validateMenus();
  app_->performMenuAction(menus::Action::removeSpeakerRanges, 0);
  QMessageBox* box = alert(QStringLiteral("removeSpeakerRangesAlert"));
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text(), "Are you sure you want to remove all speaker ranges on this file?");
  EXPECT_EQ(box->informativeText(), "You cannot undo this action.");
  EXPECT_EQ(box->textFormat(), Qt::PlainText);
  EXPECT_EQ(buttonTitles(box), (QStringList{"Cancel", "Remove"}));
  EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), button(box, "Remove"));
  EXPECT_EQ(ranges().size(), 3u) << "nothing before the answer";
  EXPECT_FALSE(testsupport::saveScreenshot(app_->mainWindow(), {box}, QStringLiteral("speakers_remove_all_alert")).isEmpty());

  button(box, "Remove")->click();
  ASSERT_TRUE(testsupport::waitUntil([&] { return ranges().size() == 1; }));
  EXPECT_EQ(ranges().front()->uuid(), "A");
  EXPECT_TRUE(bob_->deleted());
  EXPECT_FALSE(app_->state().captionPages() && !app_->state().captionPages()->empty()) << "no captions made";
}

TEST_F(SpeakersWiring, LyricsOverCaptionOverridesAsksAndEscapeCancels) {
  AppState& state = app_->state();
  auto covering = std::make_shared<QBCaptionWordsOverride>();
  covering->setOverriddenWords({state.words()->at(3)});
  state.words()->at(3)->setIsOverridden(true);
  state.setCaptionWordsOverrides(std::vector<QBCaptionWordsOverridePtr>{covering});

  app_->speakersController()->changedSpeakerPopup(ranges()[1], speakermenus::kTagLyrics, nullptr);
  QMessageBox* box = alert(QStringLiteral("removeCaptionOverridesAlert"));
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text(), "Remove caption overrides?");
  EXPECT_EQ(box->informativeText(), "Assigning this range to Lyrics will remove the caption overrides it contains");
  EXPECT_EQ(buttonTitles(box), (QStringList{"Assign to Lyrics", "Cancel"}));
  EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), button(box, "Assign to Lyrics"));
  EXPECT_FALSE(
      testsupport::saveScreenshot(app_->mainWindow(), {box}, QStringLiteral("speakers_lyrics_overrides_alert")).isEmpty());

  // Escape answers "Cancel": the range keeps its speaker.
  box->reject();
  ASSERT_TRUE(testsupport::waitUntil([&] { return !app_->speakersController()->isLyricsAlertOpen(); }));
  EXPECT_EQ(ranges()[1]->speaker(), bob_);
  EXPECT_EQ(ranges().size(), 3u);
}

}  // namespace
