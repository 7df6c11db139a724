/*
 * Runs a real UploadServer on a loopback port and checks what it grants, stores and refuses. The
 * fixture gives the server callbacks that answer from its own fields: two known tokens, a map of
 * file records and a clock that a test can move. A typical test gets a signed address with a
 * bearer token, sends a PUT to its path, then looks at the status and at the bucket folder on
 * disk. Tests of slow, malformed or cut-off requests write raw bytes through RawClient instead,
 * and the last one counts threads around a stop.
 */
#include "localservice/UploadServer.h"
#include "localservice/UploadSigning.h"
#include "platform/system/OwnedThread.h"
#include "support/FileModes.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>
#include "RawClient.h"

#include <gtest/gtest.h>

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>

using namespace localservice;

namespace {

// 32 upper-case hex digits, the form an object name takes before ".m4a". The leading 0 matters: a
// test below finds "/bucket/0" in the address and turns it into another well-formed name.
const QString kKey = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
const QString kName = kKey + QStringLiteral(".m4a");
// The two accounts differ in their first seven characters and are otherwise equal, so a comparison
// has to look at the whole id.
const QString kOwner = QStringLiteral("AAAAAAABBBBBBBCCCCCCCDDDDDDD");
const QString kOther = QStringLiteral("ZZZZZZZBBBBBBBCCCCCCCDDDDDDD");
constexpr qint64 kNow = 1'800'000'000;
// 65536 bytes, so a body of 65537 is enough to go over the cap.
constexpr qint64 kCap = 64 * 1024;

// Gives each test a fresh temporary folder, an empty record map and a running server. The server's
// callbacks capture the fixture and run on the server's threads while the test changes the same
// fields, so those fields are atomic or guarded by storeMutex.
class UploadServerTest : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, so the tests may take server and client
  // as set.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(startServer());
  }

  // Can be called again within a test to replace the server with one of other limits; the folders,
  // records and clock stay as they are. It reports failure by its result, so callers wrap it in
  // ASSERT_TRUE.
  bool startServer(HttpLimits limits = {}) {
    UploadServerOptions options;
    options.bucketFolder = dir.filePath(QStringLiteral("bucket"));
    options.uploadersFolder = dir.filePath(QStringLiteral("uploaders"));
    // The same known secret on every start, which lets a test build its own UploadSigner and make
    // signatures that this server accepts as its own.
    options.secret = QByteArray(UploadSigner::kSecretBytes, 's');
    // Any token but these two gives no account, which the tests expect to be answered with 401.
    options.verifier = [](const QByteArray& token) -> std::optional<QString> {
      if (token == "good-token") return kOwner;
      if (token == "other-token") return kOther;
      return std::nullopt;
    };
    // Three different answers: nullopt says that the store cannot tell (503 is expected then), a
    // default StoredFile says that there is no record, and anything else is the record. The count
    // goes up before the lock is taken, so it also includes questions asked while the store is
    // down.
    options.storedFile = [this](const QString& fileKey) -> std::optional<StoredFile> {
      ++lookups;
      std::lock_guard lock(storeMutex);
      if (storeDown) return std::nullopt;
      const auto found = records.find(fileKey);
      return found == records.end() ? StoredFile{} : found->second;
    };
    options.maxBodyBytes = kCap;
    options.nowSeconds = [this] { return now.load(); };
    options.limits = limits;
    // The old server must be gone before the new one is built. The assignment alone would
    // construct the new one first, with both on the same folders.
    server.reset();
    server = std::make_unique<UploadServer>(options);
    // Port 0 lets the system choose a free port, which port() then reports; the client below has
    // to be rebuilt because that number can change with each start.
    if (!server->start(0) || server->port() <= 0) return false;
    client = std::make_unique<httplib::Client>("127.0.0.1", server->port());
    return true;
  }

  // What the store holds for the file of kKey.
  void setRecord(const StoredFile& file) {
    std::lock_guard lock(storeMutex);
    // A default StoredFile stored here gives the same answer as a missing entry, so setRecord({})
    // takes a record away again.
    records[kKey] = file;
  }

  // An empty token sends no Authorization header at all, rather than an empty one. The name is
  // percent-encoded so that a value such as "../x.m4a" reaches the server as one query parameter.
  httplib::Result requestUpload(const std::string& name, const std::string& token = "good-token") {
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    return client->Get("/api/make-upload-request?file_name=" + httplib::detail::encode_query_param(name), headers);
  }

  // The path and query of a signed address, to send the PUT to.
  std::string signedTarget(const std::string& token = "good-token") {
    // EXPECT and not ASSERT, because ASSERT macros return without a value and cannot be used in a
    // function that returns a string.
    const httplib::Result res = requestUpload(kName.toStdString(), token);
    EXPECT_TRUE(res && res->status == 200);
    const QString address = QJsonDocument::fromJson(QByteArray::fromStdString(res->body))
                                .object()
                                .value(QStringLiteral("signed_request"))
                                .toString();
    EXPECT_TRUE(address.startsWith(server->bucketBase() + QStringLiteral("/") + kName + QStringLiteral("?")));
    const QUrl url(address);
    // The scheme and host are dropped, since the client is already bound to them. FullyEncoded
    // keeps the query percent-encoded, as it has to be in a request line.
    return (url.path() + QStringLiteral("?") + url.query(QUrl::FullyEncoded)).toStdString();
  }

  QString objectPath() const { return dir.filePath(QStringLiteral("bucket/")) + kName; }

  // Gives an empty array both for a missing object and for an empty one; a test that must tell
  // them apart asks QFile::exists.
  QByteArray stored() const {
    QFile file(objectPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  QTemporaryDir dir;
  std::atomic<qint64> now{kNow};
  // Guards records and storeDown. The storedFile callback takes it on a server thread, so a test
  // must not hold it while it waits for an answer.
  std::mutex storeMutex;
  std::map<QString, StoredFile> records;
  bool storeDown = false;
  std::atomic<int> lookups{0};  // questions asked of the store
  // Declared after the folder, the clock and the store, and so destroyed before them: the
  // callbacks use these fields for as long as the server runs.
  std::unique_ptr<UploadServer> server;
  std::unique_ptr<httplib::Client> client;
};

// Gives an empty string when the body is not a JSON object or has no "error" string, so a
// non-empty result also shows that the refusal was in the expected form.
std::string errorOf(const httplib::Result& res) {
  return QJsonDocument::fromJson(QByteArray::fromStdString(res->body))
      .object()
      .value(QStringLiteral("error"))
      .toString()
      .toStdString();
}

// A service that fails right after starting its server stops it before its thread listens; the
// stop must still end it (a lost stop left the join waiting for ever). A hang fails by time-out.
TEST_F(UploadServerTest, AStopRightAfterTheStartEndsTheServer) {
  // Whether the stop comes before the thread listens depends on scheduling, so one round could
  // miss the case; fifty give it many chances.
  for (int i = 0; i < 50; ++i) {
    UploadServerOptions options;
    options.bucketFolder = dir.filePath(QStringLiteral("bucket"));
    options.uploadersFolder = dir.filePath(QStringLiteral("uploaders"));
    options.secret = QByteArray(UploadSigner::kSecretBytes, 's');
    // Has neither verifier nor storedFile, which is enough because no request is sent to it. It
    // runs beside the fixture's own server.
    UploadServer quick(options);
    ASSERT_TRUE(quick.start(0));
    quick.stop();
  }
}

// Each refused case has a single fault, so its status tells which check refused it: 400 for the
// name, 401 for the token. The health address is then asked without any token.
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
  // With umask 022 a file created as 0666 would end up as 0644. The 0600 expected below must
  // therefore come from the server and not from a strict umask of the shell that runs the tests.
  const testsupport::ScopedUmask umask(022);
  const std::string target = signedTarget();
  const std::string body(5000, 'a');
  const httplib::Result res = client->Put(target, body, "audio/mp4");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  const QByteArray md5 = QCryptographicHash::hash(QByteArray::fromStdString(body), QCryptographicHash::Md5).toHex();
  // The Etag is the lower-case hex MD5 inside double quotes, and the quotes are part of the
  // header's value.
  EXPECT_EQ(res->get_header_value("Etag"), "\"" + md5.toStdString() + "\"");
  QFile stored(objectPath());
  ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
  EXPECT_EQ(stored.readAll().toStdString(), body);
  // Hidden files are listed too, so a leftover temporary file whose name begins with a dot would
  // also fail this.
  EXPECT_EQ(QDir(dir.filePath(QStringLiteral("bucket"))).entryList(QDir::Files | QDir::Hidden), QStringList{kName})
      << "no temporary file is left";
  // Only its owner reads the upload, from its first byte, in a folder only they enter.
  EXPECT_EQ(testsupport::modeOf(objectPath()), 0600);
  EXPECT_EQ(testsupport::modeOf(dir.filePath(QStringLiteral("bucket"))), 0700);
}

