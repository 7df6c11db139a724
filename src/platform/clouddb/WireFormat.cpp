/*
 * Translates between the JSON text of messages and the Request and ServerMessage structures.
 * Incoming text is checked for size, read by Reader into a Value of bounded depth, and then picked
 * apart field by field, with paths, values and batches going through shared helpers. Outgoing
 * messages take the opposite way: their fields are collected in an object that toJson writes.
 * Values written by a request are brought into stored form on arrival, while batches in server
 * messages are taken as they came. The names of operations, errors, causes and principals form the
 * contract between both directions, so encoder and parser must change together. WriteRate stands
 * apart: it limits how often something may happen, using the time its caller passes in.
 */
#include "WireFormat.h"

#include <cmath>
#include <limits>

namespace clouddb::wire {

namespace {

// A recursive-descent JSON reader over bytes. Its depth is bounded by the caller's limit, so a
// hostile message cannot run it out of stack, and numbers keep the integer/double distinction
// that the tree's values make (Qt's JSON reader turns "1.0" into an integer).
class Reader {
 public:
  // Keeps pointers into the text and copies nothing, so the bytes must outlive the reader. The end
  // pointer is the limit; no terminating zero is needed.
  Reader(QByteArrayView text, int maxDepth) : p_(text.data()), end_(text.data() + text.size()), maxDepth_(maxDepth) {}

  // Accepts exactly one value with optional white space around it. error_ decides the outcome, so
  // a value that parsed well is still thrown away when more text follows it.
  std::optional<Value> document(QString* error) {
    skipSpace();
    std::optional<Value> v = value(0);
    if (v) {
      skipSpace();
      if (p_ != end_) fail("text after the value");
    }
    if (!error_.isEmpty()) {
      if (error) *error = error_;
      return std::nullopt;
    }
    return v;
  }

 private:
  // The first reason wins. Returning nullopt lets callers with different optional types write
  // `return fail(...)`.
  std::nullopt_t fail(const char* why) {
    if (error_.isEmpty()) error_ = QString::fromLatin1(why);
    return std::nullopt;
  }

  void skipSpace() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }

  // Leaves p_ wherever the match ended, which is fine because a mismatch ends the parse. It does
  // not look past the word: in "truex" the "x" is refused by whoever reads on.
  bool literal(const char* word) {
    for (const char* w = word; *w; ++w, ++p_) {
      if (p_ == end_ || *p_ != *w) return false;
    }
    return true;
  }

  // `depth` counts the containers already open around this value. With a limit of 2, "[[1]]" is
  // read and "[[[1]]]" fails at its third bracket. The caller must have skipped white space, since
  // the first byte alone chooses the branch.
  std::optional<Value> value(int depth) {
    if (p_ == end_) return fail("unexpected end");
    switch (*p_) {
      case '{':
        return object(depth + 1);
      case '[':
        return array(depth + 1);
      case '"': {
        std::optional<QString> s = string();
        if (!s) return std::nullopt;
        return Value(*s);
      }
      case 't':
        if (literal("true")) return Value(true);
        return fail("bad literal");
      case 'f':
        if (literal("false")) return Value(false);
        return fail("bad literal");
      case 'n':
        if (literal("null")) return Value();
        return fail("bad literal");
      default:
        return number();
    }
  }

  // Entered with p_ on the opening brace. The depth is checked before anything else, so recursion
  // stops at the limit.
  std::optional<Value> object(int depth) {
    if (depth > maxDepth_) return fail("nested too deeply");
    ++p_;
    Value::Object children;
    skipSpace();
    // The empty object is settled here, so the loop can demand a key each time round; that is what
    // refuses the trailing comma in {"a":1,}.
    if (p_ != end_ && *p_ == '}') {
      ++p_;
      return Value(std::move(children));
    }
    for (;;) {
      skipSpace();
      if (p_ == end_ || *p_ != '"') return fail("expected a key");
      std::optional<QString> key = string();
      if (!key) return std::nullopt;
      skipSpace();
      if (p_ == end_ || *p_ != ':') return fail("expected ':'");
      ++p_;
      skipSpace();
      std::optional<Value> v = value(depth);
      if (!v) return std::nullopt;
      // A repeated key takes the last value: {"a":1,"a":2} reads as a = 2.
      children.insert_or_assign(std::move(*key), std::move(*v));
      skipSpace();
      if (p_ == end_) return fail("unexpected end");
      if (*p_ == ',') {
        ++p_;
        continue;
      }
      if (*p_ == '}') {
        ++p_;
        return Value(std::move(children));
      }
      return fail("expected ',' or '}'");
    }
  }

