#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "QBOpenCaptionTemplate.h"
#include "state/DefaultsKeys.h"  // the default template's registered value

// Finding templates by uuid among the built-ins and the user's saved templates, and the default
// template of new open-caption files. The caption manager answers its own questions with these,
// reading the user default and the signed-in user's list itself.


namespace opencaptions {

// The first saved template with exactly that uuid, the listed object itself; null for an empty
// uuid or no match.
QBOpenCaptionTemplatePtr savedOpenCaptionTemplateWithUUID(const QString& uuid,
                                                          const QList<QBOpenCaptionTemplatePtr>& savedTemplates);

// The built-in with that uuid (a new template), else a copy of the first saved template with
// exactly that uuid, else null. An empty uuid finds nothing.
QBOpenCaptionTemplatePtr openCaptionTemplateWithUUID(const QString& uuid,
                                                     const QList<QBOpenCaptionTemplatePtr>& savedTemplates);

// The name of the template openCaptionTemplateWithUUID finds, without making or copying it; no
// value when it finds none.
std::optional<QString> openCaptionTemplateNameWithUUID(const QString& uuid,
                                                       const QList<QBOpenCaptionTemplatePtr>& savedTemplates);

// The template that `defaultUUID` names, or the first built-in (Social Bro) when none has it, for
// example after the user deleted the saved template that was the default.
QBOpenCaptionTemplatePtr defaultOpenCaptionTemplate(const QString& defaultUUID,
                                                    const QList<QBOpenCaptionTemplatePtr>& savedTemplates);

}  // namespace opencaptions
