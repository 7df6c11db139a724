#pragma once

#include "CaptionFixture.h"
#include "state/AppState.h"
#include "captions/QBCaptionsManager.h"
#include "opencaptions/OpenCaptionSide.h"
#include "platform/system/UserDefaults.h"

#include <QCommandLineOption>
#include <QString>
#include <QTemporaryDir>
#include <QTextStream>

#include <optional>
#include <vector>

// The open-caption layout of a whole transcript fixture, as text that reviewed expected dumps
// (fixtures/*.open.txt) hold: the fixture made an open-caption file in a built-in style, viewed
// at a viewer shape (height over width), every page built, each line with its measured width.
namespace openlayoutdump {

// A fixture made the open file with open captions in a style, at a viewer shape (height over
// width), with every page built.
struct OpenFixtureFile {
  OpenFixtureFile(const captionfixture::CaptionFixture& fixture, const QBOpenCaptionTemplatePtr& style,
                  double aspectMultiplier);
  std::vector<QBCaptionPagePtr> pages() const;

  QTemporaryDir dir;
  UserDefaults defaults;
  AppState state;
  QBCaptionsManager manager;
  OpenCaptionSide side;
};

// What the open-caption tools start from: a fixture file and the built-in style named by their
// "--template" option (templateOption(), Basic Lines by default).
struct ToolInput {
  captionfixture::CaptionFixture fixture;
  QBOpenCaptionTemplatePtr style;
};
QCommandLineOption templateOption();
// Reads both; on a failure writes why to `err`, sets `exitCode` (1 for the fixture, 2 for an
// unknown style) and returns nothing.
std::optional<ToolInput> readToolInput(const QString& fixturePath, const QString& styleUUID, QTextStream& err,
                                       int* exitCode);

// Block per page:
//   page 1  frames 0-20  lines 2
//     | Anna: Well. Um, so  [412.3]
QString dumpOpenLayout(const captionfixture::CaptionFixture& fixture, const QString& templateUUID,
                       double aspectMultiplier);

}  // namespace openlayoutdump
