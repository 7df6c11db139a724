/*
 * Demuxes one stream of a media file and hands out the bytes of its packets as stored, with no
 * decoder involved. The constructor does all the opening and leaves the format context null when
 * it fails, which is the state that isOpen() and nextSample() test.
 */
#include "platform/media/StoredSampleReader.h"

#include "platform/media/internal/FFmpeg.h"

struct StoredSampleReader::Impl {
  ff::FormatPtr fmt;
  ff::PacketPtr packet;
  int stream = -1;
};

StoredSampleReader::StoredSampleReader(const QString& path, int32_t trackID) : impl_(std::make_unique<Impl>()) {
  impl_->fmt = ff::openInput(path, &error_);
  if (!impl_->fmt) return;
  // IDs start at 1 and stream indexes at 0: ID 3 is stream 2, and ID 0 gives -1, which is refused
  // below.
  const int stream = trackID - 1;
  if (stream < 0 || stream >= static_cast<int>(impl_->fmt->nb_streams)) {
    error_ = MediaError::make(MediaError::Unknown, QStringLiteral("No such track"));
    impl_->fmt.reset();
    return;
  }
  for (unsigned i = 0; i < impl_->fmt->nb_streams; ++i)
    impl_->fmt->streams[i]->discard = static_cast<int>(i) == stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  impl_->stream = stream;
  impl_->packet = ff::makePacket();
}

StoredSampleReader::~StoredSampleReader() = default;

bool StoredSampleReader::isOpen() const { return impl_->fmt != nullptr; }

std::optional<QByteArray> StoredSampleReader::nextSample() {
  if (!isOpen()) return std::nullopt;
  AVPacket* packet = impl_->packet.get();
  for (;;) {
    const int err = av_read_frame(impl_->fmt.get(), packet);
    if (err < 0) {
      if (err != AVERROR_EOF)
        error_ = MediaError::make(MediaError::DecodeFailed, QStringLiteral("Cannot read a sample: %1").arg(ff::errorText(err)));
      return std::nullopt;
    }
    if (packet->stream_index != impl_->stream) {
      av_packet_unref(packet);
      continue;
    }
    // Copied before the unref, which may free the packet's buffer.
    QByteArray bytes(reinterpret_cast<const char*>(packet->data), packet->size);
    av_packet_unref(packet);
    return bytes;
  }
}
