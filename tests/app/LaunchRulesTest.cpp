/*
 * Checks the decisions taken at start without building the application: which home folders get the
 * offline cache, how the data folder's modes are tightened, how a stored window frame is read back
 * and when a screen is too small. The backend settings are covered the same way, from literal JSON
 * and from the file in the resources folder. Many cases sit in tables of input and expected
 * result, walked by one loop that prints the failing input, so a new rule usually means a new row.
 * The data folder test works on real files in a temporary directory of its own, because modes can
 * only be judged there.
 */
#include "app/state/BackendSettings.h"
#include "app/state/LaunchRules.h"
#include "support/FileModes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using namespace LaunchRules;

// The first path component has to be exactly "home" or "Users". "/homes/x" shows that a prefix is
// not enough, "/users/x" that case counts, "home/x" that the path must be absolute, and
// "//home//x/" that repeated and trailing slashes do not matter.
TEST(OfflinePersistence, OnOnlyForHomeFoldersUnderHomeOrUsers) {
  const std::vector<std::pair<const char*, bool>> cases = {
      {"/", false},          {"/root", false},         {"/home/x", true},      {"/Users/x", true},
      {"/home", true},       {"//home//x/", true},     {"/var/lib/x", false},  {"home/x", false},
      {"", false},           {"/homes/x", false},      {"/users/x", false},    {"/srv/home/x", false},
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(offlinePersistenceEnabled(QString::fromLatin1(path)), expected) << path;
  }
  // A decimal hundred million bytes, not 100 MiB, which would be 104,857,600.
  EXPECT_EQ(kOfflineCacheSizeBytes, 100'000'000);
}

// At start the data folder becomes its owner's alone, except the service's folder, which the
// service does itself. A kept session others could read is removed rather than trusted; one that
// was private stays.
TEST(DataFolderAtStart, OwnerOnlyWithoutTheSessionsOthersCouldRead) {
  QTemporaryDir dir;
  const QString data = dir.filePath("Nivora");
  struct File {
    // Starts with a slash, because it is appended to the data folder's path as it is.
    const char* path;
    int modeBefore;
    int modeAfter;  // -1: removed
  };
  // The two sessions differ in their mode: 0644 lets group and others read, so that one goes,
  // while 0600 stays. The account database was just as readable but is kept and tightened, so
  // removal applies to the session and not to the whole folder. The service's file keeps its 0644.
  const File files[] = {
      {"/settings.ini", 0644, 0600},
      {"/database.sqlite", 0644, 0600},
      {"/Auth/session.json", 0644, -1},
      {"/Auth/accounts.sqlite", 0644, 0600},
      {"/Auth/Server/session.json", 0600, 0600},
      {"/Temporary Audio Files/A.m4a", 0640, 0600},
      {"/service/endpoint.json", 0644, 0644},
  };
  for (const File& f : files) {
    const QString path = data + QString::fromLatin1(f.path);
    // Opening a file for writing does not create its parent folders, so they are made first.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{}");
    file.close();
  }
  // The modes in the table are set after this call, so each file enters the repair with exactly
  // its modeBefore, whatever the umask or the loosening gave it.
  testsupport::loosenTree(data);
  for (const File& f : files)
    ASSERT_EQ(::chmod(QFile::encodeName(data + QString::fromLatin1(f.path)).constData(), mode_t(f.modeBefore)), 0);

  // The list names the two folders that hold a session.json in the table.
  const PrivateFiles::TreeRepair repair = makeDataFolderPrivate(data, {data + "/Auth", data + "/Auth/Server"});

  // For the removed session this relies on modeOf giving -1 when the path does not exist.
  for (const File& f : files) EXPECT_EQ(testsupport::modeOf(data + QString::fromLatin1(f.path)), f.modeAfter) << f.path;
  // The empty entry is the data folder itself.
  for (const char* folder : {"", "/Auth", "/Auth/Server", "/Temporary Audio Files"})
    EXPECT_EQ(testsupport::modeOf(data + QString::fromLatin1(folder)), 0700) << folder;
  EXPECT_EQ(testsupport::modeOf(data + "/service"), 0755);
  // Four files tightened, one session removed and four folders closed make nine. The session that
  // was already 0600 and everything under the service's folder add nothing, so the count covers
  // real changes and not visits.
  EXPECT_EQ(repair.changed, 9);
}

