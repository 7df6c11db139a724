#pragma once

#include <QString>
#include <QtGlobal>
#include <memory>

struct OpenFileFacts;

// The mode transitions' view of the application state: the viewing mode, the open file and its
// loading, and the settings they read.
class ModeStateHost {
 public:
  virtual ~ModeStateHost() = default;

  virtual int currentMode() const = 0;
  virtual void storeCurrentMode(int mode) = 0;
  virtual bool loadFileDoTransitionInProgress() const = 0;
  virtual void setLoadFileDoTransitionInProgress(bool value) = 0;
  // The open file's identity: the same object gives the same pointer; none when no file is open.
  virtual std::shared_ptr<const void> currentFileHandle() const = 0;
  virtual OpenFileFacts currentFileFacts() const = 0;
  virtual bool hasCurrentWord() const = 0;
  virtual bool showMissingMediaWarning() const = 0;  // user default QBShowMissingMediaWarning
  virtual qint64 defaultViewingMode() const = 0;     // user default QBDefaultViewingMode
  virtual void setUserFilesStillToLoad(qint64 value) = 0;
  virtual void appendDebugCharacterEditing(const QString& text) = 0;
  virtual void setIsEditing(bool value) = 0;
  virtual void setHasLocatedToLastMediaTime() = 0;
  virtual void recordLastOpened() = 0;
  virtual void updateViewingOnlyStatus() = 0;
};
