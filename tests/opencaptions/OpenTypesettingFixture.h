#pragma once

// Caption pages over a small fixture file, typeset and baked by a renderer on the manager's
// layout engine, in a bottom-centred caption area (pinned fonts).
#include "OpenLayoutFixture.h"

#include <QRawFont>

#include <cmath>

#include "opencaptions/QBOpenCaptionRenderer.h"

namespace opentypesetting {

const QByteArray kFile = R"({"file": {"caption_type": "open", "frame_rate": 25},
    "text": "Gazing jumpy quays glow bright. Many more words follow here."})";
constexpr double s = 40;
const QSizeF kFrame(1920, 1080);

}  // namespace opentypesetting

class OpenTypesettingTest : public OpenLayoutTest {
 protected:
  void SetUp() override {
    OpenLayoutTest::SetUp();
    install(opentypesetting::kFile);
    // Bottom-centred in an area with insets of 0.1 left and right, 0.5 top, 0.1 bottom.
    area = std::make_shared<QBOpenCaptionArea>();
    area->setTopInset(0.5);
    engine().setCaptionAreaOverride(area);
  }

  // A page whose lines hold the file's words at these indexes.
  QBCaptionPagePtr pageOf(const std::vector<std::vector<int>>& lineWords, const QString& prefix = QString()) {
    auto page = std::make_shared<QBCaptionPage>(manager->captionContext());
    for (const auto& indexes : lineWords) {
      auto line = std::make_shared<QBCaptionLine>(manager->captionContext());
      for (int i : indexes) line->words().append(fixture.words.at(i));
      page->captionLines().append(line);
    }
    if (!prefix.isEmpty()) page->captionLines().front()->setSpeakerName(prefix);
    return page;
  }

  std::vector<QBOpenRenderedLine> typeset(const QBCaptionPagePtr& page) {
    return QBOpenCaptionRenderer(engine()).renderedLinesForCaptionPage(*page, *style, opentypesetting::s,
                                                                        opentypesetting::kFrame);
  }

  // Half the regular face's x-height (cap height for upper case) at s.
  double referenceHalfHeight(bool uppercase) {
    const QRawFont raw = QRawFont::fromFont(engine().fontOfSize(QBOpenCaptionLayoutEngine::kMeasuringPixelSize, false, false));
    return 0.5 * (uppercase ? raw.capHeight() : raw.xHeight()) * opentypesetting::s /
           QBOpenCaptionLayoutEngine::kMeasuringPixelSize;
  }

  QBOpenCaptionAreaPtr area;
};
