// Failures of ours and unsafe sources: each must end in a clear error, never a crash, a success with
// audio missing, or a read from anywhere but a local file.

#include "platform/media/AudioReaders.h"
#include "platform/media/MediaImageGenerator.h"
#include "platform/media/StoredSampleReader.h"
#include "platform/media/VideoFrameReader.h"
#include "platform/media/internal/FFmpeg.h"
#include "platform/media/internal/FailureInjection.h"

#include "MediaFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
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

// Runs `attempt` on a thread of its own and waits at most `limitMs` for it, so that an open that
// blocks (a FIFO without a writer) fails the test rather than hanging it. A blocked attempt is then
// released by opening `fifo` for writing and closing it again (its reader sees the end), so the
// thread always ends. Returns the attempt's answer, none when it did not finish in time.
std::optional<bool> finishesWithin(int limitMs, const QString& fifo, std::function<bool()> attempt) {
  std::packaged_task<bool()> task(std::move(attempt));
  std::future<bool> answer = task.get_future();
  std::thread thread(std::move(task));
  const bool inTime = answer.wait_for(std::chrono::milliseconds(limitMs)) == std::future_status::ready;
  while (!inTime && answer.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    const int writer = fifo.isEmpty() ? -1 : ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
  }
  thread.join();
  const bool result = answer.get();
  return inTime ? std::optional<bool>(result) : std::nullopt;
}

// Generous for a loaded machine; a refusal takes microseconds, a blocked open for ever.
constexpr int kOpenLimitMs = 20000;

// Media paths come from outside the process. Whatever sits at such a path, what is read is that one
// regular file: a list or playlist placed where a media file is expected never makes FFmpeg open
// the files it names, and a FIFO or device is refused at once.
class OutsideFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_FALSE(pattern25().isEmpty());
    const QString ts = generate("sine1000.ts", {"-f", "lavfi", "-i", "sine=f=1000:d=1", "-c:a", "mp2"});
    ASSERT_FALSE(ts.isEmpty());
    // The files the lists name lie beside them: a concatenation list takes only plain relative names.
    ASSERT_TRUE(QFile::copy(pattern25(), dir.filePath("other.mp4")));
    ASSERT_TRUE(QFile::copy(ts, dir.filePath("other.ts")));
  }
  QString write(const QString& name, const QByteArray& text) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    return f.fileName();
  }
  QString concatList(const QString& name) { return write(name, "ffconcat version 1.0\nfile other.mp4\n"); }
  QString playlist(const QString& name, const char* entry) {
    return write(name, QByteArray("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:4\n#EXTINF:4.0,\n") + entry +
                           "\n#EXT-X-ENDLIST\n");
  }
  QString fifo(const QString& name) {
    const QString path = dir.filePath(name);
    EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    return path;
  }
  QTemporaryDir dir;
};

