#pragma once

#include "OpenCaptionStyleControlTable.h"
#include "model/QBModelFwd.h"

#include <QString>
#include <vector>

// What the style panel's caption-area pop-up and its actions pull-down offer: the built-in areas
// for the viewer's shape, the user's saved areas and the custom area, and the actions of the area
// shown.
namespace openCaptionAreaMenu {

// One pop-up item: its title and the preset uuid it stands for; separators have neither.
struct Item {
  QString title;
  QString uuid;
  bool isSeparator() const { return uuid.isEmpty(); }
};

// The built-ins for the viewer's height-over-width, then (when there are any) a separator and the
// saved areas in their order (an empty name shows as " "), then a separator and "Custom". Every
// area keeps its own item, keyed by uuid, also when titles repeat: a pop-up that kept one item per
// title would make an area named like another impossible to choose.
std::vector<Item> popUpItems(double viewerAspectMultiplier, const std::vector<QBOpenCaptionAreaPtr>& savedAreas);

// Tags of the area actions.
inline constexpr qint64 kSaveAsNewArea = 1;
inline constexpr qint64 kRenameArea = 4;
inline constexpr qint64 kDeleteArea = 5;

// The actions for the area shown: "Save as New Area…" for the custom area, "Rename Area…" and
// "Delete Area…" for a saved area, none for a built-in or an area no saved area matches (one
// deleted on another computer). The pull-down is enabled exactly when there is one.
QList<openCaptionStyle::MenuItem> actionItems(const QBOpenCaptionArea* area,
                                              const std::vector<QBOpenCaptionAreaPtr>& savedAreas);

}  // namespace openCaptionAreaMenu
