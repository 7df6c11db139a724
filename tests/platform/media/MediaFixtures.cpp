/*
 * Provides the clips that the media tests read, mostly by running the ffmpeg command, and hands
 * back their paths. A request goes through make, which derives a file name from the arguments and
 * returns that file if it exists; otherwise ffmpeg writes a partial file, which publish renames
 * into place. WAV files built from samples skip this route and go straight into the scratch folder
 * of the process. Functions that return a path report failure as an empty string, so callers have
 * to test for it. The last function measures how strong one tone is in a signal.
 */
#include "MediaFixtures.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cmath>
#include <cstdio>
#include <memory>

namespace mediafixtures {

namespace {
// This program's own scratch folder: what tests write goes here.
QTemporaryDir& dir() {
  // Created on first use and removed with its contents when the static is destroyed at process
  // exit.
  static QTemporaryDir d;
  return d;
}

// Generated media is shared by every test process of the build: ctest starts one process per test,
// and making the files again in each of them took most of the media tests' time. A file's name
// carries a digest of how it was made, so changed arguments make a new file instead of reusing an
// old one.
QString sharedDir() {
#ifdef NIVORA_MEDIA_FIXTURE_CACHE
  // The initialiser runs once, at the first call, so the folder exists before a path inside it is
  // handed out; ffmpeg does not create missing folders.
  static const QString path = [] {
    QDir().mkpath(QStringLiteral(NIVORA_MEDIA_FIXTURE_CACHE));
    return QStringLiteral(NIVORA_MEDIA_FIXTURE_CACHE);
  }();
  return path;
#else
  // Without a cache folder the files live and die with this process, and each process makes its
  // own.
  return dir().path();
#endif
}

// Turns "sine.wav" into "sine-" plus 12 hex digits plus ".wav". Only the arguments enter the
// digest, so a different ffmpeg still finds the old files.
QString sharedPath(const QString& name, const QStringList& args) {
  // The separator 0x1f keeps argument borders in the digest: {"a", "bc"} and {"ab", "c"} would
  // otherwise give the same text.
  const QByteArray digest =
      QCryptographicHash::hash(args.join(QChar(0x1f)).toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
  const QFileInfo info(name);
  return sharedDir() + "/" + info.completeBaseName() + "-" + QString::fromLatin1(digest) + "." + info.suffix();
}

// A name beside `path`, unique to this process, with the same extension (ffmpeg picks the
// container from it).
QString partialPath(const QString& path) {
  // It stays in the target's folder because a rename is a single step only within one file system.
  const QFileInfo info(path);
  return info.path() + "/" + info.completeBaseName() + ".partial-" + QString::number(QCoreApplication::applicationPid()) +
         "." + info.suffix();
}

// Moves a finished file into place in one step, so processes running at the same time see either
// no file or a whole one. Another process may have put the same file there first; either is fine.
bool publish(const QString& partial, const QString& path) {
  // On POSIX the rename replaces an existing target. Where it is refused because the file is
  // already there, the partial file is dropped and the existing one counts as success.
  const bool ok = std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(path).constData()) == 0;
  if (!ok) QFile::remove(partial);
  return ok || QFile::exists(path);
}

QString make(const QString& name, const QStringList& args) {
  const QString path = sharedPath(name, args);
  // Existence is proof enough of a whole file, since a file gets this name only through publish.
  if (!QFile::exists(path)) {
    const QString partial = partialPath(path);
    // The output path goes last, where ffmpeg expects it, and stays out of the digest because it
    // holds the process ID.
    QStringList all = args;
    all << partial;
    if (!runFfmpeg(all) || !publish(partial, path)) return {};
  }
  return path;
}
}  // namespace

bool runFfmpeg(const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral("ffmpeg"), QStringList{"-y", "-hide_banner", "-loglevel", "error"} + args);
  // waitForFinished is false when ffmpeg cannot start or runs longer than two minutes, so the exit
  // status and code are read only after a real end.
  return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString runFfprobe(const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral("ffprobe"), QStringList{"-hide_banner", "-loglevel", "error"} + args);
  p.waitForFinished(60000);
  // The exit code is not passed on: a caller sees an empty string when ffprobe did not start.
  return QString::fromUtf8(p.readAllStandardOutput());
}

QString folder() { return dir().path(); }

QString generate(const QString& name, const QStringList& args) { return make(name, args); }

