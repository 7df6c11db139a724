// open_caption_layout_dump <fixture.json> [--template UUID] [--aspect MULTIPLIER]
//
// Prints the open-caption layout of a transcript fixture in the form of the expected dumps of
// tests/opencaptions/fixtures/*.open.txt: every page of a full build, each line with its width in
// virtual units. Widths depend on the installed fonts; with
// FONTCONFIG_FILE=tests/opencaptions/fonts.conf the tool sees the fonts the tests see.

#include "OpenLayoutDump.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QTextStream>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Prints the open-caption layout of a fixture."));
  parser.addHelpOption();
  parser.addPositionalArgument(QStringLiteral("fixture"), QStringLiteral("A caption fixture (JSON)."));
  const QCommandLineOption style = openlayoutdump::templateOption();
  const QCommandLineOption aspect(QStringLiteral("aspect"), QStringLiteral("The viewer's height over its width."),
                                  QStringLiteral("multiplier"), QStringLiteral("0.5625"));
  parser.addOption(style);
  parser.addOption(aspect);
  parser.process(app);

  QTextStream err(stderr);
  if (parser.positionalArguments().size() != 1) {
    err << parser.helpText();
    return 2;
  }
  QString error;
  const auto fixture = captionfixture::readFixtureFile(parser.positionalArguments().first(), &error);
  if (!fixture) {
    err << error << "\n";
    return 1;
  }
  bool ok = false;
  const double multiplier = parser.value(aspect).toDouble(&ok);
  if (!ok) {
    err << "not a number: " << parser.value(aspect) << "\n";
    return 2;
  }
  QTextStream(stdout) << openlayoutdump::dumpOpenLayout(*fixture, parser.value(style), multiplier);
  return 0;
}
