// open_caption_bake_dump <fixture.json> <out-dir> [--template UUID] [--page N] [--size WxH]
//
// Lays a transcript fixture out as open captions in a built-in style, bakes one page at a frame
// size and writes what the bake holds: ink-K-face.png and ink-K-outline.png (the grey masks) and
// bake.txt (font size, every ink's word, line, mask and pill rectangles and resting transform,
// the line pills, the text block and the caption pill). Rectangles are x y width height in frame
// pixels with y up. With FONTCONFIG_FILE=tests/opencaptions/fonts.conf the tool sees the fonts
// the tests see.

#include "OpenLayoutDump.h"
#include "model/QBCaptionPage.h"
#include "opencaptions/QBOpenCaptionTemplate.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTextStream>

namespace {

QString rectText(const QRectF& r) {
  if (r.isNull()) return QStringLiteral("null");
  return QStringLiteral("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QString transformText(const QTransform& t) {
  return QStringLiteral("[%1 %2 %3 %4 %5 %6]")
      .arg(t.m11(), 0, 'f', 4)
      .arg(t.m12(), 0, 'f', 4)
      .arg(t.m21(), 0, 'f', 4)
      .arg(t.m22(), 0, 'f', 4)
      .arg(t.dx(), 0, 'f', 2)
      .arg(t.dy(), 0, 'f', 2);
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Writes the bake of one open-caption page."));
  parser.addHelpOption();
  parser.addPositionalArgument(QStringLiteral("fixture"), QStringLiteral("A caption fixture (JSON)."));
  parser.addPositionalArgument(QStringLiteral("out"), QStringLiteral("The folder to write into."));
  const QCommandLineOption style = openlayoutdump::templateOption();
  const QCommandLineOption pageOption(QStringLiteral("page"), QStringLiteral("The page, from 1."),
                                      QStringLiteral("n"), QStringLiteral("1"));
  const QCommandLineOption sizeOption(QStringLiteral("size"), QStringLiteral("The frame size in pixels."),
                                      QStringLiteral("WxH"), QStringLiteral("1920x1080"));
  parser.addOption(style);
  parser.addOption(pageOption);
  parser.addOption(sizeOption);
  parser.process(app);

  QTextStream err(stderr);
  const QStringList args = parser.positionalArguments();
  const QStringList size = parser.value(sizeOption).split(QLatin1Char('x'));
  bool okPage = false;
  const int pageNumber = parser.value(pageOption).toInt(&okPage);
  if (args.size() != 2 || size.size() != 2 || !okPage) {
    err << parser.helpText();
    return 2;
  }
  int exitCode = 0;
  const auto input = openlayoutdump::readToolInput(args[0], parser.value(style), err, &exitCode);
  if (!input) return exitCode;
  const QSizeF frame(size[0].toDouble(), size[1].toDouble());
  const QBOpenCaptionTemplatePtr& chosen = input->style;
  const openlayoutdump::OpenFixtureFile open(input->fixture, chosen, frame.height() / frame.width());
  const auto pages = open.pages();
  if (pageNumber < 1 || pageNumber > static_cast<int>(pages.size())) {
    err << "the fixture has " << pages.size() << " pages\n";
    return 2;
  }
  const QBOpenCaptionPageBakePtr bake = open.side.openRenderer().bakeCaptionPage(*pages[pageNumber - 1], *chosen, frame);
  if (!bake) {
    err << "the page gives no bake\n";
    return 1;
  }

  const QDir out(args[1]);
  if (!out.mkpath(QStringLiteral("."))) {
    err << "cannot make " << args[1] << "\n";
    return 1;
  }
  QFile text(out.filePath(QStringLiteral("bake.txt")));
  if (!text.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    err << "cannot write " << text.fileName() << "\n";
    return 1;
  }
  QTextStream t(&text);
  t << "page " << bake->pageUUID << "  frame " << frame.width() << "x" << frame.height() << "  font size "
    << bake->fontSize << "\n";
  for (size_t i = 0; i < bake->inks.size(); ++i) {
    const QBOpenCaptionBakedInk& ink = bake->inks[i];
    t << "ink " << i << "  word " << (ink.wordUUID.isEmpty() ? QStringLiteral("-") : ink.wordUUID) << "  line "
      << ink.lineIndex << "  mask " << rectText(ink.maskRect) << "  pill " << rectText(ink.pillRect) << "  rest "
      << transformText(ink.restingTransform) << "\n";
    ink.faceMask.save(out.filePath(QStringLiteral("ink-%1-face.png").arg(i)));
    if (!ink.outlineMask.isNull()) ink.outlineMask.save(out.filePath(QStringLiteral("ink-%1-outline.png").arg(i)));
  }
  for (size_t n = 0; n < bake->linePillRects.size(); ++n) t << "line pill " << n << "  " << rectText(bake->linePillRects[n]) << "\n";
  t << "text block " << rectText(bake->textBlockRect) << "\n";
  t << "caption pill " << rectText(bake->captionPillRect) << "\n";
  return 0;
}
