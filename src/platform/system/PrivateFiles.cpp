#include "PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

Q_LOGGING_CATEGORY(lcPrivateFiles, "nivora.files")

namespace PrivateFiles {

namespace {

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

constexpr const char* kDefaultAclName = "system.posix_acl_default";

bool isFolder(const QByteArray& name) {
  struct stat info {};
  return ::stat(name.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A descriptor made by open() with `mode` has that mode less the umask's bits. The owner's own bits
// are put back when an unusual umask took them; nothing is ever opened to others here.
bool keepMode(int fd, mode_t mode) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  if (info.st_uid != ::geteuid() || (info.st_mode & 07777) == mode) return true;
  return ::fchmod(fd, mode) == 0;
}

// A default ACL of the owner's entries alone (u::rwx, g::---, o::---) in the form the system keeps
// it as an extended attribute: a version, then tag, permissions and id per entry. On a folder, the
// system applies it in place of the umask to everything made inside and copies it to every folder
// made inside, so even a file that code of ours never sees made (a library's lock or journal) is
// owner-only from the start.
QByteArray ownerOnlyDefaultAcl() {
  QByteArray acl;
  const auto append = [&acl](auto value) {
    const auto little = qToLittleEndian(value);
    acl.append(reinterpret_cast<const char*>(&little), sizeof little);
  };
  constexpr quint32 kVersion = 2, kNoId = 0xFFFFFFFF;
  constexpr quint16 kOwner = 0x01, kGroup = 0x04, kOthers = 0x20;
  const std::pair<quint16, quint16> entries[] = {{kOwner, 07}, {kGroup, 0}, {kOthers, 0}};
  append(kVersion);
  for (const auto& [tag, permissions] : entries) {
    append(tag);
    append(permissions);
    append(kNoId);
  }
  return acl;
}

// Gives the folder `fd` that default ACL unless it has it. A file system without ACLs keeps only
// the modes given at creation, which every writer of ours gives anyway.
void inheritOwnerOnly(int fd) {
  static const QByteArray acl = ownerOnlyDefaultAcl();
  char present[64];
  const ssize_t size = ::fgetxattr(fd, kDefaultAclName, present, sizeof present);
  if (size == acl.size() && std::memcmp(present, acl.constData(), size_t(size)) == 0) return;
  ::fsetxattr(fd, kDefaultAclName, acl.constData(), size_t(acl.size()), 0);
}

// The mode of `name` in the folder `dirFd`, without following a link put there meanwhile.
bool changeModeAt(int dirFd, const char* name, mode_t mode) {
  if (::fchmodat(dirFd, name, mode, AT_SYMLINK_NOFOLLOW) == 0) return true;
  if (errno != EOPNOTSUPP && errno != ENOTSUP && errno != ENOSYS) return false;
  // The C library changes a mode without following links through /proc; without it, what was
  // checked a moment ago not to be a link is changed by name.
  struct stat info {};
  if (::fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(info.st_mode)) return false;
  return ::fchmodat(dirFd, name, mode, 0) == 0;
}

void countChange(TreeRepair& repair, const QString& path, mode_t before) {
  ++repair.changed;
  if (before & 077) repair.wereOpen << path;
}

void walk(int dirFd, const QString& path, const QStringList& notEntered, TreeRepair& repair) {
  DIR* dir = ::fdopendir(dirFd);
  if (!dir) {
    ::close(dirFd);
    repair.failed << path;
    return;
  }
  const uid_t user = ::geteuid();
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    struct stat info {};
    if (::fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
    if (S_ISLNK(info.st_mode)) continue;  // never followed: what it points at is not ours to change
    const QString child = path + QLatin1Char('/') + QFile::decodeName(name);
    if (S_ISDIR(info.st_mode) && notEntered.contains(child)) continue;
    if (info.st_uid != user) {
      repair.notOwned << child;
      continue;
    }
    const bool folder = S_ISDIR(info.st_mode);
    const mode_t wanted = folder ? kFolderMode : kFileMode;
    if ((info.st_mode & 07777) != wanted) {
      if (changeModeAt(dirFd, name, wanted)) countChange(repair, child, info.st_mode);
      else repair.failed << child;
    }
    if (!folder) continue;
    const int sub = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat opened {};
    if (sub < 0 || ::fstat(sub, &opened) != 0 || opened.st_dev != info.st_dev || opened.st_ino != info.st_ino) {
      if (sub >= 0) ::close(sub);
      repair.failed << child;
      continue;
    }
    inheritOwnerOnly(sub);
    walk(sub, child, notEntered, repair);
  }
  ::closedir(dir);
}

}  // namespace

bool makeFolder(const QString& path) {
  const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  if (isFolder(QFile::encodeName(absolute))) return true;
  // The folders to make, deepest first: up to the first one that exists.
  QStringList missing;
  for (QString at = absolute; !at.isEmpty() && !isFolder(QFile::encodeName(at));) {
    missing.prepend(at);
    const QString up = QFileInfo(at).path();
    if (up == at) break;
    at = up;
  }
  for (const QString& folder : missing) {
    const QByteArray name = QFile::encodeName(folder);
    if (::mkdir(name.constData(), kFolderMode) != 0) {
      if (errno != EEXIST) return false;
      if (isFolder(name)) continue;  // made by another thread or process meanwhile
      errno = ENOTDIR;  // a file stands where the folder would be
      return false;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const bool kept = fd >= 0 && keepMode(fd, kFolderMode);
    if (fd >= 0) ::close(fd);
    if (!kept) return false;
  }
  return true;
}

bool makeDataFolder(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  if (isFolder(name)) return true;
  if (!makeFolder(path)) return false;
  const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  inheritOwnerOnly(fd);
  ::close(fd);
  return true;
}

int openFile(const QString& path, int flags) {
  if (!makeFolder(QFileInfo(path).absolutePath())) return -1;
  const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kFileMode);
  if (fd < 0) return -1;
  if (!keepMode(fd, kFileMode)) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

bool makeFile(const QString& path) {
  struct stat info {};
  if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode)) return true;
  // Non-blocking: a named pipe put there must not hold the caller up.
  const int fd = openFile(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

QString writeFile(const QString& path, const QByteArray& bytes) {
  SaveFile file(path);
  if (!file.open() || !file.write(bytes.constData(), bytes.size()) || !file.commit()) return file.errorString();
  return {};
}

SaveFile::SaveFile(QString path) : path_(std::move(path)) {}

SaveFile::~SaveFile() { cancel(); }

bool SaveFile::fail(const QString& what) {
  error_ = QStringLiteral("%1 %2: %3").arg(what, path_, systemError());
  cancel();
  return false;
}

bool SaveFile::open() {
  cancel();
  error_.clear();
  if (!makeFolder(QFileInfo(path_).absolutePath())) return fail(QStringLiteral("Cannot make the folder of"));
  // mkostemp makes its file 0600 from the start, under a name nobody else can have taken.
  temporary_ = QFile::encodeName(path_) + ".XXXXXX";
  fd_ = ::mkostemp(temporary_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    temporary_.clear();
    return fail(QStringLiteral("Cannot create a file beside"));
  }
  if (!keepMode(fd_, kFileMode)) return fail(QStringLiteral("Cannot make private the file beside"));
  return true;
}

bool SaveFile::write(const char* data, qint64 size) {
  if (fd_ < 0) return false;
  while (size > 0) {
    const ssize_t n = ::write(fd_, data, static_cast<size_t>(size));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return fail(QStringLiteral("Cannot write"));
    }
    data += n;
    size -= n;
  }
  return true;
}

bool SaveFile::commit() {
  if (fd_ < 0) return false;
  if (::fsync(fd_) != 0) return fail(QStringLiteral("Cannot write"));
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return fail(QStringLiteral("Cannot write"));
  if (::rename(temporary_.constData(), QFile::encodeName(path_).constData()) != 0)
    return fail(QStringLiteral("Cannot replace"));
  temporary_.clear();
  return true;
}

void SaveFile::cancel() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.isEmpty()) ::unlink(temporary_.constData());
  temporary_.clear();
}

