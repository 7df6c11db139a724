#pragma once

// The toolkit's headers first: the meta-object compiler cannot read <compare>, which the media time
// header brings, before them.
#include <QObject>

#include "intake/MediaRelink.h"
#include "model/QBModelFwd.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class AppState;
class CaptionEditingController;
class FileRecordsController;
class IntakeController;
class LocalFileData;
class MediaFileHelpers;
class OpenFileController;
class PlaybackController;
class ShotChangesController;

// What a relink asks of the window: the open panel and the sheets, on the audio panel's window.
class MediaRelinkView {
 public:
  virtual ~MediaRelinkView() = default;

  // One audio or movie file, no folders, titled `title`; it starts at `startPath` (a file that may
  // no longer exist) and shows `message` when there is one. `chosen` gets the file, or an empty URL
  // when the panel was cancelled.
  struct OpenPanel {
    QString title;
    QString message;
    QString startPath;
  };
  virtual void runRelinkOpenPanel(const OpenPanel& panel, std::function<void(const QUrl&)> chosen) = 0;
  // A sheet of `mediarelink::sheetFor`; `done` gets the index of the button pressed.
  virtual void showRelinkSheet(const mediarelink::Sheet& sheet, std::function<void(int button)> done) = 0;
};

// Points a media file of the open file at another file on disk, from the relink button of its row
// in the audio panel. The chosen file is probed off the main thread and must pass
// `mediarelink::decide`; then every media file of the same stored path takes it: this computer's
// local data keeps the new location, the shot changes are forgotten, and the open file's asset,
// playback, waveforms and panel rows are made again. The stored path never changes.
//
// A computer that only views the file changes its local data and memory alone: the media-files
// record and the shot-changes node are left to the computer that edits it, and a relink that would
// delete the captions is refused before the question. Main thread only.
class MediaRelinkController : public QObject {
  Q_OBJECT

 public:
  // The collaborators; not owned. Any left null is skipped.
  struct Services {
    LocalFileData* localData = nullptr;
    MediaFileHelpers* mediaHelpers = nullptr;
    FileRecordsController* records = nullptr;
    OpenFileController* openFile = nullptr;
    IntakeController* intake = nullptr;
    PlaybackController* playback = nullptr;
    ShotChangesController* shotChanges = nullptr;
    CaptionEditingController* captionEditing = nullptr;
  };

  // The keys of the rebuilt asset loaded before playback is set up again.
  static const QStringList& assetKeys();

  MediaRelinkController(AppState& ad, Services services, QObject* parent = nullptr);
  ~MediaRelinkController() override;

  void setView(MediaRelinkView* view) { view_ = view; }

  // The relink button of the row of the open file's media file at `index`: the open panel, then
  // relinkMediaFile with the chosen file.
  void pressedRelinkButton(int index);
  // The checks for `url` as the new place of the media file at `index`, their sheets, and the relink
  // when they pass. Ends with relinkFinished or relinkRefused.
  void relinkMediaFile(int index, const QUrl& url);

 signals:
  // The rebuilt asset's keys were loaded and playback set up with it; the panel reloads its rows.
  void relinkFinished();
  // The chosen file was refused (its sheet shown) or the question answered with "Cancel".
  void relinkRefused(mediarelink::Outcome outcome);

 private:
  struct Probed;
  void chosenFileProbed(const Probed& probed);
  void relink(const Probed& probed, const mediarelink::Decision& decision);
  void assetRebuilt(const QBFilePtr& file, quint64 generation);
  void rebuiltAssetLoaded(const QBFilePtr& file, const MediaAssetPtr& asset);
  void refuse(mediarelink::Outcome outcome, bool withSheet);

  AppState& ad_;
  Services s_;
  MediaRelinkView* view_ = nullptr;
  // Every relink has its own number: a probe or load of an earlier one, or of another file, stops.
  quint64 generation_ = 0;
};
