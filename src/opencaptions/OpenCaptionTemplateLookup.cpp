#include "OpenCaptionTemplateLookup.h"

namespace opencaptions {

QBOpenCaptionTemplatePtr openCaptionTemplateWithUUID(const QString& uuid,
                                                     const QList<QBOpenCaptionTemplatePtr>& savedTemplates) {
  if (uuid.isEmpty()) return nullptr;
  if (auto builtIn = QBOpenCaptionTemplate::builtInTemplateWithUUID(uuid)) return builtIn;
  for (const auto& saved : savedTemplates)
    if (saved && saved->uuid() == uuid) return saved->copy();
  return nullptr;
}

QBOpenCaptionTemplatePtr defaultOpenCaptionTemplate(const QString& defaultUUID,
                                                    const QList<QBOpenCaptionTemplatePtr>& savedTemplates) {
  if (auto found = openCaptionTemplateWithUUID(defaultUUID, savedTemplates)) return found;
  return QBOpenCaptionTemplate::socialBroTemplate();
}

}  // namespace opencaptions
