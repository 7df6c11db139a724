/*
 * Turns a file record from the metadata tree into a JobRecord, judges what to do with it, and
 * builds the multi-path updates that move the job on. A caller parses the record first, passes the
 * result to decideJob with the object address expected for that file, and then picks the update
 * that fits the decision. The functions keep no state between calls and write nothing to the store
 * themselves. In an update, a default-constructed Value at a path removes what is stored there.
 */
#include "JobRecords.h"

#include "cloud/MetadataTree.h"

#include <QLocale>
#include <QUrl>

using clouddb::Value;

namespace localservice {

namespace {

QString filePath(const QString& fileKey, const QString& child = QString()) {
  QString path = metadata::kFiles + u'/' + fileKey;
  if (!child.isEmpty()) path += u'/' + child;
  return path;
}

QString markerPath(const QString& fileKey) { return metadata::kFilesNew + u'/' + fileKey; }

// Needs a record with an owner, or the path would lack a level. decideJob answers DropMarker for
// an ownerless record, so build updates with this path only after it has answered Run or
// UnsupportedLanguage.
QString ownerListPath(const JobRecord& record) {
  return metadata::kUsers + u'/' + record.owner + u'/' + metadata::user::kFiles + u'/' + record.fileKey;
}

QString transcriptPath(const QString& fileKey, const QString& child) {
  return metadata::kTranscripts + u'/' + fileKey + u'/' + child;
}

}  // namespace

// The key comes from the caller, not from the record. A missing status reads as 0, which decideJob
// drops because it is neither 10 nor 20.
JobRecord jobRecordFromValue(const QString& fileKey, const Value& record) {
  JobRecord job;
  job.fileKey = fileKey;
  job.exists = record.isObject();
  job.status = record.child(metadata::file::kStatus).toInt(0);
  job.owner = record.child(metadata::file::kOwner).toString();
  job.url = record.child(metadata::file::kUrl).toString();
  job.language = record.child(metadata::file::kLanguage).toString();
  job.diarisation = record.child(metadata::file::kDiarisation).toBool();
  job.serviceStatus = record.child(metadata::file::kServiceStatus).toString();
  // One member per word, keyed by push keys that sort in the order the words were given.
  for (const auto& [key, word] : record.child(metadata::file::kCustomWords).toObject()) {
    const QString text = word.toString().trimmed();
    if (!text.isEmpty()) job.customWords.append(text);
  }
  return job;
}

QString objectAddressForFile(const QString& bucketBase, const QString& fileKey) {
  return bucketBase + u'/' + fileKey + QStringLiteral(".m4a");
}

bool isOwnObjectAddress(const QString& url, const QString& ownAddress) {
  if (url == ownAddress) return true;
  QUrl given(url, QUrl::StrictMode);
  const QUrl own(ownAddress, QUrl::StrictMode);
  // port() is -1 when an address names no port, so such a url is refused instead of being given
  // ours. The given host needs no check here, as the comparison below covers it.
  if (!given.isValid() || !own.isValid() || own.host() != QStringLiteral("127.0.0.1") || given.port() < 1) return false;
  given.setPort(own.port());
  // With 5001 as our port, a url that differs only in having port 4000 becomes equal to
  // ownAddress; another scheme, host, path or query still makes the strings differ.
  return given.toString(QUrl::FullyEncoded) == ownAddress;
}

// The order of the checks matters: a finished record is dropped whatever its language or url, and
// a record with both an unsupported language and a foreign url is kept waiting, not failed.
JobDecision decideJob(const JobRecord& record, const SpeechRecognizer& recognizer, const QString& objectAddress) {
  // A job left at 20 by a service that stopped is taken up again; anything past 20 is done.
  if (!record.exists || record.owner.isEmpty() ||
      (record.status != kStatusWaiting && record.status != kStatusTranscribing)) {
    return JobDecision::DropMarker;
  }
  if (!recognizer.supportsLanguage(record.language)) return JobDecision::UnsupportedLanguage;
  if (!isOwnObjectAddress(record.url, objectAddress)) return JobDecision::ForeignUrl;
  return JobDecision::Run;
}

QString tooLongMessage() {
  return QStringLiteral("The uploaded audio is longer than %1 hours, the longest this service transcribes.")
      .arg(kLongestAudioHours);
}

QString languageName(const QString& code) {
  const QLocale locale(code);
  // QLocale falls back to the C locale for a code it does not know, so that result means "unknown"
  // here.
  if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage) return code;
  return QLocale::languageToString(locale.language());
}