TEST_F(UploadServerTest, PutRefusesBadSignaturesTypesAndSizes) {
  const std::string target = signedTarget();
  std::string tampered = target;
  // The address ends with the signature, so this changes one hex digit of it: a final 0 becomes 1,
  // and any other digit becomes 0.
  tampered.back() = tampered.back() == '0' ? '1' : '0';
  std::string otherObject = target;
  // Nine characters, "/bucket/0", become "/bucket/1". The result is still a valid object name, so
  // the refusal has to come from the signature (403) and not from the name (400).
  otherObject.replace(otherObject.find("/bucket/0"), 9, "/bucket/1");
  // The cases also fix an order of checks: "a path out" carries no signature, yet 400 is expected
  // and not 403, so the name is judged before the signature.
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
    // The address was signed while the clock stood at kNow. Moving the clock on by a day makes the
    // same address expire without any waiting, and the next case sets it back.
    now = c.at;
    const httplib::Result res = client->Put(c.target, std::string(c.size, 'b'), c.type);
    ASSERT_TRUE(res) << c.what;
    EXPECT_EQ(res->status, c.status) << c.what;
    EXPECT_FALSE(QFile::exists(objectPath())) << c.what;
  }
}

// An address goes to the account of the file: its record's owner, or, before the record exists,
// the account first granted its object; to nobody once a job has taken the object.
TEST_F(UploadServerTest, AddressesGoOnlyToTheAccountOfTheFile) {
  // The fields are whether a record exists, its owner, its state and whether it has a transcript.
  // By the cases here, state 10 still allows an upload, 20 is being transcribed and 30 is
  // transcribed.
  const StoredFile none;
  const StoredFile own{true, kOwner, 10, false};
  const StoredFile others{true, kOther, 10, false};
  const StoredFile transcribing{true, kOwner, 20, false};
  const StoredFile transcribed{true, kOwner, 30, true};
  const struct {
    const char* what;
    StoredFile record;
    std::string firstGrantedTo;  // a token, asked before the record exists
    int status;
  } cases[] = {
      {"no record yet", none, "", 200},
      {"no record, first granted to another account", none, "other-token", 403},
      {"no record, first granted to the same account", none, "good-token", 200},
      {"the caller's record", own, "", 200},
      {"another account's record", others, "", 403},
      {"the caller's record, its object first granted to another account", own, "other-token", 403},
      {"the caller's record, being transcribed", transcribing, "", 403},
      {"the caller's record, transcribed", transcribed, "", 403},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The first grants are kept in this folder and would outlive a case. Without the removal, the
    // grant to the other account in the second case would still stand in the third and refuse its
    // first request.
    ASSERT_TRUE(QDir(dir.filePath(QStringLiteral("uploaders"))).removeRecursively());
    // The record of the previous case must go first, or the first grant would be decided by that
    // record instead of being made without one.
    setRecord(none);
    if (!c.firstGrantedTo.empty()) {
      ASSERT_EQ(requestUpload(kName.toStdString(), c.firstGrantedTo)->status, 200);
    }
    setRecord(c.record);
    // The caller is kOwner in every case; what varies is the record and who was granted the object
    // before.
    const httplib::Result res = requestUpload(kName.toStdString());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    if (c.status == 403) {
      EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
      EXPECT_FALSE(errorOf(res).empty());
    } else {
      const QString address = QJsonDocument::fromJson(QByteArray::fromStdString(res->body))
                                  .object()
                                  .value(QStringLiteral("signed_request"))
                                  .toString();
      EXPECT_EQ(QUrlQuery(QUrl(address)).queryItemValue(QStringLiteral("uid")), kOwner);
    }
  }
}

