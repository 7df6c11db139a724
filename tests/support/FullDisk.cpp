/*
 * Registers a SQLite VFS that hands its calls to the previous default VFS and refuses writes with
 * SQLITE_FULL while a path prefix is set. vfsOpen puts a wrapper in front of the system's file
 * object; from then on SQLite calls the wrapper's method table, whose entries forward to the
 * wrapped file. The prefix is shared by the test's thread and whichever threads write, so one
 * mutex guards it, while the count of refusals is atomic. install() must run before a connection
 * opens, or its files never pass through the check.
 */
#include "FullDisk.h"

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

namespace testsupport {

namespace {

sqlite3_vfs* systemVfs = nullptr;
std::mutex prefixMutex;
std::string fullPrefix;  // empty: the disk has room
std::atomic<int> refused{0};

// Compares plain text from the first character: with "/tmp/a.db" as prefix, "/tmp/a.db-wal" is
// full as well. The emptiness test is needed because an empty prefix would match every path.
bool isFull(const std::string& path) {
  std::lock_guard<std::mutex> lock(prefixMutex);
  return !fullPrefix.empty() && path.compare(0, fullPrefix.size(), fullPrefix) == 0;
}

// One open file: the system VFS's file follows this header in the same allocation.
struct File {
  // Must stay the first member: SQLite holds a pointer to this base, and the functions below cast
  // it back to File.
  sqlite3_file base;
  sqlite3_file* real;
  // Owned by this header: vfsOpen creates it and fileClose deletes it. The memory block itself
  // belongs to SQLite.
  std::string* path;
};

sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

int fileClose(sqlite3_file* f) {
  File* file = reinterpret_cast<File*>(f);
  const int rc = file->real->pMethods ? file->real->pMethods->xClose(file->real) : SQLITE_OK;
  delete file->path;
  file->path = nullptr;
  return rc;
}
int fileRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
  return real(f)->pMethods->xRead(real(f), buffer, amount, offset);
}
int fileWrite(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
  File* file = reinterpret_cast<File*>(f);
  // Asked on each write, so fill() and free() also act on files that are already open. A refused
  // write returns before a byte is forwarded and leaves the file unchanged.
  if (file->path && isFull(*file->path)) {
    refused.fetch_add(1);
    return SQLITE_FULL;
  }
  return file->real->pMethods->xWrite(file->real, buffer, amount, offset);
}
int fileTruncate(sqlite3_file* f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); }
int fileSync(sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); }
int fileSize(sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); }
int fileLock(sqlite3_file* f, int level) { return real(f)->pMethods->xLock(real(f), level); }
int fileUnlock(sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }
int fileCheckReservedLock(sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
int fileControl(sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); }
int fileSectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
int fileDeviceCharacteristics(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
int fileShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
}
int fileShmLock(sqlite3_file* f, int offset, int n, int flags) { return real(f)->pMethods->xShmLock(real(f), offset, n, flags); }
void fileShmBarrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
int fileShmUnmap(sqlite3_file* f, int deleteFlag) { return real(f)->pMethods->xShmUnmap(real(f), deleteFlag); }
int fileFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
  return real(f)->pMethods->xFetch(real(f), offset, amount, out);
}
int fileUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) { return real(f)->pMethods->xUnfetch(real(f), offset, page); }

// The system's unix files are of version 3; the same version is handed on.
const sqlite3_io_methods methods = {
    3,           fileClose,       fileRead,         fileWrite,     fileTruncate,
    fileSync,    fileSize,        fileLock,         fileUnlock,    fileCheckReservedLock,
    fileControl, fileSectorSize,  fileDeviceCharacteristics,
    fileShmMap,  fileShmLock,     fileShmBarrier,   fileShmUnmap,  fileFetch,
    fileUnfetch,
};

int vfsOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
  File* file = reinterpret_cast<File*>(f);
  file->real = reinterpret_cast<sqlite3_file*>(file + 1);
  file->path = nullptr;
  // SQLite calls xClose even after a failed open if pMethods is set, so it starts as null and is
  // filled in only when the system's VFS has set its own.
  file->base.pMethods = nullptr;
  const int rc = systemVfs->xOpen(systemVfs, name, file->real, flags, outFlags);
  if (file->real->pMethods) {
    // SQLite passes a null name for temporary files; their empty path matches no prefix, so they
    // never fill up.
    file->path = new std::string(name ? name : "");
    file->base.pMethods = &methods;
  }
  return rc;
}
int vfsDelete(sqlite3_vfs*, const char* name, int syncDir) { return systemVfs->xDelete(systemVfs, name, syncDir); }
int vfsAccess(sqlite3_vfs*, const char* name, int flags, int* out) { return systemVfs->xAccess(systemVfs, name, flags, out); }
int vfsFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return systemVfs->xFullPathname(systemVfs, name, size, out);
}
void* vfsDlOpen(sqlite3_vfs*, const char* name) { return systemVfs->xDlOpen(systemVfs, name); }
void vfsDlError(sqlite3_vfs*, int size, char* out) { systemVfs->xDlError(systemVfs, size, out); }
void (*vfsDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) { return systemVfs->xDlSym(systemVfs, handle, symbol); }
void vfsDlClose(sqlite3_vfs*, void* handle) { systemVfs->xDlClose(systemVfs, handle); }
int vfsRandomness(sqlite3_vfs*, int size, char* out) { return systemVfs->xRandomness(systemVfs, size, out); }
int vfsSleep(sqlite3_vfs*, int micros) { return systemVfs->xSleep(systemVfs, micros); }
int vfsCurrentTime(sqlite3_vfs*, double* out) { return systemVfs->xCurrentTime(systemVfs, out); }
int vfsGetLastError(sqlite3_vfs*, int size, char* out) { return systemVfs->xGetLastError(systemVfs, size, out); }
int vfsCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return systemVfs->xCurrentTimeInt64(systemVfs, out); }

// SQLite keeps the pointer it is given at registration, so this object needs static lifetime.
sqlite3_vfs vfs;

}  // namespace

void FullDisk::install() {
  static std::once_flag once;
  // A second run would find this very VFS as the default, and each forwarded call would then call
  // itself without end.
  std::call_once(once, [] {
    systemVfs = sqlite3_vfs_find(nullptr);
    std::memset(&vfs, 0, sizeof vfs);
    vfs.iVersion = 2;
    // SQLite allocates this many bytes per open file: the header, then the system's own file
    // object right behind it.
    vfs.szOsFile = int(sizeof(File)) + systemVfs->szOsFile;
    vfs.mxPathname = systemVfs->mxPathname;
    vfs.zName = "nivora-full-disk";
    vfs.xOpen = vfsOpen;
    vfs.xDelete = vfsDelete;
    vfs.xAccess = vfsAccess;
    vfs.xFullPathname = vfsFullPathname;
    vfs.xDlOpen = vfsDlOpen;
    vfs.xDlError = vfsDlError;
    vfs.xDlSym = vfsDlSym;
    vfs.xDlClose = vfsDlClose;
    vfs.xRandomness = vfsRandomness;
    vfs.xSleep = vfsSleep;
    vfs.xCurrentTime = vfsCurrentTime;
    vfs.xGetLastError = vfsGetLastError;
    vfs.xCurrentTimeInt64 = vfsCurrentTimeInt64;
    // Comes last, when all pointers are in place, since other threads can use the VFS once it is
    // listed. The 1 makes it the default.
    sqlite3_vfs_register(&vfs, 1);
  });
}

void FullDisk::fill(const QString& pathPrefix) {
  // SQLite names files by their full path with links resolved: so is the prefix.
  const QFileInfo info(pathPrefix);
  // Only the folder is resolved, because canonicalFilePath() returns an empty string for a file
  // that does not exist yet. If /tmp/link leads to /data, "/tmp/link/a.db" becomes "/data/a.db". A
  // missing folder leaves the absolute path unresolved.
  const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
  const QString full = folder.isEmpty() ? info.absoluteFilePath() : QDir(folder).filePath(info.fileName());
  std::lock_guard<std::mutex> lock(prefixMutex);
  fullPrefix = full.toStdString();
  // Reset under the lock that sets the prefix, so a write refused for the new prefix is counted
  // after the reset and not lost.
  refused = 0;
}

void FullDisk::free() {
  std::lock_guard<std::mutex> lock(prefixMutex);
  fullPrefix.clear();
}

int FullDisk::refusedWrites() { return refused.load(); }

}  // namespace testsupport
