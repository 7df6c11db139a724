/*
 * Handles two panel actions: the overlay checkbox is written to a user default and a refresh
 * follows, and a template choice is passed on by its number; a missing sender or target ends
 * either quietly.
 */
#include "OpenCaptionStyleController.h"

#include "captions/CaptionsModeRules.h"
#include "opencaptions/OpenCaptionTemplateActions.h"
#include "platform/system/UserDefaults.h"

#include <QAction>
#include <QVariant>

void OpenCaptionStyleController::captionShowOverlayChanged(QObject* sender) {
  if (!sender || !defaults_) return;
  defaults_->setBool(QString::fromLatin1(captionsmode::kOpenCaptionShowOverlayKey), sender->property("checked").toBool());
  // Runs after the write, so a refresh that reads the default finds the new state.
  if (refreshPanel_) refreshPanel_();
}

void OpenCaptionStyleController::openCaptionTemplateActionSelected(QObject* sender) {
  if (!sender || !templateActions_) return;
  const auto* item = qobject_cast<QAction*>(sender);
  templateActions_->openCaptionTemplateActionSelected(item ? item->data().toLongLong() : sender->property("tag").toLongLong());
}

#include "moc_OpenCaptionStyleController.cpp"