TreeRepair makeTreePrivate(const QString& folder, const QStringList& notEntered) {
  TreeRepair repair;
  const QString root = QDir::cleanPath(folder);
  QStringList skipped;
  for (const QString& path : notEntered) skipped << QDir::cleanPath(path);
  const QByteArray name = QFile::encodeName(root);
  struct stat info {};
  // The root is the one link followed: the user may keep the whole folder on another disk.
  if (::stat(name.constData(), &info) != 0) {
    if (errno != ENOENT) repair.failed << root;  // a folder not made yet has nothing to bring
  } else if (!S_ISDIR(info.st_mode)) {
    repair.failed << root;
  } else if (info.st_uid != ::geteuid()) {
    repair.notOwned << root;
  } else {
    if ((info.st_mode & 07777) != kFolderMode) {
      if (::chmod(name.constData(), kFolderMode) == 0) countChange(repair, root, info.st_mode);
      else repair.failed << root;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) inheritOwnerOnly(fd);
    if (fd >= 0) walk(fd, root, skipped, repair);
    else repair.failed << root;
  }
  if (repair.changed > 0)
    qCInfo(lcPrivateFiles).noquote() << "made private (0700 folders, 0600 files):" << repair.changed << "in" << root;
  if (!repair.notOwned.isEmpty())
    qCWarning(lcPrivateFiles).noquote() << "left as they are, they belong to another user:"
                                        << repair.notOwned.join(QStringLiteral(", "));
  if (!repair.failed.isEmpty())
    qCWarning(lcPrivateFiles).noquote() << "could not be made private:" << repair.failed.join(QStringLiteral(", "));
  return repair;
}

}  // namespace PrivateFiles
