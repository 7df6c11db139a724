/*
 * Lets a test watch and steer caption editing without a window. An override appends a line of text
 * to one shared list, so a check reads both what was asked for and in which order; the getters for
 * the pane and the template browser answer from plain fields and leave no line. Whatever needs an
 * answer later is kept as a stored callback, and the code under test goes on when the test runs
 * it. Question, prompt and sheet callbacks are taken out of their place before they run, so one
 * that asks something new finds the place free.
 */
#pragma once

// The window and the neighbours as caption editing (captions mode and the caption page store)
// reaches them: every call recorded in order, by name, with what it was given; the question
// before leaving captions mode, the caption settings sheet's questions and name prompts kept open
// for the test to answer; the first-entry detection scripted by the test.

#include "captions/CaptionEditingHost.h"
#include "captions/CaptionSettingsPanelModel.h"
#include "model/QBWord.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <utility>

class RecordingCaptionEditingHost : public CaptionEditingHost {
 public:
  // Entries are compared as whole texts, so their wording is part of what a check depends on. A
  // bool put in through arg reads 1 or 0: hiding the timeline gives "timelineHidden=1".
  QStringList calls;
  // What hasOpenCaptionControlsContainer answers; false plays a window without that pane.
  bool openPaneExists = true;
  // Changed by the test alone: hideOpenCaptionTemplateBrowser records its call but leaves this as
  // it is.
  bool templateBrowserVisible = false;
  // The open question, answered by the test.
  QStringList alertTexts;
  // Shared by both alert questions, leaving captions mode and removing an override, so a second
  // question asked before an answer replaces the first one and its texts.
  std::function<void(bool)> alertAnswer;
  // The words of the latest row reload, for checks that need more than the uuids; an earlier
  // reload's words are overwritten.
  WordList reloadedWords;

  // Matches the whole entry, not its beginning: after one reload of words a and b, "rows a,b"
  // counts 1 and "rows" counts 0.
  int count(const QString& call) const { return int(calls.count(call)); }
  // The first match, or -1 when there is none. As -1 is below any index, an order check also has
  // to make sure that the earlier call happened at all.
  int indexOf(const QString& call) const { return int(calls.indexOf(call)); }
  void answer(bool deleteCaptions) {
    // ASSERT_TRUE returns from this helper alone, so after a failure the test body runs on.
    ASSERT_TRUE(alertAnswer) << "no question is open";
    auto answerNow = std::move(alertAnswer);
    // A moved-from std::function has no promised state, so the place is emptied by hand, and
    // before the call: the answer may open the next question, which clearing afterwards would wipe
    // out.
    alertAnswer = nullptr;
    answerNow(deleteCaptions);
  }

