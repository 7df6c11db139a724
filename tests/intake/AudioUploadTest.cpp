// The upload's two HTTP steps against a scripted loopback server, through the processor.
#include "ProcessorFixtures.h"
#include "intake/AudioUpload.h"
#include "support/LogCapture.h"

#include <QUrlQuery>
#include <httplib.h>

#include <mutex>
#include <thread>

using namespace processorfixtures;
using testsupport::waitUntil;

namespace {

// Answers the upload request and the PUT as a test scripts them; remembers what it was sent.
class ScriptedService {
 public:
  // What the two handlers received. They fill it on the server's thread, so tests read it through
  // seen(), which copies it under the mutex.
  struct Seen {
    std::string authorization, fileName, putAuthorization, putContentType, putQuery;
    QByteArray body;
  };
  // The upload-request answer (status and body; "{signed}" is replaced by the PUT's address).
  int addressStatus = 200;
  std::string addressBody = R"({"signed_request":"{signed}"})";
  // The PUT's answer: status and entity tag ("{md5}" and "{MD5}" replaced by the body's MD5 in lower
  // and upper case; empty: no header).
  int putStatus = 200;
  std::string entityTag = "\"{md5}\"";

  // The routes are registered before the server listens. Binding happens here rather than on the
  // thread, so the port is known when the constructor returns, and the blocking listen call gets a
  // thread of its own. That thread starts in the constructor's body, when every member already
  // exists.
  ScriptedService() {
    server_.Get("/api/make-upload-request", [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      seen_.authorization = request.get_header_value("Authorization");
      seen_.fileName = request.get_param_value("file_name");
      std::string body = addressBody;
      // The address leads back to this server's own PUT route, so both steps of an upload end up
      // here. The signature is a recognisable marker that the tests later search for in the log.
      const std::string signedAddress = base() + "/bucket/" + seen_.fileName + "?expires=99&signature=SECRETSIG";
      // The placeholder is 8 characters long. A scripted body without it goes out unchanged, which
      // is how malformed answers are served.
      if (const auto at = body.find("{signed}"); at != std::string::npos) body.replace(at, 8, signedAddress);
      response.status = addressStatus;
      response.set_content(body, "application/json");
    });
    server_.Put(R"(/bucket/(.+))", [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      seen_.putAuthorization = request.get_header_value("Authorization");
      seen_.putContentType = request.get_header_value("Content-Type");
      seen_.putQuery = request.get_param_value("signature");
      seen_.body = QByteArray::fromStdString(request.body);
      std::string tag = entityTag;
      // The MD5 is taken from the bytes that arrived, so the default tag matches only if the body
      // came through unaltered.
      const std::string md5 = QCryptographicHash::hash(seen_.body, QCryptographicHash::Md5).toHex().toStdString();
      if (const auto at = tag.find("{md5}"); at != std::string::npos) tag.replace(at, 5, md5);
      if (const auto at = tag.find("{MD5}"); at != std::string::npos) tag.replace(at, 5, QByteArray::fromStdString(md5).toUpper().toStdString());
      // An empty tag means that no header is sent at all, which is different from a header with an
      // empty value.
      if (!tag.empty()) response.set_header("ETag", tag);
      response.status = putStatus;
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  // Stopping the server makes the listen call return, so the join can finish. Without the join,
  // destroying a thread that is still joinable would end the whole test program.
  ~ScriptedService() {
    server_.stop();
    thread_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  service::TranscriptionServiceEndpoint endpoint() const {
    return {QUrl(QString::fromStdString(base() + "/api")), QUrl(QString::fromStdString(base() + "/bucket"))};
  }
  // Returns a copy, so the caller can go on comparing fields after the lock is released.
  Seen seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  Seen seen_;
};

class AudioUpload : public Processor {
 protected:
  void SetUp() override {
    Processor::SetUp();
    processor->setUploader(&network);
    serviceAt(service.endpoint());
    // Leaves the failure alert open, so sendOne can look at the converted file before it dismisses
    // the alert itself.
    autoDismiss = false;
  }
  // Call it between uploads: the assignment destroys the former launcher before the processor is
  // given the pointer to the new one.
  void serviceAt(const service::TranscriptionServiceEndpoint& endpoint) {
    scriptedLauncher = std::make_unique<FakeServiceLauncher>(endpoint);
    processor->setTranscriptionService(scriptedLauncher.get(), {});
  }
  // One file sent: either it leaves the list (verified) or the upload-failure alert comes, which
  // is then dismissed. True when verified.
  bool sendOne(const QBFilePendingPtr& pending) {
    // Clears alerts left from the case before; otherwise the wait below would end at once on an
    // old one.
    shown = {};
    ad.setFilesToProcess({pending});
    processor->startProcessing();
    // Either outcome ends the wait. The alert has to be a condition of its own, because processing
    // may stay active until the alert is dismissed.
    EXPECT_TRUE(waitUntil([&] { return !processor->isProcessing() || !shown.alerts.empty(); }));
    if (shown.alerts.empty()) return true;
    EXPECT_EQ(shown.alerts[0].message, "File could not be uploaded");
    EXPECT_EQ(shown.alerts[0].informative, "Please check that 127.0.0.1 can be reached from this computer.");
    // Must be read before the dismissal, since the callers expect the converted file to be gone
    // afterwards.
    convertedBeforeDismissal = QFileInfo::exists(pending->convertedURL().toLocalFile());
    processor->alertDismissed(shown.alerts[0].id);
    EXPECT_FALSE(processor->isProcessing());
    return false;
  }

  ScriptedService service;
  NetworkAudioUploader network;
  std::unique_ptr<FakeServiceLauncher> scriptedLauncher;
  // Set only when an upload fails, so it means something only after sendOne has returned false.
  bool convertedBeforeDismissal = false;
};

}  // namespace

// The check skips the tag's first character and compares the next 32 with the MD5. A bare tag of
// 32 characters therefore leaves 31 and fails, while a missing closing quote does no harm. Only
// status 200 counts: 201 and 204 fail even with the right tag.
TEST_F(AudioUpload, TheEntityTagMustBeTheFilesMd5InLowerCase) {
  const struct {
    const char* name;
    int status;
    std::string tag;
    bool verified;
  } cases[] = {
      {"quote, 32 lower-case hex digits, quote", 200, "\"{md5}\"", true},
      {"the tag without its closing quote still has 32 characters after the first", 200, "\"{md5}", true},
      {"upper case", 200, "\"{MD5}\"", false},
      {"201", 201, "\"{md5}\"", false},
      {"204", 204, "\"{md5}\"", false},
      {"a tag of 32 characters", 200, "{md5}", false},
      {"no tag", 200, "", false},
  };
  // Created ahead of the loop, so the checks after it cover the log output of every case, verified
  // or not.
  testsupport::LogCapture log;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QBFilePendingPtr pending = addPending(c.name);
    service.putStatus = c.status;
    service.entityTag = c.tag;
    EXPECT_EQ(sendOne(pending), c.verified);
    const ScriptedService::Seen seen = service.seen();
    EXPECT_EQ(seen.authorization, "Bearer id-token-of-owner");
    EXPECT_EQ(seen.fileName, (pending->uuid() + ".m4a").toStdString());
    // The converted audio contains the case's name, so each case has a different body and MD5, and
    // a body left over from the case before would be noticed.
    EXPECT_EQ(seen.body, QByteArray("converted audio of ") + c.name);
    // The token goes to the service's API only. The PUT carries no Authorization header, just the
    // signature in its query.
    EXPECT_EQ(seen.putAuthorization, "");
    EXPECT_EQ(seen.putContentType, "audio/mp4");
    EXPECT_EQ(seen.putQuery, "SECRETSIG");
    const bool listed = std::find(ad.filesPending().begin(), ad.filesPending().end(), pending) != ad.filesPending().end();
    EXPECT_EQ(listed, !c.verified);
    // Holds for both outcomes. For a failed upload, convertedBeforeDismissal shows that the file
    // was still there while the alert was open.
    EXPECT_FALSE(QFileInfo::exists(pending->convertedURL().toLocalFile()));
    if (c.verified) {
      // The stored path is the bucket address without the query, so neither the signature nor the
      // expiry is kept with the file.
      EXPECT_EQ(pending->remotePath(), QString::fromStdString(service.base()) + "/bucket/" + pending->uuid() + ".m4a");
    } else {
      EXPECT_TRUE(convertedBeforeDismissal);
    }
  }
  // Neither the signature nor the token ever reaches the log.
  EXPECT_FALSE(log.contains(QStringLiteral("SECRETSIG")));
  EXPECT_FALSE(log.contains(QStringLiteral("id-token-of-owner")));
}

TEST_F(AudioUpload, ARefusedUploadRequestIsAnUploadFailure) {
  const struct {
    const char* name;
    int status;
    std::string body;
    // Defaults to false, so only the first case has to name it.
    bool refusedConnection = false;
  } cases[] = {
      {"connection refused", 200, R"({"signed_request":"{signed}"})", true},
      {"500", 500, R"({"signed_request":"{signed}"})"},
      {"a 2xx answer that is not JSON", 200, "signed_request={signed}"},
      {"JSON without signed_request", 200, R"({"url":"{signed}"})"},
      {"a relative address", 200, R"({"signed_request":"/bucket/x.m4a"})"},
      {"http to another host", 200, R"({"signed_request":"http://storage.example.org/bucket/x.m4a?signature=SECRETSIG"})"},
  };
  testsupport::LogCapture log;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QBFilePendingPtr pending = addPending(c.name);
    // Only the first step is scripted. The PUT keeps its defaults, status 200 and a matching tag,
    // so a failure here comes from the upload request or from the address it returned.
    service.addressStatus = c.status;
    service.addressBody = c.body;
    // A port nothing listens on: the service's own, once its server is known to be elsewhere.
    if (c.refusedConnection) serviceAt({QUrl("http://127.0.0.1:1/api"), QUrl("http://127.0.0.1:1/bucket")});
    else serviceAt(service.endpoint());
    EXPECT_FALSE(sendOne(pending));
    EXPECT_TRUE(convertedBeforeDismissal);
    EXPECT_FALSE(QFileInfo::exists(pending->convertedURL().toLocalFile()));
    EXPECT_NE(std::find(ad.filesPending().begin(), ad.filesPending().end(), pending), ad.filesPending().end());
    // The request must not count as running after a failure, whichever way it failed; the next
    // case starts a new one on the same processor.
    EXPECT_FALSE(processor->uploadRequestInFlight());
  }
  EXPECT_TRUE(log.contains(QStringLiteral("Error: ")));
  // The answer with http to another host carries this marker too, so a refused address must not
  // reach the log with its query.
  EXPECT_FALSE(log.contains(QStringLiteral("SECRETSIG")));
  EXPECT_FALSE(log.contains(QStringLiteral("id-token-of-owner")));
}

TEST(UploadRules, SignedAddressesAndEntityTags) {
  using fileprocessing::signedUploadAddress;
  const QUrl loopbackApi("http://127.0.0.1:4100/api"), remoteApi("https://speech.example.org/api");
  const struct {
    const char* answer;
    QUrl api;
    bool accepted;
  } addresses[] = {
      {R"({"signed_request":"https://storage.example.org/b/x.m4a?sig=1"})", remoteApi, true},
      {R"({"signed_request":"https://storage.example.org/b/x.m4a?sig=1"})", loopbackApi, true},
      {R"({"signed_request":"http://127.0.0.1:4100/bucket/x.m4a?sig=1"})", loopbackApi, true},
      {R"({"signed_request":"http://[::1]:4100/bucket/x.m4a"})", QUrl("http://[::1]:4100/api"), true},
      {R"({"signed_request":"http://127.0.0.1:4100/bucket/x.m4a"})", remoteApi, false},
      {R"({"signed_request":"http://localhost:4100/bucket/x.m4a"})", loopbackApi, false},
      {R"({"signed_request":"ftp://storage.example.org/x.m4a"})", remoteApi, false},
      {R"({"signed_request":"https://user:pw@storage.example.org/x.m4a"})", remoteApi, false},
      {R"({"signed_request":42})", remoteApi, false},
      {R"(["https://storage.example.org/x.m4a"])", remoteApi, false},
  };
  for (const auto& a : addresses) {
    SCOPED_TRACE(a.answer);
    EXPECT_EQ(signedUploadAddress(a.answer, a.api).has_value(), a.accepted);
  }
  const QByteArray md5 = "0123456789abcdef0123456789abcdef";
  EXPECT_TRUE(fileprocessing::entityTagMatches('"' + md5 + '"', md5));
  EXPECT_TRUE(fileprocessing::entityTagMatches("W" + md5 + "xyz", md5));  // only the 32 after the first count
  // With 31 digits, the 32 characters after the first are those digits and the closing quote, so
  // they differ from the MD5.
  EXPECT_FALSE(fileprocessing::entityTagMatches('"' + md5.left(31) + '"', md5));
  // An empty MD5 must not match a tag that holds nothing between its quotes.
  EXPECT_FALSE(fileprocessing::entityTagMatches("\"\"", QByteArray()));
  EXPECT_TRUE(fileprocessing::isValidFileUuid("0123456789ABCDEF0123456789ABCDEF"));
  // Lower-case digits, path parts, a short value and an empty one are refused. The uuid becomes
  // the file name in the upload request, so it must not be able to carry a path.
  for (const char* bad : {"0123456789abcdef0123456789abcdef", "../../0123456789ABCDEF0123456789AB", "0123", ""})
    EXPECT_FALSE(fileprocessing::isValidFileUuid(bad)) << bad;
  // The whole query is dropped, not just the signature, so the token parameter disappears as well.
  EXPECT_EQ(fileprocessing::addressForLog(QUrl("https://s.example.org/b/x.m4a?signature=SECRET&token=T")),
            "https://s.example.org/b/x.m4a");
}
