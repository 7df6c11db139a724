/*
 * Checks the steps between a stored file record and the database writes that a transcription job
 * leads to. A record value is read into a JobRecord, decideJob sorts it by status, language and
 * address, transcriptFromWords turns recognised words into nodes, and the update functions return
 * maps from database path to value. No database is opened, so the expectations are on returned
 * values alone. The ids of generated nodes come from a counter passed in by the test, which makes
 * their keys predictable.
 */
#include "localservice/JobRecords.h"

#include <gtest/gtest.h>

using namespace localservice;
using clouddb::Value;

namespace {

const QString kKey = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
const QString kBucket = QStringLiteral("http://127.0.0.1:8000/bucket");
const QString kOwner = QStringLiteral("AAAAAAABBBBBBBCCCCCCCDDDDDDD");

// The custom words are given with the later key first and with blanks round one of them; the
// reader is expected to return them in key order and trimmed, as Nivora, Zed.
Value fileRecord(qint64 status, const QString& language, const QString& url) {
  return Value(Value::Object{{QStringLiteral("status"), status},
                             {QStringLiteral("owner"), kOwner},
                             {QStringLiteral("language"), language},
                             {QStringLiteral("url"), url},
                             {QStringLiteral("diarisation"), true},
                             {QStringLiteral("custom_words"),
                              Value(Value::Object{{QStringLiteral("-N2"), QStringLiteral(" Zed ")},
                                                  {QStringLiteral("-N1"), QStringLiteral("Nivora")}})}});
}

// Gives U0, U1, U2 and so on. The count sits behind a shared pointer because a std::function
// copies what it holds: a copy then carries on the same sequence instead of handing out U0 twice.
std::function<QString()> counter() {
  auto n = std::make_shared<int>(0);
  return [n] { return QStringLiteral("U%1").arg((*n)++); };
}

}  // namespace

TEST(JobRecords, ReadsTheRecordAndDecidesWhatToDo) {
  const QString own = objectAddressForFile(kBucket, kKey);
  EXPECT_EQ(own, kBucket + QStringLiteral("/") + kKey + QStringLiteral(".m4a"));
  const JobRecord job = jobRecordFromValue(kKey, fileRecord(10, QStringLiteral("en-GB"), own));
  EXPECT_EQ(job.owner, kOwner);
  EXPECT_TRUE(job.diarisation);
  EXPECT_EQ(job.customWords, (QStringList{QStringLiteral("Nivora"), QStringLiteral("Zed")}));

  FakeRecognizer recognizer;
  struct Case {
    const char* what;
    Value record;
    JobDecision expected;
  };
  // Rows differ from the accepted first one in status, language or address. Statuses 10 and 20
  // run; 30, 40, 50 and an absent record only drop the marker. The other key's object is F123...
  // against 0123..., the same length with one character changed, so a check of the address's shape
  // alone would not catch it. Of the changed addresses, only one with a different port still runs.
  const Case cases[] = {
      {"waiting", fileRecord(10, QStringLiteral("en-US"), own), JobDecision::Run},
      {"left at 20 by a stopped service", fileRecord(20, QStringLiteral("en-AU"), own), JobDecision::Run},
      {"transcribed", fileRecord(30, QStringLiteral("en-US"), own), JobDecision::DropMarker},
      {"deleted by the user", fileRecord(40, QStringLiteral("en-US"), own), JobDecision::DropMarker},
      {"exported", fileRecord(50, QStringLiteral("en-US"), own), JobDecision::DropMarker},
      {"no record", Value(), JobDecision::DropMarker},
      {"French", fileRecord(10, QStringLiteral("fr"), own), JobDecision::UnsupportedLanguage},
      {"unsupported beats a foreign address", fileRecord(10, QStringLiteral("de-DE"), QStringLiteral("file:///etc/passwd")),
       JobDecision::UnsupportedLanguage},
      {"a path", fileRecord(10, QStringLiteral("en-US"), QStringLiteral("/etc/passwd")), JobDecision::ForeignUrl},
      {"another key's object", fileRecord(10, QStringLiteral("en-US"), objectAddressForFile(kBucket, QStringLiteral("F") + kKey.mid(1))),
       JobDecision::ForeignUrl},
      {"own address with a suffix", fileRecord(10, QStringLiteral("en-US"), own + QStringLiteral("/../x")), JobDecision::ForeignUrl},
      // Each start of the service listens on a new port; the upload was taken by an earlier one.
      {"own address from an earlier start", fileRecord(10, QStringLiteral("en-US"), QString(own).replace(":8000/", ":41234/")),
       JobDecision::Run},
      {"an earlier start's address with a suffix",
       fileRecord(10, QStringLiteral("en-US"), QString(own).replace(":8000/", ":41234/") + QStringLiteral("/../x")),
       JobDecision::ForeignUrl},
      {"another host", fileRecord(10, QStringLiteral("en-US"), QString(own).replace("127.0.0.1", "192.168.1.20")),
       JobDecision::ForeignUrl},
      {"loopback by name", fileRecord(10, QStringLiteral("en-US"), QString(own).replace("127.0.0.1", "localhost")),
       JobDecision::ForeignUrl},
      {"no port", fileRecord(10, QStringLiteral("en-US"), QString(own).replace(":8000", "")), JobDecision::ForeignUrl},
      {"https", fileRecord(10, QStringLiteral("en-US"), QString(own).replace("http:", "https:")), JobDecision::ForeignUrl},
      {"with a user", fileRecord(10, QStringLiteral("en-US"), QString(own).replace("//", "//me@")), JobDecision::ForeignUrl},
      {"with a query", fileRecord(10, QStringLiteral("en-US"), own + QStringLiteral("?x=1")), JobDecision::ForeignUrl},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decideJob(jobRecordFromValue(kKey, c.record), recognizer, own), c.expected) << c.what;
  }
}

