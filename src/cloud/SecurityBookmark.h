#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

// Bookmarks of media files kept in the per-file local data, so a file's media is found again on
// the next run. Ours hold the absolute path and the file's identity (device and inode) when it was
// made. Resolving gives the stored path whenever a file exists there; the identity only tells
// whether it is still the same file and never makes an existing path fail. Access to a bookmarked
// file needs no grant on this system, so starting and stopping access only keep the caller's flags.
namespace securityBookmark {

struct Resolved {
  QString path;
  bool isSameFile = false;  // device and inode still match
};

// The bookmark of a local file's URL, or none with `error` set when it is not a local file that
// exists.
std::optional<QByteArray> bookmarkDataWithURL(const QUrl& url, QString* error = nullptr);

// The path a well-formed bookmark names, whether or not a file is there now (media on a volume
// that is not mounted stays known by its place); none when the data is malformed.
std::optional<QString> bookmarkedPath(const QByteArray& data);

// The file a bookmark names, or none when the data is malformed or no file exists at its path.
std::optional<Resolved> resolveBookmarkData(const QByteArray& data);

}  // namespace securityBookmark
