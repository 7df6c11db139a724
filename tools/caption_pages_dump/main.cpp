// caption_pages_dump <fixture.json> [--words-mode MODE] [--frame-rate RATE]
//
// Prints the pages a full caption build makes of a transcript fixture, in the form of the
// expected dumps beside the fixtures (tests/captions/fixtures/*.pages.txt). The options override
// the fixture's words mode ("clean", "verbatim") and frame rate ("25", "59.94", "none" ...).

#include "CaptionFixture.h"
#include "model/QBFile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Prints the pages of a full caption build of a fixture."));
  parser.addHelpOption();
  parser.addPositionalArgument(QStringLiteral("fixture"), QStringLiteral("A caption fixture (JSON)."));
  const QCommandLineOption wordsMode(QStringLiteral("words-mode"), QStringLiteral("The words mode."),
                                     QStringLiteral("mode"));
  const QCommandLineOption frameRate(QStringLiteral("frame-rate"), QStringLiteral("The video frame rate."),
                                     QStringLiteral("rate"));
  parser.addOption(wordsMode);
  parser.addOption(frameRate);
  parser.process(app);

  QTextStream err(stderr);
  if (parser.positionalArguments().size() != 1) {
    err << parser.helpText();
    return 2;
  }
  QString error;
  auto fixture = captionfixture::readFixtureFile(parser.positionalArguments().first(), &error);
  if (!fixture) {
    err << error << "\n";
    return 1;
  }
  if (parser.isSet(wordsMode)) fixture->file->setWordsMode(parser.value(wordsMode));
  if (parser.isSet(frameRate)) {
    const auto duration = captionfixture::frameDurationForRate(parser.value(frameRate));
    if (!duration) {
      err << "unknown frame rate " << parser.value(frameRate) << "\n";
      return 2;
    }
    fixture->file->setVideoFrameDuration(*duration);
  }
  QTextStream(stdout) << captionfixture::dumpFullBuild(*fixture);
  return 0;
}
