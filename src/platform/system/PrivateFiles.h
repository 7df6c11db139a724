#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

// Folders and files that only their owner may enter and read: the data folder and everything the
// application and the service keep in it. Each one gets its mode when it is made (folders 0700,
// files 0600), so it is never open to others for a moment before a later change closes it, and
// the process's umask is left alone: what the user saves elsewhere keeps the usual modes.
namespace PrivateFiles {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

// Makes the folder `path` with every missing folder above it, each one 0700 as it is made (what
// already exists keeps its mode). True when `path` is a folder afterwards.
bool makeFolder(const QString& path);

// makeFolder for the root of a private tree (the data folder): when it makes it, it also gives it a
// default ACL of owner-only entries, which the system applies in place of the umask to whatever is
// made inside, by any code, and passes on to every folder made inside. makeTreePrivate gives it
// to the folders of an existing tree. Where the file system has no ACLs, the modes given at
// creation are what keeps the tree private.
bool makeDataFolder(const QString& path);

// Opens `path` with `flags` (O_CREAT is added), made 0600 when it is new; its folder is made with
// makeFolder. An existing file of this user's that is open to others is closed to them first.
// A symbolic link is not followed. The descriptor, or -1 with errno set.
int openFile(const QString& path, int flags);

// Makes `path` an empty private file when it is missing, so that a library that then opens it by
// name (SQLite, FFmpeg's muxers, QSettings) writes into a file that was private from the start:
// SQLite also gives its journal and WAL files the main file's mode. An existing file is kept, its
// mode closed as openFile does; a symbolic link is left as it is. False when the file cannot be made.
bool makeFile(const QString& path);

// Writes `bytes` to `path` through a private temporary file beside it, synced and renamed over it:
// a reader sees the old content or the new, never a part. Empty, or why it failed.
QString writeFile(const QString& path, const QByteArray& bytes);

// The same for content that arrives in pieces (uploads): open(), write() as often as needed, then
// commit(). A file not committed is removed with the object and leaves the old one in place.
class SaveFile {
 public:
  explicit SaveFile(QString path);
  ~SaveFile();
  SaveFile(const SaveFile&) = delete;
  SaveFile& operator=(const SaveFile&) = delete;

  bool open();
  bool write(const char* data, qint64 size);
  bool commit();
  void cancel();
  QString errorString() const { return error_; }

 private:
  bool fail(const QString& what);

  QString path_;
  QByteArray temporary_;
  int fd_ = -1;
  QString error_;
};

// What bringing an existing tree to the private modes did.
struct TreeRepair {
  int changed = 0;          // folders and files whose mode was changed
  QStringList wereOpen;     // of those, the ones others could read, write or enter: a secret among
                            // them may have been read, and is better replaced than trusted
  QStringList notOwned;     // left as they are: another user's (a folder's content is not entered)
  QStringList failed;       // the user's, but their mode could not be changed or the folder read
};

// Brings the folder `root` and everything in it that belongs to this user to 0700 for folders and
// 0600 for the rest (an older data folder, or one restored from a backup with looser modes), and
// gives each of those folders the owner-only default ACL of makeDataFolder.
// Symbolic links are neither followed nor changed, so nothing outside `root` is touched; what
// belongs to another user is left alone and named in the result and the log. The folders in
// `notEntered` (paths under `root`) are left to the process that keeps them.
TreeRepair makeTreePrivate(const QString& root, const QStringList& notEntered = {});

}  // namespace PrivateFiles