TEST(WindowFrame, TextRoundTripsAndBadTextKeepsTheDefault) {
  // The negative x is deliberate input: a screen to the left of the primary one has negative
  // coordinates, and the sign must survive the round trip.
  const QRect frame(-20, 35, 1500, 950);
  EXPECT_EQ(windowFrameString(frame), "{{-20, 35}, {1500, 950}}");
  EXPECT_EQ(parseWindowFrame(windowFrameString(frame)), frame);

  const QRect defaultFrame(0, 0, 1440, 900);
  // Two screens side by side, the second starting at x = 1920. A frame at x = 2000 therefore meets
  // it, while one at x = -900 with width 800 ends at -100, short of the first.
  const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
  struct Case {
    // No stored value at all, as on a first launch, is a case apart from a stored empty text; both
    // give the default.
    std::optional<QString> stored;
    QRect expected;
  };
  // Spaces are tolerated and fractions are rounded to the nearest pixel, so 100.4 becomes 100 and
  // 50.6 becomes 51. The last origin, 99999999999, does not fit the 32-bit int of a QRect, so it
  // must end in the default and not wrap round to a place on a screen.
  const std::vector<Case> cases = {
      {std::nullopt, defaultFrame},
      {QStringLiteral("{{100, 50}, {1200, 800}}"), QRect(100, 50, 1200, 800)},
      {QStringLiteral(" { {100.4,50.6} , {1200,800} } "), QRect(100, 51, 1200, 800)},
      {QStringLiteral("{{2000, 100}, {800, 600}}"), QRect(2000, 100, 800, 600)},  // second screen
      {QStringLiteral("{{5000, 5000}, {800, 600}}"), defaultFrame},               // meets no screen
      {QStringLiteral("{{-900, 0}, {800, 600}}"), defaultFrame},                  // left of every screen
      {QStringLiteral("{{100, 50}, {0, 800}}"), defaultFrame},                    // empty size
      {QStringLiteral("{{100, 50}, {-10, 800}}"), defaultFrame},
      {QStringLiteral("{{100, 50}, {1200}}"), defaultFrame},
      {QStringLiteral("garbage"), defaultFrame},
      {QStringLiteral(""), defaultFrame},
      {QStringLiteral("{{1e9, 0}, {800, 600}}"), defaultFrame},
      {QStringLiteral("{{99999999999, 0}, {800, 600}}"), defaultFrame},
  };
  for (const Case& entry : cases) {
    EXPECT_EQ(restoredWindowFrame(entry.stored, defaultFrame, screens), entry.expected)
        << entry.stored.value_or(QStringLiteral("<none>")).toStdString();
  }
  // The same text was accepted above; with an empty screen list there is nothing for it to meet,
  // so the default wins.
  EXPECT_EQ(restoredWindowFrame(QStringLiteral("{{100, 50}, {1200, 800}}"), defaultFrame, {}), defaultFrame);
}

// The limit is inclusive and each side is judged alone: 1439x900 and 1440x899 both miss it by one
// pixel. The empty optional stands for having no screen.
TEST(ScreenCheck, WarnsBelow1440By900OrWithoutAScreen) {
  EXPECT_FALSE(screenTooSmall(QSize(1440, 900)));
  EXPECT_FALSE(screenTooSmall(QSize(2560, 1440)));
  EXPECT_TRUE(screenTooSmall(QSize(1439, 900)));
  EXPECT_TRUE(screenTooSmall(QSize(1440, 899)));
  EXPECT_TRUE(screenTooSmall(QSize(800, 600)));
  EXPECT_TRUE(screenTooSmall(std::nullopt));
}

TEST(OSVersionText, FirstThreeNumbersOfTheKernelRelease) {
  EXPECT_EQ(osVersionFromKernelRelease("6.1.0-18-amd64"), (OSVersion{6, 1, 0}));
  EXPECT_EQ(osVersionFromKernelRelease("5.15.133.1-microsoft-standard-WSL2"), (OSVersion{5, 15, 133}));
  EXPECT_EQ(osVersionFromKernelRelease("6.8"), (OSVersion{6, 8, 0}));
  EXPECT_EQ(osVersionFromKernelRelease("7"), (OSVersion{7, 0, 0}));
  EXPECT_EQ(osVersionFromKernelRelease(""), (OSVersion{0, 0, 0}));
  EXPECT_EQ(osVersionFromKernelRelease("rolling"), (OSVersion{0, 0, 0}));
  // The real system's version differs between machines, so only a lower bound can be checked; the
  // 0 of an unreadable release would fail it.
  EXPECT_GE(currentOSVersion().majorVersion, 1);
}

