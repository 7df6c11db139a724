#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <vector>

// Media files made by the ffmpeg command once per build and shared by its test processes; folder()
// is a scratch folder of this test program for files the tests write themselves.
namespace mediafixtures {

// Runs ffmpeg with the arguments (after -y -hide_banner -loglevel error); true on success.
bool runFfmpeg(const QStringList& args);
// Runs ffprobe and returns its standard output.
QString runFfprobe(const QStringList& args);

QString folder();
// A file made by ffmpeg from `args` (the output path is appended), shared by the build's test
// processes like the files below; empty when ffmpeg fails. `name` gives the base name and the
// extension, which chooses the container.
QString generate(const QString& name, const QStringList& args);
// 3 s mono 48 kHz sine of 440 Hz at an eighth of full scale (WAV).
QString sineWav();
// 3 s mono 44.1 kHz sine of 440 Hz at an eighth of full scale (WAV).
QString sine44kWav();
// 3 s mono 48 kHz sine of 440 Hz as AAC in Matroska, whose time stamps are whole milliseconds.
QString sineMkv();
// 3 s, two stereo PCM tracks at 48 kHz: track 1 a 440 Hz tone, track 2 a 1000 Hz tone (MOV).
QString twoTrackFile();
// 4 s of 64x64 H.264 at 25 fps, key frame every 25 frames; frame n is grey level (n * 8) mod 256.
// Also a stereo AAC track of a 440 Hz tone.
QString pattern25();
// 4 s of 1920x1080 H.264 at 25 fps with B-frames and a key frame every 50 frames (2 s); frame n
// shows its number in two grey levels (luma only, so any colour matrix reads it alike): the top half
// (n mod 10) * 25, the bottom half (n / 10) * 25.
QString colourFrames1080();
// The frame number a picture of colourFrames1080 shows; -1 for a null picture.
int colourFrameNumber(const QImage& image);
// 320x180 picture, red top half and blue bottom half, with a display matrix that turns it a quarter.
QString rotatedClip();
// 3 s of 640x360 (16:9) test picture at 25 fps, H.264, with a stereo AAC tone.
QString wideClip();
// 2 s of 29.97 fps video.
QString clip2997();
// pattern25 with its picture data overwritten: it opens but does not decode.
QString corruptVideo();
// Writes a WAV file of interleaved samples into folder(): 16-bit integer or 32-bit float PCM.
QString writeWav(const QString& name, int sampleRate, int channels, const std::vector<int16_t>& samples);
QString writeFloatWav(const QString& name, int sampleRate, int channels, const std::vector<float>& samples);

// Grey level of frame n of pattern25.
inline int patternLevel(int frame) { return (frame * 8) % 256; }

// Power of `frequency` in a mono signal (Goertzel), normalised by length.
double tonePower(const std::vector<float>& mono, double sampleRate, double frequency);

}  // namespace mediafixtures
