#include "localservice/UploadServer.h"
#include "localservice/UploadSigning.h"
#include "support/FileModes.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <httplib.h>

using namespace localservice;

namespace {

const QString kName = QStringLiteral("0123456789ABCDEF0123456789ABCDEF.m4a");
constexpr qint64 kNow = 1'800'000'000;
constexpr qint64 kCap = 64 * 1024;

class UploadServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    UploadServerOptions options;
    options.bucketFolder = dir.filePath(QStringLiteral("bucket"));
    options.secret = QByteArray(UploadSigner::kSecretBytes, 's');
    options.verifier = [](const QByteArray& token) -> std::optional<QString> {
      if (token == "good-token") return QStringLiteral("AAAAAAABBBBBBBCCCCCCCDDDDDDD");
      return std::nullopt;
    };
    options.maxBodyBytes = kCap;
    options.nowSeconds = [this] { return now.load(); };
    server = std::make_unique<UploadServer>(options);
    ASSERT_TRUE(server->start(0));
    ASSERT_GT(server->port(), 0);
    client = std::make_unique<httplib::Client>("127.0.0.1", server->port());
  }

  httplib::Result requestUpload(const std::string& name, const std::string& token = "good-token") {
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    return client->Get("/api/make-upload-request?file_name=" + httplib::detail::encode_query_param(name), headers);
  }

  // The path and query of a signed address, to send the PUT to.
  std::string signedTarget() {
    const httplib::Result res = requestUpload(kName.toStdString());
    EXPECT_TRUE(res && res->status == 200);
    const QString address = QJsonDocument::fromJson(QByteArray::fromStdString(res->body))
                                .object()
                                .value(QStringLiteral("signed_request"))
                                .toString();
    EXPECT_TRUE(address.startsWith(server->bucketBase() + QStringLiteral("/") + kName + QStringLiteral("?")));
    const QUrl url(address);
    return (url.path() + QStringLiteral("?") + url.query(QUrl::FullyEncoded)).toStdString();
  }

  QString objectPath() const { return dir.filePath(QStringLiteral("bucket/")) + kName; }

  QTemporaryDir dir;
  std::atomic<qint64> now{kNow};
  std::unique_ptr<UploadServer> server;
  std::unique_ptr<httplib::Client> client;
};

// A service that fails right after starting its server stops it before its thread listens; the
// stop must still end it (a lost stop left the join waiting for ever). A hang fails by time-out.
TEST_F(UploadServerTest, AStopRightAfterTheStartEndsTheServer) {
  for (int i = 0; i < 50; ++i) {
    UploadServerOptions options;
    options.bucketFolder = dir.filePath(QStringLiteral("bucket"));
    options.secret = QByteArray(UploadSigner::kSecretBytes, 's');
    UploadServer quick(options);
    ASSERT_TRUE(quick.start(0));
    quick.stop();
  }
}

TEST_F(UploadServerTest, UploadRequestsNeedATokenAndAnObjectName) {
  const struct {
    const char* what;
    std::string name;
    std::string token;
    int status;
  } cases[] = {
      {"valid", kName.toStdString(), "good-token", 200},
      {"a path out", "../x.m4a", "good-token", 400},
      {"lower-case hex", "0123456789abcdef0123456789abcdef.m4a", "good-token", 400},
      {"no .m4a", "0123456789ABCDEF0123456789ABCDEF", "good-token", 400},
      {"no token", kName.toStdString(), "", 401},
      {"an invalid token", kName.toStdString(), "forged", 401},
  };
  for (const auto& c : cases) {
    const httplib::Result res = requestUpload(c.name, c.token);
    ASSERT_TRUE(res) << c.what;
    EXPECT_EQ(res->status, c.status) << c.what;
  }
  const httplib::Result health = client->Get("/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
}

TEST_F(UploadServerTest, PutStoresTheBodyAndAnswersItsMd5) {
  const testsupport::ScopedUmask umask(022);
  const std::string target = signedTarget();
  const std::string body(5000, 'a');
  const httplib::Result res = client->Put(target, body, "audio/mp4");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  const QByteArray md5 = QCryptographicHash::hash(QByteArray::fromStdString(body), QCryptographicHash::Md5).toHex();
  EXPECT_EQ(res->get_header_value("Etag"), "\"" + md5.toStdString() + "\"");
  QFile stored(objectPath());
  ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
  EXPECT_EQ(stored.readAll().toStdString(), body);
  EXPECT_EQ(QDir(dir.filePath(QStringLiteral("bucket"))).entryList(QDir::Files | QDir::Hidden), QStringList{kName})
      << "no temporary file is left";
  // Only its owner reads the upload, from its first byte, in a folder only they enter.
  EXPECT_EQ(testsupport::modeOf(objectPath()), 0600);
  EXPECT_EQ(testsupport::modeOf(dir.filePath(QStringLiteral("bucket"))), 0700);
}

TEST_F(UploadServerTest, PutRefusesBadSignaturesTypesAndSizes) {
  const std::string target = signedTarget();
  std::string tampered = target;
  tampered.back() = tampered.back() == '0' ? '1' : '0';
  std::string otherObject = target;
  otherObject.replace(otherObject.find("/bucket/0"), 9, "/bucket/1");
  const struct {
    const char* what;
    std::string target;
    std::string type;
    size_t size;
    qint64 at;
    int status;
  } cases[] = {
      {"tampered signature", tampered, "audio/mp4", 10, kNow, 403},
      {"signature of another object", otherObject, "audio/mp4", 10, kNow, 403},
      {"no signature", "/bucket/" + kName.toStdString(), "audio/mp4", 10, kNow, 403},
      {"expired", target, "audio/mp4", 10, kNow + 24 * 3600, 403},
      {"wrong type", target, "audio/mpeg", 10, kNow, 415},
      {"over the cap", target, "audio/mp4", size_t(kCap) + 1, kNow, 413},
      {"a path out", "/bucket/..%2Fx.m4a", "audio/mp4", 10, kNow, 400},
  };
  for (const auto& c : cases) {
    now = c.at;
    const httplib::Result res = client->Put(c.target, std::string(c.size, 'b'), c.type);
    ASSERT_TRUE(res) << c.what;
    EXPECT_EQ(res->status, c.status) << c.what;
    EXPECT_FALSE(QFile::exists(objectPath())) << c.what;
  }
}

}  // namespace