TEST(JobRecords, TranscriptHasTimedWordsParagraphsAndOneSpeaker) {
  // A pause counts from the end of one word to the start of the next: 2899 - 900 is 1,999 ms and
  // 5100 - 3100 is 2,000 ms, one on each side of the paragraph limit. "Again" also follows a full
  // stop, which by itself starts no paragraph.
  const std::vector<RecognizedWord> words{{QStringLiteral("Hello"), 100, 400, 0.9},
                                          {QStringLiteral("there."), 450, 900, 0.8},
                                          {QStringLiteral("Again"), 2899, 3100, 0.7},   // 1,999 ms pause
                                          {QStringLiteral("later."), 5100, 5300, 0.7}};  // 2,000 ms pause
  // One counter serves all three nodes, and the keys below depend on the order of its calls: four
  // words take U0 to U3, then the speaker U4 and the range U5.
  const TranscriptNodes nodes = transcriptFromWords(words, counter());
  ASSERT_FALSE(nodes.empty);
  ASSERT_EQ(nodes.words.childCount(), 4);
  const Value first = nodes.words.child(QStringLiteral("U0"));
  EXPECT_EQ(first.child(QStringLiteral("name")).toString(), QStringLiteral("Hello"));
  EXPECT_EQ(first.child(QStringLiteral("start")).toInt(), 100);
  EXPECT_EQ(first.child(QStringLiteral("end")).toInt(), 400);
  EXPECT_TRUE(first.child(QStringLiteral("status")).isInt());
  // The fallback of -1 keeps an absent status from passing as 0.
  EXPECT_EQ(first.child(QStringLiteral("status")).toInt(-1), 0);
  const char* paragraphs[] = {"U0", "U1", "U2", "U3"};
  const bool expected[] = {false, false, false, true};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(nodes.words.child(QString::fromLatin1(paragraphs[i])).child(QStringLiteral("new_paragraph")).toBool(),
              expected[i])
        << paragraphs[i];
  }
  ASSERT_EQ(nodes.speakers.childCount(), 1);
  const Value speaker = nodes.speakers.child(QStringLiteral("U4"));
  // The speaker is an object even though its name and color read as null; the range refers to it
  // by its key, U4.
  EXPECT_TRUE(speaker.isObject());
  EXPECT_TRUE(speaker.child(QStringLiteral("name")).isNull());
  EXPECT_TRUE(speaker.child(QStringLiteral("color")).isNull());
  ASSERT_EQ(nodes.speakerRanges.childCount(), 1);
  const Value range = nodes.speakerRanges.child(QStringLiteral("U5"));
  // The range starts at 0 and not at the first word's 100 ms, so it also covers the time before
  // any speech.
  EXPECT_EQ(range.child(QStringLiteral("start")).toInt(-1), 0);
  EXPECT_EQ(range.child(QStringLiteral("speaker")).toString(), QStringLiteral("U4"));

  const TranscriptNodes none = transcriptFromWords({}, counter());
  EXPECT_TRUE(none.empty);
  EXPECT_TRUE(none.words.isNull());
  EXPECT_TRUE(none.speakers.isNull());
  EXPECT_TRUE(none.speakerRanges.isNull());
}

