/*
 * Turns a client's network address into the text key its connections are counted under, and keeps
 * those counts in a map where an address has an entry only while its count is above zero.
 */
#include "ClientAddresses.h"

namespace storeserver {

QString clientAddressKey(const QHostAddress& address) {
  bool isIpv4 = false;
  const quint32 ipv4 = address.toIPv4Address(&isIpv4);
  if (isIpv4) return QHostAddress(ipv4).toString();
  if (address.protocol() != QAbstractSocket::IPv6Protocol) return address.toString();
  Q_IPV6ADDR bytes = address.toIPv6Address();
  for (int i = 8; i < 16; ++i) bytes[i] = 0;
  return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

bool ConnectionsPerAddress::add(const QString& key) {
  int& count = counts_[key];
  if (count >= limit_) {
    // The lookup above inserted a zero for an unknown key, which a limit of 0 or less would
    // otherwise leave behind.
    if (count == 0) counts_.erase(key);
    return false;
  }
  ++count;
  return true;
}

void ConnectionsPerAddress::remove(const QString& key) {
  auto it = counts_.find(key);
  if (it == counts_.end()) return;
  if (--it->second <= 0) counts_.erase(it);
}

int ConnectionsPerAddress::count(const QString& key) const {
  auto it = counts_.find(key);
  return it == counts_.end() ? 0 : it->second;
}

}  // namespace storeserver
