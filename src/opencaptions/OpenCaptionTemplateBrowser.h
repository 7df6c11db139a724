#pragma once

#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

#include "model/QBModelFwd.h"

class QBCaptionsManager;

// The template browser's decisions without a view: its list (the user's templates first, then the
// built-ins), the display-type filter and its stored value, which thumbnail the pointer is over,
// the rings, the sample captions and the thumbnails themselves.
namespace openCaptionTemplateBrowser {

inline constexpr const char* kFilterKey = "QBOpenCaptionTemplateBrowserFilter";
inline constexpr qint64 kFilterAll = -1;
// The thumbnail's size in points (width x 10/31), drawn at twice that in pixels: 640 x 206.
inline constexpr double kThumbnailWidth = 320;
inline constexpr double kThumbnailHeight = 103.2258064516129;
inline constexpr double kThumbnailAspect = 0.3225806451612903;
inline constexpr double kGap = 8;

struct Entry {
  QBOpenCaptionTemplatePtr style;
  bool saved = false;  // one of the user's own: it carries corner marks
};

// Copies of the user's saved templates (already in name order), then the 24 built-ins in their
// browser order.
std::vector<Entry> entries(const std::vector<QBOpenCaptionTemplatePtr>& savedTemplates);

// The filter a stored value selects: its tag when it is a number naming an item (-1 All, 0 Lines,
// 1 Words), else All.
qint64 filterFromStoredValue(const QVariant& stored);
bool isShown(qint64 displayType, qint64 filter);

// One visible thumbnail in list order, its edges in the list's coordinates, y growing downwards.
struct Cell {
  double top = 0;
  double bottom = 0;
  qint64 tag = -1;
};
// The thumbnail whose band holds the height y: each band reaches halfway into the gaps to its
// neighbours (the first ends at its own top, the last at its own bottom), including its lower
// boundary and excluding its upper one. The horizontal position plays no part. -1 for none.
qint64 cellIndexAtY(double y, const std::vector<Cell>& visibleCells);

enum class Ring { None, Brand, Hover };
struct RingState {
  double width = 0;
  Ring ring = Ring::None;
};
// The ring of the thumbnail at `index`: the hover ring on the hovered one, the brand ring on the
// current template's (none while the file's template is modified: no thumbnail is current).
RingState ringFor(qint64 index, const QString& uuid, const QString& currentUUID, bool currentModified,
                  qint64 hoveredIndex);

// The sample caption's words: "Captions!" for Words, "Great captions start here." otherwise.
QStringList sampleWordTexts(qint64 displayType);
// A caption page of one line holding the sample words, 400 ms each, the last ending at 0.
QBCaptionPagePtr samplePageForDisplayType(QBCaptionsManager& manager, qint64 displayType);

// The thumbnail of a template at a size in points, drawn at twice the size in pixels: the sample
// caption at text size 0.2 (shrink to fit, fixed size, no fill) in the 16:9 area of a 640 x 360
// frame, on mid grey, its block centred vertically. Null when the size is under a pixel.
QImage thumbnailForTemplate(QBCaptionsManager& manager, const QBOpenCaptionTemplate& style,
                            QSizeF points = QSizeF(kThumbnailWidth, kThumbnailHeight));

}  // namespace openCaptionTemplateBrowser