  // Works like object(), without keys.
  std::optional<Value> array(int depth) {
    if (depth > maxDepth_) return fail("nested too deeply");
    ++p_;
    Value::Array items;
    skipSpace();
    if (p_ != end_ && *p_ == ']') {
      ++p_;
      return Value(std::move(items));
    }
    for (;;) {
      skipSpace();
      // After a comma a value must follow: in "[1,]" the bracket reaches number(), which fails
      // with "expected a value".
      std::optional<Value> v = value(depth);
      if (!v) return std::nullopt;
      items.push_back(std::move(*v));
      skipSpace();
      if (p_ == end_) return fail("unexpected end");
      if (*p_ == ',') {
        ++p_;
        continue;
      }
      if (*p_ == ']') {
        ++p_;
        return Value(std::move(items));
      }
      return fail("expected ',' or ']'");
    }
  }

  static int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Moves p_ only when all four digits are good. "00e9" adds up to 14 * 16 + 9 = 233, and four
  // digits never exceed 65535, so the cast loses nothing.
  std::optional<char16_t> hex4() {
    if (end_ - p_ < 4) return std::nullopt;
    int v = 0;
    for (int i = 0; i < 4; ++i) {
      const int d = hexDigit(p_[i]);
      if (d < 0) return std::nullopt;
      v = v * 16 + d;
    }
    p_ += 4;
    return static_cast<char16_t>(v);
  }

  // Collects UTF-8 bytes in `plain` and decodes them a run at a time. Runs end at quotes,
  // backslashes or control bytes, which are all ASCII and never occur inside a multi-byte
  // character, so decoding cannot split one.
  std::optional<QString> string() {
    ++p_;  // the opening quote
    QByteArray plain;  // UTF-8 runs between escapes
    QString out;
    auto flush = [&] {
      if (!plain.isEmpty()) out += QString::fromUtf8(plain);
      plain.clear();
    };
    while (p_ != end_) {
      const char c = *p_;
      if (c == '"') {
        ++p_;
        flush();
        return out;
      }
      // JSON allows control characters in a string only as escapes.
      if (static_cast<unsigned char>(c) < 0x20) return fail("control character in a string");
      if (c != '\\') {
        // A run up to the next quote or escape, appended at once.
        const char* start = p_;
        while (p_ != end_ && *p_ != '"' && *p_ != '\\' && static_cast<unsigned char>(*p_) >= 0x20) ++p_;
        plain.append(start, p_ - start);
        continue;
      }
      ++p_;
      // A backslash as the last byte leaves the loop and is reported as an unterminated string.
      if (p_ == end_) break;
      const char e = *p_++;
      switch (e) {
        case '"': plain += '"'; break;
        case '\\': plain += '\\'; break;
        case '/': plain += '/'; break;
        case 'b': plain += '\b'; break;
        case 'f': plain += '\f'; break;
        case 'n': plain += '\n'; break;
        case 'r': plain += '\r'; break;
        case 't': plain += '\t'; break;
        case 'u': {
          std::optional<char16_t> u = hex4();
          if (!u) return fail("bad \\u escape");
          flush();
          if (QChar::isHighSurrogate(*u)) {
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return fail("lone surrogate");
            p_ += 2;
            std::optional<char16_t> low = hex4();
            if (!low || !QChar::isLowSurrogate(*low)) return fail("lone surrogate");
            out += QChar(*u);
            out += QChar(*low);
          } else if (QChar::isLowSurrogate(*u)) {
            return fail("lone surrogate");
          } else {
            out += QChar(*u);
          }
          break;
        }
        default:
          return fail("bad escape");
      }
    }
    return fail("unterminated string");
  }

