/*
 * Builds the contents of the area pop-up and of its actions menu as plain lists, without touching
 * widgets. Both work from the saved areas passed in, and the preset uuid ties an entry or an
 * action to its area.
 */
#include "OpenCaptionAreaMenu.h"

#include "OpenCaptionAreas.h"
#include "model/QBOpenCaptionArea.h"

#include <QCoreApplication>
#include <algorithm>

namespace openCaptionAreaMenu {

std::vector<Item> popUpItems(double viewerAspectMultiplier, const std::vector<QBOpenCaptionAreaPtr>& savedAreas) {
  std::vector<Item> items;
  for (const auto& area : openCaptionArea::builtInAreasForAspectMultiplier(viewerAspectMultiplier)) {
    items.push_back({area->name(), area->presetUUID()});
  }
  if (!savedAreas.empty()) {
    // An item without a uuid counts as a separator.
    items.push_back({});
    for (const auto& area : savedAreas) {
      if (!area) continue;
      items.push_back({area->name().isEmpty() ? QStringLiteral(" ") : area->name(), area->presetUUID()});
    }
  }
  items.push_back({});
  items.push_back({QCoreApplication::translate("OpenCaptionStyle", "Custom"), QBOpenCaptionArea::customUUID()});
  return items;
}

QList<openCaptionStyle::MenuItem> actionItems(const QBOpenCaptionArea* area,
                                              const std::vector<QBOpenCaptionAreaPtr>& savedAreas) {
  const auto tr = [](const char* text) { return QCoreApplication::translate("OpenCaptionStyle", text); };
  if (!area || area->isBuiltIn()) return {};
  if (area->isCustom()) return {{tr("Save as New Area…"), kSaveAsNewArea}};
  // Matched by uuid, not by pointer, so a separate object for the same saved area still gets its
  // actions. Null entries are skipped.
  const bool saved = std::any_of(savedAreas.begin(), savedAreas.end(), [area](const QBOpenCaptionAreaPtr& s) {
    return s && s->presetUUID() == area->presetUUID();
  });
  if (!saved) return {};
  return {{tr("Rename Area…"), kRenameArea}, {tr("Delete Area…"), kDeleteArea}};
}

}  // namespace openCaptionAreaMenu
