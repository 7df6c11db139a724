#pragma once

// Generated media for the import: speech from the speech synthesizer, pictures and tones from the
// encoder, and hand-made WAV files. Made once per test folder.

#include "MetadataFixtures.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <algorithm>

namespace intakefixtures {

class MediaFiles : public Files {
 protected:
  // Speech in a 22.05 kHz mono WAV; skips the test without the synthesizer.
  QString speechWav(const QString& name = "speech.wav") {
    const QString path = dir.filePath(name);
    if (QFile::exists(path)) return path;
    const QString speaker = QStandardPaths::findExecutable("espeak-ng");
    if (speaker.isEmpty()) {
      ADD_FAILURE() << "espeak-ng not installed (scripts/setup installs it)";
      return path;
    }
    QProcess p;
    p.start(speaker, {"-w", path, "Every import ends in one batch of pending files."});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    return path;
  }
  // The speech under a test pattern, in MPEG-4.
  QString speechMp4(const QString& name = "speech.mp4", const QStringList& extra = {}) {
    const QString path = dir.filePath(name);
    encode(QStringList{"-f", "lavfi", "-i", "testsrc=s=96x64:r=25", "-i", speechWav(), "-shortest", "-c:v", "libx264",
                       "-pix_fmt", "yuv420p", "-c:a", "aac"} +
           extra + QStringList{path});
    return path;
  }
  QString videoOnlyMp4(const QString& name = "silent.mp4") {
    const QString path = dir.filePath(name);
    encode({"-f", "lavfi", "-i", "testsrc=s=64x48:r=25:d=1", "-c:v", "libx264", "-pix_fmt", "yuv420p", path});
    return path;
  }
  // An MPEG-4 file cut in half: its movie box, written at the end, is lost.
  QString halfMp4(const QString& name = "half.mp4") {
    const QString whole = speechMp4("whole-" + name);
    QFile in(whole);
    if (!in.open(QIODevice::ReadOnly)) return {};
    return write(name, in.readAll().left(in.size() / 2));
  }
  // The speech MPEG-4 file with its video samples scrambled: its sound is there, no frame decodes.
  QString undecodableMp4(const QString& name = "undecodable.mp4") {
    const QString good = speechMp4("good-" + name, {"-g", "250"});
    QFile in(good);
    if (!in.open(QIODevice::ReadOnly)) return {};
    QByteArray data = in.readAll();
    const qsizetype mdat = data.indexOf("mdat");
    if (mdat < 4) return {};
    const qint64 size = qint64(qFromBigEndian<quint32>(data.constData() + mdat - 4));
    quint32 state = 4242;
    for (qsizetype i = mdat + 4; i < mdat - 4 + size && i < data.size(); ++i) {
      state = state * 1103515245u + 12345u;
      data[i] = char(state >> 16);
    }
    return write(name, data);
  }
  // What a hand-made WAV file's header says, and how many bytes of silence follow it.
  struct WavHeader {
    uint32_t sampleRate = 48000;
    uint16_t channels = 1;
    uint16_t bitsPerSample = 16;
    uint16_t formatTag = 1;  // 1: integer PCM, 3: floating-point PCM
    uint32_t dataBytes = 0;
    std::vector<Chunk> chunks = {};  // before the data
  };
  // A RIFF/WAVE file that says what `header` says, whether or not it could be true: the block
  // alignment and byte rate follow from it (a sample of 0 bits takes a byte, so the data still
  // divides into frames).
  QString wavWithHeader(const QString& name, const WavHeader& header) {
    auto le16 = [](uint16_t v) { return QByteArray(1, char(v & 0xff)) + char(v >> 8); };
    const uint32_t bytesPerSample = std::max<uint32_t>(1, header.bitsPerSample / 8u);
    const uint32_t align = std::max<uint32_t>(1, bytesPerSample * header.channels);
    QByteArray fmt = le16(header.formatTag) + le16(header.channels) + le32(header.sampleRate) +
                     le32(header.sampleRate * align) + le16(uint16_t(align)) + le16(header.bitsPerSample);
    QByteArray body = "WAVE";
    body += "fmt " + le32(uint32_t(fmt.size())) + fmt;
    for (const Chunk& c : header.chunks) {
      body += c.id + le32(uint32_t(c.data.size())) + c.data;
      if (c.data.size() % 2 != 0) body += '\0';
    }
    body += "data" + le32(header.dataBytes) + QByteArray(qsizetype(header.dataBytes), '\0');
    return write(name, "RIFF" + le32(uint32_t(body.size())) + body);
  }
  // A 48 kHz 16-bit WAV of `channels` channels of silence (0.2 s) and the given chunks before its data.
  QString wavFile(const QString& name, int channels, const std::vector<Chunk>& chunks = {}) {
    return wavWithHeader(name, {48000, uint16_t(channels), 16, 1, uint32_t(9600 * 2 * channels), chunks});
  }
  static QUrl url(const QString& path) { return QUrl::fromLocalFile(path); }
};

}  // namespace intakefixtures