  // Checks the JSON grammar by hand before Qt converts the text, because the conversion alone
  // accepts forms that JSON does not. Any byte that starts no other value also ends up here and
  // fails for want of a digit.
  std::optional<Value> number() {
    const char* start = p_;
    if (p_ != end_ && *p_ == '-') ++p_;
    auto digits = [&] {
      const char* from = p_;
      while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
      return p_ - from;
    };
    const char* intStart = p_;
    if (digits() == 0) return fail("expected a value");
    // "0" and "-0" are fine, "01" is not. intStart lies after the sign, so the sign does not count
    // as a digit.
    if (p_ - intStart > 1 && *intStart == '0') return fail("leading zero");
    // The spelling decides the type: 1 is an integer, while 1.0 and 1e3 are doubles.
    bool integral = true;
    if (p_ != end_ && *p_ == '.') {
      ++p_;
      integral = false;
      if (digits() == 0) return fail("bad number");
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      integral = false;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (digits() == 0) return fail("bad number");
    }
    const QByteArray text(start, p_ - start);
    bool ok = false;
    // A whole number beyond qint64, such as 9223372036854775808, fails this conversion and falls
    // through to become a double.
    if (integral) {
      const qint64 i = text.toLongLong(&ok);
      if (ok) return Value(i);
    }
    const double d = text.toDouble(&ok);
    // 1e400 is refused here and does not become infinity.
    if (!ok || !std::isfinite(d)) return fail("number out of range");
    return Value(d);
  }

  const char* p_;
  const char* end_;
  int maxDepth_;
  QString error_;
};

// Escapes the quote, the backslash and control characters; all other bytes go out as plain UTF-8.
void writeString(QByteArray& out, const QString& s) {
  out += '"';
  const QByteArray utf8 = s.toUtf8();
  for (const char c : utf8) {
    // Where char is signed, the bytes of non-ASCII characters are negative and would pass for
    // control characters without this cast.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      static const char hex[] = "0123456789abcdef";
      out += "\\u00";
      out += hex[u >> 4];
      out += hex[u & 15];
    } else {
      out += c;
    }
  }
  out += '"';
}

// Appends to one buffer throughout the recursion. Object children come out in the order of the
// map, so the text does not depend on the order in which they were added.
void write(QByteArray& out, const Value& v) {
  switch (v.type()) {
    case Value::Type::Null:
      out += "null";
      return;
    case Value::Type::Bool:
      out += v.toBool() ? "true" : "false";
      return;
    case Value::Type::Int:
      out += QByteArray::number(v.toInt());
      return;
    case Value::Type::Double: {
      const double d = v.toDouble();
      // JSON has no spelling for NaN or infinity, so both are written as null and read back as
      // null.
      if (!std::isfinite(d)) {
        out += "null";
        return;
      }
      // Seventeen digits bring back the same double. 2.0 prints as "2" and gains ".0" below, while
      // 1e+20 already has an exponent, which number() takes as the mark of a double.
      QByteArray text = QByteArray::number(d, 'g', 17);
      // A double with an integral value keeps a fraction, so it reads back as a double.
      if (!text.contains('.') && !text.contains('e')) text += ".0";
      out += text;
      return;
    }
    case Value::Type::String:
      writeString(out, v.toString());
      return;
    case Value::Type::Object: {
      out += '{';
      bool first = true;
      for (const auto& [key, child] : v.toObject()) {
        if (!first) out += ',';
        first = false;
        writeString(out, key);
        out += ':';
        write(out, child);
      }
      out += '}';
      return;
    }
    case Value::Type::Array: {
      out += '[';
      bool first = true;
      for (const Value& child : v.toArray()) {
        if (!first) out += ',';
        first = false;
        write(out, child);
      }
      out += ']';
      return;
    }
    case Value::Type::ServerTimestamp:
      // The same one-entry object that payload() recognises.
      out += "{\".sv\":\"timestamp\"}";
      return;
  }
}

const QString kSv = QStringLiteral(".sv");

// The payload form of a value that came as JSON: the placeholder object becomes the placeholder.
Value payload(const Value& v) {
  if (v.isObject()) {
    const Value::Object& o = v.toObject();
    // The object must have this one child and nothing else. With a second key it stays an object,
    // and its ".sv" key is then refused by the key validation in storedFrom.
    if (o.size() == 1 && o.begin()->first == kSv && o.begin()->second == Value("timestamp")) return Value::serverTimestamp();
    Value::Object out;
    // The source is already in key order, so each child belongs at the end and the hint spares a
    // search.
    for (const auto& [k, child] : o) out.emplace_hint(out.end(), k, payload(child));
    return Value(std::move(out));
  }
  if (v.isArray()) {
    Value::Array out;
    out.reserve(v.toArray().size());
    for (const Value& child : v.toArray()) out.push_back(payload(child));
    return Value(std::move(out));
  }
  return v;
}