TEST_F(UploadServerTest, AStoreThatCannotAnswerRefusesForNow) {
  {
    // The inner block releases the lock before the request is made. The callback needs the same
    // mutex on a server thread, so holding it would leave the request without an answer.
    std::lock_guard lock(storeMutex);
    storeDown = true;
  }
  const httplib::Result res = requestUpload(kName.toStdString());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 503);
  EXPECT_FALSE(errorOf(res).empty());
}

// The signature binds the account, the method, the object and the expiry; and the account's right
// is checked again when the audio comes.
TEST_F(UploadServerTest, SignedAddressesBindAccountMethodObjectAndExpiry) {
  const std::string target = signedTarget();
  const QUrl url(QString::fromStdString(target));
  const QUrlQuery query(url);
  const qint64 expires = query.queryItemValue(QStringLiteral("expires")).toLongLong();
  const std::string signature = query.queryItemValue(QStringLiteral("signature")).toStdString();
  // Built with the secret that startServer uses, so its signature for GET is genuine. That case is
  // refused for its method and not for a wrong key.
  const UploadSigner signer(QByteArray(UploadSigner::kSecretBytes, 's'));
  // Builds an address from parts, so that one part can be changed while the signature stays that
  // of the original address.
  const auto address = [](const QString& name, const QString& uid, qint64 at, const std::string& sig) {
    return "/bucket/" + name.toStdString() + "?uid=" + uid.toStdString() + "&expires=" + std::to_string(at) +
           "&signature=" + sig;
  };
  const QString otherName = QStringLiteral("FEDCBA9876543210FEDCBA9876543210.m4a");
  const struct {
    const char* what;
    std::string target;
  } refused[] = {
      {"another account", address(kName, kOther, expires, signature)},
      {"no account", "/bucket/" + kName.toStdString() + "?expires=" + std::to_string(expires) + "&signature=" + signature},
      {"a later expiry", address(kName, kOwner, expires + 3600, signature)},
      {"another object", address(otherName, kOwner, expires, signature)},
      {"signed for another method", address(kName, kOwner, expires, signer.sign("GET", kName, kOwner, expires).toStdString())},
  };
  for (const auto& c : refused) {
    const httplib::Result res = client->Put(c.target, std::string(10, 'x'), "audio/mp4");
    ASSERT_TRUE(res) << c.what;
    EXPECT_EQ(res->status, 403) << c.what;
    EXPECT_FALSE(errorOf(res).empty()) << c.what;
  }
  // Looks at the whole folder, because one of the refused requests names another object and
  // objectPath() would not show it.
  EXPECT_EQ(QDir(dir.filePath(QStringLiteral("bucket"))).entryList(QDir::Files).size(), 0);

  // The file became another account's after the grant: the grant no longer holds.
  setRecord({true, kOther, 10, false});
  httplib::Result res = client->Put(target, std::string(10, 'x'), "audio/mp4");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 403);
  EXPECT_FALSE(QFile::exists(objectPath()));

  // With the record gone the very same address is accepted, which shows that the refusals before
  // did not use it up.
  setRecord({});
  res = client->Put(target, std::string(10, 'x'), "audio/mp4");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