namespace {
QString writeWavBytes(const QString& name, int format, int bits, int rate, int channels, const QByteArray& data) {
  // Appends the low bytes of v, lowest first, as WAV wants: 44100 (0xAC44) in 4 bytes becomes 44
  // AC 00 00.
  auto le = [](QByteArray& out, quint32 v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.append(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  QByteArray wav("RIFF");
  // The RIFF size counts what follows it: 4 bytes "WAVE", 24 of the format chunk, 8 of the data
  // chunk's header, then the samples.
  le(wav, static_cast<quint32>(36 + data.size()), 4);
  wav.append("WAVEfmt ");
  le(wav, 16, 4);
  le(wav, static_cast<quint32>(format), 2);
  le(wav, static_cast<quint32>(channels), 2);
  le(wav, static_cast<quint32>(rate), 4);
  // Bytes per second, then bytes per frame: 48000 Hz, 2 channels and 16 bits give 192000 and 4.
  le(wav, static_cast<quint32>(rate * channels * bits / 8), 4);
  le(wav, static_cast<quint32>(channels * bits / 8), 2);
  le(wav, static_cast<quint32>(bits), 2);
  wav.append("data");
  le(wav, static_cast<quint32>(data.size()), 4);
  wav.append(data);
  const QString path = folder() + "/" + name;
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(wav) != wav.size()) return {};
  return path;
}
}  // namespace

QString writeWav(const QString& name, int sampleRate, int channels, const std::vector<int16_t>& samples) {
  // Format 1 is integer PCM. The samples are copied as they lie in memory, which matches the
  // file's byte order on a little-endian machine.
  return writeWavBytes(name, 1, 16, sampleRate, channels,
                       QByteArray(reinterpret_cast<const char*>(samples.data()), static_cast<qsizetype>(samples.size() * 2)));
}

QString writeFloatWav(const QString& name, int sampleRate, int channels, const std::vector<float>& samples) {
  // Format 3 is IEEE float, 4 bytes a sample.
  return writeWavBytes(name, 3, 32, sampleRate, channels,
                       QByteArray(reinterpret_cast<const char*>(samples.data()), static_cast<qsizetype>(samples.size() * 4)));
}

QString sineWav() {
  return make("sine.wav", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=3",
                           "-ac", "1", "-c:a", "pcm_s16le"});
}

QString sine44kWav() {
  return make("sine44k.wav", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=3",
                              "-ac", "1", "-c:a", "pcm_s16le"});
}

QString sineMkv() {
  return make("sine-aac.mkv", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=3",
                               "-ac", "1", "-c:a", "aac", "-b:a", "192k"});
}

QString twoTrackFile() {
  // Both inputs are mapped by hand, because ffmpeg by default takes just one audio stream into the
  // output.
  return make("twotrack.mov", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=3",
                               "-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000:duration=3",
                               "-map", "0:a", "-map", "1:a", "-ac", "2", "-c:a", "pcm_s16le"});
}

QString pattern25() {
  // Quantiser 0 keeps the grey levels from drifting in the encoder, and scene cut detection is off
  // so that level jumps add no key frames. The level wraps: frame 63 has 504 mod 256 = 248, frame
  // 64 has 0.
  return make("pattern25.mp4",
              {"-f", "lavfi", "-i", "color=black:s=64x64:r=25:d=4,format=gray,geq=lum='mod(N*8,256)'",
               "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=4",
               "-c:v", "libx264", "-qp", "0", "-g", "25", "-sc_threshold", "0", "-pix_fmt", "yuv420p",
               "-c:a", "aac", "-ac", "2", "-shortest"});
}

QString colourFrames1080() {
  // Drawn small and enlarged 30 times without smoothing, so the border between the halves stays
  // sharp. Frame 37 has 7 * 25 = 175 on top and 3 * 25 = 75 below.
  return make("frames-1080.mp4",
              {"-f", "lavfi", "-i",
               "color=black:s=64x36:r=25:d=4,format=gray,"
               "geq=lum='if(lt(Y,H/2),mod(N,10)*25,floor(N/10)*25)',scale=1920:1080:flags=neighbor",
               "-c:v", "libx264", "-qp", "0", "-g", "50", "-sc_threshold", "0", "-pix_fmt", "yuv420p"});
}

