#include "platform/media/SpeechAudio.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>



TEST(SpeechAudio, UploadsBecome16kMonoAndBadFilesSayWhy) {
  QTemporaryDir dir;
  // 1.5 s of a 440 Hz stereo tone at 44.1 kHz as AAC in MPEG-4, as the application uploads it.
  const QString m4a = dir.filePath(QStringLiteral("tone.m4a"));
  QProcess ffmpeg;
  ffmpeg.start(QStringLiteral("ffmpeg"),
               {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                QStringLiteral("-i"), QStringLiteral("sine=frequency=440:sample_rate=44100:duration=1.5"),
                QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("aac"), m4a});
  ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);

  QString error;
  const std::optional<std::vector<float>> samples = decodeSpeechAudio(m4a, &error);
  ASSERT_TRUE(samples) << error.toStdString();
  EXPECT_NEAR(double(samples->size()), 1.5 * 16000, 0.05 * 16000);
  double energy = 0;
  for (float s : *samples) energy += double(s) * s;
  EXPECT_GT(std::sqrt(energy / double(samples->size())), 0.05) << "the tone is there";

  QFile junk(dir.filePath(QStringLiteral("junk.m4a")));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write(QByteArray(4096, 'x'));
  junk.close();
  for (const QString& path : {junk.fileName(), dir.filePath(QStringLiteral("missing.m4a"))}) {
    error.clear();
    EXPECT_FALSE(decodeSpeechAudio(path, &error));
    EXPECT_FALSE(error.isEmpty());
  }
}
