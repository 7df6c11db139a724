#pragma once

// A full disk for SQLite files, whoever runs the test (root included) and without mounts: a VFS
// installed as SQLite's default once, which hands every call to the system's VFS except that,
// while the disk is "full" for a file, writes to it (and to its journal, WAL and shared-memory
// files, whose names start with its own) fail with SQLITE_FULL, as writes to a full disk do.
// Files opened before install() keep the system's VFS; connections opened later use this one.

#include <QString>

namespace testsupport {

class FullDisk {
 public:
  // Makes the VFS the default; later calls do nothing.
  static void install();
  // Writes to files whose path starts with `pathPrefix` fail from now on.
  static void fill(const QString& pathPrefix);
  // Writes succeed again.
  static void free();
  // The writes refused since the last fill().
  static int refusedWrites();
};

// Fills the disk for one file while it lives.
class FullDiskScope {
 public:
  explicit FullDiskScope(const QString& pathPrefix) {
    FullDisk::install();
    FullDisk::fill(pathPrefix);
  }
  ~FullDiskScope() { FullDisk::free(); }
  FullDiskScope(const FullDiskScope&) = delete;
  FullDiskScope& operator=(const FullDiskScope&) = delete;
};

}  // namespace testsupport