// The causes a store can name, by their names on the wire; an unknown cause is left out.
constexpr std::pair<Error::Cause, const char*> kCauseNames[] = {
    {Error::Cause::DiskFull, "DiskFull"}, {Error::Cause::Busy, "Busy"},           {Error::Cause::ReadOnly, "ReadOnly"},
    {Error::Cause::Damaged, "Damaged"},   {Error::Cause::CannotOpen, "CannotOpen"}, {Error::Cause::Io, "Io"},
};

// Counterpart of errorFrom, which reads a missing cause as Unknown.
Value errorValue(const Error& e) {
  Value::Object fields{{QStringLiteral("code"), errorCodeName(e.code)}, {QStringLiteral("message"), e.message}};
  for (const auto& [cause, name] : kCauseNames) {
    if (cause == e.cause) fields.emplace(QStringLiteral("cause"), QString::fromLatin1(name));
  }
  return Value(std::move(fields));
}

Error errorFrom(const Value& v) {
  Error::Code code = errorCodeFromName(v.child(QStringLiteral("code")).toString());
  // errorCodeFromName gives None for a missing or unknown name as well as for "None". An error
  // that was sent must not read as no error, so all three become BadRequest.
  if (code == Error::Code::None) code = Error::Code::BadRequest;
  Error::Cause why = Error::Cause::Unknown;
  const QString causeName = v.child(QStringLiteral("cause")).toString();
  for (const auto& [cause, name] : kCauseNames) {
    if (causeName == QLatin1String(name)) why = cause;
  }
  return Error(code, v.child(QStringLiteral("message")).toString(), why);
}

Value principalValue(const Principal& p) {
  switch (p.kind) {
    case Principal::Kind::User:
      return Value(Value::Object{{QStringLiteral("kind"), "user"}, {QStringLiteral("uid"), p.uid}});
    case Principal::Kind::Service:
      return Value(Value::Object{{QStringLiteral("kind"), "service"}});
    case Principal::Kind::NoUser:
      break;
  }
  return Value(Value::Object{{QStringLiteral("kind"), "none"}});
}

// A missing or unknown kind gives no user. encodeServerMessage relies on this when it leaves out
// the principal of a reply.
Principal principalFrom(const Value& v) {
  const QString kind = v.child(QStringLiteral("kind")).toString();
  if (kind == QLatin1String("user")) return Principal::user(v.child(QStringLiteral("uid")).toString());
  if (kind == QLatin1String("service")) return Principal::service();
  return Principal::noUser();
}

// A list of [path, value] pairs, not an object keyed by path, because the entries apply in order
// and a path may occur twice.
Value batchValue(const WriteBatch& batch) {
  Value::Array entries;
  entries.reserve(batch.size());
  for (const auto& [path, value] : batch) entries.push_back(Value(Value::Array{pathText(path), value}));
  return Value(std::move(entries));
}

// The one place that spells the operations; opFrom compares against these names.
const char* opName(Op op) {
  switch (op) {
    case Op::Auth: return "auth";
    case Op::Listen: return "listen";
    case Op::Unlisten: return "unlisten";
    case Op::Read: return "read";
    case Op::Update: return "update";
    case Op::CompareAndSet: return "cas";
    case Op::OnDisconnect: return "onDisconnect";
    case Op::CancelOnDisconnect: return "cancelOnDisconnect";
  }
  return "";
}

std::optional<Op> opFrom(const QString& name) {
  // A new operation must be added to this list as well as to opName, or parseRequest refuses it as
  // unknown.
  for (Op op : {Op::Auth, Op::Listen, Op::Unlisten, Op::Read, Op::Update, Op::CompareAndSet, Op::OnDisconnect,
                Op::CancelOnDisconnect}) {
    if (name == QLatin1String(opName(op))) return op;
  }
  return std::nullopt;
}