TEST(JobRecords, UpdatesWriteOnlyTheServicesStatusesAndKeepWaitingFilesWhole) {
  // The update functions take the job as it is and do not decide again: this one is French and has
  // no address, yet start and completion updates can be built from it.
  const JobRecord job = jobRecordFromValue(kKey, fileRecord(10, QStringLiteral("fr"), QString()));
  const QString file = QStringLiteral("files/") + kKey;
  const QString listed = QStringLiteral("users/") + kOwner + QStringLiteral("/files/") + kKey;
  const QString marker = QStringLiteral("files_new/") + kKey;

  const Update start = startUpdate(job);
  // The two entries are the status and the owner's listing. The marker is not among them, so a job
  // stopped at 20 still has it at the next start.
  EXPECT_EQ(start.size(), 2u);
  EXPECT_EQ(start.at(file + QStringLiteral("/status")).toInt(), 20);
  EXPECT_TRUE(start.at(listed).toBool());

  const Update done = completionUpdate(job, transcriptFromWords({{QStringLiteral("Hi."), 0, 10, 1}}, counter()));
  EXPECT_EQ(done.at(file + QStringLiteral("/status")).toInt(), 30);
  EXPECT_TRUE(done.at(file + QStringLiteral("/completed")).isServerTimestamp());
  // Here the path must be in the update with null as its value, which removes what is stored
  // there: an old empty_transcript, the marker, or a message from an earlier attempt.
  EXPECT_TRUE(done.at(file + QStringLiteral("/empty_transcript")).isNull());
  EXPECT_TRUE(done.at(marker).isNull());
  EXPECT_EQ(done.at(QStringLiteral("transcripts/") + kKey + QStringLiteral("/words")).childCount(), 1);
  EXPECT_EQ(done.at(QStringLiteral("transcripts/") + kKey + QStringLiteral("/speakers")).childCount(), 1);
  EXPECT_EQ(done.at(QStringLiteral("transcripts/") + kKey + QStringLiteral("/speaker_ranges")).childCount(), 1);
  EXPECT_TRUE(done.at(file + QStringLiteral("/service_message")).isNull());

  const Update empty = completionUpdate(job, transcriptFromWords({}, counter()));
  EXPECT_TRUE(empty.at(file + QStringLiteral("/empty_transcript")).toBool());
  EXPECT_EQ(empty.at(file + QStringLiteral("/status")).toInt(), 30);

  const Update unsupported = unsupportedLanguageUpdate(job);
  // Absence is tested with count because a null entry would mean something else: it would remove
  // the marker, and the file would no longer wait for a service that has its language.
  EXPECT_EQ(unsupported.count(file + QStringLiteral("/status")), 0u);
  EXPECT_EQ(unsupported.count(marker), 0u);
  EXPECT_TRUE(unsupported.at(listed).toBool());
  EXPECT_EQ(unsupported.at(file + QStringLiteral("/service_status")).toString(), QStringLiteral("unsupported_language"));
  EXPECT_EQ(unsupported.at(file + QStringLiteral("/service_message")).toString(),
            QStringLiteral("Transcription in French is not available from the local transcription service."));

  const Update failed = failureUpdate(job, QStringLiteral("The audio could not be read."));
  // The start update had set 20, so a failure has to write 10 to put the file back among the
  // waiting ones.
  EXPECT_EQ(failed.at(file + QStringLiteral("/status")).toInt(), 10);
  EXPECT_EQ(failed.at(file + QStringLiteral("/service_status")).toString(), QStringLiteral("failed"));
  EXPECT_EQ(failed.count(marker), 0u) << "a first failure is retried at the next start";
  // Whether a failure is the second one is read from the record's own service_status, so the copy
  // needs no other change to make failureUpdate give up and remove the marker.
  JobRecord retried = job;
  retried.serviceStatus = QStringLiteral("failed");
  const Update failedAgain = failureUpdate(retried, QStringLiteral("The audio could not be read."));
  ASSERT_EQ(failedAgain.count(marker), 1u);
  EXPECT_TRUE(failedAgain.at(marker).isNull());
  EXPECT_EQ(failedAgain.at(file + QStringLiteral("/status")).toInt(), 10);
}