// An address can be used again (a retry after a cut-off or unverified upload) until a job has
// taken the object; then the same address cannot replace what was transcribed.
TEST_F(UploadServerTest, AReplayedAddressCannotReplaceATranscribedObject) {
  // One address serves all five cases, so what changes the outcome is the record and not the
  // signature.
  const std::string target = signedTarget();
  const struct {
    const char* what;
    StoredFile record;
    int status;
  } cases[] = {
      {"before the record is written", {}, 200},
      {"waiting at 10", {true, kOwner, 10, false}, 200},
      {"being transcribed", {true, kOwner, 20, false}, 403},
      {"transcribed", {true, kOwner, 30, true}, 403},
      {"a transcript under a record put back to 10", {true, kOwner, 10, true}, 403},
  };
  // The body of the last accepted PUT. Each case sends a different text, so a refused PUT that
  // wrote anything would show: after "waiting at 10" the object holds "audio while waiting at 10"
  // and must still hold it after the three refusals that follow.
  QByteArray last;
  for (const auto& c : cases) {
    setRecord(c.record);
    const std::string body = std::string("audio while ") + c.what;
    const httplib::Result res = client->Put(target, body, "audio/mp4");
    ASSERT_TRUE(res) << c.what;
    EXPECT_EQ(res->status, c.status) << c.what;
    if (c.status == 200) last = QByteArray::fromStdString(body);
    EXPECT_EQ(stored(), last) << c.what;
  }
}