// Three components leave alpha at 1. Two are too few, and a component above 1 refuses the whole
// text instead of being clamped.
TEST(HighlightColor, ParsesThreeOrFourUnitComponents) {
  const auto grey = parseHighlightColor("0.84 0.84 0.84");
  ASSERT_TRUE(grey);
  EXPECT_DOUBLE_EQ(grey->red, 0.84);
  EXPECT_DOUBLE_EQ(grey->alpha, 1.0);
  EXPECT_TRUE(parseHighlightColor("0 0.5 1 0.25"));
  EXPECT_FALSE(parseHighlightColor("0.84 0.84"));
  EXPECT_FALSE(parseHighlightColor("1.5 0 0"));
  EXPECT_FALSE(parseHighlightColor("red"));
}

TEST(BackendSettingsFile, AcceptsTheShippedFormAndRefusesBadInput) {
  QString error;
  const auto settings = BackendSettings::parse(R"({"projectId": "nivora-local", "store": "sqlite"})", &error);
  ASSERT_TRUE(settings) << error.toStdString();
  EXPECT_EQ(settings->projectId, "nivora-local");
  EXPECT_EQ(settings->store, BackendSettings::StoreKind::Sqlite);
  // The client name was left out of the text, so this is its default.
  EXPECT_EQ(settings->clientName, "default");

  // The error argument is optional; this call leaves it out.
  const auto memory = BackendSettings::parse(R"({"projectId": "p", "store": "memory", "clientName": "tests"})");
  ASSERT_TRUE(memory);
  EXPECT_EQ(memory->store, BackendSettings::StoreKind::Memory);
  EXPECT_EQ(memory->clientName, "tests");

  // The networked store: over TLS anywhere, in the clear only on this computer.
  for (const char* url : {"wss://store.example.org:8765", "ws://127.0.0.1:8765", "ws://localhost:9000", "ws://[::1]:1"}) {
    const auto server = BackendSettings::parse(
        QStringLiteral(R"({"projectId": "p", "store": "server", "url": "%1"})").arg(url).toUtf8(), &error);
    ASSERT_TRUE(server) << url << ": " << error.toStdString();
    EXPECT_EQ(server->store, BackendSettings::StoreKind::Server);
    EXPECT_EQ(server->storeUrl, QUrl(url));
  }

  // Besides broken JSON, the refusals cover a missing or non-text project, characters that would
  // matter in a path ("../x", "a/b"), an unknown store, and a server store whose address is
  // missing, not text, not a WebSocket address, or unencrypted to another computer.
  for (const char* bad : {"", "[]", "{", R"({"store": "sqlite"})", R"({"projectId": 3})",
                          R"({"projectId": "../x"})", R"({"projectId": "p", "store": "postgres"})",
                          R"({"projectId": "p", "clientName": "a/b"})", R"({"projectId": "p", "store": "server"})",
                          R"({"projectId": "p", "store": "server", "url": "ws://store.example.org:8765"})",
                          R"({"projectId": "p", "store": "server", "url": "https://store.example.org"})",
                          R"({"projectId": "p", "store": "server", "url": 5})"}) {
    // Cleared on each round, or the message of the previous entry would satisfy the check for a
    // refusal that gave none.
    error.clear();
    EXPECT_FALSE(BackendSettings::parse(bad, &error)) << bad;
    EXPECT_FALSE(error.isEmpty()) << bad;
  }
  // load takes the folder and not the file's path, as in the test of the shipped file below.
  EXPECT_FALSE(BackendSettings::load("/nonexistent-folder", &error));
}

