#pragma once

#include "model/QBModelFwd.h"
#include "platform/clouddb/Value.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>
#include <map>
#include <optional>

// The rules of sending a pending file: names, addresses, the upload's checks, the progress steps
// and the new file record. Pure functions; QBFileProcessor carries them out.
namespace fileprocessing {

// A pending file's uuid as it names files and objects: 32 upper-case hexadecimal digits, nothing else.
bool isValidFileUuid(const QString& uuid);
// The object name of a pending file's audio: its uuid and ".m4a".
QString objectName(const QString& uuid);
// The object's address as the record stores it: the bucket's base, "/", the name.
QUrl objectAddress(const QUrl& bucketBase, const QString& objectName);

// The signed upload address of an upload-request answer: the JSON object's string member
// "signed_request", when it is an absolute https address, or plain http to 127.0.0.1 or ::1 while
// the API base itself is such a loopback address. Nothing for any other answer.
std::optional<QUrl> signedUploadAddress(const QByteArray& answer, const QUrl& apiBase);

// Whether the storage's entity tag verifies the upload: the 32 characters after its first one are,
// character for character, `md5Hex` (the file's MD5 as 32 lower-case hex digits). A tag shorter than
// 33 characters, or an empty digest (the file could not be read), never matches.
bool entityTagMatches(const QByteArray& entityTag, const QByteArray& md5Hex);
// The MD5 of a file as 32 lower-case hexadecimal digits, streamed; empty when it cannot be read.
QByteArray md5HexOfFile(const QString& path);

// An address fit for the log: scheme, host, port and path only (no query, so no signature or token).
QString addressForLog(const QUrl& address);

// The bar value a conversion's progress shows: 0.15 x the converted fraction, when that is at least
// 0.01 above the last value shown; nothing otherwise (so at most 15 steps a file).
std::optional<double> conversionProgressStep(double convertedFraction, double lastShown);
// The bar value during the upload.
double uploadProgress(qint64 sent, qint64 expected);

// The members of a new file record, each a child of the file's node, as one update writes them:
// the thirteen always there, then the editor names, the timecode block and the custom words (under
// keys from `pushKey`, one per word in order) when the pending file has them.
std::map<QString, clouddb::Value> newFileRecord(const QBFilePending& pending, const QString& owner,
                                                const QString& appVersion, const clouddb::Value& mediaFiles,
                                                const std::function<QString()>& pushKey);

}  // namespace fileprocessing
