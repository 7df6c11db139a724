#pragma once

#include "Store.h"
#include "Tree.h"
#include "Value.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

// The messages a networked store's clients and its gateway exchange: JSON text, one message a
// WebSocket frame.
//
// A client asks with `{"op": ..., "id": N, ...}` and the gateway answers each request that has an
// id with `{"re": N, ...}`, or `{"re": N, "error": {"code": ..., "message": ...}}`. The gateway
// speaks on its own with `{"ev": ...}`: "hello" once the connection is ready (with the server's
// clock), "data" (committed changes under listened paths), "cancel" (a listen the rules no longer
// allow), "principal" (whom the connection now acts for, after a sign-in lapsed) and "error" (a
// message it could not take at all).
//
// Values travel as JSON with two rules of their own: a number with a fraction or exponent is a
// double ("1.0" stays a double, "1" is an integer), and the server-timestamp placeholder is
// `{".sv": "timestamp"}` (no stored key may hold a "."). Paths are the keys joined by "/", "" for
// the root. Everything that arrives is bounded (size, nesting) and validated (the keys of paths and
// of values) before anything acts on it, so a refused message changes nothing.
namespace clouddb::wire {

struct Limits {
  qint64 maxMessageBytes = 64 * 1024 * 1024;  // a whole long transcript fits with room to spare
  int maxDepth = 48;                          // values nest 32 levels; the envelope adds a few
  int maxListens = 4096;                      // per connection
  int writesPerSecond = 200;                  // per connection, with bursts up to writeBurst
  int writeBurst = 1000;
};

// JSON text <-> Value. Parsing is iterative in spirit: it refuses input nested deeper than
// `maxDepth` before it goes further, and any text that is not one complete JSON value.
std::optional<Value> parseJson(QByteArrayView text, int maxDepth, QString* error);
QByteArray toJson(const Value& value);

enum class Op { Auth, Listen, Unlisten, Read, Update, CompareAndSet, OnDisconnect, CancelOnDisconnect };

struct Request {
  Op op = Op::Auth;
  qint64 id = 0;  // 0: no answer wanted (unlisten)
  Path path;
  WriteBatch entries;        // update, in stored form
  Value expected;            // compare-and-set
  Value next;                // compare-and-set, in stored form
  QByteArray token;          // auth: an ID token, or
  QByteArray serviceKey;     // auth: the service principal's key, or
  QString uid;               // auth: a claimed uid (only a gateway set up for tests takes it)
};

// Why a message was refused before anything acted on it, and the id to answer it with when the
// message got as far as naming one (0 otherwise).
struct Refusal {
  qint64 id = 0;
  Error error;
};

// Parses and validates one client message: its size, nesting, fields, every path's keys (a write
// never names ".info") and every written value's keys. Either the request or the refusal is set.
std::optional<Request> parseRequest(QByteArrayView text, const Limits& limits, Refusal* refusal);
QByteArray encodeRequest(const Request& request);

struct ServerMessage {
  enum class Kind { Reply, Hello, Data, Cancel, Principal, Error };
  Kind kind = Kind::Reply;
  qint64 re = 0;
  Error error;           // Reply (failed), Cancel, Error
  Value value;           // Reply: a listen's or read's value, a compare-and-set's current value
  bool committed = false;      // Reply to a compare-and-set
  bool hasEntries = false;     // Reply to an update
  WriteBatch entries;          // Reply to an update (as written), Data
  Path path;                   // Cancel
  qint64 serverTimeMs = 0;     // Hello
  Principal principal;         // Reply to auth, Principal
};

QByteArray encodeServerMessage(const ServerMessage& message);
std::optional<ServerMessage> parseServerMessage(QByteArrayView text, const Limits& limits, QString* error);

QString errorCodeName(Error::Code code);
Error::Code errorCodeFromName(const QString& name);

// Writes per second of one connection: a bucket of `burst` writes refilled at `perSecond`.
class WriteRate {
 public:
  WriteRate(int perSecond, int burst) : perSecond_(perSecond), burst_(burst), tokens_(burst) {}
  // Takes one write at `nowMs`; false when the connection is over its rate (nothing taken).
  bool take(qint64 nowMs);

 private:
  int perSecond_;
  int burst_;
  double tokens_;
  qint64 lastMs_ = -1;
};

}  // namespace clouddb::wire
