#include "MediaFixtures.h"

#include <QFile>
#include <QProcess>
#include <cmath>
#include <memory>

namespace mediafixtures {

namespace {
QTemporaryDir& dir() {
  static QTemporaryDir d;
  return d;
}

QString make(const QString& name, const QStringList& args) {
  const QString path = dir().filePath(name);
  if (!QFile::exists(path)) {
    QStringList all = args;
    all << path;
    if (!runFfmpeg(all)) return {};
  }
  return path;
}
}  // namespace

bool runFfmpeg(const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral("ffmpeg"), QStringList{"-y", "-hide_banner", "-loglevel", "error"} + args);
  return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString runFfprobe(const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral("ffprobe"), QStringList{"-hide_banner", "-loglevel", "error"} + args);
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

QString folder() { return dir().path(); }

QString sineWav() {
  return make("sine.wav", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=3",
                           "-ac", "1", "-c:a", "pcm_s16le"});
}

QString twoTrackFile() {
  return make("twotrack.mov", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=3",
                               "-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000:duration=3",
                               "-map", "0:a", "-map", "1:a", "-ac", "2", "-c:a", "pcm_s16le"});
}

QString pattern25() {
  return make("pattern25.mp4",
              {"-f", "lavfi", "-i", "color=black:s=64x64:r=25:d=4,format=gray,geq=lum='mod(N*8,256)'",
               "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=4",
               "-c:v", "libx264", "-qp", "0", "-g", "25", "-sc_threshold", "0", "-pix_fmt", "yuv420p",
               "-c:a", "aac", "-ac", "2", "-shortest"});
}

QString rotatedClip() {
  const QString raw = make("rotated-raw.mp4", {"-f", "lavfi", "-i", "color=red:s=320x90:d=1:r=25",
                                               "-f", "lavfi", "-i", "color=blue:s=320x90:d=1:r=25",
                                               "-filter_complex", "vstack", "-c:v", "libx264", "-pix_fmt", "yuv420p"});
  if (raw.isEmpty()) return {};
  return make("rotated.mp4", {"-i", raw, "-c", "copy", "-metadata:s:v:0", "rotate=90"});
}

QString clip2997() {
  return make("clip2997.mp4", {"-f", "lavfi", "-i", "testsrc=size=96x64:rate=30000/1001:duration=2",
                               "-c:v", "libx264", "-pix_fmt", "yuv420p"});
}

QString corruptVideo() {
  const QString path = dir().filePath("corrupt.mp4");
  if (QFile::exists(path)) return path;
  const QString good = make("pattern-video-only.mp4",
                            {"-f", "lavfi", "-i", "color=black:s=64x64:r=25:d=2,format=gray,geq=lum='mod(N*8,256)'",
                             "-c:v", "libx264", "-g", "25", "-pix_fmt", "yuv420p"});
  QFile in(good);
  if (good.isEmpty() || !in.open(QIODevice::ReadOnly)) return {};
  QByteArray data = in.readAll();
  // Overwrite the payload of the media data box; the boxes that describe it stay intact.
  const int mdat = data.indexOf("mdat");
  if (mdat < 4) return {};
  const quint32 size = (quint8(data[mdat - 4]) << 24) | (quint8(data[mdat - 3]) << 16) | (quint8(data[mdat - 2]) << 8) |
                       quint8(data[mdat - 1]);
  quint32 state = 12345;
  for (qsizetype i = mdat + 4; i < mdat - 4 + static_cast<qsizetype>(size) && i < data.size(); ++i) {
    state = state * 1103515245u + 12345u;
    data[i] = static_cast<char>(state >> 16);
  }
  QFile out(path);
  if (!out.open(QIODevice::WriteOnly)) return {};
  out.write(data);
  return path;
}

double tonePower(const std::vector<float>& x, double rate, double f) {
  const double w = 2 * M_PI * f / rate;
  const double coeff = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (float v : x) {
    const double s = v + coeff * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
  return x.empty() ? 0 : power / (static_cast<double>(x.size()) * x.size());
}

}  // namespace mediafixtures