// A path from its text; on a bad key, why.
std::optional<Path> pathFrom(const Value& v, bool allowInfo, QString* why) {
  // An absent field arrives as null and is refused here; the root has to be sent as an empty
  // string.
  if (!v.isString()) {
    *why = QStringLiteral("the path is not a string");
    return std::nullopt;
  }
  const QString text = v.toString();
  // The root needs its own case: splitting an empty text gives one empty key, which would be
  // refused.
  if (text.isEmpty()) return Path();
  // Empty parts are kept, so "/a" and "a//b" yield an empty key and fail validation.
  Path path = text.split(QLatin1Char('/'));
  const QString e = pathError(path, allowInfo);
  // The message quotes at most 200 characters of the path. Both texts are filled in by one arg
  // call, so a "%2" within the path is not replaced.
  if (!e.isEmpty()) {
    *why = QStringLiteral("bad path \"%1\": %2").arg(text.left(200), e);
    return std::nullopt;
  }
  return path;
}

// A written value in stored form; on a bad key or too deep a value, why.
std::optional<Value> storedFrom(const Value& v, QString* why) {
  QString problem;
  // payload() has to run first: once the placeholder is recognised, no ".sv" key is left for
  // normalize to refuse.
  Value stored = tree::normalize(payload(v), &problem);
  // The text decides, not the value: null is also a good result, for instance for a field that is
  // absent or an object without children.
  if (!problem.isEmpty()) {
    *why = problem;
    return std::nullopt;
  }
  return stored;
}

// Reads all entries or none. `stored` asks for values in stored form. `*badKey` is set to tell a
// refused key from a malformed message, and is left alone on other failures, so the caller starts
// it as false.
std::optional<WriteBatch> batchFrom(const Value& v, bool allowInfo, bool stored, QString* why, bool* badKey) {
  if (!v.isArray()) {
    *why = QStringLiteral("the entries are not a list");
    return std::nullopt;
  }
  WriteBatch batch;
  batch.reserve(v.toArray().size());
  for (const Value& entry : v.toArray()) {
    if (!entry.isArray() || entry.toArray().size() != 2) {
      *why = QStringLiteral("an entry is not a [path, value] pair");
      return std::nullopt;
    }
    std::optional<Path> path = pathFrom(entry.toArray()[0], allowInfo, why);
    // A path that is text was refused for its keys; one that is not text makes the message
    // malformed.
    if (!path) {
      *badKey = entry.toArray()[0].isString();
      return std::nullopt;
    }
    const Value& raw = entry.toArray()[1];
    // The value is passed on as it was read, without validation; a placeholder object stays an
    // ordinary object.
    if (!stored) {
      batch.emplace_back(std::move(*path), raw);
      continue;
    }
    std::optional<Value> value = storedFrom(raw, why);
    // Too deep a value is reported in the same way as a bad key.
    if (!value) {
      *badKey = true;
      return std::nullopt;
    }
    batch.emplace_back(std::move(*path), std::move(*value));
  }
  return batch;
}

}  // namespace

std::optional<Value> parseJson(QByteArrayView text, int maxDepth, QString* error) {
  return Reader(text, maxDepth).document(error);
}

QByteArray toJson(const Value& value) {
  QByteArray out;
  write(out, value);
  return out;
}

QString errorCodeName(Error::Code code) {
  switch (code) {
    case Error::Code::None: return QStringLiteral("None");
    case Error::Code::PermissionDenied: return QStringLiteral("PermissionDenied");
    case Error::Code::InvalidKey: return QStringLiteral("InvalidKey");
    case Error::Code::WriteFailed: return QStringLiteral("WriteFailed");
    case Error::Code::ReadFailed: return QStringLiteral("ReadFailed");
    case Error::Code::TooManyRetries: return QStringLiteral("TooManyRetries");
    case Error::Code::Aborted: return QStringLiteral("Aborted");
    case Error::Code::BadRequest: return QStringLiteral("BadRequest");
    case Error::Code::Unavailable: return QStringLiteral("Unavailable");
  }
  // Reached only by a number that matches no enumerator.
  return QStringLiteral("BadRequest");
}

// Inverts errorCodeName by trying each code, so a new code belongs in this list too. None stands
// for an unknown name as well, and callers cannot tell the two apart.
Error::Code errorCodeFromName(const QString& name) {
  for (Error::Code c : {Error::Code::None, Error::Code::PermissionDenied, Error::Code::InvalidKey, Error::Code::WriteFailed,
                        Error::Code::ReadFailed, Error::Code::TooManyRetries, Error::Code::Aborted, Error::Code::BadRequest,
                        Error::Code::Unavailable}) {
    if (name == errorCodeName(c)) return c;
  }
  return Error::Code::None;
}

