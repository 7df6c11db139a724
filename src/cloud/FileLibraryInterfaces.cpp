/*
 * Supplies the standard answers behind the interfaces that building file records relies on: a
 * clock in seconds, and template names. Both name queries use the same lookup over the user's
 * saved templates and differ on a miss, where one returns nothing and the other falls back to a
 * built-in name.
 */
#include "cloud/FileLibraryInterfaces.h"

#include "state/AppState.h"
#include "state/DefaultsKeys.h"
#include "opencaptions/OpenCaptionTemplateLookup.h"
#include "platform/system/UserDefaults.h"

#include "platform/system/MainQueue.h"

namespace {

// Copied anew for each query, so a name is looked up among the templates saved at that moment.
QList<QBOpenCaptionTemplatePtr> savedTemplates(const AppState& ad) {
  return QList<QBOpenCaptionTemplatePtr>(ad.openCaptionTemplatesUser().begin(), ad.openCaptionTemplatesUser().end());
}

}  // namespace

double SyncedTranscriptCache::systemNowSeconds() {
  // Dividing by 1000.0 keeps the fraction: 1500 milliseconds give 1.5 seconds.
  return static_cast<double>(MainQueue::now()) / 1000.0;
}

std::optional<QString> BuiltInOpenCaptionTemplateNames::openCaptionTemplateNameWithUUID(const QString& uuid) const {
  return opencaptions::openCaptionTemplateNameWithUUID(uuid, savedTemplates(ad_));
}

QString BuiltInOpenCaptionTemplateNames::defaultOpenCaptionTemplateName() const {
  // As the default template: the one the user default names, else Social Bro.
  return opencaptions::openCaptionTemplateNameWithUUID(
             defaults_.stringForKey(DefaultsKeys::QBCaptionsDefaultOpenTemplateUUID), savedTemplates(ad_))
      .value_or(QBOpenCaptionTemplate::builtInTemplateNameWithUUID(QBCaptionsDefaultOpenTemplateUUIDRegisteredValue));
}
