// Relinking a media file from the audio panel: the open panel's message and the checks the chosen
// file must pass, in their order, for one or several uses of the same stored path.

#include "intake/MediaRelink.h"
#include "model/QBMediaFile.h"

#include <gtest/gtest.h>

using mediarelink::Outcome;

namespace {

// Builds one stored use of a path, with its duration in milliseconds. Two calls with the same path
// stand for two uses of one file. Having video and showing video are set apart because either one
// makes an audio-only choice fail.
QBMediaFilePtr media(const QString& path, int64_t durationMs, bool hasVideo, bool showVideo = false) {
  auto file = std::make_shared<QBMediaFile>();
  file->setFilePath(path);
  file->setDuration(MediaTime::make(durationMs, 1000));
  file->setHasVideo(hasVideo);
  file->setShowVideo(showVideo);
  return file;
}

// These are frame durations, not rates: 1/25 s and 1/30 s. The stored captions use the first, so
// choosing the second is what makes the rates differ.
const MediaTime k25 = MediaTime::make(1, 25);
const MediaTime k30 = MediaTime::make(1, 30);

}  // namespace

// The wording follows whether the media is online, and only the last part of the path is shown. A
// path ending in a slash has no file name to show, so its message is empty.
TEST(MediaRelink, OpenPanelMessage) {
  auto offline = media(QStringLiteral("/Volumes/Shoot/A001.mov"), 1000, true);
  EXPECT_EQ(mediarelink::openPanelMessage(offline), QStringLiteral("Please locate the missing file:\nA001.mov"));
  offline->setMediaOnline(true);
  EXPECT_EQ(mediarelink::openPanelMessage(offline), QStringLiteral("Relink the following media file:\nA001.mov"));
  EXPECT_TRUE(mediarelink::openPanelMessage(media(QStringLiteral("/Volumes/Shoot/"), 1000, true)).isEmpty());
}