TEST_F(OutsideFiles, OnlyARegularFileIsReadAndNothingItNames) {
  const QString link = dir.filePath("link.wav");
  ASSERT_TRUE(QFile::link(sineWav(), link));
  struct Case {
    const char* name;
    QString path;
    bool opens;
    const char* refusal;  // what the error says, when it is ours
  };
  const std::vector<Case> cases = {
      {"a regular file", sineWav(), true, ""},
      {"a link to a regular file", link, true, ""},
      {"a concatenation list named as a WAV file", concatList("interview.wav"), false, ""},
      {"a playlist of an MPEG-TS file named as an MPEG-4 file", playlist("interview.mp4", "other.ts"), false, ""},
      {"a playlist of an MPEG-4 file named as an audio file", playlist("interview.m4a", "other.mp4"), false, ""},
      {"a FIFO named as a WAV file", fifo("pipe.wav"), false, "not a regular file"},
      {"a character device", "/dev/zero", false, "not a regular file"},
      {"a folder", dir.path(), false, "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MediaAssetPtr asset = MediaAsset::assetWithPath(c.path);
    const std::optional<bool> opened = finishesWithin(kOpenLimitMs, c.path, [asset] { return !asset->loadError().isError(); });
    ASSERT_TRUE(opened.has_value()) << "the probe blocked";
    EXPECT_EQ(*opened, c.opens) << asset->loadError().description.toStdString();
    EXPECT_EQ(asset->tracksWithMediaType(MediaType::Audio).empty(), !c.opens);
    EXPECT_TRUE(asset->loadError().description.contains(QLatin1String(c.refusal)))
        << asset->loadError().description.toStdString();
  }
}

TEST_F(OutsideFiles, EveryReaderReadsOnlyTheFileItWasGiven) {
  // A movie probed while it was one, then replaced: by the time a file record's path is read, the
  // file there may be anything.
  struct Replacement {
    const char* name;
    std::function<void(const QString& path)> put;
    bool isFifo;
  };
  const std::vector<Replacement> replacements = {
      {"a concatenation list", [&](const QString& p) { QFile::rename(concatList("list.tmp"), p); }, false},
      {"a playlist", [&](const QString& p) { QFile::rename(playlist("playlist.tmp", "other.ts"), p); }, false},
      {"a FIFO", [&](const QString& p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); }, true},
  };
  struct Reader {
    const char* name;
    // Whether it read anything.
    std::function<bool(const MediaAssetPtr&, const AssetTrack& audio, const AssetTrack& video)> read;
  };
  const std::vector<Reader> readers = {
      {"audio track reader (waveforms)",
       [](const MediaAssetPtr& asset, const AssetTrack& audio, const AssetTrack&) {
         AudioTrackReader reader(asset, asset->trackWithTrackID(audio.trackID));
         return reader.startReading() && reader.copyNextSampleBuffer().has_value() &&
                reader.status() != MediaReaderStatus::Failed;
       }},
      {"audio mix reader (conversion)",
       [](const MediaAssetPtr& asset, const AssetTrack& audio, const AssetTrack&) {
         AudioMixReader reader(asset, {asset->trackWithTrackID(audio.trackID)}, nullptr, 32000, 1);
         reader.setFailOnIncompleteSource(true);
         return reader.startReading() && reader.copyNextSampleBuffer().has_value() &&
                reader.status() != MediaReaderStatus::Failed;
       }},
      {"video frame reader (detection)",
       [](const MediaAssetPtr&, const AssetTrack&, const AssetTrack& video) {
         VideoFrameReader reader(video, QSize(16, 16), 1);
         ReducedVideoFrame frame;
         return reader.startReading({}) && reader.next(&frame);
       }},
      {"video packet reader (detection)",
       [](const MediaAssetPtr&, const AssetTrack&, const AssetTrack& video) {
         VideoPacketReader reader(video);
         bool key = false;
         return reader.start() && reader.next(&key);
       }},
      {"image generator (thumbnails)",
       [](const MediaAssetPtr& asset, const AssetTrack&, const AssetTrack&) {
         MediaImageGenerator generator(asset);
         MediaError error;
         return !generator.copyImageAtTime(MediaTime::zero(), nullptr, &error).isNull();
       }},
      {"stored sample reader (timecode)",
       [](const MediaAssetPtr& asset, const AssetTrack&, const AssetTrack& video) {
         StoredSampleReader reader(asset->path(), video.trackID);
         return reader.isOpen() && reader.nextSample().has_value();
       }},
  };
  int n = 0;
  for (const Replacement& replacement : replacements) {
    for (const Reader& reader : readers) {
      SCOPED_TRACE(std::string(reader.name) + " of " + replacement.name);
      const QString path = dir.filePath(QStringLiteral("movie-%1.mp4").arg(++n));
      ASSERT_TRUE(QFile::copy(pattern25(), path));
      const MediaAssetPtr asset = MediaAsset::assetWithPath(path);
      const auto audio = asset->tracksWithMediaType(MediaType::Audio);
      const auto video = asset->tracksWithMediaType(MediaType::Video);
      ASSERT_EQ(audio.size(), 1u);
      ASSERT_EQ(video.size(), 1u);
      // The movie itself is read by every reader.
      ASSERT_TRUE(reader.read(asset, *audio[0], *video[0]));
      ASSERT_TRUE(QFile::remove(path));
      replacement.put(path);
      if (HasFatalFailure()) return;
      const std::optional<bool> readSomething = finishesWithin(
          kOpenLimitMs, replacement.isFifo ? path : QString(), [&] { return reader.read(asset, *audio[0], *video[0]); });
      ASSERT_TRUE(readSomething.has_value()) << "the reader blocked";
      EXPECT_FALSE(*readSomething);
    }
  }
}

TEST_F(OutsideFiles, ACallerCanNarrowTheDemuxersFurther) {
  const QString m4a = generate("sine.m4a", {"-f", "lavfi", "-i", "sine=f=440:d=1", "-c:a", "aac"});
  ASSERT_FALSE(m4a.isEmpty());
  const ff::InputRules mpeg4Only{"mov,mp4,m4a,3gp,3g2,mj2"};
  struct Case {
    const char* name;
    QString path;
    ff::InputRules rules;
    bool opens;
  };
  const std::vector<Case> cases = {
      {"an MPEG-4 audio file, MPEG-4 only", m4a, mpeg4Only, true},
      {"a WAV file, MPEG-4 only", sineWav(), mpeg4Only, false},
      {"a WAV file, every self-contained demuxer", sineWav(), {}, true},
      {"a playlist of an MPEG-4 file, MPEG-4 only", playlist("list.m4a", "other.mp4"), mpeg4Only, false},
      {"a FIFO, MPEG-4 only", fifo("pipe.m4a"), mpeg4Only, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MediaError error;
    const std::optional<bool> opened =
        finishesWithin(kOpenLimitMs, c.path, [&] { return ff::openInput(c.path, &error, c.rules) != nullptr; });
    ASSERT_TRUE(opened.has_value()) << "the open blocked";
    EXPECT_EQ(*opened, c.opens) << error.description.toStdString();
    EXPECT_EQ(error.isError(), !c.opens);
  }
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
