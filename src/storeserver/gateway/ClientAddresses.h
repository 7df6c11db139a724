#pragma once

#include <QHostAddress>
#include <QString>
#include <map>

namespace storeserver {

// The key under which the servers count a client's network address: an IPv4 address (also when
// written as IPv6, ::ffff:a.b.c.d) as itself, an IPv6 address by its /64 prefix, since one host
// is commonly given a whole /64 and could otherwise count as billions of clients.
QString clientAddressKey(const QHostAddress& address);

// Open connections per client address, each address allowed at most `limit` at once, so one
// client cannot take the places every other client needs.
class ConnectionsPerAddress {
 public:
  explicit ConnectionsPerAddress(int limit) : limit_(limit) {}

  // Counts a connection from `key`; false, counting nothing, when that address has its limit.
  bool add(const QString& key);
  void remove(const QString& key);
  int count(const QString& key) const;

 private:
  int limit_;
  std::map<QString, int> counts_;
};

}  // namespace storeserver