  void setCurrentMode(int mode) override { calls << QStringLiteral("mode=%1").arg(mode); }
  void setCaptionsButtonOn(bool on) override { calls << QStringLiteral("button=%1").arg(on ? "on" : "off"); }
  void viewingOnlyPressed() override { calls << "viewingOnlyExplained"; }
  void reloadRowsAllSpeakerNames() override { calls << "speakerNames"; }
  void rebuildSpeakerRangePopupForRangeIndex(qint64 index) override { calls << QStringLiteral("speakerPopup %1").arg(index); }
  void reloadAllTranscriptWordRows() override { calls << "wordRows"; }
  // "rows" and the words' uuids, joined by commas.
  void reloadTranscriptRowsForWords(const WordList& words) override {
    QStringList uuids;
    for (const QBWordPtr& word : words) uuids << word->uuid();
    // With no words the entry is "rows " with its space kept.
    calls << "rows " + uuids.join(',');
    reloadedWords = words;
  }
  void highlightWordAtTime(const MediaTime& time, bool forced, bool centre, bool autoScroll) override {
    // Whole milliseconds keep floating-point tails out of the text: 1.5 s with forced and
    // autoScroll set reads "highlight 1500ms forced=1 centre=0 auto=1".
    calls << QStringLiteral("highlight %1ms forced=%2 centre=%3 auto=%4")
                 .arg(qRound64(time.seconds() * 1000))
                 .arg(forced)
                 .arg(centre)
                 .arg(autoScroll);
  }
  void refreshWordAttributeButtons() override { calls << "wordAttributeButtons"; }
  void updateTimelinePosition(const MediaTime& time) override {
    calls << QStringLiteral("timelineAt %1ms").arg(qRound64(time.seconds() * 1000));
  }
  void setTimelineContainerHidden(bool hidden) override { calls << QStringLiteral("timelineHidden=%1").arg(hidden); }
  void setCaptionsViewHidden(bool hidden) override { calls << QStringLiteral("captionsViewHidden=%1").arg(hidden); }
  void viewerResizedToVideoRect() override { calls << "videoRect"; }
  void setWindowAcceptsMouseMovedEvents(bool accepts) override { calls << QStringLiteral("mouseMoved=%1").arg(accepts); }
  bool hasOpenCaptionControlsContainer() const override { return openPaneExists; }
  void setCaptionControlsContainerHidden(bool hidden) override { calls << QStringLiteral("controlsHidden=%1").arg(hidden); }
  // The number is written with up to six significant digits and no trailing zeros: 120.0 gives
  // "controlsHeight=120".
  void setCaptionControlsHeight(double points) override { calls << QStringLiteral("controlsHeight=%1").arg(points); }
  void setOpenCaptionControlsPaneShown(bool shown) override { calls << QStringLiteral("openPane=%1").arg(shown); }
  void setCaptionStatsViewHidden(bool hidden) override { calls << QStringLiteral("statsHidden=%1").arg(hidden); }
  void setOpenCaptionStyleControlsHidden(bool hidden) override { calls << QStringLiteral("styleHidden=%1").arg(hidden); }
  void setOpenCaptionAreaOverlayShown(bool shown) override { calls << QStringLiteral("overlay=%1").arg(shown); }
  void refreshOpenCaptionStyleControls() override { calls << "refreshStyle"; }
  bool openCaptionTemplateBrowserVisible() const override { return templateBrowserVisible; }
  void hideOpenCaptionTemplateBrowser() override { calls << "hideTemplateBrowser"; }
  void layoutWindowContentNow() override { calls << "layout"; }
  void updateToolbarItems() override { calls << "toolbar"; }
  void refreshWordsSearchMediaTabViewHeight() override { calls << "tabViewHeight"; }
  void snapRightPanelToFitVideoIfClose() override { calls << "snap"; }
  void setCaptionTypeBadge(bool hidden, const QString& image, const QString& toolTip) override {
    // A hidden badge's image and tool tip are left out of the entry, so a check cannot see what
    // was passed along with hidden.
    calls << (hidden ? QStringLiteral("badge hidden") : QStringLiteral("badge %1 \"%2\"").arg(image, toolTip));
  }
  void askToLeaveCaptionsMode(const QString& message, const QString& informative, const QString& cancel,
                              const QString& confirm, std::function<void(bool)> answer) override {
    calls << "askToLeave";
    alertTexts = {message, informative, cancel, confirm};
    alertAnswer = std::move(answer);
  }
  void askToRemoveCaptionOverride(const QString& message, const QString& informative, const QString& cancel,
                                  const QString& confirm, std::function<void(bool)> answer) override {
    calls << "askToRemoveOverride";
    alertTexts = {message, informative, cancel, confirm};
    alertAnswer = std::move(answer);
  }
  void selectAndHighlightWords(const QBWordPtr& first, const QBWordPtr& last) override {
    // Both words are dereferenced, so neither may be null.
    calls << QStringLiteral("select %1-%2").arg(first->uuid(), last->uuid());
  }
  void detectMissingShotChangesForCaptionedFile() override { calls << "detectShotChanges"; }
  void seekPlayerToMilliseconds(qint64 ms) override { calls << QStringLiteral("seek %1").arg(ms); }
  void clearSelection() override { calls << "clearSelection"; }
  void stopPlayback() override { calls << "stopPlayback"; }
  // The time in milliseconds, rounded to the nearest.
  void seekPlayerForCaptionNavigation(const MediaTime& time) override {
    calls << QStringLiteral("navigate %1").arg(qRound64(time.seconds() * 1000));
  }
  void reloadCaptionsDisplay() override { calls << "reloadCaptionsDisplay"; }
  void refreshCaptionContextHighlight() override { calls << "contextHighlight"; }
  // The timeline's answer to a boundary mouse-down.
  bool takesBoundaryDrag = false;
  // When set, the press goes on to it (the timeline's own drags), as the window passes it on.
  std::function<bool(QMouseEvent*, QObject*)> forwardBoundaryMouseDown;
  bool handleCaptionBoundaryMouseDown(QMouseEvent* event, QObject* captionView) override {
    calls << "boundaryMouseDown";
    // When a forwarder is set, its result is the answer and takesBoundaryDrag is not looked at.
    if (forwardBoundaryMouseDown) return forwardBoundaryMouseDown(event, captionView);
    return takesBoundaryDrag;
  }
  void refreshCaptionButtons() override { calls << "refreshCaptionButtons"; }
  void refreshOverrideControls() override { calls << "overrideControls"; }
  void refreshSpeakerRangeChangesAllowed() override { calls << "speakerRangeChangesAllowed"; }
  void refreshCurrentFileCaptionTypeBadge() override { calls << "refreshBadge"; }
  void refreshLyricsFormatPopUpForCurrentFile() override { calls << "lyricsPopUp"; }

