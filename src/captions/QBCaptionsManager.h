#pragma once

#include "app/state/StateTypes.h"
#include "model/MediaTime.h"

#include <QObject>
#include <QPointer>
#include <QRectF>

class AppState;
class UserDefaults;

// The one caption engine: lays the open file's words out into caption pages, shows the page at the
// play time over the video, and drives open captions. The launch makes it with the shared state
// and hands it the viewer's caption layers once they exist.
class QBCaptionsManager : public QObject {
  Q_OBJECT

 public:
  // Reads the layout trace switches from `defaults`; starts with no page shown.
  QBCaptionsManager(AppState& ad, UserDefaults& defaults, QObject* parent = nullptr);
  ~QBCaptionsManager() override;

  AppState& ad() const { return ad_; }

  // The viewer's drawing surfaces, owned by the window; set at launch.
  QObject* captionLayer() const { return captionLayer_; }
  void setCaptionLayer(QObject* layer) { captionLayer_ = layer; }
  QObject* openCaptionLayer() const { return openCaptionLayer_; }
  void setOpenCaptionLayer(QObject* layer) { openCaptionLayer_ = layer; }
  QObject* openCaptionAreaOverlay() const { return openCaptionAreaOverlay_; }
  void setOpenCaptionAreaOverlay(QObject* overlay) { openCaptionAreaOverlay_ = overlay; }
  QObject* openCaptionPreviewLabel() const { return openCaptionPreviewLabel_; }
  void setOpenCaptionPreviewLabel(QObject* label) { openCaptionPreviewLabel_ = label; }

  bool layoutTrace() const { return layoutTrace_; }
  bool layoutSweep() const { return layoutSweep_; }

  const QBFilePtr& file() const { return file_; }
  void setFile(QBFilePtr file);
  qint64 currentCaptionPageIndex() const { return currentCaptionPageIndex_; }

  // Forgets the file, the page and line shown and everything prepared for layout.
  void reset();
  void resetCaptionFastHighlightTiming();

  void createAllCaptionPages();
  void applySpeakerNamesToLoadedCaptionPages();
  void observeSpeaker(const QBSpeakerPtr& speaker);
  void unobserveSpeaker(const QBSpeakerPtr& speaker);
  void recalculateCaptionStats();
  void updateWordMoveIndicators();
  void displayCaptionPageAtTime(const MediaTime& time, bool isForced);
  QBSpeakerRangePtr speakerRangeAtTime(qint64 milliseconds) const;
  bool isCustomCaptionPage(const QBCaptionPagePtr& page) const;
  void viewerResizedToVideoRect(const QRectF& rect);

  // Open captions.
  bool isCaptionTypeOpen() const;
  bool openCaptionAnimationPreviewUp() const { return openCaptionAnimationPreviewUp_; }
  void hideOpenCaptionAnimationPreviewRestoringPosition(bool restoringPosition);
  QBOpenCaptionTemplatePtr openCaptionTemplateWithUUID(const QString& uuid) const;
  QBOpenCaptionTemplatePtr defaultOpenCaptionTemplate() const;

 signals:
  // The page shown over the video changed, or must be drawn again.
  void captionDisplayChanged();

 private:
  AppState& ad_;
  QPointer<QObject> captionLayer_;
  QPointer<QObject> openCaptionLayer_;
  QPointer<QObject> openCaptionAreaOverlay_;
  QPointer<QObject> openCaptionPreviewLabel_;
  bool layoutTrace_ = false;
  bool layoutSweep_ = false;
  QBFilePtr file_;
  qint64 currentCaptionPageIndex_ = -1;
  qint64 currentCaptionLineIndex_ = -1;
  qint64 currentPageStartFrame_ = -1;
  qint64 currentPageEndFrame_ = -1;
  qint64 nextPageStartFrame_ = 0;
  bool openCaptionAnimationPreviewUp_ = false;
};
