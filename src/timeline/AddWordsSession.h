#pragma once

#include "model/QBModelFwd.h"
#include "timeline/AddWordsEdits.h"
#include "timeline/AddWordsRules.h"
#include "transcript/SpeakersController.h"

#include <QList>
#include <QString>

#include <functional>

class AppState;

// One add-words popover from opening to closing, without the popover: the words around the
// selected frames and their speakers, the pop-up's items, the speaker made while "New Speaker" is
// the choice, and the Add step (the 90 ms check, the plan, the write through the speakers
// controller). The timeline's presenter shows the popover and the alert these answers call for.
class AddWordsSession {
 public:
  AddWordsSession(AppState& ad, SpeakersController& speakers);
  ~AddWordsSession();

  // A popover opens over frames [startFrame, endFrame).
  void open(qint64 startFrame, qint64 endFrame);
  bool isOpen() const { return open_; }
  qint64 startFrame() const { return startFrame_; }
  qint64 endFrame() const { return endFrame_; }
  // The last word ending at or before the start frame (the latest start) and the first word
  // starting at or after the end frame (the earliest start); words whose times do not convert are
  // skipped. Their speakers are those of the ranges at their starts.
  QBWordPtr previousWord() const { return previousWord_; }
  QBWordPtr nextWord() const { return nextWord_; }
  QBSpeakerPtr previousSpeaker() const { return previousSpeaker_; }
  QBSpeakerPtr nextSpeaker() const { return nextSpeaker_; }
  // The pop-up: every speaker but the Lyrics speaker, by name, with the neighbours.
  QList<addwords::SpeakerItem> speakerItems(const addwords::SpeakerItemTitles& titles = {}) const;

  // The pop-up's choice changed: "New Speaker" makes a speaker (once), any other choice deletes
  // it again.
  void speakerSelectionChanged(int tag);
  QBSpeakerPtr pendingSpeaker() const { return pendingSpeaker_; }

  enum class AddResult {
    Added,     // the words are in; close the popover
    NoWords,   // the text holds no word; close the popover (the pending speaker goes with it)
    TooShort,  // a word would last less than 90 ms: show "Cannot Add Words", keep the popover
    Refused,   // the file is not editable now, or no speaker could take the words; close
  };
  AddResult add(const QString& text, int tag, const QBSpeakerPtr& chosen);
  // The popover closed: a pending speaker that got no words is deleted.
  void close();

  // What the speakers controller writes for a plan.
  static SpeakersController::AddedWords addedWordsForPlan(const addwords::AddPlan& plan);

  // Where new records get their uuids (tests give a fixed sequence).
  void setUUIDSource(std::function<QString()> source) { newUUID_ = std::move(source); }

 private:
  void deletePendingSpeaker();
  AppState& ad_;
  SpeakersController& speakers_;
  bool open_ = false;
  qint64 startFrame_ = 0;
  qint64 endFrame_ = 0;
  QBWordPtr previousWord_;
  QBWordPtr nextWord_;
  QBSpeakerPtr previousSpeaker_;
  QBSpeakerPtr nextSpeaker_;
  QBSpeakerPtr pendingSpeaker_;
  std::function<QString()> newUUID_;
};
