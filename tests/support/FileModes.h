#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <sys/stat.h>
#include <sys/types.h>

namespace testsupport {

// The mode bits (07777) of everything under `root`, by path relative to it; folders end in "/".
// Links are listed with mode 0 and never followed.
QMap<QString, int> modesUnder(const QString& root);

// The entries of such a listing that are not owner-only (0700 for folders, 0600 for the rest), as
// "path 0644" lines; links are not counted.
QStringList notOwnerOnly(const QMap<QString, int>& modes);

// The mode bits of one path (links not followed); -1 when it is missing.
int modeOf(const QString& path);
// What the file holds; empty when it cannot be read.
QByteArray fileContent(const QString& path);

// Whether the folder carries a default ACL (which passes modes on to what is made inside it); false
// also where the file system keeps no ACLs.
bool hasDefaultAcl(const QString& folder);
// Whether the file system of `folder` keeps default ACLs: tried on a scratch folder made in it.
bool fileSystemKeepsAcls(const QString& folder);

// Gives everything under `root` (itself included) the modes an older version or a careless copy
// left: folders `folderMode`, files `fileMode`.
void loosenTree(const QString& root, mode_t folderMode = 0755, mode_t fileMode = 0644);

// The process's umask for the scope: a fixed usual one, so a test does not depend on the shell's.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(previous_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;
  // The umask in force now (reading it means setting it, so it is set back at once).
  static mode_t current() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
  }

 private:
  mode_t previous_;
};

}  // namespace testsupport
