// A run with the real conversion over damaged and good media: each bad file gets its alert and
// stays pending while the run goes on to send the rest.
#include "ProcessorFixtures.h"
#include "intake/IntakeController.h"
#include "cloud/MediaFileHelpers.h"
#include "model/QBMediaFile.h"

#include <QProcess>

using namespace processorfixtures;
using testsupport::waitUntil;

namespace {

class FileProcessorMedia : public Processor {
 protected:
  QString generate(const QString& name, const QStringList& args) {
    const QString path = dir.filePath(name);
    QProcess p;
    // The output path goes last, so args hold just the inputs and encoding options. A failing
    // ffmpeg is reported with its error text, but the path is still returned because EXPECT does
    // not end the function.
    p.start("ffmpeg", QStringList{"-v", "error", "-y"} + args + QStringList{path});
    EXPECT_TRUE(p.waitForFinished(120000) && p.exitCode() == 0) << p.readAllStandardError().constData();
    return path;
  }
  // A pending file of the list made as the import makes it.
  QBFilePendingPtr addMedia(const QString& path) {
    // The last suffix is dropped, so cut.mp4 is listed as "cut"; the names expected below depend
    // on this.
    const QBFilePendingPtr p = addPending(QFileInfo(path).completeBaseName());
    const MediaAssetPtr asset = MediaAsset::assetWithPath(path);
    p->setAsset(asset);
    p->setMediaFiles({intake.createMediaFileFromAsset(asset)});
    // The status is taken while the file is still on disk, so gone.wav enters the run with a
    // status older than its removal.
    MediaFileHelpers::getMediaFilesOnlineStatus(p->mediaFiles());
    p->setFileType(p->mediaFiles().first()->hasVideo() ? 1 : 0);
    return p;
  }
  IntakeController intake{ad};
  MediaAudioConverter media;
};

}  // namespace

TEST_F(FileProcessorMedia, BadFilesAreAlertedAndKeptWhileTheOthersAreSent) {
  const QString good = generate("good.wav", {"-f", "lavfi", "-i", "sine=f=440:d=3:sample_rate=48000", "-ac", "2"});
  // With faststart the movie's index comes before its media data, so the first half kept below
  // still has its index but lacks the later samples.
  const QString whole = generate("whole.mp4", {"-f", "lavfi", "-i", "testsrc=s=64x48:r=25:d=8", "-f", "lavfi", "-i",
                                               "anoisesrc=d=8:r=48000", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac",
                                               "-movflags", "+faststart", "-shortest"});
  QFile in(whole);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  const QString cut = dir.filePath("cut.mp4");
  {
    // The inner scope closes the file, which flushes its bytes before addMedia opens it.
    QFile out(cut);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(in.readAll().left(in.size() / 2));
  }
  const QString gone = dir.filePath("gone.wav");
  ASSERT_TRUE(QFile::copy(good, gone));

  processor->setConverter(&media);
  addMedia(cut);
  addMedia(gone);
  const QBFilePendingPtr sent = addMedia(good);
  // Removed after its asset was made and before the run starts, so the loss meets the conversion
  // and not the setup.
  QFile::remove(gone);
  transcribe();
  ASSERT_TRUE(waitUntil([&] { return !processor->isProcessing(); }, 120000));

  ASSERT_EQ(shown.alerts.size(), 2u);
  for (const auto& alert : shown.alerts) EXPECT_FALSE(alert.message.isEmpty());
  // The two bad files were queued ahead of the good one, so "good" is sent only if the run goes on
  // past both failures.
  EXPECT_EQ(pendingNames(), (std::vector<QString>{"cut", "gone"}));
  EXPECT_EQ(shown.removed, std::vector<QString>{"good"});
  EXPECT_EQ(uploader.putAddresses.size(), 1u);
  ASSERT_TRUE(writesSettled());
  EXPECT_EQ(stored("files/" + sent->uuid() + "/status").toInt(), 10);
  // Failed conversions must not leave partial output behind either.
  EXPECT_TRUE(QDir(processor->outputFolder()).entryList(QDir::Files).isEmpty());
}

TEST_F(FileProcessorMedia, AConversionWithoutOneAudioPacketIsAlertedNotSent) {
  const QString good = generate("good.wav", {"-f", "lavfi", "-i", "sine=f=440:d=1:sample_rate=48000"});
  // A WAV file whose data chunk holds nothing: it opens, and its conversion writes headers alone.
  const QString empty = dir.filePath("empty.wav");
  {
    QFile out(empty);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray::fromHex("52494646240000005741564566" "6d74201000000001000100401f0000803e00000200100064617461"
                                  "00000000"));
  }
  processor->setConverter(&media);
  const QBFilePendingPtr nothing = addMedia(empty);
  // Queued second, so it is reached only after the empty file has failed.
  const QBFilePendingPtr sent = addMedia(good);
  transcribe();
  ASSERT_TRUE(waitUntil([&] { return !processor->isProcessing(); }, 120000));

  ASSERT_EQ(shown.alerts.size(), 1u);
  EXPECT_EQ(shown.alerts[0].message, "Conversion to audio file failed");
  EXPECT_EQ(shown.alerts[0].informative, "Please contact Nivora support for assistance.");
  EXPECT_EQ(pendingNames(), std::vector<QString>{"empty"});
  EXPECT_EQ(uploader.putAddresses.size(), 1u);
  ASSERT_TRUE(writesSettled());
  // A file refused at conversion never gets a record under "files".
  EXPECT_TRUE(stored("files/" + nothing->uuid()).isNull());
  EXPECT_EQ(stored("files/" + sent->uuid() + "/status").toInt(), 10);
  EXPECT_TRUE(QDir(processor->outputFolder()).entryList(QDir::Files).isEmpty());
}