// Sockets that send half a request head and nothing more do not keep a real client waiting.
TEST_F(UploadServerTest, StalledClientsDoNotKeepOthersWaiting) {
  // Holds the clients for the whole test; destroying one would end its connection and the stall
  // with it.
  std::vector<std::unique_ptr<RawClient>> stalled;
  for (int i = 0; i < 32; ++i) {
    stalled.push_back(std::make_unique<RawClient>(server->port()));
    ASSERT_TRUE(stalled.back()->connected());
    // Stops in the middle of the name Content-Type, so the server can neither finish the head nor
    // reject it as complete.
    ASSERT_TRUE(stalled.back()->send("PUT /bucket/" + kName.toStdString() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Ty"));
  }
  httplib::Client real("127.0.0.1", server->port());
  real.set_connection_timeout(10);
  real.set_read_timeout(10);
  const auto started = std::chrono::steady_clock::now();
  const httplib::Result health = real.Get("/health");
  ASSERT_TRUE(health) << "no answer within 10 s";
  EXPECT_EQ(health->status, 200);
  const httplib::Result address =
      real.Get("/api/make-upload-request?file_name=" + kName.toStdString(), {{"Authorization", "Bearer good-token"}});
  ASSERT_TRUE(address);
  EXPECT_EQ(address->status, 200);
  // Recorded in the test report without being checked; the bound that can fail the test is the 10
  // s time-out set above.
  RecordProperty("answered_ms", int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - started)
                                        .count()));
}

