// Copying a pending file's channel choice and pasting it onto selected pending files, on a fake
// pending list and audio configuration panel.
#include <gtest/gtest.h>

#include "cloud/AudioConfigurationCopy.h"
#include "model/QBAudioChannel.h"
#include "model/QBAudioTrack.h"
#include "model/QBFilePending.h"
#include "model/QBMediaFile.h"
#include "platform/system/InternalPasteboard.h"

namespace ac = audioconfiguration;

namespace {

using Layout = std::vector<std::vector<int>>;  // channels per track, per media file

// A pending file with every channel on and the signature of `layout` (or `signature` when given).
QBFilePendingPtr pending(const QString& uuid, const Layout& layout, const QString& signature = {}) {
  auto file = std::make_shared<QBFilePending>();
  file->setUuid(uuid);
  QString made;
  QList<QBMediaFilePtr> media;
  for (const std::vector<int>& tracks : layout) {
    auto m = std::make_shared<QBMediaFile>();
    QList<QBAudioTrackPtr> list;
    made += "[";
    for (int channels : tracks) {
      auto t = std::make_shared<QBAudioTrack>();
      QList<QBAudioChannelPtr> cs;
      for (int c = 0; c < channels; ++c) cs << std::make_shared<QBAudioChannel>();
      t->setAudioChannels(cs);
      list << t;
      made += QString::number(channels);
    }
    m->setAudioTracks(list);
    media << m;
    made += "]";
  }
  file->setMediaFiles(media);
  file->setAudioLayoutType(signature.isEmpty() ? made : signature);
  return file;
}

// The channel flags as text: "10|11" is two tracks, the first with only its left channel on.
QString flags(const QBFilePendingPtr& file) {
  QStringList media;
  for (const QBMediaFilePtr& m : file->mediaFiles()) {
    QStringList tracks;
    for (const QBAudioTrackPtr& t : m->audioTracks()) {
      QString channels;
      for (const QBAudioChannelPtr& c : t->audioChannels()) channels += c->enabled() ? "1" : "0";
      tracks << channels;
    }
    media << tracks.join('|');
  }
  return media.join(" / ");
}

void setFlags(const QBFilePendingPtr& file, int media, int track, const QString& channels) {
  const QBAudioTrackPtr t = file->mediaFiles().at(media)->audioTracks().at(track);
  for (int k = 0; k < channels.size(); ++k) t->audioChannels().at(k)->setEnabled(channels[k] == '1');
}

struct FakePanel : AudioConfigurationPanel {
  QBFilePendingPtr currentFilePending() const override { return shown; }
  bool isShowing() const override { return showing; }
  void refreshDisplay() override { ++refreshes; }
  QBFilePendingPtr shown;
  bool showing = true;
  int refreshes = 0;
};

struct PasteFixture : ::testing::Test {
  PasteFixture() { board.clearContents(); }

  // Copies from `source` as the panel shows it.
  void copyFrom(const QBFilePendingPtr& source) {
    panel.shown = source;
    ac::copyAudioConfiguration(board, panel);
  }

  InternalPasteboard& board = InternalPasteboard::withName(ac::kPasteboardName);
  FakePanel panel;
};

}  // namespace

TEST_F(PasteFixture, CopyPutsTheSourceUuidAlone) {
  board.setString("stale", "OtherType");
  copyFrom(pending("source-uuid", {{2}}));
  EXPECT_EQ(board.types(), QStringList{"QBAudioConfiguration"});
  EXPECT_EQ(board.stringForType("QBAudioConfiguration"), "source-uuid");
  EXPECT_EQ(&board, &InternalPasteboard::withName("QBInternal"));
}

TEST_F(PasteFixture, TwoStereoTracksOntoThreeFilesOfTheSameLayoutLeavesAMonoFileAlone) {
  const QBFilePendingPtr source = pending("s", {{2, 2}});
  setFlags(source, 0, 1, "10");  // only the left channel of the second track
  const std::vector<QBFilePendingPtr> list = {pending("a", {{2, 2}}), source, pending("b", {{2, 2}}),
                                              pending("mono", {{1}}), pending("c", {{2, 2}})};
  copyFrom(source);
  panel.shown = list[2];  // the panel now shows a target

  // Rows come in any order; the source among them is skipped.
  EXPECT_EQ(ac::pasteAudioConfiguration(board, list, {4, 3, 1, 2, 0}, &panel), 3);
  for (int row : {0, 2, 4}) EXPECT_EQ(flags(list[row]), "11|10") << row;
  EXPECT_EQ(flags(source), "11|10");
  EXPECT_EQ(flags(list[3]), "1");
  // The shown target's panel refreshed once for its one media file.
  EXPECT_EQ(panel.refreshes, 1);
}

TEST_F(PasteFixture, NothingChangesWithoutASourceOrSomethingToPaste) {
  const QBFilePendingPtr source = pending("s", {{2}});
  setFlags(source, 0, 0, "01");
  const std::vector<QBFilePendingPtr> list = {pending("a", {{2}}), pending("empty", {}, "[2]")};
  struct Case {
    const char* name;
    std::function<void()> prepare;
    QList<int> rows;
  };
  const Case cases[] = {
      {"the source has left the list", [&] { copyFrom(source); }, {0}},
      {"nothing copied", [&] { board.clearContents(); }, {0}},
      {"the source alone selected", [&] { copyFrom(list[0]); }, {0}},
      // Same signature but no media files.
      {"a target without media", [&] { copyFrom(list[0]); }, {1}},
      {"rows outside the list", [&] { copyFrom(list[0]); }, {-1, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    EXPECT_EQ(ac::pasteAudioConfiguration(board, list, c.rows, &panel), 0);
    EXPECT_EQ(flags(list[0]), "11");
  }
}

TEST_F(PasteFixture, ATargetShorterThanItsSignatureGetsWhatItHas) {
  const QBFilePendingPtr source = pending("s", {{2, 2}, {2}});
  setFlags(source, 0, 0, "01");
  setFlags(source, 0, 1, "00");
  setFlags(source, 1, 0, "10");
  // The same signature, but the records lost a track, a channel and a media file since.
  const std::vector<QBFilePendingPtr> list = {source, pending("short", {{1}}, source->audioLayoutType())};
  copyFrom(source);
  panel.showing = false;
  panel.shown = list[1];
  EXPECT_EQ(ac::pasteAudioConfiguration(board, list, {1}, &panel), 1);
  EXPECT_EQ(flags(list[1]), "0");
  // A panel that is not showing does not refresh.
  EXPECT_EQ(panel.refreshes, 0);
}
