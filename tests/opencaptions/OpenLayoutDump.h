#pragma once

#include "CaptionFixture.h"

#include <QString>

// The open-caption layout of a whole transcript fixture, as text that reviewed expected dumps
// (fixtures/*.open.txt) hold: the fixture made an open-caption file in a built-in style, viewed
// at a viewer shape (height over width), every page built, each line with its measured width.
namespace openlayoutdump {

// Block per page:
//   page 1  frames 0-20  lines 2
//     | Anna: Well. Um, so  [412.3]
QString dumpOpenLayout(const captionfixture::CaptionFixture& fixture, const QString& templateUUID,
                       double aspectMultiplier);

}  // namespace openlayoutdump