// Checks in order the size, the JSON, the id, the operation and then the fields of that operation.
// `refusal` must not be null; it is filled only when nothing is returned, with id 0 when the
// failure comes before a usable id was read.
std::optional<Request> parseRequest(QByteArrayView text, const Limits& limits, Refusal* refusal) {
  auto refuse = [&](qint64 id, Error::Code code, const QString& why) -> std::optional<Request> {
    refusal->id = id;
    refusal->error = Error(code, why);
    return std::nullopt;
  };
  // Tested before parsing, so an oversized message costs no more than this comparison.
  if (text.size() > limits.maxMessageBytes) {
    return refuse(0, Error::Code::BadRequest, QStringLiteral("The message is larger than %1 bytes").arg(limits.maxMessageBytes));
  }
  QString why;
  const std::optional<Value> doc = parseJson(text, limits.maxDepth, &why);
  if (!doc) return refuse(0, Error::Code::BadRequest, QStringLiteral("Malformed message: ") + why);
  if (!doc->isObject()) return refuse(0, Error::Code::BadRequest, QStringLiteral("Malformed message: not an object"));
  const Value id = doc->child(QStringLiteral("id"));
  // An absent id is null and becomes 0 below. A sent 0 or negative number is refused, so r.id == 0
  // can only mean that no id was given.
  if (!id.isNull() && (!id.isInt() || id.toInt() <= 0)) {
    return refuse(0, Error::Code::BadRequest, QStringLiteral("Malformed message: the id is not a positive integer"));
  }
  Request r;
  r.id = id.toInt();
  const std::optional<Op> op = opFrom(doc->child(QStringLiteral("op")).toString());
  if (!op) return refuse(r.id, Error::Code::BadRequest, QStringLiteral("Unknown operation"));
  r.op = *op;
  // Unlisten is the one operation that may go without an id.
  if (r.id == 0 && r.op != Op::Unlisten) {
    return refuse(0, Error::Code::BadRequest, QStringLiteral("Malformed message: %1 without an id").arg(QLatin1String(opName(r.op))));
  }
  // These operations may name a path under ".info"; for the others pathFrom refuses it. Update has
  // its own call and passes false there.
  const bool reads = r.op == Op::Listen || r.op == Op::Unlisten || r.op == Op::Read;
  switch (r.op) {
    case Op::Auth: {
      // At most one way of signing in may be given. None at all is accepted too and leaves the
      // three fields empty. An empty string counts as given, since only null is skipped.
      int given = 0;
      for (const char* field : {"token", "serviceKey", "uid"}) {
        const Value v = doc->child(QString::fromLatin1(field));
        if (v.isNull()) continue;
        // The length is counted in UTF-16 units, before the conversion to UTF-8 below.
        if (!v.isString() || v.toString().size() > 8192) {
          return refuse(r.id, Error::Code::BadRequest, QStringLiteral("Malformed message: %1").arg(QLatin1String(field)));
        }
        ++given;
      }
      if (given > 1) return refuse(r.id, Error::Code::BadRequest, QStringLiteral("Malformed message: more than one sign-in"));
      r.token = doc->child(QStringLiteral("token")).toString().toUtf8();
      r.serviceKey = doc->child(QStringLiteral("serviceKey")).toString().toUtf8();
      r.uid = doc->child(QStringLiteral("uid")).toString();
      return r;
    }
    // An update carries its paths inside the entries, so it returns before the shared path
    // handling further down.
    case Op::Update: {
      bool badKey = false;
      std::optional<WriteBatch> batch = batchFrom(doc->child(QStringLiteral("entries")), false, true, &why, &badKey);
      if (!batch) return refuse(r.id, badKey ? Error::Code::InvalidKey : Error::Code::BadRequest, why);
      r.entries = std::move(*batch);
      return r;
    }
    default:
      break;
  }
  std::optional<Path> path = pathFrom(doc->child(QStringLiteral("path")), reads, &why);
  if (!path) {
    // Makes the same distinction as batchFrom: text with a bad key is InvalidKey, a missing or
    // non-text path is BadRequest.
    const bool badKey = doc->child(QStringLiteral("path")).isString();
    return refuse(r.id, badKey ? Error::Code::InvalidKey : Error::Code::BadRequest, why);
  }
  r.path = std::move(*path);
  if (r.op == Op::CompareAndSet) {
    std::optional<Value> expected = storedFrom(doc->child(QStringLiteral("expected")), &why);
    // `next` is read only once `expected` is good, so `why` explains the first of the two that
    // failed.
    std::optional<Value> next = expected ? storedFrom(doc->child(QStringLiteral("next")), &why) : std::nullopt;
    if (!expected || !next) return refuse(r.id, Error::Code::InvalidKey, why);
    r.expected = std::move(*expected);
    r.next = std::move(*next);
  }
  return r;
}

