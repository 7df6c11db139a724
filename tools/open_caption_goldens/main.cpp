// open_caption_goldens [--write <golden-dir>] [--sheet <png>]
//
// Draws every built-in open-caption style at its reviewed moments (see OpenCaptionGolden.h),
// compares each with the PNG of the same name in tests/opencaptions/golden, and says which
// differ. With --write it rewrites the PNGs (and removes those no longer drawn); with --sheet it
// writes a contact sheet of all the renders, to look at before the new PNGs are kept.

#include "OpenCaptionGolden.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>

#include <cstdlib>

namespace {

// Before the application object starts fontconfig: only the tests' pinned fonts.
const bool kFontsPinned = [] {
  setenv("FONTCONFIG_FILE", NIVORA_TEST_FONTS_CONF, 1);
  return true;
}();

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Draws the reviewed open-caption renders."));
  parser.addHelpOption();
  const QCommandLineOption write(QStringLiteral("write"), QStringLiteral("Rewrite the PNGs in this folder."),
                                 QStringLiteral("dir"));
  const QCommandLineOption compare(QStringLiteral("compare"), QStringLiteral("Compare with the PNGs in this folder."),
                                   QStringLiteral("dir"));
  const QCommandLineOption sheet(QStringLiteral("sheet"), QStringLiteral("Write a contact sheet to this PNG."),
                                 QStringLiteral("png"));
  parser.addOption(write);
  parser.addOption(compare);
  parser.addOption(sheet);
  parser.process(app);
  QTextStream out(stdout);
  QTextStream err(stderr);

  QString error;
  const std::vector<opencaptiongolden::Render> renders = opencaptiongolden::renders(&error);
  if (!error.isEmpty()) {
    err << error << "\n";
    return 1;
  }
  out << renders.size() << " renders\n";
  if (parser.isSet(compare)) {
    const QDir dir(parser.value(compare));
    for (const opencaptiongolden::Render& r : renders) {
      const opencaptiongolden::Difference d = opencaptiongolden::difference(r.image, QImage(dir.filePath(r.name)));
      if (!opencaptiongolden::withinTolerance(d))
        out << r.name << ": " << d.shareOff * 100 << " % off, at most " << d.largest << "\n";
    }
  }
  if (parser.isSet(write)) {
    QDir dir(parser.value(write));
    if (!dir.mkpath(QStringLiteral("."))) {
      err << "cannot make " << dir.path() << "\n";
      return 1;
    }
    QStringList stale = dir.entryList({QStringLiteral("*.png")}, QDir::Files);
    for (const opencaptiongolden::Render& r : renders) {
      stale.removeAll(r.name);
      if (!r.image.save(dir.filePath(r.name), "PNG", 0)) {  // the smallest files
        err << "cannot write " << dir.filePath(r.name) << "\n";
        return 1;
      }
    }
    for (const QString& name : stale) dir.remove(name);
  }
  if (parser.isSet(sheet)) {
    const QString path = parser.value(sheet);
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!opencaptiongolden::contactSheet(renders).save(path)) {
      err << "cannot write " << path << "\n";
      return 1;
    }
  }
  return 0;
}
