/*
 * Checks which endpoint the processor settles on before a run, given a launcher for a local
 * service, a remote base address or neither. The helper asks through ensureTranscriptionService,
 * whose answer comes by callback on a later turn of the main queue, and the same endpoint can then
 * be read from transcriptionService. A table of setups is run twice each to show when the launcher
 * is asked again. The last test destroys the processor between the question and the answer, which
 * must then be dropped.
 */
#include "state/AppState.h"
#include "intake/QBFileProcessor.h"
#include "support/FakeServiceLauncher.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>

using service::TranscriptionServiceEndpoint;
using testsupport::waitUntil;

namespace {

const TranscriptionServiceEndpoint kLocal{QUrl(QStringLiteral("http://127.0.0.1:4100/api")),
                                          QUrl(QStringLiteral("http://127.0.0.1:4100/bucket"))};

// One check as a run makes it: the endpoint it reports, waited for.
std::optional<TranscriptionServiceEndpoint> check(QBFileProcessor& processor) {
  std::optional<TranscriptionServiceEndpoint> reported;
  processor.ensureTranscriptionService([&](const TranscriptionServiceEndpoint& endpoint) { reported = endpoint; });
  // The callback must not run inside the call itself, so callers can rely on their own code
  // finishing first.
  EXPECT_FALSE(reported) << "reported on a later turn";
  EXPECT_TRUE(waitUntil([&] { return reported.has_value(); }));
  return reported;
}

}  // namespace

TEST(FileProcessorService, EachRunChecksTheServiceItIsGiven) {
  const struct {
    const char* name;
    bool launcher;
    TranscriptionServiceEndpoint launcherAnswer;
    QString remoteBase;
    TranscriptionServiceEndpoint expected;
    int launcherChecks;  // after two runs
  } cases[] = {
      {"our own program, running or started", true, kLocal, {}, kLocal, 2},
      {"our own program, which cannot start", true, {}, {}, {}, 2},
      {"a remote service: nothing started",
       true,
       kLocal,
       QStringLiteral("https://speech.example.org/v2"),
       {QUrl(QStringLiteral("https://speech.example.org/v2/api")), QUrl(QStringLiteral("https://speech.example.org/v2/bucket"))},
       0},
      {"a remote base ending in a slash",
       false,
       {},
       QStringLiteral("https://speech.example.org/"),
       {QUrl(QStringLiteral("https://speech.example.org/api")), QUrl(QStringLiteral("https://speech.example.org/bucket"))},
       0},
      {"neither (the application's tests)", false, {}, {}, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppState ad;
    QBFileProcessor processor(ad);
    FakeServiceLauncher launcher(c.launcherAnswer);
    processor.setTranscriptionService(c.launcher ? &launcher : nullptr, QUrl(c.remoteBase));
    // A second run shows that the launcher's answer is not kept from the first: it is asked twice
    // in the local cases. With a remote base it is not asked at all, even when one is set.
    for (int run = 0; run < 2; ++run) {
      const std::optional<TranscriptionServiceEndpoint> reported = check(processor);
      // An endpoint is reported even when there is no service; it is then an empty one, so the
      // caller is never left waiting.
      ASSERT_TRUE(reported);
      EXPECT_EQ(*reported, c.expected);
      // The stored endpoint has to agree with the reported one. A base ending in a slash gives
      // ".../api", not "...//api".
      EXPECT_EQ(processor.transcriptionService(), c.expected);
    }
    EXPECT_EQ(launcher.checks(), c.launcherChecks);
  }
}

TEST(FileProcessorService, AnAnswerAfterTheProcessorIsGoneIsDropped) {
  AppState ad;
  FakeServiceLauncher launcher(kLocal);
  bool reported = false;
  {
    // The scope destroys the processor right after the question, before the main queue has had a
    // turn to deliver the answer.
    QBFileProcessor processor(ad);
    processor.setTranscriptionService(&launcher, {});
    processor.ensureTranscriptionService([&](const TranscriptionServiceEndpoint&) { reported = true; });
  }
  bool turned = false;
  MainQueue::post([&] { turned = true; });
  ASSERT_TRUE(waitUntil([&] { return turned; }));
  EXPECT_FALSE(reported);
  // The launcher was asked, so it is the answer that was dropped and not the question.
  EXPECT_EQ(launcher.checks(), 1);
}