// Runs the decision without a store, a window or real media. Each row that is not relinked breaks
// a single requirement, so its outcome can be traced to that one difference from the accepted
// rows.
TEST(MediaRelink, ChecksInOrder) {
  struct Case {
    const char* name;
    QList<QBMediaFilePtr> files;
    QString storedLayout;
    mediarelink::Chosen chosen;
    bool captions;
    bool editable;
    Outcome outcome;
    // Positions in the file list whose path equals that of the file being relinked. The list is
    // filled in for track and caption outcomes too, not just when relinking goes ahead.
    QList<int> toRelink;
    bool layoutUnknown;
  };
  const QString path = QStringLiteral("/media/a.mov");
  const QString stereo = QStringLiteral("T1C2");
  // A choice without video has no frames, so its frame duration is invalid whatever rate is
  // passed.
  const auto chosen = [&](int64_t ms, bool video, const QString& layout, MediaTime rate = k25) {
    return mediarelink::Chosen{MediaTime::make(ms, 1000), video, layout, video ? rate : MediaTime::invalid()};
  };
  // The duration limit includes its end points: against 10000 ms, both 11000 and 9000 differ by
  // 1000 and pass, while 8999 differs by 1001 and is refused. With one path at positions 0 and 2
  // and another at 1, the list is {0, 2}. Video needed by position 2 refuses an audio-only choice
  // even though position 0 has none.
  const QList<Case> cases = {
      {"0.9 s longer is accepted", {media(path, 10000, true)}, stereo, chosen(10900, true, stereo), false, true,
       Outcome::Relink, {0}, false},
      {"exactly 1 s longer is accepted", {media(path, 10000, true)}, stereo, chosen(11000, true, stereo), false, true,
       Outcome::Relink, {0}, false},
      {"exactly 1 s shorter is accepted", {media(path, 10000, true)}, stereo, chosen(9000, true, stereo), false, true,
       Outcome::Relink, {0}, false},
      {"1.1 s longer is refused", {media(path, 10000, true)}, stereo, chosen(11100, true, stereo), false, true,
       Outcome::DurationError, {}, false},
      {"1.001 s shorter is refused", {media(path, 10000, true)}, stereo, chosen(8999, true, stereo), false, true,
       Outcome::DurationError, {}, false},
      {"audio only for video is refused", {media(path, 10000, true)}, stereo, chosen(10000, false, stereo), false, true,
       Outcome::TracksError, {0}, false},
      {"audio only for shown video is refused", {media(path, 10000, false, true)}, stereo, chosen(10000, false, stereo),
       false, true, Outcome::TracksError, {0}, false},
      {"another use of the path with video is kept too",
       {media(path, 10000, false), media(QStringLiteral("/media/b.wav"), 10000, false), media(path, 10000, true)}, stereo,
       chosen(10000, false, stereo), false, true, Outcome::TracksError, {0, 2}, false},
      {"both uses of a path are relinked",
       {media(path, 10000, false), media(QStringLiteral("/media/b.wav"), 10000, false), media(path, 10000, false)}, stereo,
       chosen(10000, false, stereo), false, true, Outcome::Relink, {0, 2}, false},
      {"a known layout must match", {media(path, 10000, false)}, stereo, chosen(10000, false, QStringLiteral("T1C1")),
       false, true, Outcome::TracksError, {0}, false},
      {"an unknown layout takes any", {media(path, 10000, false)}, QString(), chosen(10000, false, QStringLiteral("T1C6T2C2")),
       false, true, Outcome::Relink, {0}, true},
      {"captions at the same rate", {media(path, 10000, true)}, stereo, chosen(10000, true, stereo), true, true,
       Outcome::Relink, {0}, false},
      {"captions at another rate ask", {media(path, 10000, true)}, stereo, chosen(10000, true, stereo, k30), true, true,
       Outcome::AskToDeleteCaptions, {0}, false},
      {"another rate on a view-only file is refused", {media(path, 10000, true)}, stereo,
       chosen(10000, true, stereo, k30), true, false, Outcome::CaptionsCannotBeDeleted, {0}, false},
      {"no captions, no question", {media(path, 10000, true)}, stereo, chosen(10000, true, stereo, k30), false, true,
       Outcome::Relink, {0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mediarelink::OpenFile file;
    file.mediaFiles = c.files;
    file.hasCaptions = c.captions;
    // Set for every row, captions or not, so the row without captions shows that a differing rate
    // alone raises no question.
    file.captionFrameDuration = k25;
    file.editable = c.editable;
    // The file being relinked is at position 0 in every row; other positions come in only by
    // sharing its path.
    const mediarelink::Decision decision = mediarelink::decide(file, 0, c.storedLayout, c.chosen);
    EXPECT_EQ(int(decision.outcome), int(c.outcome));
    // After a duration refusal the list and the layout flag are not compared, so those two columns
    // carry no expectation in such rows.
    if (c.outcome != Outcome::DurationError) {
      EXPECT_EQ(decision.toRelink, c.toRelink);
      EXPECT_EQ(decision.layoutWasUnknown, c.layoutUnknown);
    }
  }
}

// Ties the sheets to their outcomes: the duration refusal is critical and has one button, while
// the caption question is not critical and offers a choice.
TEST(MediaRelink, SheetTexts) {
  const mediarelink::Sheet duration = mediarelink::sheetFor(Outcome::DurationError);
  EXPECT_EQ(duration.message, QStringLiteral("File relinking error"));
  EXPECT_EQ(duration.informativeText,
            QStringLiteral("The duration of the chosen file does not match the duration of the original file."));
  EXPECT_TRUE(duration.critical);
  EXPECT_EQ(duration.buttons.size(), 1);
  const mediarelink::Sheet question = mediarelink::sheetFor(Outcome::AskToDeleteCaptions);
  EXPECT_FALSE(question.critical);
  EXPECT_EQ(question.message, QStringLiteral("Delete captions and relink?"));
  // The order matters, because a sheet is answered with a button's position. Cancel is at 0, the
  // answer that leaves the captions and the file as they were.
  EXPECT_EQ(question.buttons, (QStringList{"Cancel", "Delete Captions and Relink"}));
  // Only the opening words are compared, so the rest of this text can change without failing the
  // test.
  EXPECT_TRUE(mediarelink::sheetFor(Outcome::TracksError).informativeText.startsWith(QStringLiteral("The audio and video tracks")));
}
