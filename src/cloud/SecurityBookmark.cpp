/*
 * Packs a media file's absolute path with its device and inode into a small little-endian record,
 * and reads such a record back. Writing asks stat for the identity, so a bookmark can be made just
 * for a file that exists at that moment. Reading goes through bookmarkedPath, which checks the
 * layout without touching the disk; resolveBookmarkData then compares the stored identity with
 * what stat gives now.
 */
#include "cloud/SecurityBookmark.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <sys/stat.h>

namespace securityBookmark {

namespace {

// "NVBM", version, device, inode, path length, then the path in UTF-8.
constexpr quint32 kMagic = 0x4e56424d;
constexpr quint8 kVersion = 1;
// 25 bytes; the path text starts right after them, so fields, widths and order must match what
// bookmarkDataWithURL writes.
constexpr qsizetype kHeaderSize = 4 + 1 + 8 + 8 + 4;
constexpr quint32 kMaxPathBytes = 64 * 1024;

struct Identity {
  quint64 device = 0;
  quint64 inode = 0;
};

// stat follows symbolic links, so the identity is that of the target.
std::optional<Identity> identityOf(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
  return Identity{static_cast<quint64>(info.st_dev), static_cast<quint64>(info.st_ino)};
}

}  // namespace

std::optional<QByteArray> bookmarkDataWithURL(const QUrl& url, QString* error) {
  if (!url.isLocalFile()) {
    if (error) *error = QStringLiteral("Not a local file: %1").arg(url.toString());
    return std::nullopt;
  }
  const QString path = QFileInfo(url.toLocalFile()).absoluteFilePath();
  const auto identity = identityOf(path);
  if (!identity) {
    if (error) *error = QStringLiteral("No file at %1").arg(path);
    return std::nullopt;
  }
  const QByteArray pathBytes = path.toUtf8();
  // Counted in UTF-8 bytes, the unit in which bookmarkedPath applies the same limit.
  if (pathBytes.size() > static_cast<qsizetype>(kMaxPathBytes)) {
    if (error) *error = QStringLiteral("Path too long");
    return std::nullopt;
  }
  QByteArray data;
  QDataStream out(&data, QIODevice::WriteOnly);
  out.setByteOrder(QDataStream::LittleEndian);
  out << kMagic << kVersion << identity->device << identity->inode << static_cast<quint32>(pathBytes.size());
  out.writeRawData(pathBytes.constData(), static_cast<int>(pathBytes.size()));
  return data;
}

std::optional<QString> bookmarkedPath(const QByteArray& data) {
  if (data.size() < kHeaderSize) return std::nullopt;
  QDataStream in(data);
  in.setByteOrder(QDataStream::LittleEndian);
  quint32 magic = 0;
  quint8 version = 0;
  Identity stored;
  quint32 pathLength = 0;
  in >> magic >> version >> stored.device >> stored.inode >> pathLength;
  if (in.status() != QDataStream::Ok || magic != kMagic || version != kVersion) return std::nullopt;
  // The size must fit exactly: a 10-byte path needs 35 bytes in all, and trailing bytes are
  // refused too.
  if (pathLength == 0 || pathLength > kMaxPathBytes || data.size() != kHeaderSize + static_cast<qsizetype>(pathLength))
    return std::nullopt;
  const QString path = QString::fromUtf8(data.constData() + kHeaderSize, pathLength);
  if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(0))) return std::nullopt;
  return path;
}

std::optional<Resolved> resolveBookmarkData(const QByteArray& data) {
  const std::optional<QString> path = bookmarkedPath(data);
  if (!path) return std::nullopt;
  // bookmarkedPath has accepted these bytes, so this second read needs no checks.
  QDataStream in(data);
  in.setByteOrder(QDataStream::LittleEndian);
  quint32 magic = 0;
  quint8 version = 0;
  Identity stored;
  in >> magic >> version >> stored.device >> stored.inode;
  const auto current = identityOf(*path);
  if (!current) return std::nullopt;
  return Resolved{*path, current->device == stored.device && current->inode == stored.inode};
}

}  // namespace securityBookmark
