// The networked store's messages: values keep their types through JSON, and every message that
// arrives is bounded and validated before anything could act on it.
#include "platform/clouddb/WireFormat.h"

#include <gtest/gtest.h>

using namespace clouddb;
using namespace clouddb::wire;

namespace {

// The key type is const so that the list has the form Value::Object takes and can be passed on as
// it is.
Value obj(std::initializer_list<std::pair<const QString, Value>> items) { return Value(Value::Object(items)); }

// Each value goes out through toJson and back through parseJson, and must compare equal to the one
// that was sent. The cases nest only a few levels, so the depth limit of 64 plays no part here.
TEST(WireJsonTest, ValuesKeepTheirTypesThroughJson) {
  const std::vector<Value> cases = {
      Value(),
      Value(true),
      Value(false),
      Value(0),
      Value(qint64(-5)),
      Value(qint64(4611686018427387904)),  // beyond a double's exact integers
      Value(1.0),                          // an integral double stays a double
      Value(0.1),
      Value(-1e300),
      Value("plain"),
      Value(QStringLiteral("quote \" backslash \\ newline \n tab \t bell \x07")),
      Value(QString::fromUtf8("caf\xc3\xa9 \xf0\x9f\x8e\xac")),  // outside the BMP: a surrogate pair
      obj({{"a", 1}, {"b", obj({{"c", "d"}, {"e", 2.5}})}}),
      Value(Value::Array{1, "two", Value(), obj({{"x", false}})}),
      Value(Value::Object{}),
  };
  for (const Value& v : cases) {
    QString error;
    const std::optional<Value> back = parseJson(toJson(v), 64, &error);
    // This has to be an ASSERT: the next line dereferences the result, which is empty when the
    // parse failed.
    ASSERT_TRUE(back) << v.debugText().toStdString() << ": " << error.toStdString();
    EXPECT_EQ(*back, v) << toJson(v).toStdString() << " came back as " << back->debugText().toStdString();
  }
}

TEST(WireJsonTest, MalformedTextIsRefusedWithAReason) {
  // The texts are cut short, break JSON's grammar for numbers or literals, or carry a bad string.
  // A doubled backslash leaves the escape for the parser to read, while \x01 puts the raw control
  // byte into the text. The two surrogate cases hold a high half without its low one and a low
  // half alone. 1e999 is well formed, but no finite double can hold it.
  const std::vector<QByteArray> cases = {
      "", "{", "[1,]", "{\"a\":}", "{\"a\" 1}", "{a:1}", "01", "1.", "-", "1e", "nul", "tru", "[1] x",
      "\"unterminated", "\"bad \\x escape\"", "\"raw \x01 control\"", "\"\\ud800 lone\"", "\"\\udc00\"",
      "\"\\u12g4\"", "1e999",
  };
  for (const QByteArray& text : cases) {
    QString error;
    EXPECT_FALSE(parseJson(text, 64, &error)) << text.toStdString();
    // A refusal without a reason fails too, since callers are given nothing else to explain it.
    EXPECT_FALSE(error.isEmpty()) << text.toStdString();
  }
}

TEST(WireJsonTest, NestingIsBoundedBeforeItIsRead) {
  QString error;
  // The limit is inclusive: with a limit of 10, ten open brackets pass and the eleventh is
  // refused.
  EXPECT_TRUE(parseJson(QByteArray(10, '[') + QByteArray(10, ']'), 10, &error));
  EXPECT_FALSE(parseJson(QByteArray(11, '[') + QByteArray(11, ']'), 10, &error));
  // A hostile depth far past any stack is refused at the bound, not by crashing.
  const QByteArray deep = QByteArray(1000000, '[') + QByteArray(1000000, ']');
  EXPECT_FALSE(parseJson(deep, 48, &error));
  EXPECT_EQ(error, QStringLiteral("nested too deeply"));
  // Objects must count towards the same bound as arrays, so 100 of them nested are refused at 48.
  const QByteArray deepObjects = QByteArray("{\"a\":").repeated(100) + "1" + QByteArray(100, '}');
  EXPECT_FALSE(parseJson(deepObjects, 48, &error));
}

// Each request sets only the fields its operation needs. The loop compares every field all the
// same, so one that is lost, or turns up where it was not set, fails the test.
TEST(WireRequestTest, EveryOperationRoundTrips) {
  Request update;
  update.op = Op::Update;
  update.id = 7;
  // The four entries cover a plain value, a server timestamp standing alone, an empty value, which
  // must be kept as an entry of its own, and a timestamp inside an object.
  update.entries = {{Path{"users", "u1", "name"}, Value("Ada")},
                    {Path{"users", "u1", "seen"}, Value::serverTimestamp()},
                    {Path{"users", "u1", "gone"}, Value()},
                    {Path{"files", "f1"}, obj({{"owner", "u1"}, {"at", Value::serverTimestamp()}})}};
  Request cas;
  cas.op = Op::CompareAndSet;
  cas.id = 8;
  cas.path = Path{"stats", "export_count", "srt"};
  cas.expected = Value(3);
  cas.next = Value(4);
  Request listen;
  listen.op = Op::Listen;
  listen.id = 9;
  listen.path = Path{"files", "f1"};
  // The path is left as constructed and must come back equal to that.
  Request root;
  root.op = Op::Read;
  root.id = 10;
  // No id is set here and the request must still parse, whereas a listen without one is refused in
  // the test of bad requests.
  Request unlisten;
  unlisten.op = Op::Unlisten;
  unlisten.path = Path{"files", "f1"};
  Request token;
  token.op = Op::Auth;
  token.id = 1;
  token.token = "header.payload.signature";
  // The service key gets a request of its own because an auth request that carries both it and a
  // token is refused.
  Request service;
  service.op = Op::Auth;
  service.id = 2;
  service.serviceKey = "k3y";
  Request onDisconnect;
  onDisconnect.op = Op::OnDisconnect;
  onDisconnect.id = 11;
  onDisconnect.path = Path{"users_online", "u1", "SYS", "e1"};

  for (const Request& r : {update, cas, listen, root, unlisten, token, service, onDisconnect}) {
    Refusal refusal;
    const std::optional<Request> back = parseRequest(encodeRequest(r), Limits(), &refusal);
    ASSERT_TRUE(back) << encodeRequest(r).toStdString() << ": " << refusal.error.message.toStdString();
    EXPECT_EQ(back->op, r.op);
    EXPECT_EQ(back->id, r.id);
    EXPECT_EQ(back->path, r.path);
    EXPECT_EQ(back->token, r.token);
    EXPECT_EQ(back->serviceKey, r.serviceKey);
    EXPECT_EQ(back->expected, r.expected);
    EXPECT_EQ(back->next, r.next);
    // The sizes must agree before the loop runs, since it counts by the entries sent and indexes
    // those that came back.
    ASSERT_EQ(back->entries.size(), r.entries.size());
    for (size_t i = 0; i < r.entries.size(); ++i) {
      EXPECT_EQ(back->entries[i].first, r.entries[i].first);
      QString problem;
      // Values come back in normalized form, so they are compared with the normalized original and
      // not with the raw one. The paths above need no such step.
      EXPECT_EQ(back->entries[i].second, tree::normalize(r.entries[i].second, &problem));
    }
  }
}

// A refusal reports the request's id as soon as a valid one could be read, and 0 otherwise.
// Messages of the wrong shape give BadRequest; a path or key that is not allowed gives InvalidKey.
// So an unknown operation with id 3 yields 3 and BadRequest, while a listen to "files/../users"
// yields 3 and InvalidKey.
TEST(WireRequestTest, BadRequestsAreRefusedWithTheirIdAndCode) {
  struct Case {
    QByteArray text;
    qint64 id;
    Error::Code code;
  };
  // The message nests 43 levels: the outer object, two arrays and 40 objects. It must be refused
  // with InvalidKey, as a bad key is, and not with the BadRequest that malformed text gets.
  const QByteArray tooDeepValue = "{\"op\":\"update\",\"id\":4,\"entries\":[[\"users/u1/x\"," +
                                  QByteArray("{\"a\":").repeated(40) + "1" + QByteArray(40, '}') + "]]}";
  const std::vector<Case> cases = {
      {"not json", 0, Error::Code::BadRequest},
      {"[1,2]", 0, Error::Code::BadRequest},
      {"{\"op\":\"listen\",\"path\":\"a\"}", 0, Error::Code::BadRequest},          // no id
      {"{\"op\":\"listen\",\"id\":-3,\"path\":\"a\"}", 0, Error::Code::BadRequest},  // not a positive id
      {"{\"op\":\"listen\",\"id\":1.5,\"path\":\"a\"}", 0, Error::Code::BadRequest},
      {"{\"op\":\"drop\",\"id\":3}", 3, Error::Code::BadRequest},
      {"{\"op\":\"listen\",\"id\":3}", 3, Error::Code::BadRequest},  // no path
      {"{\"op\":\"listen\",\"id\":3,\"path\":\"files/../users\"}", 3, Error::Code::InvalidKey},
      {"{\"op\":\"listen\",\"id\":3,\"path\":\"..\"}", 3, Error::Code::InvalidKey},
      {"{\"op\":\"listen\",\"id\":3,\"path\":\"files//f1\"}", 3, Error::Code::InvalidKey},
      {"{\"op\":\"listen\",\"id\":3,\"path\":\"files/f\\u0001\"}", 3, Error::Code::InvalidKey},
      {"{\"op\":\"listen\",\"id\":3,\"path\":\"files/a#b\"}", 3, Error::Code::InvalidKey},
      {"{\"op\":\"update\",\"id\":4,\"entries\":[[\".info/connected\",false]]}", 4, Error::Code::InvalidKey},
      {"{\"op\":\"update\",\"id\":4,\"entries\":[[\"users/u1\",{\"a.b\":1}]]}", 4, Error::Code::InvalidKey},
      {"{\"op\":\"update\",\"id\":4,\"entries\":[[\"users/u1\",{\"a\\u0000\":1}]]}", 4, Error::Code::InvalidKey},
      {"{\"op\":\"update\",\"id\":4,\"entries\":[[\"users/u1/a\",1],[\"users/u1/..\",2]]}", 4, Error::Code::InvalidKey},
      {tooDeepValue, 4, Error::Code::InvalidKey},
      {"{\"op\":\"update\",\"id\":4,\"entries\":{\"a\":1}}", 4, Error::Code::BadRequest},
      {"{\"op\":\"update\",\"id\":4,\"entries\":[[\"users/u1/a\"]]}", 4, Error::Code::BadRequest},
      {"{\"op\":\"cas\",\"id\":5,\"path\":\"a/b\",\"expected\":1,\"next\":{\"$x\":1}}", 5, Error::Code::InvalidKey},
      {"{\"op\":\"onDisconnect\",\"id\":6,\"path\":\".info\"}", 6, Error::Code::InvalidKey},
      {"{\"op\":\"auth\",\"id\":1,\"token\":\"t\",\"serviceKey\":\"k\"}", 1, Error::Code::BadRequest},
      {"{\"op\":\"auth\",\"id\":1,\"token\":5}", 1, Error::Code::BadRequest},
  };
  for (const Case& c : cases) {
    // A fresh refusal for each case keeps an id or code left by the one before from passing as
    // this one's.
    Refusal refusal;
    EXPECT_FALSE(parseRequest(c.text, Limits(), &refusal)) << c.text.toStdString();
    EXPECT_EQ(refusal.id, c.id) << c.text.toStdString();
    EXPECT_EQ(refusal.error.code, c.code) << c.text.toStdString() << ": " << refusal.error.message.toStdString();
    EXPECT_FALSE(refusal.error.message.isEmpty());
  }
  // Listens may follow the client's own info node; writes never name it.
  Refusal refusal;
  EXPECT_TRUE(parseRequest("{\"op\":\"listen\",\"id\":3,\"path\":\".info/connected\"}", Limits(), &refusal));
}

// The limit applies to the encoded message as a whole. The 2000 characters of the first note alone
// exceed 1024 bytes, while 500 characters and the short text around them stay below.
TEST(WireRequestTest, AMessageOverTheSizeLimitIsRefusedUnread) {
  Limits limits;
  limits.maxMessageBytes = 1024;
  Request r;
  r.op = Op::Update;
  r.id = 2;
  r.entries = {{Path{"users", "u1", "note"}, Value(QString(2000, QChar('x')))}};
  Refusal refusal;
  EXPECT_FALSE(parseRequest(encodeRequest(r), limits, &refusal));
  EXPECT_EQ(refusal.error.code, Error::Code::BadRequest);
  r.entries = {{Path{"users", "u1", "note"}, Value(QString(500, QChar('x')))}};
  EXPECT_TRUE(parseRequest(encodeRequest(r), limits, &refusal));
}

TEST(WireServerMessageTest, EveryKindRoundTrips) {
  // The messages are made up front and filled by index, so a new case needs this count raised as
  // well. An index of 10 or more would write past the end.
  std::vector<ServerMessage> cases(10);
  cases[0].re = 3;
  cases[0].value = obj({{"name", "Ada"}, {"n", 1.0}});
  cases[1].re = 4;
  cases[1].error = Error(Error::Code::PermissionDenied, "Permission denied at \"/users/x\"");
  cases[2].re = 5;
  cases[2].committed = true;
  cases[2].value = Value(5);
  cases[3].re = 6;
  // The flag is set by hand here, while the Data message at index 6 carries entries with the flag
  // left at its default. Both must come back as they were.
  cases[3].hasEntries = true;
  cases[3].entries = {{Path{"a", "b"}, Value(1700000000000)}, {Path{"a", "c"}, Value()}};
  cases[4].re = 1;
  cases[4].principal = Principal::user("abc");
  cases[5].kind = ServerMessage::Kind::Hello;
  cases[5].serverTimeMs = 1700000000123;
  cases[6].kind = ServerMessage::Kind::Data;
  cases[6].entries = {{Path{"files", "f1", "name"}, Value("x")}};
  cases[7].kind = ServerMessage::Kind::Cancel;
  cases[7].path = Path{"files", "f1"};
  cases[7].error = Error(Error::Code::PermissionDenied, "gone");
  cases[8].kind = ServerMessage::Kind::Principal;
  cases[9].re = 7;
  // This is the only case with a cause. The errors at index 1 and 7 have none set and must not
  // gain one on the way.
  cases[9].error = Error(Error::Code::WriteFailed, "The store could not be written", Error::Cause::DiskFull);
  for (const ServerMessage& m : cases) {
    QString error;
    const std::optional<ServerMessage> back = parseServerMessage(encodeServerMessage(m), Limits(), &error);
    ASSERT_TRUE(back) << encodeServerMessage(m).toStdString() << ": " << error.toStdString();
    EXPECT_EQ(back->kind, m.kind);
    EXPECT_EQ(back->re, m.re);
    EXPECT_EQ(back->error.code, m.error.code);
    EXPECT_EQ(back->error.message, m.error.message);
    EXPECT_EQ(back->error.cause, m.error.cause);
    EXPECT_EQ(back->value, m.value);
    EXPECT_EQ(back->committed, m.committed);
    EXPECT_EQ(back->hasEntries, m.hasEntries);
    EXPECT_EQ(back->entries, m.entries);
    EXPECT_EQ(back->path, m.path);
    EXPECT_EQ(back->serverTimeMs, m.serverTimeMs);
    EXPECT_EQ(back->principal, m.principal);
  }
  QString error;
  // Paths are checked in messages from the server too, not just in requests.
  EXPECT_FALSE(parseServerMessage("{\"ev\":\"cancel\",\"path\":\"a/../b\"}", Limits(), &error));
  EXPECT_FALSE(parseServerMessage("{\"ev\":\"unknown\"}", Limits(), &error));
}

TEST(WireRateTest, ABurstIsAllowedThenTheRateHolds) {
  // At 10 writes a second one is earned every 100 ms, and at most 5 are kept. The clock is the
  // millisecond argument to take, so the test needs no waiting.
  WriteRate rate(10, 5);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(rate.take(1000)) << i;
  EXPECT_FALSE(rate.take(1000));
  EXPECT_FALSE(rate.take(1050));  // half a write earned
  // The refused attempt at 1050 must not lose the half write earned by then: that half and the 50
  // ms since make the one spent here.
  EXPECT_TRUE(rate.take(1100));   // one earned
  EXPECT_FALSE(rate.take(1100));
  EXPECT_FALSE(rate.take(900));   // a clock going back earns nothing
  // A long pause refills only up to the burst.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(rate.take(100000)) << i;
  EXPECT_FALSE(rate.take(100000));
}

}  // namespace
