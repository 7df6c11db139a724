/*
 * Lays out a transcript fixture as open captions in a built-in style and prints the result as
 * text. The fixture and style are looked up first, so a tool can stop with an exit code before any
 * layout. Constructing OpenFixtureFile then does all the work, and the dump only reads the
 * finished pages from its state and measures their lines with its engine.
 */
#include "OpenLayoutDump.h"

#include "state/AppState.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBFile.h"
#include "opencaptions/OpenCaptionSide.h"
#include "opencaptions/QBOpenCaptionTemplate.h"
#include "platform/system/UserDefaults.h"

#include <QStringList>
#include <QTemporaryDir>

namespace openlayoutdump {

QCommandLineOption templateOption() {
  return {QStringLiteral("template"), QStringLiteral("A built-in style's uuid."), QStringLiteral("uuid"),
          QStringLiteral("open-basic-lines")};
}

// The fixture is read first, so if both inputs are bad the exit code is 1. On success `exitCode`
// is left untouched, so the caller must have set it.
std::optional<ToolInput> readToolInput(const QString& fixturePath, const QString& styleUUID, QTextStream& err,
                                       int* exitCode) {
  QString error;
  auto fixture = captionfixture::readFixtureFile(fixturePath, &error);
  if (!fixture) {
    err << error << "\n";
    *exitCode = 1;
    return std::nullopt;
  }
  QBOpenCaptionTemplatePtr style = QBOpenCaptionTemplate::builtInTemplateWithUUID(styleUUID);
  if (!style) {
    err << "no built-in style " << styleUUID << "\n";
    *exitCode = 2;
    return std::nullopt;
  }
  return ToolInput{std::move(*fixture), std::move(style)};
}

OpenFixtureFile::OpenFixtureFile(const captionfixture::CaptionFixture& fixture, const QBOpenCaptionTemplatePtr& style,
                                 double aspectMultiplier)
    : defaults(dir.filePath(QStringLiteral("defaults.ini"))), manager(state, defaults), side(manager) {
  // The engine, style and viewer shape are all in place before the pages are built at the end. The
  // setters write through `fixture.file`, so the caller's fixture keeps the open type and this
  // style afterwards.
  manager.setOpenLayoutEngine(&side);
  captionfixture::installFixture(state, fixture, manager.captionContext());
  fixture.file->setCaptionType(QStringLiteral("open"));
  fixture.file->setOpenCaptionSettings(style);
  state.setViewerAspectMultiplier(aspectMultiplier);
  manager.setFile(fixture.file);
  manager.createAllCaptionPages();
}

std::vector<QBCaptionPagePtr> OpenFixtureFile::pages() const {
  // With no pages in the state this is an empty list, and the dump is then just its budget line.
  return state.captionPages().value_or(std::vector<QBCaptionPagePtr>{});
}

QString dumpOpenLayout(const captionfixture::CaptionFixture& fixture, const QString& templateUUID,
                       double aspectMultiplier) {
  OpenFixtureFile open(fixture, QBOpenCaptionTemplate::builtInTemplateWithUUID(templateUUID), aspectMultiplier);
  QBOpenCaptionLayoutEngine& engine = open.side.layoutEngine();
  QStringList out;
  out << QStringLiteral("budget %1").arg(engine.lineBudget(), 0, 'f', 1);
  const auto pages = open.pages();
  for (size_t p = 0; p < pages.size(); ++p) {
    const QBCaptionPagePtr& page = pages[p];
    out << QStringLiteral("page %1  frames %2-%3  lines %4")
               .arg(p + 1)
               .arg(page->startFrame())
               .arg(page->endFrame())
               .arg(page->captionLines().size());
    for (const auto& line : page->captionLines()) {
      QStringList words;
      for (const auto& word : line->words()) words << engine.displayTextForWord(*word);
      // The speaker name is measured along with the words, so the bracketed width covers the whole
      // printed line; 412.34 prints as 412.3.
      out << QStringLiteral("  | %1%2  [%3]")
                 .arg(line->speakerName(), words.join(QLatin1Char(' ')))
                 .arg(engine.measuredWidthForWords(line->words(), line->speakerName()), 0, 'f', 1);
    }
  }
  // join only separates lines, so the last one gets its newline here.
  return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

}  // namespace openlayoutdump
