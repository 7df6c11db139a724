// open_caption_export <media> <fixture.json> <out> [--template UUID] [--kind burned|alpha|png]
//
// Lays a transcript fixture out as open captions in a built-in style over a media file and
// exports them: the video with the captions burned in (MPEG-4), the captions alone with alpha
// (QuickTime), or a PNG sequence (a folder). Prints the exporter's summary line and, on a
// failure, its error; exits 0 on success. With FONTCONFIG_FILE=tests/opencaptions/fonts.conf the
// tool sees the fonts the tests see.

#include "OpenLayoutDump.h"
#include "model/QBCaptionPage.h"
#include "model/QBFile.h"
#include "opencaptions/QBOpenCaptionTemplate.h"
#include "opencaptions/QBOpenCaptionVideoExporter.h"
#include "platform/media/MediaAsset.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QTextStream>
#include <QTimer>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Exports the open captions of a transcript fixture over a media file."));
  parser.addHelpOption();
  parser.addPositionalArgument(QStringLiteral("media"), QStringLiteral("The media file."));
  parser.addPositionalArgument(QStringLiteral("fixture"), QStringLiteral("A caption fixture (JSON)."));
  parser.addPositionalArgument(QStringLiteral("out"), QStringLiteral("The movie file or the PNG folder."));
  const QCommandLineOption style = openlayoutdump::templateOption();
  const QCommandLineOption kindOption(QStringLiteral("kind"), QStringLiteral("burned, alpha or png."),
                                      QStringLiteral("kind"), QStringLiteral("burned"));
  parser.addOption(style);
  parser.addOption(kindOption);
  parser.process(app);

  QTextStream err(stderr);
  const QStringList args = parser.positionalArguments();
  const QString kindName = parser.value(kindOption);
  const QHash<QString, QBOpenCaptionExportKind> kinds = {{QStringLiteral("burned"), QBOpenCaptionExportKind::BurnedIn},
                                                         {QStringLiteral("alpha"), QBOpenCaptionExportKind::CaptionsOnly},
                                                         {QStringLiteral("png"), QBOpenCaptionExportKind::PngSequence}};
  if (args.size() != 3 || !kinds.contains(kindName)) {
    err << parser.helpText();
    return 2;
  }
  int exitCode = 0;
  auto input = openlayoutdump::readToolInput(args[1], parser.value(style), err, &exitCode);
  if (!input) return exitCode;
  captionfixture::CaptionFixture& fixture = input->fixture;
  const QBOpenCaptionTemplatePtr& chosen = input->style;
  const MediaAssetPtr asset = MediaAsset::assetWithPath(args[0]);
  const QSizeF frame = QBOpenCaptionVideoExporter::frameSizeForAsset(asset.get());
  if (frame.width() < 2 || frame.height() < 2) {
    err << "no usable video in " << args[0] << "\n";
    return 1;
  }
  // The file plays on the media's generated frame clock, as playback sets it up without one of its own.
  fixture.file->setAsset(asset);
  fixture.file->setVideoFrameDuration(QBOpenCaptionVideoExporter::generatedFrameDurationForAsset(*asset));
  openlayoutdump::OpenFixtureFile open(fixture, chosen, frame.height() / frame.width());
  open.manager.recalculateCaptionStats();

  QBOpenCaptionVideoExporter exporter(open.manager);
  int status = -1;
  exporter.exportKind(kinds.value(kindName), args[2], {}, [&](bool success, const QBOpenCaptionExportError& e) {
    if (!success) err << "export failed: " << e.domain << " " << e.code << ": " << e.description << "\n";
    status = success ? 0 : 1;
    app.quit();
  });
  // A snapshot that fails has completed already.
  if (status < 0) app.exec();
  return status == 0 ? 0 : 1;
}