TranscriptNodes transcriptFromWords(const std::vector<RecognizedWord>& words,
                                    const std::function<QString()>& makeUuid) {
  TranscriptNodes nodes;
  if (words.empty()) return nodes;
  Value::Object wordMap;
  // -1 stands for "no word yet", so the first word never gets "new_paragraph", however late it
  // starts.
  qint64 previousEnd = -1;
  for (const RecognizedWord& word : words) {
    Value::Object record{{QStringLiteral("name"), word.text},
                         {QStringLiteral("start"), word.startMs},
                         {QStringLiteral("end"), word.endMs},
                         {QStringLiteral("status"), 0}};
    // After a word ending at 1500 ms, one starting at 3500 begins a paragraph (pause 2000), while
    // one starting at 3499 does not.
    if (previousEnd >= 0 && word.startMs - previousEnd >= kParagraphPauseMs) {
      record.emplace(QStringLiteral("new_paragraph"), true);
    }
    previousEnd = word.endMs;
    // The uuid keys say nothing of the order of the words; their start times do.
    wordMap.emplace(makeUuid(), Value(std::move(record)));
  }
  // One uuid used twice: as the speaker's key and as the reference in the range, which must agree.
  const QString speaker = makeUuid();
  nodes.words = Value(std::move(wordMap));
  // "deleted" false keeps the speaker a non-empty record; name and colour are the application's.
  nodes.speakers = Value(Value::Object{{speaker, Value(Value::Object{{QStringLiteral("deleted"), false}})}});
  nodes.speakerRanges = Value(Value::Object{
      {makeUuid(), Value(Value::Object{{QStringLiteral("start"), 0}, {QStringLiteral("speaker"), speaker}})}});
  nodes.empty = false;
  return nodes;
}

Update startUpdate(const JobRecord& record) {
  return {{filePath(record.fileKey, metadata::file::kStatus), kStatusTranscribing},
          {ownerListPath(record), true}};
}

Update queuedUpdate(const JobRecord& record) { return {{ownerListPath(record), true}}; }

Update completionUpdate(const JobRecord& record, const TranscriptNodes& transcript) {
  const QString& f = record.fileKey;
  // Without words the three transcript nodes are default Values, so this write also clears any
  // transcript left from before.
  Update update{{filePath(f, metadata::file::kStatus), kStatusTranscribed},
                {filePath(f, metadata::file::kCompleted), Value::serverTimestamp()},
                {filePath(f, metadata::file::kEmptyTranscript), transcript.empty ? Value(true) : Value()},
                {filePath(f, metadata::file::kServiceStatus), Value()},
                {filePath(f, metadata::file::kServiceMessage), Value()},
                {markerPath(f), Value()},
                {transcriptPath(f, metadata::transcript::kWords), transcript.words},
                {transcriptPath(f, metadata::transcript::kSpeakers), transcript.speakers},
                {transcriptPath(f, metadata::transcript::kSpeakerRanges), transcript.speakerRanges}};
  return update;
}

Update unsupportedLanguageUpdate(const JobRecord& record) {
  const QString message = QStringLiteral("Transcription in %1 is not available from the local transcription service.")
                              .arg(languageName(record.language));
  return {{filePath(record.fileKey, metadata::file::kServiceStatus), kServiceStatusUnsupportedLanguage},
          {filePath(record.fileKey, metadata::file::kServiceMessage), message},
          {ownerListPath(record), true}};
}

Update failureUpdate(const JobRecord& record, const QString& message) {
  Update update{{filePath(record.fileKey, metadata::file::kStatus), kStatusWaiting},
                {filePath(record.fileKey, metadata::file::kServiceStatus), kServiceStatusFailed},
                {filePath(record.fileKey, metadata::file::kServiceMessage), message}};
  // The service status is the one read before this job ran, and startUpdate leaves it alone. A
  // first failure finds no "failed" there and keeps the marker; the next finds the "failed"
  // written by the first and removes it.
  if (record.serviceStatus == kServiceStatusFailed) update.emplace(markerPath(record.fileKey), Value());
  return update;
}

}  // namespace localservice