// Writes the fields that parseRequest reads, without checking paths or values; that happens when
// the message is parsed.
QByteArray encodeRequest(const Request& r) {
  Value::Object o;
  o.emplace(QStringLiteral("op"), QString::fromLatin1(opName(r.op)));
  // The id is left out when it is 0, because parseRequest refuses an explicit 0.
  if (r.id != 0) o.emplace(QStringLiteral("id"), r.id);
  switch (r.op) {
    case Op::Auth:
      // Empty fields are left out, as parseRequest would count each one sent as a way of signing
      // in and refuse more than one.
      if (!r.token.isEmpty()) o.emplace(QStringLiteral("token"), QString::fromUtf8(r.token));
      if (!r.serviceKey.isEmpty()) o.emplace(QStringLiteral("serviceKey"), QString::fromUtf8(r.serviceKey));
      if (!r.uid.isEmpty()) o.emplace(QStringLiteral("uid"), r.uid);
      break;
    case Op::Update:
      o.emplace(QStringLiteral("entries"), batchValue(r.entries));
      break;
    case Op::CompareAndSet:
      o.emplace(QStringLiteral("path"), pathText(r.path));
      o.emplace(QStringLiteral("expected"), r.expected);
      o.emplace(QStringLiteral("next"), r.next);
      break;
    default:
      o.emplace(QStringLiteral("path"), pathText(r.path));
      break;
  }
  return toJson(Value(std::move(o)));
}

// A reply is marked by "re" with the id it answers, every other kind by "ev" with its name;
// parseServerMessage tells them apart by these.
QByteArray encodeServerMessage(const ServerMessage& m) {
  Value::Object o;
  switch (m.kind) {
    case ServerMessage::Kind::Reply:
      o.emplace(QStringLiteral("re"), m.re);
      // A failed reply carries nothing but the id and the error, and the parser stops reading at
      // the same point.
      if (m.error) {
        o.emplace(QStringLiteral("error"), errorValue(m.error));
        break;
      }
      o.emplace(QStringLiteral("value"), m.value);
      // Fields at their default are left out; the parser reads a missing one as false or no user.
      if (m.committed) o.emplace(QStringLiteral("committed"), true);
      if (m.principal.kind != Principal::Kind::NoUser) o.emplace(QStringLiteral("principal"), principalValue(m.principal));
      // The flag, not the size, decides: an empty list is still sent as [] and stays distinct from
      // no list.
      if (m.hasEntries) o.emplace(QStringLiteral("entries"), batchValue(m.entries));
      break;
    case ServerMessage::Kind::Hello:
      o.emplace(QStringLiteral("ev"), "hello");
      o.emplace(QStringLiteral("serverTime"), m.serverTimeMs);
      break;
    case ServerMessage::Kind::Data:
      o.emplace(QStringLiteral("ev"), "data");
      o.emplace(QStringLiteral("changes"), batchValue(m.entries));
      break;
    case ServerMessage::Kind::Cancel:
      o.emplace(QStringLiteral("ev"), "cancel");
      o.emplace(QStringLiteral("path"), pathText(m.path));
      o.emplace(QStringLiteral("error"), errorValue(m.error));
      break;
    case ServerMessage::Kind::Principal:
      o.emplace(QStringLiteral("ev"), "principal");
      o.emplace(QStringLiteral("principal"), principalValue(m.principal));
      break;
    case ServerMessage::Kind::Error:
      o.emplace(QStringLiteral("ev"), "error");
      o.emplace(QStringLiteral("error"), errorValue(m.error));
      break;
  }
  return toJson(Value(std::move(o)));
}

