#pragma once

// The state the speaker widgets' tests run on: a file in the caption speaker mode "name", the
// launch's colour palette, the caption engine (no captions yet) and the speakers controller, with
// speakers added by name. No window and no database: the operations change the records only.
#include "captions/QBCaptionsManager.h"
#include "model/QBFile.h"
#include "model/QBSpeaker.h"
#include "platform/system/UndoManager.h"
#include "platform/system/UserDefaults.h"
#include "state/AppState.h"
#include "state/LaunchTables.h"
#include "transcript/SpeakersController.h"

#include <QTemporaryDir>

#include <map>
#include <memory>

struct SpeakersWidgetState {
  struct Speaker {
    QString uuid, name, color;
    qint64 rangeCount = 0;
  };

  // Sets the state up with these speakers (live) and lists them.
  void setUpSpeakers(const std::vector<Speaker>& list) {
    defaults = std::make_unique<UserDefaults>(dir.filePath("defaults.ini"));
    state.setSpeakerColorPalette(LaunchTables::makeSpeakerColorPalette());
    file = std::make_shared<QBFile>();
    file->setCaptionsSpeakerMode("name");
    state.setCurrentFile(file);
    captions = std::make_unique<QBCaptionsManager>(state, *defaults);
    speakers = std::make_unique<SpeakersController>(state, undo, *captions);
    SpeakerSet live;
    for (const Speaker& s : list) {
      auto speaker = std::make_shared<QBSpeaker>();
      speaker->setUuid(s.uuid);
      speaker->setName(s.name);
      speaker->setColor(s.color);
      speaker->setRangeCount(s.rangeCount);
      live.insert(speaker);
      byName[s.name] = speaker;
    }
    state.setSpeakers(live);
    speakers->buildSpeakersList();
  }

  QTemporaryDir dir;
  std::unique_ptr<UserDefaults> defaults;
  AppState state;
  UndoManager undo;
  QBFilePtr file;
  std::unique_ptr<QBCaptionsManager> captions;
  std::unique_ptr<SpeakersController> speakers;
  std::map<QString, QBSpeakerPtr> byName;
};
