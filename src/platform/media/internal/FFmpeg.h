#pragma once
// FFmpeg plumbing shared by the media layer's sources. Never included by a public header.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/media/MediaTypes.h"
#include "platform/media/internal/FilterLibrary.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <memory>

namespace ff {

// Closes an input opened by openInput, with the file it reads.
void closeInput(AVFormatContext* c);

struct FormatCloser {
  void operator()(AVFormatContext* c) const { closeInput(c); }
};
struct CodecFreer {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFreer {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFreer {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwrFreer {
  void operator()(SwrContext* s) const { swr_free(&s); }
};
struct SwsFreer {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct GraphFreer {
  void operator()(AVFilterGraph* g) const { filterLibrary().graphFree(&g); }
};

using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using SwrPtr = std::unique_ptr<SwrContext, SwrFreer>;
using SwsPtr = std::unique_ptr<SwsContext, SwsFreer>;
using GraphPtr = std::unique_ptr<AVFilterGraph, GraphFreer>;

inline FramePtr makeFrame() { return FramePtr(av_frame_alloc()); }
inline PacketPtr makePacket() { return PacketPtr(av_packet_alloc()); }

QString errorText(int err);

// What openInput lets FFmpeg read beyond the rules every input is held to.
//
// Media paths come from outside the process (a file the user chose, a path in a file record that
// other computers write), so every input is a local regular file, read as nothing else: a path
// naming another protocol ("http:", "concat:", ...) is refused before FFmpeg sees it; the file is
// opened without blocking and checked on its descriptor, so a FIFO, a device or a socket is refused
// at once (a FIFO would block the reader for ever, a device never end), and FFmpeg reads that same
// descriptor, so nothing can be put in the file's place between the check and the read; sources a
// file names inside itself are held to the file protocol; and only demuxers that read the file
// alone take part, never one that opens further files named inside it (playlists, concatenation
// lists, picture sequences, manifests).
struct InputRules {
  // The demuxers that may read the file, by their full names, comma-separated (FFmpeg's
  // "format_whitelist" form: "mov,mp4,m4a,3gp,3g2,mj2"). Empty: every self-contained demuxer.
  QByteArray formats;
};

// Opens a file under `rules` and reads its stream information; on failure returns null and fills
// `error`.
FormatPtr openInput(const QString& path, MediaError* error, const InputRules& rules = {});
// The descriptor of the file an input from openInput reads, for reads of our own beside FFmpeg's
// (by position, with pread, so FFmpeg's place in the file stays where it is); -1 for any other.
int inputDescriptor(const AVFormatContext* fmt);
// Opens a decoder for one stream; `threads` 0 lets FFmpeg choose. With a `reducedSize`, a decoder
// that can decode pictures at a fraction of their size (JPEG, DV, MPEG-2/4 part 2) uses the smallest
// fraction that still covers that size.
CodecPtr openDecoder(AVFormatContext* fmt, int streamIndex, MediaError* error, int threads = 0,
                     QSize reducedSize = {});
// Opens a file and a decoder for one of its streams; the file's other streams are not read. On a
// failure returns false, leaves both null and fills `error`.
bool openStream(const QString& path, int streamIndex, FormatPtr* fmt, CodecPtr* codec, MediaError* error,
                int threads = 0, QSize reducedSize = {});

// Where the decoding of one stream stands.
struct StreamDecodeState {
  bool drained = false;  // the end of the file was reached and the decoder told so
  int errors = 0;
  int frames = 0;
};
// Reads packets of `stream` into the decoder until the next undamaged picture is in `frame`. False
// at the end, or when the stream does not decode at all: then `error` is set (nothing decoded and
// pictures were damaged, or more than 8 failures before the first picture).
bool receiveVideoFrame(AVFormatContext* fmt, int stream, AVCodecContext* codec, AVPacket* packet, AVFrame* frame,
                       StreamDecodeState& state, MediaError* error);

// A codec context for `codec`, or null when it cannot be allocated.
CodecPtr allocCodecContext(const AVCodec* codec);

// A ready resampler, or null when FFmpeg cannot convert between the two formats (or is out of memory).
SwrPtr makeResampler(AVChannelLayout& outLayout, AVSampleFormat outFormat, int outRate,
                     AVChannelLayout& inLayout, AVSampleFormat inFormat, int inRate);

// swr_convert: the number of samples per channel written to `out`, or a negative error.
int convertSamples(SwrContext* swr, uint8_t** out, int outCount, const uint8_t** in, int inCount);

// A time in a stream's time base as a media time (the time base's denominator as the timescale
// when it fits, else microseconds).
MediaTime toMediaTime(int64_t ts, AVRational timeBase);
// A media time in a stream's time base, rounded down.
int64_t toStreamTime(MediaTime t, AVRational timeBase);

}  // namespace ff
