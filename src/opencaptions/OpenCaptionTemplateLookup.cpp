/*
 * Resolves a template uuid to a template or its name, asking the built-ins before the saved list.
 * The functions build on one another: the saved-list search serves both the template and the name
 * lookup, and the default lookup adds a fallback to the template lookup.
 */
#include "OpenCaptionTemplateLookup.h"

namespace opencaptions {

QBOpenCaptionTemplatePtr savedOpenCaptionTemplateWithUUID(const QString& uuid,
                                                          const QList<QBOpenCaptionTemplatePtr>& savedTemplates) {
  if (uuid.isEmpty()) return nullptr;
  // Null entries in the list are passed over.
  for (const auto& saved : savedTemplates)
    if (saved && saved->uuid() == uuid) return saved;
  return nullptr;
}

QBOpenCaptionTemplatePtr openCaptionTemplateWithUUID(const QString& uuid,
                                                     const QList<QBOpenCaptionTemplatePtr>& savedTemplates) {
  if (uuid.isEmpty()) return nullptr;
  // A built-in wins over a saved template with the same uuid. The name lookup below keeps this
  // order so that both describe the same template.
  if (auto builtIn = QBOpenCaptionTemplate::builtInTemplateWithUUID(uuid)) return builtIn;
  if (const auto saved = savedOpenCaptionTemplateWithUUID(uuid, savedTemplates)) return saved->copy();
  return nullptr;
}

std::optional<QString> openCaptionTemplateNameWithUUID(const QString& uuid,
                                                       const QList<QBOpenCaptionTemplatePtr>& savedTemplates) {
  // Tests for null, not empty: a built-in with an empty name would still count as found.
  if (const QString builtIn = QBOpenCaptionTemplate::builtInTemplateNameWithUUID(uuid); !builtIn.isNull()) {
    return builtIn;
  }
  if (const auto saved = savedOpenCaptionTemplateWithUUID(uuid, savedTemplates)) return saved->name();
  return std::nullopt;
}

QBOpenCaptionTemplatePtr defaultOpenCaptionTemplate(const QString& defaultUUID,
                                                    const QList<QBOpenCaptionTemplatePtr>& savedTemplates) {
  // An empty default uuid also ends in the fallback, since the lookup finds nothing for it.
  if (auto found = openCaptionTemplateWithUUID(defaultUUID, savedTemplates)) return found;
  return QBOpenCaptionTemplate::socialBroTemplate();
}

}  // namespace opencaptions
