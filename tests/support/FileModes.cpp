/*
 * Lists, checks and loosens the permission bits of a file tree, and probes for default ACLs. The
 * listing from modesUnder marks a folder with a trailing slash and a link with mode 0;
 * notOwnerOnly and loosenTree both depend on these marks. ACLs are reached through the extended
 * attribute system.posix_acl_default.
 */
#include "FileModes.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <sys/xattr.h>

namespace testsupport {

QMap<QString, int> modesUnder(const QString& root) {
  QMap<QString, int> modes;
  const QDir base(root);
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) continue;  // gone meanwhile
    QString relative = base.relativeFilePath(path);
    // lstat describes the link itself, so a link to a folder gets no slash.
    if (S_ISDIR(info.st_mode)) relative += QLatin1Char('/');
    modes.insert(relative, S_ISLNK(info.st_mode) ? 0 : int(info.st_mode & 07777));
  }
  return modes;
}

QStringList notOwnerOnly(const QMap<QString, int>& modes) {
  QStringList wrong;
  for (auto it = modes.begin(); it != modes.end(); ++it) {
    if (it.value() == 0) continue;
    const int wanted = it.key().endsWith(QLatin1Char('/')) ? 0700 : 0600;
    // Octal, padded with zeros to four digits: a value of 420 is printed as 0644.
    if (it.value() != wanted) wrong << QStringLiteral("%1 %2").arg(it.key()).arg(it.value(), 4, 8, QLatin1Char('0'));
  }
  return wrong;
}

int modeOf(const QString& path) {
  struct stat info {};
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return -1;
  return int(info.st_mode & 07777);
}

QByteArray fileContent(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool hasDefaultAcl(const QString& folder) {
  // With a size of 0 getxattr only reports the length of the value; an error gives -1 and so
  // counts as no ACL.
  return ::getxattr(QFile::encodeName(folder).constData(), "system.posix_acl_default", nullptr, 0) > 0;
}

bool fileSystemKeepsAcls(const QString& folder) {
  // u::rwx g::--- o::---: version 2, then tag, permissions and id (none) per entry, little-endian.
  static const unsigned char acl[] = {2, 0, 0, 0, 1, 0, 7, 0, 255, 255, 255, 255,
                                      4, 0, 0, 0, 255, 255, 255, 255, 32, 0, 0, 0, 255, 255, 255, 255};
  const QByteArray scratch = QFile::encodeName(QDir(folder).filePath(QStringLiteral(".acl-probe")));
  // mkdir also fails when the name already exists, and the answer is then false.
  if (::mkdir(scratch.constData(), 0700) != 0) return false;
  const bool kept = ::setxattr(scratch.constData(), "system.posix_acl_default", acl, sizeof acl, 0) == 0;
  ::rmdir(scratch.constData());
  return kept;
}

void loosenTree(const QString& root, mode_t folderMode, mode_t fileMode) {
  ::chmod(QFile::encodeName(root).constData(), folderMode);
  const QMap<QString, int> modes = modesUnder(root);
  for (auto it = modes.begin(); it != modes.end(); ++it) {
    // chmod follows links, so changing one would alter its target, which may lie outside the root.
    if (it.value() == 0) continue;
    const bool folder = it.key().endsWith(QLatin1Char('/'));
    ::chmod(QFile::encodeName(QDir(root).filePath(it.key())).constData(), folder ? folderMode : fileMode);
  }
}

}  // namespace testsupport
