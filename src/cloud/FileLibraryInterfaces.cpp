#include "cloud/FileLibraryInterfaces.h"

#include "app/state/AppState.h"
#include "app/state/DefaultsKeys.h"
#include "opencaptions/OpenCaptionTemplateLookup.h"
#include "platform/system/UserDefaults.h"

#include <QDateTime>

namespace {

QList<QBOpenCaptionTemplatePtr> savedTemplates(const AppState& ad) {
  return QList<QBOpenCaptionTemplatePtr>(ad.openCaptionTemplatesUser().begin(), ad.openCaptionTemplatesUser().end());
}

}  // namespace

double SyncedTranscriptCache::systemNowSeconds() {
  return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

QBOpenCaptionTemplatePtr BuiltInOpenCaptionTemplateNames::openCaptionTemplateWithUUID(const QString& uuid) const {
  return opencaptions::openCaptionTemplateWithUUID(uuid, savedTemplates(ad_));
}

QBOpenCaptionTemplatePtr BuiltInOpenCaptionTemplateNames::defaultOpenCaptionTemplate() const {
  return opencaptions::defaultOpenCaptionTemplate(defaults_.stringForKey(DefaultsKeys::QBCaptionsDefaultOpenTemplateUUID),
                                                  savedTemplates(ad_));
}