TEST(BackendSettingsFile, ServiceAndSiteAddresses) {
  const auto shipped = BackendSettings::parse(
      R"({"projectId": "p", "service": "embedded", "productSite": "", "bannedDomains": [], "verifyNewAccounts": true})");
  ASSERT_TRUE(shipped);
  // "embedded" leaves the address empty, and so does a key that is absent, as the next line shows
  // for the transcription service.
  EXPECT_TRUE(shipped->serviceBase.isEmpty());
  EXPECT_TRUE(shipped->transcriptionServiceBase.isEmpty());
  EXPECT_TRUE(shipped->productSite.isEmpty());
  EXPECT_TRUE(shipped->verifyNewAccounts);

  EXPECT_TRUE(shipped->supportSite.isEmpty());

  const auto remote = BackendSettings::parse(
      R"({"projectId": "p", "service": "https://api.example.org/v1", "productSite": "https://www.example.org/",
          "supportSite": "https://help.example.org", "websiteHost": "www.example-site.org",
          "transcriptionService": "https://speech.example.org/v2",
          "bannedDomains": [" Spam.Example "], "verifyNewAccounts": false,
          "editors": {"com.apple.FinalCut": "/opt/editor/bin/editor"}})");
  ASSERT_TRUE(remote);
  EXPECT_EQ(remote->serviceBase, QUrl("https://api.example.org/v1"));
  EXPECT_EQ(remote->transcriptionServiceBase, QUrl("https://speech.example.org/v2"));
  EXPECT_EQ(remote->productSite, "https://www.example.org/");
  EXPECT_EQ(remote->supportSite, "https://help.example.org");
  EXPECT_EQ(remote->websiteHost, "www.example-site.org");
  EXPECT_TRUE(shipped->websiteHost.isEmpty());
  // Domains are trimmed and lowercased on reading: " Spam.Example " is kept as "spam.example".
  EXPECT_EQ(remote->bannedDomains, QStringList{"spam.example"});
  EXPECT_FALSE(remote->verifyNewAccounts);
  EXPECT_EQ(remote->editors, (QMap<QString, QString>{{"com.apple.FinalCut", "/opt/editor/bin/editor"}}));
  EXPECT_TRUE(shipped->editors.isEmpty());

  for (const char* bad : {R"({"projectId": "p", "service": "http://api.example.org/"})",
                          R"({"projectId": "p", "service": 3})",
                          R"({"projectId": "p", "transcriptionService": "http://127.0.0.1:8000"})",
                          R"({"projectId": "p", "transcriptionService": "remote"})",
                          R"({"projectId": "p", "transcriptionService": true})",
                          R"({"projectId": "p", "productSite": "http://www.example.org/"})",
                          R"x({"projectId": "p", "accountSite": "javascript:alert(1)"})x",
                          R"({"projectId": "p", "supportSite": "http://help.example.org"})",
                          R"({"projectId": "p", "supportSite": "https://"})",
                          R"({"projectId": "p", "bannedDomains": "spam.example"})",
                          // The host goes into exported files as it is: a host name and nothing else.
                          R"({"projectId": "p", "websiteHost": "https://www.example.org"})",
                          R"({"projectId": "p", "websiteHost": "example.org\n<end subtitles>"})",
                          R"({"projectId": "p", "websiteHost": "-bad.example.org"})",
                          R"({"projectId": "p", "websiteHost": 12})",
                          R"({"projectId": "p", "editors": ["/bin/editor"]})",
                          R"({"projectId": "p", "editors": {"com.apple.FinalCut": ""}})",
                          R"({"projectId": "p", "editors": {"com.apple.FinalCut": 3}})"}) {
    EXPECT_FALSE(BackendSettings::parse(bad)) << bad;
  }
}

TEST(BackendSettingsFile, ProviderSettings) {
  const auto defaults = BackendSettings::parse(R"({"projectId": "p"})");
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->appleProviderId, "apple");
  EXPECT_EQ(defaults->googleProviderId, "google");
  EXPECT_TRUE(defaults->callbackScheme.isEmpty());
  EXPECT_TRUE(defaults->appleAuthorizeEndpoint.isEmpty());

  // Leaving a key out is fine, but a key that is present must hold a usable value: an empty
  // services ID is refused, not replaced by a default. A callback scheme is the bare scheme,
  // without spaces or "://".
  for (const char* bad : {R"({"projectId": "p", "callbackScheme": "nivora signin"})",
                          R"({"projectId": "p", "callbackScheme": "https://x"})",
                          R"({"projectId": "p", "callbackScheme": 7})",
                          R"({"projectId": "p", "appleServicesId": ""})",
                          R"({"projectId": "p", "googleProviderId": ["google"]})",
                          R"({"projectId": "p", "appleAuthorizeEndpoint": "http://sign-in.invalid/a"})",
                          R"x({"projectId": "p", "appleAuthorizeEndpoint": "javascript:alert(1)"})x"}) {
    EXPECT_FALSE(BackendSettings::parse(bad)) << bad;
  }
}

TEST(BackendSettingsFile, TheShippedFileParses) {
  QString error;
  // Reads the real file from the source tree, so an edit there can fail this test. The macro has
  // to expand to a string literal, since it is joined to the next literal at compile time.
  const auto shipped = BackendSettings::load(QStringLiteral(NIVORA_TEST_SOURCE_DIR "/../resources"), &error);
  ASSERT_TRUE(shipped) << error.toStdString();
  // The provider stand-in ships enabled.
  EXPECT_EQ(shipped->appleProviderId, "apple");
  EXPECT_EQ(shipped->googleProviderId, "google");
  EXPECT_FALSE(shipped->appleServicesId.isEmpty());
  EXPECT_FALSE(shipped->googleClientId.isEmpty());
  EXPECT_FALSE(shipped->callbackScheme.isEmpty());
  // An empty QUrl is not valid, so this also catches a missing endpoint.
  EXPECT_TRUE(shipped->appleAuthorizeEndpoint.isValid());
}

}  // namespace
