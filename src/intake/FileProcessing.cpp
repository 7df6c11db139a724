/*
 * Settles how a pending file is named, addressed, verified and recorded when it is sent, keeping
 * no state between calls. The uuid gives the object name, which with the bucket base gives the
 * stored address. The upload itself goes to an address that signedUploadAddress accepts, and
 * md5HexOfFile with entityTagMatches then tells whether it arrived whole. The two progress
 * functions share one bar: conversion fills it up to 0.15, the upload from there to 1.
 */
#include "FileProcessing.h"

#include "model/QBFilePending.h"
#include "model/QBTimeConversions.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace fileprocessing {

using clouddb::Value;

bool isValidFileUuid(const QString& uuid) {
  static const QRegularExpression pattern(QStringLiteral("^[0-9A-F]{32}$"));
  return pattern.match(uuid).hasMatch();
}

QString objectName(const QString& uuid) { return uuid + QStringLiteral(".m4a"); }

QUrl objectAddress(const QUrl& bucketBase, const QString& objectName) {
  // Fully encoded, so that escapes in the base survive being parsed again in strict mode. One
  // trailing slash is dropped: a base ending in "b" and one ending in "b/" both give "b/name".
  QString base = bucketBase.toString(QUrl::FullyEncoded);
  if (base.endsWith(u'/')) base.chop(1);
  return QUrl(base + u'/' + objectName, QUrl::StrictMode);
}

namespace {
bool isLoopbackHttp(const QUrl& url) {
  if (url.scheme() != QStringLiteral("http")) return false;
  // The host is compared as a numeric address, without a name lookup, so the name "localhost" does
  // not pass.
  const QHostAddress host(url.host());
  return host == QHostAddress(QHostAddress::LocalHost) || host == QHostAddress(QHostAddress::LocalHostIPv6);
}
}  // namespace

std::optional<QUrl> signedUploadAddress(const QByteArray& answer, const QUrl& apiBase) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(answer, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  const QJsonValue member = document.object().value(QStringLiteral("signed_request"));
  if (!member.isString()) return std::nullopt;
  const QUrl address(member.toString(), QUrl::StrictMode);
  if (!address.isValid() || address.isRelative() || address.host().isEmpty() || !address.userInfo().isEmpty())
    return std::nullopt;
  if (address.scheme() == QStringLiteral("https")) return address;
  if (isLoopbackHttp(address) && isLoopbackHttp(apiBase)) return address;
  return std::nullopt;
}

bool entityTagMatches(const QByteArray& entityTag, const QByteArray& md5Hex) {
  // The character skipped is the tag's opening quote. The empty digest of an unreadable file fails
  // the size test first, so two empty values cannot count as a match.
  if (md5Hex.size() != 32 || entityTag.size() < 33) return false;
  return entityTag.mid(1, 32) == md5Hex;
}

QByteArray md5HexOfFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Md5);
  // Reading through the device keeps a long recording out of memory. A read error gives an empty
  // result, while a file of no bytes still gives a full digest.
  if (!hash.addData(&file)) return {};
  return hash.result().toHex();
}

QString addressForLog(const QUrl& address) {
  return address.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

std::optional<double> conversionProgressStep(double convertedFraction, double lastShown) {
  const double value = 0.15 * std::clamp(convertedFraction, 0.0, 1.0);
  // With 0.05 shown, a fraction of 0.38 gives 0.057 and is held back, while 0.5 gives 0.075 and is
  // returned. A falling fraction yields nothing, so the bar does not move backwards.
  if (value - lastShown >= 0.01) return value;
  return std::nullopt;
}

double uploadProgress(qint64 sent, qint64 expected) {
  // Without a known size the bar rests where the conversion ends, which also avoids a division by
  // zero. Half sent gives 0.15 + 0.425 = 0.575.
  if (expected <= 0) return 0.15;
  return 0.15 + 0.85 * std::clamp(double(sent) / double(expected), 0.0, 1.0);
}

std::map<QString, Value> newFileRecord(const QBFilePending& pending, const QString& owner, const QString& appVersion,
                                       const Value& mediaFiles, const std::function<QString()>& pushKey) {
  std::map<QString, Value> record{
      {QStringLiteral("app_version"), appVersion},
      {QStringLiteral("created"), Value::serverTimestamp()},
      {QStringLiteral("diarisation"), pending.diarisation()},
      {QStringLiteral("duration"), qint64(pending.duration())},
      {QStringLiteral("file_type"), qint64(pending.fileType())},
      {QStringLiteral("language"), pending.language()},
      {QStringLiteral("media_files"), mediaFiles},
      {QStringLiteral("name"), pending.name()},
      {QStringLiteral("owner"), owner},
      {QStringLiteral("remove_profanities"), pending.removeProfanities()},
      {QStringLiteral("status"), qint64(10)},
      {QStringLiteral("updated"), Value::serverTimestamp()},
      {QStringLiteral("url"), pending.remotePath()},
  };
  if (!pending.fcpxClipName().isEmpty()) record[QStringLiteral("fcpx_clip_name")] = pending.fcpxClipName();
  if (!pending.fcpxEventName().isEmpty()) record[QStringLiteral("fcpx_event_name")] = pending.fcpxEventName();
  if (!pending.fcpxUID().isEmpty()) record[QStringLiteral("fcpx_uid")] = pending.fcpxUID();
  // Without a valid start there is no timecode block, whatever the other timecode fields hold.
  if (pending.timecodeStart().isValid()) {
    Value::Object block{{QStringLiteral("start"), qbtime::convertToStringTime(pending.timecodeStart())}};
    if (pending.timecodeFrameDuration().isValid())
      block[QStringLiteral("frame_duration")] = qbtime::convertToStringTime(pending.timecodeFrameDuration());
    if (pending.timecodeIsDropFrame()) block[QStringLiteral("drop_frame")] = true;
    if (!pending.timecodeSourceName().isEmpty()) block[QStringLiteral("source_name")] = pending.timecodeSourceName();
    record[QStringLiteral("timecode")] = Value(std::move(block));
  }
  if (!pending.customWords().isEmpty()) {
    Value::Object words;
    for (const QString& word : pending.customWords()) words[pushKey()] = word;
    record[QStringLiteral("custom_words")] = Value(std::move(words));
  }
  return record;
}

}  // namespace fileprocessing