  // The caption settings sheet: the panel it shows while it is up, and its end.
  QPointer<CaptionSettingsPanelModel> sheetPanel;
  std::function<void(int)> sheetEnded;
  // The connection lives as long as the panel while its lambda holds this host, so the host must
  // still exist whenever the panel emits ended.
  void openCaptionSettingsSheet(CaptionSettingsPanelModel& panel, std::function<void(int)> ended) override {
    calls << "openSheet";
    // A QPointer turns null by itself once the panel is destroyed, so a test can check it after
    // the sheet has gone.
    sheetPanel = &panel;
    sheetEnded = std::move(ended);
    // The sheet closes when the panel ends it, and tells its end after closing.
    QObject::connect(&panel, &CaptionSettingsPanelModel::ended, &panel, [this](int returnCode) {
      // Recorded before the callback runs, so whatever the callback asks of the host comes after
      // this entry.
      calls << QStringLiteral("sheetEnded %1").arg(returnCode);
      // Taking the callback out first means it runs once at most, and a sheet opened from within
      // it can store its own end here.
      if (auto end = std::exchange(sheetEnded, nullptr)) end(returnCode);
    });
  }
  // The sheet's open questions and prompts, oldest first; the test answers them.
  struct Question {
    CaptionSettingsQuestion question;
    std::function<void(bool)> answer;
  };
  // Unlike the single alert, several of these may be open at once, and a new one does not replace
  // those waiting.
  std::deque<Question> questions;
  struct Prompt {
    QString title;
    QString defaultName;
    std::function<void(const QString&)> answer;
  };
  std::deque<Prompt> prompts;
  void askCaptionSettingsQuestion(const CaptionSettingsQuestion& question, std::function<void(bool)> answer) override {
    calls << "ask " + question.objectName;
    questions.push_back({question, std::move(answer)});
  }
  void answerQuestion(bool confirmed) {
    ASSERT_FALSE(questions.empty()) << "no question is open";
    // Moved out and popped before it is answered: the answer may push a further question, which
    // then waits behind those already open.
    Question open = std::move(questions.front());
    questions.pop_front();
    open.answer(confirmed);
  }
  void promptForNameWithTitle(const QString& title, const QString& defaultName,
                              std::function<void(const QString&)> answer) override {
    calls << "prompt " + title;
    prompts.push_back({title, defaultName, std::move(answer)});
  }
  void answerPrompt(const QString& name) {
    ASSERT_FALSE(prompts.empty()) << "no prompt is open";
    // Off the queue first, then answered, so a prompt raised by the answer is not the one removed.
    Prompt open = std::move(prompts.front());
    prompts.pop_front();
    open.answer(name);
  }

  // The first entry's detection: what starting it answers, and its blocks for the test to call.
  CaptionEntryDetection detection = CaptionEntryDetection::Started;
  // These three stay empty until a detection has started; the test calls them to play its
  // progress, status and end.
  std::function<void(double)> detectionProgress;
  std::function<void(int, int64_t)> detectionStatus;
  std::function<void(CaptionEntryDetectionEnd)> detectionCompletion;
  CaptionEntryDetection detectShotChangesForFirstCaptionEntry(std::function<void(double)> progress,
                                                              std::function<void(int, int64_t)> status,
                                                              std::function<void(CaptionEntryDetectionEnd)> completion) override {
    calls << "detectForFirstEntry";
    // With another answer the callbacks are dropped without being run, so the caller has nothing
    // but the returned value to go by.
    if (detection == CaptionEntryDetection::Started) {
      detectionProgress = std::move(progress);
      detectionStatus = std::move(status);
      detectionCompletion = std::move(completion);
    }
    return detection;
  }
  void prepareTemplateBrowser() override { calls << "prepareTemplateBrowser"; }
  void refreshSpeakerModePopUpForCurrentFile() override { calls << "speakerModePopUp"; }
  void buildVisibilityMenu() override { calls << "visibilityMenu"; }
};
