/*
 * Collects one HTTP request from bytes as they arrive, ending either in a complete request or in a
 * refusal with an HTTP status. Each call to feed adds to a buffer until the blank line after the
 * head is found; parseHead then checks the head and sets the body length to wait for. Done and
 * Refused are final, and later bytes are ignored.
 */
#include "HttpRequestReader.h"

#include <QList>

namespace storeserver {

namespace {

bool isToken(const QByteArray& text) {
  if (text.isEmpty()) return false;
  for (const char c : text) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                    c == '.' || c == '!' || c == '#' || c == '$' || c == '%' || c == '&' || c == '\'' || c == '*' ||
                    c == '+' || c == '^' || c == '`' || c == '|' || c == '~';
    if (!ok) return false;
  }
  return true;
}

bool hasControlCharacters(const QByteArray& text) {
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up would be negative and wrongly pass as below 0x20.
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t') || u == 0x7f) return true;
  }
  return false;
}

}  // namespace

HttpRequestReader::State HttpRequestReader::refuse(int status) {
  state_ = State::Refused;
  refusal_ = status;
  buffer_.clear();
  return state_;
}

HttpRequestReader::State HttpRequestReader::feed(const QByteArray& bytes) {
  if (state_ != State::Reading) return state_;
  started_ = started_ || !bytes.isEmpty();
  buffer_ += bytes;
  if (!headRead_) {
    const qsizetype end = buffer_.indexOf("\r\n\r\n");
    // Without an end of head in sight, the limit also keeps the buffer from growing on.
    if (end < 0) return buffer_.size() > maxHeader_ ? refuse(431) : state_;
    if (end + 4 > maxHeader_) return refuse(431);
    // The cut keeps the last header's own CR LF, which parseHead expects on every line.
    if (parseHead(buffer_.left(end + 2)) == State::Refused) return state_;
    headRead_ = true;
    buffer_.remove(0, end + 4);
  }
  // A length of 0 completes at once; bytes beyond the announced length are dropped.
  if (buffer_.size() < contentLength_) return state_;
  body_ = buffer_.left(contentLength_);
  buffer_.clear();
  state_ = State::Done;
  return state_;
}

HttpRequestReader::State HttpRequestReader::parseHead(const QByteArray& head) {
  // Every line ends in CR LF, the last one included; the split leaves an empty piece after it.
  QList<QByteArray> lines = head.split('\n');
  lines.removeLast();
  for (const QByteArray& line : lines) {
    if (!line.endsWith('\r')) return refuse(400);
  }
  const QByteArray requestLine = lines.first().chopped(1);
  const QList<QByteArray> parts = requestLine.split(' ');
  if (parts.size() != 3 || !isToken(parts[0]) || !parts[1].startsWith('/') || hasControlCharacters(parts[1])) {
    return refuse(400);
  }
  if (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0") return refuse(505);
  method_ = parts[0];
  path_ = parts[1].left(parts[1].indexOf('?') < 0 ? parts[1].size() : parts[1].indexOf('?'));
  int lengths = 0;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray line = lines[i].chopped(1);
    const qsizetype colon = line.indexOf(':');
    // This also refuses folded lines and a space before the colon, as a space is no token
    // character.
    if (colon <= 0 || !isToken(line.left(colon)) || hasControlCharacters(line.mid(colon + 1))) return refuse(400);
    const QByteArray name = line.left(colon).toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (name == "transfer-encoding") return refuse(501);
    if (name == "content-length") {
      bool ok = !value.isEmpty();
      for (const char c : value) ok = ok && c >= '0' && c <= '9';
      // Twelve digits cannot overflow the conversion. A second Content-Length is refused even when
      // it repeats the first.
      if (!ok || value.size() > 12 || ++lengths > 1) return refuse(400);
      contentLength_ = value.toLongLong();
    }
  }
  if (method_ != "POST") return refuse(405);
  // Parsed lengths are digits only, so a negative one means the header never came.
  if (contentLength_ < 0) return refuse(411);
  if (contentLength_ > maxBody_) return refuse(413);
  return state_;
}

}  // namespace storeserver
