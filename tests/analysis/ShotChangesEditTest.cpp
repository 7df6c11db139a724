// Shot changes added, moved and deleted by hand: the list, what is stored, undo and redo with the
// player shown the frame, the timeline's requests, and the offer to fix caption timing.

#include "ShotChangesFixture.h"

using namespace shotchangestest;

namespace {

class ShotChangesEditTest : public ShotChangesFixture {
 protected:
  // The host records seconds, which are turned back into frames at the 25 frames per second of
  // kTwoPages. Rounding is needed because the seconds are doubles: frame 215 is recorded as about
  // 8.6, and 8.6 * 25 need not come out as exactly 215.
  std::vector<qint64> seekFrames() const {
    std::vector<qint64> out;
    for (const double s : host_.seekSeconds) out.push_back(std::llround(s * 25));
    return out;
  }
};

}  // namespace

TEST_F(ShotChangesEditTest, EachEditSavesOnceAndUndoAndRedoShowTheFrame) {
  struct Case {
    const char* name;
    std::vector<qint64> before;
    std::function<void(ShotChangesController&)> edit;
    QString action;
    std::vector<qint64> after;
    // Undo has to restore the whole former list rather than run the edit backwards. Moving 90 onto
    // 180 turns {40, 90, 180} into {40, 180}, and moving 180 back to 90 would leave {40, 90}.
    std::vector<qint64> undone;
    // The two frames differ only in the move rows, where undo shows the old place and redo the new
    // one, as with 90 and 180.
    qint64 undoSeek;
    qint64 redoSeek;
  } cases[] = {
      {"marker, add 215", {-1}, [](auto& c) { c.addShotChangeAtFrame(215); }, "Add Shot Change", {215}, {-1}, 215, 215},
      {"add between", {50, 300}, [](auto& c) { c.addShotChangeAtFrame(200); }, "Add Shot Change", {50, 200, 300},
       {50, 300}, 200, 200},
      {"context menu add", {50}, [](auto& c) { c.contextMenuAddShotChange(20); }, "Add Shot Change", {20, 50}, {50},
       20, 20},
      {"move 90 to 180", {40, 90, 250}, [](auto& c) { c.moveShotChangeFromFrame(90, 180); }, "Move Shot Change",
       {40, 180, 250}, {40, 90, 250}, 90, 180},
      {"move onto a shot change", {40, 90, 180}, [](auto& c) { c.moveShotChangeFromFrame(90, 180); },
       "Move Shot Change", {40, 180}, {40, 90, 180}, 90, 180},
      {"move from a frame not in the list", {50}, [](auto& c) { c.moveShotChangeFromFrame(80, 90); },
       "Move Shot Change", {50, 90}, {50}, 80, 90},
      {"delete the only one", {70}, [](auto& c) { c.deleteShotChangeAtFrame(70); }, "Delete Shot Change", {-1}, {70},
       70, 70},
      {"context menu delete", {40, 70}, [](auto& c) { c.contextMenuDeleteShotChange(40); }, "Delete Shot Change",
       {70}, {40, 70}, 40, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(kTwoPages, c.before);
    // The undo stack, the recorders and the save count carry over from the previous row. They are
    // emptied after load(), so that nothing loading may cause is counted as part of the edit.
    undo_.removeAllActions();
    host_.seekSeconds.clear();
    host_.fixOffers.clear();
    timeline_.calls.clear();
    saves_ = 0;

    c.edit(*controller_);
    EXPECT_EQ(frames(), c.after);
    EXPECT_EQ(saves_, 1);
    EXPECT_EQ(timeline_.calls.count(QStringLiteral("reloadLines")), 1);
    EXPECT_EQ(undo_.undoActionName(), c.action);
    EXPECT_EQ(stored(), framesRecord(c.after));
    // The edit itself leaves the player where it is; seeking belongs to undo and redo.
    EXPECT_TRUE(host_.seekSeconds.empty());

    undo_.undo();
    EXPECT_EQ(frames(), c.undone);
    EXPECT_EQ(stored(), framesRecord(c.undone));
    undo_.redo();
    EXPECT_EQ(frames(), c.after);
    EXPECT_EQ(stored(), framesRecord(c.after));
    EXPECT_EQ(seekFrames(), (std::vector<qint64>{c.undoSeek, c.redoSeek}));
    EXPECT_EQ(undo_.undoActionName(), c.action);
    // One save each for the edit, the undo and the redo.
    EXPECT_EQ(saves_, 3);
    // No row makes a page illegal, not even the one that adds a cut at 20, exactly where the first
    // page starts.
    EXPECT_TRUE(host_.fixOffers.empty());
  }
}

TEST_F(ShotChangesEditTest, EditsThatChangeNothingWriteAndRegisterNothing) {
  // The value -1 is reserved for the marker, so negative frames are refused as additions, as
  // deletions and at both ends of a move. A request to delete frame -1 therefore leaves {-1} as it
  // is.
  struct Case {
    const char* name;
    std::vector<qint64> before;
    bool viewingOnly;
    std::function<void(ShotChangesController&)> edit;
  } cases[] = {
      {"add a frame already there", {40, 90}, false, [](auto& c) { c.addShotChangeAtFrame(90); }},
      {"delete a frame not there", {40, 90}, false, [](auto& c) { c.deleteShotChangeAtFrame(50); }},
      {"move onto itself", {40, 90}, false, [](auto& c) { c.moveShotChangeFromFrame(90, 90); }},
      {"add a negative frame", {40}, false, [](auto& c) { c.addShotChangeAtFrame(-1); }},
      {"delete the marker", {-1}, false, [](auto& c) { c.deleteShotChangeAtFrame(-1); }},
      {"move to a negative frame", {40}, false, [](auto& c) { c.moveShotChangeFromFrame(40, -5); }},
      {"move from a negative frame", {40}, false, [](auto& c) { c.moveShotChangeFromFrame(-1, 60); }},
      {"viewing only: add", {40}, true, [](auto& c) { c.addShotChangeAtFrame(60); }},
      {"viewing only: delete", {40}, true, [](auto& c) { c.deleteShotChangeAtFrame(40); }},
      {"viewing only: move", {40}, true, [](auto& c) { c.moveShotChangeFromFrame(40, 60); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(kTwoPages, c.before);
    ad_.setIsViewingOnly(c.viewingOnly);
    undo_.removeAllActions();
    timeline_.calls.clear();
    saves_ = 0;
    c.edit(*controller_);
    EXPECT_EQ(frames(), c.before);
    EXPECT_EQ(saves_, 0);
    EXPECT_EQ(undo_.undoCount(), 0u);
    EXPECT_TRUE(timeline_.calls.isEmpty());
    // A null node means that nothing was written at all, since even a list whose last entry was
    // deleted is stored, as the marker.
    EXPECT_TRUE(stored().isNull());
  }
}

TEST_F(ShotChangesEditTest, DeletingTheLastKeepsTheMarkerSoDetectionDoesNotBringItBack) {
  load(kTwoPages, std::vector<qint64>{70});
  controller_->deleteShotChangeAtFrame(70);
  EXPECT_EQ(frames(), std::vector<qint64>{-1});
  EXPECT_EQ(stored(), framesRecord({-1}));
  controller_->detectMissingShotChangesForCaptionedFile();
  EXPECT_TRUE(host_.sheets.empty());
  EXPECT_FALSE(ad_.shotChangeDetector());
  // A deletion also takes the line's zones and popover away.
  EXPECT_EQ(timeline_.calls,
            (QStringList{"reloadLines", "hovered 0", "hideZonesForced", "dismissPopover"}));
}

TEST_F(ShotChangesEditTest, TheLineViewsRequestsReachTheTimelineInOrder) {
  QObject line;
  line.setObjectName(QStringLiteral("line"));
  controller_->showShotChangeExclusionZonesForFrame(12);
  controller_->showShotChangePopoverForFrame(12, &line);
  controller_->updateShotChangePopoverForFrame(13);
  controller_->hideShotChangeExclusionZones();
  controller_->dismissShotChangePopover();
  // Five requests give six calls, because hiding the zones first takes the hover off the line and
  // then hides them by force.
  EXPECT_EQ(timeline_.calls, (QStringList{"zones 12", "popover line 12", "updatePopover 13", "hovered 0",
                                          "hideZonesForced", "dismissPopover"}));
}

TEST_F(ShotChangesEditTest, AnEditThatMakesAPageIllegalOffersTheFixAsAStepOfItsOwn) {
  load(kTwoPages, std::vector<qint64>{-1});
  // A cut at 100 leaves the page starting at 99 inside its zone.
  controller_->addShotChangeAtFrame(100);
  // The boundary in kTwoPages is 3 frames, and the page start at 99 is 1 frame from the cut. The
  // count is asserted because answerFixOffer() takes the newest offer and needs one to be there.
  ASSERT_EQ(host_.fixOffers.size(), 1u);
  host_.answerFixOffer(true);
  EXPECT_GE(page(1)->startFrame(), 100);
  EXPECT_TRUE(captions_->captionPagesWithIllegalShotChangeEdges().empty());
  ASSERT_EQ(editing_->savedPages.size(), 1u);
  EXPECT_EQ(editing_->savedPages[0], std::vector<QBCaptionPagePtr>{page(1)});
  EXPECT_EQ(undo_.undoActionName(), "Fix Caption Timing");
  // The test fixes no exact start beyond "at or after the cut", so the value is kept here for
  // comparison after the redo.
  const int64_t fixedStart = page(1)->startFrame();

  // Undo takes back the fix first, saving the page again; then the shot change, with no offer.
  undo_.undo();
  EXPECT_EQ(page(1)->startFrame(), 99);
  EXPECT_EQ(editing_->savedPages.size(), 2u);
  EXPECT_EQ(frames(), std::vector<qint64>{100});
  EXPECT_EQ(undo_.undoActionName(), "Add Shot Change");
  undo_.undo();
  EXPECT_EQ(frames(), std::vector<qint64>{-1});
  // The steps come back in the order they were made: the first redo brings the cut, the second the
  // page's new start.
  undo_.redo();
  undo_.redo();
  EXPECT_EQ(frames(), std::vector<qint64>{100});
  EXPECT_EQ(page(1)->startFrame(), fixedStart);
  // The three page saves are the fix, its undo and its redo. Undoing and redoing the shot change
  // saves no pages.
  EXPECT_EQ(editing_->savedPages.size(), 3u);
  EXPECT_TRUE(host_.fixOffers.empty());

  // Cancel changes nothing.
  load(kTwoPages, std::vector<qint64>{-1});
  editing_->savedPages.clear();
  controller_->addShotChangeAtFrame(100);
  host_.answerFixOffer(false);
  EXPECT_EQ(page(1)->startFrame(), 99);
  EXPECT_TRUE(editing_->savedPages.empty());
  // The step on top before this part was the fix, so this name shows both that the new edit was
  // registered and that declining the offer registered nothing.
  EXPECT_EQ(undo_.undoActionName(), "Add Shot Change");
}

TEST_F(ShotChangesEditTest, OnlyPagesTheEditMadeIllegalAreOffered) {
  struct Case {
    const char* name;
    std::vector<qint64> before;
    std::function<void(ShotChangesController&)> edit;
    // The pages run from 20 to 60 and from 99 to 140. A cut at 97 is 2 frames from the second
    // start, inside the 3-frame boundary, while one at 80 is 19 frames from it and 20 from the
    // first page's end. With a cut at 100 the second page is illegal already, so adding 101 makes
    // nothing newly illegal.
    size_t offers;
  } cases[] = {
      {"add beside the page start", {-1}, [](auto& c) { c.addShotChangeAtFrame(100); }, 1},
      {"move beside the page start", {50}, [](auto& c) { c.moveShotChangeFromFrame(50, 97); }, 1},
      {"add clear of every page", {-1}, [](auto& c) { c.addShotChangeAtFrame(80); }, 0},
      {"the page was illegal before", {100}, [](auto& c) { c.addShotChangeAtFrame(101); }, 0},
      {"a deletion", {100, 101}, [](auto& c) { c.deleteShotChangeAtFrame(101); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(kTwoPages, c.before);
    host_.fixOffers.clear();
    c.edit(*controller_);
    EXPECT_EQ(host_.fixOffers.size(), c.offers);
  }
  // Without caption pages there is nothing to offer.
  load(R"({"file": {"frame_rate": 25}})", std::vector<qint64>{-1});
  host_.fixOffers.clear();
  controller_->addShotChangeAtFrame(100);
  EXPECT_TRUE(host_.fixOffers.empty());
}
