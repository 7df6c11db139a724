#pragma once

#include "captions/QBEditorPopover.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class AddWordsSession;
class AppState;
class MainWindow;
class QBAddWordsPopoverViewController;
class QBTimelineManager;
class SpeakersController;

// The window's side of adding words on the timeline: the popover over a selected stretch of the
// add-words band, its content's callbacks handed to the session, the "Cannot Add Words" alert, and
// the bookkeeping of the popover's showing and closing (one editor popover at a time).
class AddWordsWindow : public QObject {
 public:
  using AlertFactory = std::function<QMessageBox*(QMessageBox::Icon, const QString& objectName, const QString& message,
                                                  const QString& informative)>;
  AddWordsWindow(MainWindow& window, QBTimelineManager& manager, AppState& state, SpeakersController& speakers,
                 AlertFactory makeAlert);
  ~AddWordsWindow() override;

  // Opens the popover above frames [startFrame, endFrame) of the timeline.
  void present(qint64 startFrame, qint64 endFrame, double pointsPerFrame);
  void close();

  QBEditorPopover* popover() const { return popover_; }
  QBAddWordsPopoverViewController* content() const;
  AddWordsSession& session() const { return *session_; }

 private:
  void add(const QString& text, int tag, const std::shared_ptr<class QBSpeaker>& speaker);
  MainWindow& window_;
  QBTimelineManager& manager_;
  AppState& state_;
  std::unique_ptr<AddWordsSession> session_;
  AlertFactory makeAlert_;
  QPointer<QBEditorPopover> popover_;
};
