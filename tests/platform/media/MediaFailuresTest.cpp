// Failures of ours and unsafe sources: each must end in a clear error, never a crash, a success with
// audio missing, or a read from anywhere but a local file.

#include "platform/media/AudioReaders.h"
#include "platform/media/MediaImageGenerator.h"
#include "platform/media/internal/FailureInjection.h"

#include "MediaFixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <atomic>
#include <optional>
#include <thread>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace mediafixtures;
using media_internal::Allocation;

namespace {

// Serves one body to every HTTP request on a local port and counts the connections, so a test can
// tell that nothing was fetched (and would not hang if something were).
class LocalHttpServer {
 public:
  explicit LocalHttpServer(QByteArray body) : body_(std::move(body)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return;
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~LocalHttpServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  int port() const { return port_; }
  int connections() const { return connections_.load(); }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) continue;
      ++connections_;
      char request[4096];
      pollfd c{client, POLLIN, 0};
      if (::poll(&c, 1, 2000) > 0) (void)::read(client, request, sizeof request);
      const QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Type: audio/wav\r\nConnection: close\r\nContent-Length: " +
                               QByteArray::number(body_.size()) + "\r\n\r\n" + body_;
      for (qsizetype sent = 0; sent < reply.size();) {
        const ssize_t n = ::send(client, reply.constData() + sent, static_cast<size_t>(reply.size() - sent), MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += n;
      }
      ::close(client);
    }
  }
  QByteArray body_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
};

QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(MediaSources, OnlyLocalFilesAreOpened) {
  LocalHttpServer server(fileBytes(sineWav()));
  ASSERT_GT(server.port(), 0);
  const QString url = QStringLiteral("http://127.0.0.1:%1/tone.wav").arg(server.port());
  // A local playlist whose entry is on the network: the file itself is local, its source is not.
  const QString playlist = folder() + "/remote.m3u8";
  QFile list(playlist);
  ASSERT_TRUE(list.open(QIODevice::WriteOnly));
  list.write(("#EXTM3U\n#EXT-X-TARGETDURATION:3\n#EXTINF:3.0,\n" + url + "\n#EXT-X-ENDLIST\n").toUtf8());
  list.close();

  struct Case {
    const char* name;
    QString path;
    bool opens;
  };
  const std::vector<Case> cases = {
      {"local path", sineWav(), true},
      {"local file URL", "file:" + sineWav(), true},
      {"network URL", url, false},
      {"joined files", "concat:" + sineWav() + "|" + sineWav(), false},
      {"local playlist of a network source", playlist, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto asset = MediaAsset::assetWithPath(c.path);
    EXPECT_EQ(asset->tracksWithMediaType(MediaType::Audio).size(), c.opens ? 1u : 0u);
    EXPECT_EQ(asset->isPlayable(), c.opens);
    if (!c.opens) {
      // The reader of such a path gets nothing either.
      AudioMixReader reader(asset, asset->tracks(), nullptr);
      EXPECT_TRUE(!reader.startReading() || !reader.copyNextSampleBuffer().has_value());
    }
  }
  EXPECT_EQ(server.connections(), 0);
  EXPECT_TRUE(MediaAsset::assetWithPath(url)->loadError().isError());
  EXPECT_TRUE(MediaAsset::assetWithPath("concat:" + sineWav() + "|" + sineWav())->loadError().isError());
}

class MediaAllocationFailures : public ::testing::Test {
 protected:
  void TearDown() override { media_internal::clearAllocationFailure(); }
};

// The conversion for upload: the file's audio through the mix reader into the AAC writer. Returns
// the first error, none on success.
MediaError convertForUpload(const MediaAssetPtr& asset, const QString& out) {
  AudioFileWriter writer;
  MediaError error;
  if (!writer.startWriting(out, &error)) return error;
  AudioMixReader reader(asset, asset->tracksWithMediaType(MediaType::Audio), nullptr);
  if (!reader.startReading()) return reader.error();
  while (auto buf = reader.copyNextSampleBuffer())
    if (!writer.appendSamples(buf->floatSamples.data(), buf->frames, buf->channels, buf->sampleRate)) return writer.error();
  if (reader.status() != MediaReaderStatus::Completed)
    return reader.error().isError() ? reader.error() : MediaError::make(MediaError::Unknown, "the read stopped without an error");
  if (!writer.finishWriting()) return writer.error();
  return {};
}

TEST_F(MediaAllocationFailures, EndTheConversionWithAnError) {
  // 44.1 kHz read at 48 kHz and written at 32 kHz: both the decoder and the writer resample.
  auto asset = MediaAsset::assetWithPath(sine44kWav());
  ASSERT_FALSE(asset->loadError().isError());
  const QString out = folder() + "/failing.m4a";
  ASSERT_FALSE(convertForUpload(asset, out).isError());

  struct Case {
    const char* name;
    Allocation what;
    int skip;
  };
  const std::vector<Case> cases = {
      {"encoder context", Allocation::CodecContext, 0},
      {"decoder context", Allocation::CodecContext, 1},
      {"encoder queue", Allocation::AudioFifo, 0},
      {"first write to the encoder queue", Allocation::AudioFifoWrite, 0},
      {"a later write to the encoder queue", Allocation::AudioFifoWrite, 12},
      {"decoder resampler", Allocation::Resampler, 0},
      {"writer resampler", Allocation::Resampler, 1},
      {"first conversion", Allocation::Conversion, 0},
      {"a conversion in mid-stream", Allocation::Conversion, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    media_internal::failAllocation(c.what, c.skip);
    const MediaError error = convertForUpload(asset, out);
    EXPECT_TRUE(media_internal::allocationFailureFired());
    EXPECT_TRUE(error.isError());
    EXPECT_FALSE(error.description.isEmpty());
    media_internal::clearAllocationFailure();
  }
}

TEST_F(MediaAllocationFailures, APictureThatCannotBeAllocatedIsAnErrorNotADecodeFailure) {
  MediaImageGenerator gen(MediaAsset::assetWithPath(pattern25()));
  media_internal::failAllocation(Allocation::VideoFrameImage);
  MediaError error;
  EXPECT_TRUE(gen.copyImageAtTime(MediaTime::make(1, 1), nullptr, &error).isNull());
  EXPECT_TRUE(media_internal::allocationFailureFired());
  EXPECT_TRUE(error.isError());
  // Running out of memory says nothing about the media: it is not marked as undecodable.
  EXPECT_NE(error.code, MediaError::DecodeFailed);
  EXPECT_FALSE(gen.copyImageAtTime(MediaTime::make(1, 1), nullptr, &error).isNull());
}

}  // namespace