int colourFrameNumber(const QImage& image) {
  if (image.isNull()) return -1;
  // Reads the middle of each half, far from the border. Rounding absorbs errors of up to 12
  // levels: 172 and 77 still give 7 and 3, so 37.
  const int units = qGray(image.pixel(image.width() / 2, image.height() / 4));
  const int tens = qGray(image.pixel(image.width() / 2, image.height() * 3 / 4));
  return int(std::lround(tens / 25.0)) * 10 + int(std::lround(units / 25.0));
}

QString rotatedClip() {
  const QString raw = make("rotated-raw.mp4", {"-f", "lavfi", "-i", "color=red:s=320x90:d=1:r=25",
                                               "-f", "lavfi", "-i", "color=blue:s=320x90:d=1:r=25",
                                               "-filter_complex", "vstack", "-c:v", "libx264", "-pix_fmt", "yuv420p"});
  if (raw.isEmpty()) return {};
  // Copies the stream and adds only the rotation tag, so the stored pictures stay unturned. The
  // raw file's path is among the arguments, so a change to the first step also renames this file.
  return make("rotated.mp4", {"-i", raw, "-c", "copy", "-metadata:s:v:0", "rotate=90"});
}

QString wideClip() {
  return make("wide.mp4", {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=3",
                           "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=3",
                           "-c:v", "libx264", "-g", "25", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2", "-shortest"});
}

QString clip2997() {
  // Frame n starts at n * 1001 / 30000 s, so frame 30 comes at 1.001 s and not at 1 s.
  return make("clip2997.mp4", {"-f", "lavfi", "-i", "testsrc=size=96x64:rate=30000/1001:duration=2",
                               "-c:v", "libx264", "-pix_fmt", "yuv420p"});
}

QString corruptVideo() {
  const QString good = make("pattern-video-only.mp4",
                            {"-f", "lavfi", "-i", "color=black:s=64x64:r=25:d=2,format=gray,geq=lum='mod(N*8,256)'",
                             "-c:v", "libx264", "-g", "25", "-pix_fmt", "yuv420p"});
  if (good.isEmpty()) return {};
  // The name inherits the digest of the source clip. It does not cover the overwriting below, so a
  // change there needs a new name to take effect in an existing cache.
  const QString path = sharedDir() + "/corrupt-" + QFileInfo(good).completeBaseName() + ".mp4";
  if (QFile::exists(path)) return path;
  QFile in(good);
  if (good.isEmpty() || !in.open(QIODevice::ReadOnly)) return {};
  QByteArray data = in.readAll();
  // Overwrite the payload of the media data box; the boxes that describe it stay intact.
  const int mdat = data.indexOf("mdat");
  // The box size stands in the 4 bytes before the type, so they have to exist.
  if (mdat < 4) return {};
  // The size is big-endian and includes the 8 bytes of header: 00 00 10 00 is 4096.
  const quint32 size = (quint8(data[mdat - 4]) << 24) | (quint8(data[mdat - 3]) << 16) | (quint8(data[mdat - 2]) << 8) |
                       quint8(data[mdat - 1]);
  // A fixed seed gives the same bytes in every run.
  quint32 state = 12345;
  // The box starts at mdat - 4. With mdat 44 and size 4096, bytes 48 to 4135 are overwritten; the
  // second test stops at the end of the file if the size points past it.
  for (qsizetype i = mdat + 4; i < mdat - 4 + static_cast<qsizetype>(size) && i < data.size(); ++i) {
    state = state * 1103515245u + 12345u;
    data[i] = static_cast<char>(state >> 16);
  }
  const QString partial = partialPath(path);
  QFile out(partial);
  if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size()) return {};
  // Closing flushes the data before the file gets its final name.
  out.close();
  return publish(partial, path) ? path : QString();
}

double tonePower(const std::vector<float>& x, double rate, double f) {
  // The tone's phase step per sample: 440 Hz at 48000 Hz gives about 0.0576 radians.
  const double w = 2 * M_PI * f / rate;
  const double coeff = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (float v : x) {
    // The recurrence keeps two past values and needs one cosine for the whole signal, which is
    // cheaper than a full transform for a single frequency.
    const double s = v + coeff * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
  // Dividing by the squared length makes signals of different length comparable: a sine of
  // amplitude 0.125 gives about 0.125 * 0.125 / 4 = 0.0039. An empty signal gives 0 instead of 0 /
  // 0.
  return x.empty() ? 0 : power / (static_cast<double>(x.size()) * x.size());
}

}  // namespace mediafixtures
