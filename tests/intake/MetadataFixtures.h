#pragma once

// Hand-made media files for the metadata readers: RIFF chunks, ISO boxes and ID3v1 tags.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace intakefixtures {

inline QByteArray le32(uint32_t v) {
  QByteArray b(4, '\0');
  qToLittleEndian(v, b.data());
  return b;
}
inline QByteArray be32(uint32_t v) {
  QByteArray b(4, '\0');
  qToBigEndian(v, b.data());
  return b;
}

struct Chunk {
  QByteArray id;
  QByteArray data;
  uint32_t declaredSize = 0xFFFFFFFF;  // the data's size unless given
};

// A RIFF/WAVE file of the given chunks after a 48 kHz mono fmt chunk, each padded to an even end.
inline QByteArray wav(const std::vector<Chunk>& chunks) {
  QByteArray body = "WAVE";
  body += "fmt " + le32(16) + QByteArray::fromHex("01000100" "80bb0000" "00770100" "02001000");
  for (const Chunk& c : chunks) {
    body += c.id + le32(c.declaredSize == 0xFFFFFFFF ? uint32_t(c.data.size()) : c.declaredSize) + c.data;
    if (c.data.size() % 2 != 0 && c.declaredSize == 0xFFFFFFFF) body += '\0';
  }
  return "RIFF" + le32(uint32_t(body.size())) + body;
}

inline QByteArray bext(uint32_t low, std::optional<uint32_t> high = std::nullopt, int size = 602) {
  QByteArray data(size, '\0');
  data.replace(338, 4, le32(low));
  if (high) data.replace(342, 4, le32(*high));
  return data.left(size);
}

class Files : public ::testing::Test {
 protected:
  QString write(const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  // Runs the encoder with `args` after its quiet flag; skips the test when it is not installed.
  void encode(const QStringList& args) {
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    if (ffmpeg.isEmpty()) GTEST_SKIP() << "ffmpeg not installed";
    QProcess p;
    p.start(ffmpeg, QStringList{"-v", "error", "-y"} + args);
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
  }
  // One tenth of a second of silence at 48 kHz with a bext chunk one hour after midnight.
  QString bwfOneHour() {
    const QString path = dir.filePath("bwf.wav");
    encode({"-f", "lavfi", "-i", "anullsrc=r=48000:cl=mono", "-t", "0.1", "-write_bext", "1", "-metadata",
            "time_reference=172800000", path});
    return path;
  }
  QTemporaryDir dir;
};

inline QByteArray box(const QByteArray& type, const QByteArray& payload) { return be32(uint32_t(8 + payload.size())) + type + payload; }
// A QuickTime text item: 2-byte length and 2-byte language, then the text.
inline QByteArray textItem(const char* key, const QByteArray& text) {
  return box(key, QByteArray::fromHex("000055c4").replace(0, 2, QByteArray::fromHex("00") + char(text.size())) + text);
}

// An ID3v1 tag with the given artist and album fields.
inline QByteArray id3v1(const QByteArray& artist, const QByteArray& album) {
  QByteArray tag(128, '\0');
  tag.replace(0, 3, "TAG");
  tag.replace(33, artist.size(), artist);  // file length - 95
  tag.replace(63, album.size(), album);    // file length - 65
  return tag;
}

}  // namespace intakefixtures
