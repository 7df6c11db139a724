#pragma once

// An open file with open captions over a transcript fixture, the captions manager and its open
// half, for the layout tests. Fonts are pinned by PinnedFonts.cpp.
#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "CaptionFixture.h"
#include "state/AppState.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBCaptionSettings.h"
#include "model/QBFile.h"
#include "model/QBOpenCaptionArea.h"
#include "opencaptions/OpenCaptionAreas.h"
#include "opencaptions/OpenCaptionSide.h"
#include "opencaptions/QBOpenCaptionTemplate.h"
#include "platform/system/UserDefaults.h"

class OpenLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.ini")));
    manager = std::make_unique<QBCaptionsManager>(state, *defaults);
    side = std::make_unique<OpenCaptionSide>(*manager);
    manager->setOpenLayoutEngine(side.get());
  }

  QBOpenCaptionLayoutEngine& engine() { return side->layoutEngine(); }

  // Installs a fixture (JSON) as the open file, with open captions in the Basic Lines style
  // without an outline and without shrink to fit, and prepares its words for layout.
  void install(const QByteArray& json) {
    QString error;
    auto parsed = captionfixture::parseFixture(json, &error);
    ASSERT_TRUE(parsed) << error.toStdString();
    fixture = *parsed;
    fixture.file->setCaptionType(QStringLiteral("open"));
    captionfixture::installFixture(state, fixture, manager->captionContext());
    manager->setFile(fixture.file);
    style = QBOpenCaptionTemplate::builtInTemplateWithUUID(QStringLiteral("open-basic-lines"));
    style->setOutlineWidth(0);
    style->setShrinkToFit(false);
    fixture.file->setOpenCaptionSettings(style);
    manager->prepareCaptionSourceWordsForLayout();
  }
  void installText(const QString& text, int maxLines = 2) {
    install(QStringLiteral(R"({"file": {"caption_type": "open", "frame_rate": 25}, "settings": {"max_lines_per_page": %1},
                              "word_ms": 300, "gap_ms": 0, "text": "%2"})")
                .arg(maxLines)
                .arg(text)
                .toUtf8());
  }

  // Makes the caption rect exactly `width` units wide (a centred custom area).
  void setLineBudget(double width) {
    const double fraction = width / (engine().frameWidth() * 0.98);
    auto area = std::make_shared<QBOpenCaptionArea>();
    area->setLeftInset((1 - fraction) / 2);
    area->setRightInset((1 - fraction) / 2);
    fixture.file->setCaptionArea(area);
  }
  // A budget that holds the first `count` words of the file with their gaps, and a little more.
  void fitWordsPerLine(int count) {
    double width = 0;
    for (int i = 0; i < count; ++i) width += engine().measuredWidthForWord(*fixture.words.at(i));
    setLineBudget(width + (count - 1) * engine().interWordGap() + 1);
  }

  // Every word of the file on exactly one page, in order.
  void expectEveryWordOnceInOrder(const std::vector<QBCaptionPagePtr>& pages) const {
    QList<QBWordPtr> seen;
    for (const auto& page : pages) seen.append(page->words());
    EXPECT_EQ(seen.size(), fixture.words.size());
    EXPECT_TRUE(seen == fixture.words);
  }

  std::vector<QBWordPtr> allWords() const { return {fixture.words.begin(), fixture.words.end()}; }

  // The batch laid out: pages separated by " / ", lines by " | ".
  QString layOut(const QString& prefix = QString()) {
    std::vector<QBCaptionPagePtr> pages;
    side->appendCaptionPagesForWords(allWords(), prefix, pages);
    laidOut = pages;
    return pagesText(pages);
  }
  static QString pagesText(const std::vector<QBCaptionPagePtr>& pages) {
    QStringList texts;
    for (const auto& page : pages) {
      QStringList lines;
      for (const auto& line : page->captionLines()) {
        QStringList words;
        for (const auto& word : line->words()) words << word->nameCaption();
        lines << (line->speakerName() + words.join(QLatin1Char(' ')));
      }
      texts << lines.join(QStringLiteral(" | "));
    }
    return texts.join(QStringLiteral(" / "));
  }

  QTemporaryDir dir;
  std::unique_ptr<UserDefaults> defaults;
  AppState state;
  std::unique_ptr<QBCaptionsManager> manager;
  std::unique_ptr<OpenCaptionSide> side;
  captionfixture::CaptionFixture fixture;
  QBOpenCaptionTemplatePtr style;
  std::vector<QBCaptionPagePtr> laidOut;
};