// A request head must arrive whole before its deadline; a connection idle, or sending half a
// head, or a head a byte at a time, is dropped then, unanswered.
TEST_F(UploadServerTest, SlowRequestHeadsAreDropped) {
  HttpLimits limits;
  limits.headDeadline = std::chrono::milliseconds(400);
  // Replaces the server that SetUp started, which had the default limits.
  ASSERT_TRUE(startServer(limits));
  const std::string head = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/plain\r\n\r\n";
  // The dripped head is complete and valid, 61 bytes long. At up to 100 ms a byte it needs about 6
  // s, so a deadline counted afresh from each byte would let it through and answer it; one counted
  // for the whole head ends it after 400 ms.
  const struct {
    const char* what;
    std::string sent;
    bool drip;
  } cases[] = {
      {"nothing", "", false},
      {"half a head", head.substr(0, 20), false},
      {"a byte at a time", head, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RawClient raw(server->port());
    ASSERT_TRUE(raw.connected());
    bool closed = false;
    if (c.drip) {
      // One byte, then a wait (of at most 100 ms) for the server's close, again and again.
      for (size_t i = 0; i < c.sent.size() && !closed; ++i) {
        // A failed send means that the connection is already gone; the wait after the loop then
        // confirms the close.
        if (!raw.send(c.sent.substr(i, 1))) break;
        closed = raw.readUntilClosed(100);
      }
    } else {
      ASSERT_TRUE(c.sent.empty() || raw.send(c.sent));
    }
    closed = closed || raw.readUntilClosed(15000);
    EXPECT_TRUE(closed);
    EXPECT_EQ(raw.received, "") << "no answer to a request that never arrived";
  }
}

// A request whose length is unclear is answered 400 at once (411 with no length at all; 431 for
// a head too large), before any handler sees it.
TEST_F(UploadServerTest, RequestsOfUnclearLengthAreRefused) {
  // Ends after a header line without the blank line that closes a head, so each case can add its
  // own length headers. The address is validly signed, which leaves the length as the one fault.
  const std::string put = "PUT " + signedTarget() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: audio/mp4\r\n";
  const struct {
    const char* what;
    std::string head;
    const char* status;
  } cases[] = {
      {"a length of -1", put + "Content-Length: -1\r\n\r\n", "400"},
      {"a length with a sign", put + "Content-Length: +5\r\n\r\n", "400"},
      {"a length that is not a number", put + "Content-Length: abc\r\n\r\n", "400"},
      {"a list of lengths", put + "Content-Length: 5, 5\r\n\r\n", "400"},
      {"two lengths", put + "Content-Length: 5\r\nContent-Length: 6\r\n\r\n", "400"},
      {"a length past any number", put + "Content-Length: 99999999999999999999\r\n\r\n", "400"},
      {"a length and chunked coding", put + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n", "400"},
      {"another transfer coding", put + "Transfer-Encoding: gzip\r\n\r\n", "400"},
      {"no length", put + "\r\n", "411"},
      {"a GET with a length of -1", "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: -1\r\n\r\n", "400"},
      {"a head too large", "GET /health HTTP/1.1\r\nX-Filler: " + std::string(20000, 'f') + "\r\n\r\n", "431"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RawClient raw(server->port());
    ASSERT_TRUE(raw.connected());
    // No body follows, even where a length of 5 is given, so the answer has to come from the head
    // alone.
    ASSERT_TRUE(raw.send(c.head));
    EXPECT_TRUE(raw.readUntilClosed(10000));
    // "HTTP/1.1 " is 9 characters and the status 3, so the first 12 hold both and leave out the
    // reason phrase.
    EXPECT_EQ(raw.received.substr(0, 12), std::string("HTTP/1.1 ") + c.status);
    EXPECT_FALSE(QFile::exists(objectPath()));
  }
}

// A stop ends every open connection at once, whatever its thread waits for (a first head, the
// next head of a kept connection, the rest of a head, the rest of an upload's body), and joins
// their threads: the process is left with none of the server's.
TEST_F(UploadServerTest, AStopEndsEveryOpenConnectionAndJoinsItsThread) {
  // The fixture's server and client are taken down first, so that the thread count below is a
  // baseline with none of the server's threads in it.
  server.reset();
  client.reset();
  ASSERT_TRUE(runningOwnedThreads().isEmpty()) << runningOwnedThreads().join(u", ").toStdString();
  const int threadsBefore = testsupport::processThreadCount();
  // Waits so long that only the stop can end them in time.
  HttpLimits limits;
  limits.headDeadline = std::chrono::minutes(2);
  limits.readIdle = std::chrono::minutes(2);
  limits.writeIdle = std::chrono::minutes(2);
  ASSERT_TRUE(startServer(limits));
  const std::string target = signedTarget();
  // The signed address was fetched over this client. Dropping it ends its connection, which would
  // otherwise disturb the exact count of six below.
  client.reset();

  std::vector<std::unique_ptr<RawClient>> open;
  // Opens a connection, keeps it in `open` so that it stays up until the test ends, and sends the
  // given bytes, if there are any.
  const auto connect = [&](const std::string& sent) {
    open.push_back(std::make_unique<RawClient>(server->port()));
    return open.back()->connected() && (sent.empty() || open.back()->send(sent));
  };
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(connect(""));
  ASSERT_TRUE(connect("GET /health HTTP/1.1\r\nHost: 12"));
  // Read after signedTarget, whose request asked the store as well, so any increase from here on
  // comes from the PUT below.
  const int lookupsBefore = lookups;
  // Announces 65536 bytes and sends 1000, which leaves the server waiting for the other 64536.
  ASSERT_TRUE(connect("PUT " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: audio/mp4\r\n" +
                      "Content-Length: " + std::to_string(kCap) + "\r\n\r\n" + std::string(1000, 'b')));
  httplib::Client kept("127.0.0.1", server->port());
  // Keeps the connection open after the answer, so that its thread waits for a next head.
  kept.set_keep_alive(true);
  const httplib::Result health = kept.Get("/health");
  ASSERT_TRUE(health && health->status == 200);
  // The upload is past its checks (it asks the store right before it reads the body) and every
  // connection has its thread.
  ASSERT_TRUE(testsupport::waitUntil([&] {
    // Six connections: three silent ones, one with half a head, the unfinished upload and the kept
    // one.
    return lookups > lookupsBefore && runningOwnedThreads().count(QStringLiteral("service connection")) == 6;
  })) << runningOwnedThreads().join(u", ").toStdString();

  const auto started = std::chrono::steady_clock::now();
  server->stop();
  const auto took = std::chrono::steady_clock::now() - started;
  // Ten seconds is far below the two-minute limits, so a pass means that the stop ended the waits
  // and not a time-out.
  EXPECT_LT(took, std::chrono::seconds(10));
  EXPECT_TRUE(runningOwnedThreads().isEmpty()) << runningOwnedThreads().join(u", ").toStdString();
  EXPECT_TRUE(testsupport::waitUntil([&] { return testsupport::processThreadCount() <= threadsBefore; }))
      << testsupport::processThreadCount() << " threads, " << threadsBefore << " before the server started";
  // The clients must see the close from their side too, not just the server's threads ending.
  for (const auto& raw : open) EXPECT_TRUE(raw->readUntilClosed(5000));
  EXPECT_FALSE(QFile::exists(objectPath())) << "a cut-off upload stores nothing";
}

}  // namespace
