#include "OpenCaptionStyleController.h"

#include "captions/CaptionsModeRules.h"
#include "platform/system/UserDefaults.h"

#include <QVariant>

void OpenCaptionStyleController::captionShowOverlayChanged(QObject* sender) {
  if (!sender || !defaults_) return;
  defaults_->setBool(QString::fromLatin1(captionsmode::kOpenCaptionShowOverlayKey), sender->property("checked").toBool());
  if (refreshPanel_) refreshPanel_();
}

#include "moc_OpenCaptionStyleController.cpp"
