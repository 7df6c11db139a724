#pragma once
// FFmpeg plumbing shared by the media layer's sources. Never included by a public header.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/media/MediaTypes.h"

#include <QSize>
#include <QString>
#include <memory>

namespace ff {

struct FormatCloser {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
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
  void operator()(AVFilterGraph* g) const { avfilter_graph_free(&g); }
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

// Opens a local file (no other protocol) and reads its stream information; on failure returns null
// and fills `error`.
// With `outsideFile` (a file the user just chose, not yet known to us), only a regular file is
// opened (a FIFO or a device would block or never end) and the demuxers that open further files
// named inside it (playlists, concatenation lists, picture sequences) are refused.
FormatPtr openInput(const QString& path, MediaError* error, bool outsideFile = false);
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
