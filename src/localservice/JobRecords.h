#pragma once

#include "SpeechRecognizer.h"

#include "platform/clouddb/Value.h"

#include <QString>
#include <functional>
#include <map>
#include <vector>

// What a transcription job reads from and writes into the metadata tree. Pure: records in,
// multi-path updates out; the job runner writes each update as one atomic write.
namespace localservice {

using Update = std::map<QString, clouddb::Value>;

// Values of a file record's service_status, which says why a file waits.
inline const QString kServiceStatusUnsupportedLanguage = QStringLiteral("unsupported_language");
inline const QString kServiceStatusFailed = QStringLiteral("failed");

// File statuses the service moves between (the user's and the exports' statuses are never written).
inline constexpr qint64 kStatusWaiting = 10;
inline constexpr qint64 kStatusTranscribing = 20;
inline constexpr qint64 kStatusTranscribed = 30;

// The longest audio the service transcribes; longer uploads fail with tooLongMessage().
inline constexpr qint64 kLongestAudioHours = 12;
inline constexpr qint64 kLongestAudioMs = kLongestAudioHours * 3600 * 1000;
QString tooLongMessage();

// A pause between two words from which the second starts a paragraph.
inline constexpr qint64 kParagraphPauseMs = 2000;

struct JobRecord {
  QString fileKey;
  bool exists = false;
  qint64 status = 0;
  QString owner;
  QString url;
  QString language;
  QStringList customWords;
  bool diarisation = false;
  QString serviceStatus;
};
JobRecord jobRecordFromValue(const QString& fileKey, const clouddb::Value& record);

enum class JobDecision {
  Run,
  DropMarker,           // no record, or one the service is done with (30 and above)
  UnsupportedLanguage,  // kept waiting for a service that has the language
  ForeignUrl,           // the record points anywhere but this service's object: fails unopened
};
// `objectAddress`: this service's address for the record's object (see isOwnObjectAddress).
JobDecision decideJob(const JobRecord& record, const SpeechRecognizer& recognizer, const QString& objectAddress);

// `{bucketBase}/<fileKey>.m4a`.
QString objectAddressForFile(const QString& bucketBase, const QString& fileKey);
// Whether a record's `url` names `ownAddress`. The service of a data folder listens on a new port
// at each start, while a record keeps the address of the start that took its upload: on the
// loopback address the port is not part of the comparison. Everything else must match exactly.
bool isOwnObjectAddress(const QString& url, const QString& ownAddress);

// The language's English name for messages ("French"), or the code itself when unknown.
QString languageName(const QString& code);

// The transcript nodes for recognised words: words {name, start, end, status 0} keyed by new
// uuids, "new_paragraph" after a pause of kParagraphPauseMs or more; one speaker without name or
// colour (the application chooses both) and one range at 0. No words give no nodes at all.
struct TranscriptNodes {
  clouddb::Value words;
  clouddb::Value speakers;
  clouddb::Value speakerRanges;
  bool empty = true;
};
TranscriptNodes transcriptFromWords(const std::vector<RecognizedWord>& words,
                                    const std::function<QString()>& makeUuid);

// The job taken up: status 20, and the file listed for its owner.
Update startUpdate(const JobRecord& record);
// A file queued behind others: its owner's list entry, so the file shows in the files list with
// the status its record has from the moment it waits, not only once its job starts.
Update queuedUpdate(const JobRecord& record);
// The finished job in one write, so no observer sees 30 without its transcript: the transcript
// nodes, status 30, the completion time (the store's clock), "empty_transcript" when there are
// no words, the marker removed and any earlier service message cleared.
Update completionUpdate(const JobRecord& record, const TranscriptNodes& transcript);
// A language the recogniser lacks: nothing transcribed and nothing dropped. Status, object and
// marker stay; the owner sees the file and why it waits.
Update unsupportedLanguageUpdate(const JobRecord& record);
// A failed job goes back to waiting with the reason. A job that had already failed once and fails
// again also loses its marker, so it is not retried at every start.
Update failureUpdate(const JobRecord& record, const QString& message);

}  // namespace localservice