// Returns the message or nothing; on failure `*error` is set if the caller passed a pointer.
// Unlike in parseRequest, a refusal has no code, only a text.
std::optional<ServerMessage> parseServerMessage(QByteArrayView text, const Limits& limits, QString* error) {
  auto fail = [&](const QString& why) -> std::optional<ServerMessage> {
    if (error) *error = why;
    return std::nullopt;
  };
  if (text.size() > limits.maxMessageBytes) return fail(QStringLiteral("the message is too large"));
  QString why;
  const std::optional<Value> doc = parseJson(text, limits.maxDepth, &why);
  if (!doc || !doc->isObject()) return fail(QStringLiteral("malformed message: ") + why);
  ServerMessage m;
  const Value re = doc->child(QStringLiteral("re"));
  // An integer "re" makes the message a reply, whatever "ev" may say.
  if (re.isInt()) {
    m.kind = ServerMessage::Kind::Reply;
    m.re = re.toInt();
    const Value e = doc->child(QStringLiteral("error"));
    // With an error present the remaining fields are not read and keep their defaults.
    if (!e.isNull()) {
      m.error = errorFrom(e);
      return m;
    }
    m.value = doc->child(QStringLiteral("value"));
    m.committed = doc->child(QStringLiteral("committed")).toBool();
    m.principal = principalFrom(doc->child(QStringLiteral("principal")));
    const Value entries = doc->child(QStringLiteral("entries"));
    if (!entries.isNull()) {
      bool badKey = false;
      // `badKey` only satisfies the signature here, as each failure is reported as text alone.
      std::optional<WriteBatch> batch = batchFrom(entries, false, false, &why, &badKey);
      if (!batch) return fail(why);
      m.hasEntries = true;
      m.entries = std::move(*batch);
    }
    return m;
  }
  const QString ev = doc->child(QStringLiteral("ev")).toString();
  if (ev == QLatin1String("hello")) {
    m.kind = ServerMessage::Kind::Hello;
    m.serverTimeMs = doc->child(QStringLiteral("serverTime")).toInt();
  } else if (ev == QLatin1String("data")) {
    m.kind = ServerMessage::Kind::Data;
    bool badKey = false;
    // A missing "changes" field is null, not a list, so the message is refused.
    std::optional<WriteBatch> batch = batchFrom(doc->child(QStringLiteral("changes")), false, false, &why, &badKey);
    if (!batch) return fail(why);
    m.entries = std::move(*batch);
  } else if (ev == QLatin1String("cancel")) {
    m.kind = ServerMessage::Kind::Cancel;
    // Listening under ".info" is allowed, so a cancelled path may lie there too.
    std::optional<Path> path = pathFrom(doc->child(QStringLiteral("path")), true, &why);
    if (!path) return fail(why);
    m.path = std::move(*path);
    m.error = errorFrom(doc->child(QStringLiteral("error")));
  } else if (ev == QLatin1String("principal")) {
    m.kind = ServerMessage::Kind::Principal;
    m.principal = principalFrom(doc->child(QStringLiteral("principal")));
  } else if (ev == QLatin1String("error")) {
    m.kind = ServerMessage::Kind::Error;
    m.error = errorFrom(doc->child(QStringLiteral("error")));
  } else {
    // A message with neither an integer "re" nor a known "ev" ends here.
    return fail(QStringLiteral("unknown message"));
  }
  return m;
}

// A token bucket: time adds tokens at perSecond_ up to burst_, and each permitted call takes one.
// At 10 per second, 250 ms add 2.5 tokens to an empty bucket, so two calls pass and the third is
// refused with 0.5 left.
bool WriteRate::take(qint64 nowMs) {
  // A negative lastMs_ means there is no earlier time to measure from, so that call adds nothing
  // and only records the time.
  if (lastMs_ >= 0 && nowMs > lastMs_) {
    tokens_ = std::min<double>(burst_, tokens_ + (nowMs - lastMs_) * perSecond_ / 1000.0);
  }
  // A clock that steps back leaves lastMs_ where it was; otherwise the same stretch of time would
  // earn tokens twice.
  if (lastMs_ < 0 || nowMs > lastMs_) lastMs_ = nowMs;
  // A refused call costs nothing, and the fraction that is left counts towards the next token.
  if (tokens_ < 1) return false;
  tokens_ -= 1;
  return true;
}

}  // namespace clouddb::wire
