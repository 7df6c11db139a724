#include "platform/media/SpeechAudio.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kUnreadable = QStringLiteral("The uploaded audio could not be read.");

// A 440 Hz stereo tone of `seconds` at 44.1 kHz in the given container (AAC in MPEG-4 unless told).
bool makeTone(const QString& path, double seconds, const QStringList& codec = {QStringLiteral("-c:a"), QStringLiteral("aac")}) {
  QProcess ffmpeg;
  ffmpeg.start(QStringLiteral("ffmpeg"),
               QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                           QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds),
                           QStringLiteral("-ac"), QStringLiteral("2")} +
                   codec + QStringList{path});
  return ffmpeg.waitForFinished(120000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every sample of `reader`; the largest block it handed out in `*largest`, their number in `*blocks`.
std::vector<float> readAll(SpeechAudioReader& reader, size_t* largest, int* blocks = nullptr) {
  std::vector<float> all;
  std::vector<float> block;
  *largest = 0;
  for (int count = 0;; ++count) {
    if (!reader.read(block)) {
      if (blocks) *blocks = count;
      return all;
    }
    *largest = std::max(*largest, block.size());
    all.insert(all.end(), block.begin(), block.end());
  }
}

}  // namespace

TEST(SpeechAudio, UploadsBecome16kMonoBlocksAndBadFilesSayWhy) {
  QTemporaryDir dir;
  // 1.5 s of a 440 Hz stereo tone at 44.1 kHz as AAC in MPEG-4, as the application uploads it.
  const QString m4a = dir.filePath(QStringLiteral("tone.m4a"));
  ASSERT_TRUE(makeTone(m4a, 1.5));

  QString error;
  const std::unique_ptr<SpeechAudioReader> reader = SpeechAudioReader::openUpload(m4a, &error);
  ASSERT_TRUE(reader) << error.toStdString();
  EXPECT_NEAR(double(reader->statedDurationMs()), 1500, 50);
  size_t largest = 0;
  const std::vector<float> samples = readAll(*reader, &largest);
  EXPECT_TRUE(reader->error().isEmpty());
  EXPECT_NEAR(double(samples.size()), 1.5 * 16000, 0.05 * 16000);
  EXPECT_LE(largest, size_t(SpeechAudioReader::kBlockSamples));
  double energy = 0;
  for (float s : samples) energy += double(s) * s;
  EXPECT_GT(std::sqrt(energy / double(samples.size())), 0.05) << "the tone is there";

  QFile junk(dir.filePath(QStringLiteral("junk.m4a")));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write(QByteArray(4096, 'x'));
  junk.close();
  for (const QString& path : {junk.fileName(), dir.filePath(QStringLiteral("missing.m4a"))}) {
    error.clear();
    EXPECT_FALSE(SpeechAudioReader::openUpload(path, &error));
    EXPECT_FALSE(error.isEmpty());
  }
}

// A long upload is handed out a second at a time, whatever its length.
TEST(SpeechAudio, LongAudioComesInBoundedBlocks) {
  QTemporaryDir dir;
  const QString m4a = dir.filePath(QStringLiteral("long.m4a"));
  ASSERT_TRUE(makeTone(m4a, 120));
  QString error;
  const std::unique_ptr<SpeechAudioReader> reader = SpeechAudioReader::openUpload(m4a, &error);
  ASSERT_TRUE(reader) << error.toStdString();
  size_t largest = 0;
  int blocks = 0;
  const std::vector<float> samples = readAll(*reader, &largest, &blocks);
  EXPECT_TRUE(reader->error().isEmpty());
  EXPECT_NEAR(double(samples.size()), 120.0 * 16000, 0.01 * 16000);
  EXPECT_EQ(largest, size_t(SpeechAudioReader::kBlockSamples));
  EXPECT_GE(blocks, 120);
}

// Only MPEG-4 audio in a regular file is opened: nothing a list or playlist names, no other
// format, and no FIFO or device, which would block the reading or never end.
TEST(SpeechAudio, AnUploadIsOpenedAsMpeg4AudioOnly) {
  QTemporaryDir dir;
  const QString others = QStringLiteral("FEDCBA9876543210FEDCBA9876543210.m4a");
  ASSERT_TRUE(makeTone(dir.filePath(others), 1.0));
  const QString wav = dir.filePath(QStringLiteral("tone.wav"));
  ASSERT_TRUE(makeTone(wav, 1.0, {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")}));
  const QByteArray playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:1,\n" + others.toUtf8() + "\n#EXT-X-ENDLIST\n";
  const QString fifo = dir.filePath(QStringLiteral("fifo.m4a"));
  ASSERT_EQ(::mkfifo(fifo.toUtf8().constData(), 0600), 0);
  const struct {
    const char* what;
    QString path;
    QByteArray text;  // written to `path` when not empty
  } cases[] = {
      {"a concatenation list", dir.filePath(QStringLiteral("list.m4a")), "ffconcat version 1.0\nfile '" + others.toUtf8() + "'\n"},
      {"a playlist", dir.filePath(QStringLiteral("playlist.m4a")), playlist},
      {"WAV audio", wav, {}},
      {"a FIFO", fifo, {}},
      {"a device", QStringLiteral("/dev/zero"), {}},
      {"a folder", dir.path(), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.text.isEmpty()) {
      ASSERT_TRUE(writeFile(c.path, c.text));
    }
    QString error;
    auto opening = std::async(std::launch::async, [&] { return SpeechAudioReader::openUpload(c.path, &error); });
    if (opening.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      // A writer that comes and goes ends a reading blocked on the FIFO.
      const int fd = ::open(fifo.toUtf8().constData(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
      ADD_FAILURE() << "the opening blocked";
    }
    EXPECT_FALSE(opening.get());
    EXPECT_EQ(error, kUnreadable);
  }
}
