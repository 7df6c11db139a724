// Built into a program that links only nivora_model and QtCore, so it also shows that the model
// needs nothing of QtGui or QtWidgets.

#include "model/QBAudioChannel.h"
#include "model/QBAudioTrack.h"
#include "model/QBCaptionContext.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBCaptionSettings.h"
#include "model/QBCaptionWordsOverride.h"
#include "model/QBFile.h"
#include "model/QBFilePending.h"
#include "model/QBMediaFile.h"
#include "model/QBOpenCaptionArea.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBTimeConversions.h"
#include "model/QBWord.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// Set only when the compiler announces AddressSanitizer. Without it the leak check at the end of
// the first test is left out, and the count of live weak pointers decides alone.
#define NIVORA_HAVE_LSAN 1
#endif

namespace {

// Holds its file strongly, while pages, lines and overrides must not keep the context alive. If
// the file came to own its context, the two would form a cycle and neither would be freed.
class FileContext : public QBCaptionContext {
 public:
  explicit FileContext(QBFilePtr file) : m_file(std::move(file)) {}
  int64_t convertFramesToMilliseconds(int64_t frame) const override {
    // The frame duration is read from the file on each call, so a change to it applies from the
    // next conversion on.
    return qbtime::convertFramesToMilliseconds(frame, m_file->videoFrameDuration());
  }
  bool cpsIncludesSpacesAndPunctuation() const override {
    // A file without caption settings counts neither spaces nor punctuation.
    return m_file->captionSettings() && m_file->captionSettings()->cpsIncludesSpacesAndPunctuation();
  }

 private:
  QBFilePtr m_file;
};

// What the application holds for one open file.
struct OpenFile {
  QBFilePtr file;
  // This is the owning reference to the context once buildFile() has returned; resetting it cuts
  // each page off from the frame duration.
  QBCaptionContextPtr context;
  QList<QBWordPtr> words;
  QList<QBSpeakerPtr> speakers;
  QList<QBSpeakerRangePtr> speakerRanges;
  QList<QBCaptionPagePtr> captionPages;
  QList<QBCaptionWordsOverridePtr> overrides;
  QList<QBWordPtr> undoSnapshots;
  QBFilePendingPtr pending;
};

// Every weak observer of the objects made, to see that all of them are gone afterwards.
struct Watch {
  std::vector<std::weak_ptr<void>> objects;
  template <typename T>
  std::shared_ptr<T> operator()(std::shared_ptr<T> p) {
    // The weak pointer shares the control block of p whatever its type, so it expires exactly when
    // the last owner lets go and does not prolong the object's life.
    objects.push_back(p);
    return p;
  }
  size_t alive() const {
    size_t n = 0;
    for (const auto& w : objects) n += w.expired() ? 0 : 1;
    return n;
  }
};

// Expects an empty f, because later steps index its lists from 0. With a new Watch it registers
// 133 objects: 4 for the file, its settings, area and context, 14 media records, 1 pending record,
// 4 for the speaker and its ranges, 60 words, 40 pages and lines, 5 for the override and 5
// snapshots. A record made without watch() would escape the count.
void buildFile(OpenFile& f, Watch& watch) {
  f.file = watch(std::make_shared<QBFile>());
  // Must come before the pages are filled: setStartFrame() and setEndFrame() convert to
  // milliseconds when called, not when the time is read.
  f.file->setVideoFrameDuration(MediaTime::make(1, 25));
  f.file->setCaptionSettings(watch(std::make_shared<QBCaptionSettings>()));
  f.file->setCaptionArea(watch(std::make_shared<QBOpenCaptionArea>()));
  f.context = watch(std::make_shared<FileContext>(f.file));

  for (int m = 0; m < 2; ++m) {
    auto media = watch(std::make_shared<QBMediaFile>());
    for (int t = 0; t < 2; ++t) {
      auto track = watch(std::make_shared<QBAudioTrack>());
      for (int c = 0; c < 2; ++c) {
        auto channel = watch(std::make_shared<QBAudioChannel>());
        // The track owns the channel through its list, so this link back has to be weak or the
        // pair would keep each other alive.
        channel->setParentAudioTrack(track);
        channel->waveformData().resize(4000);
        track->audioChannels().append(channel);
      }
      media->audioTracks().append(track);
    }
    f.file->mediaFiles().append(media);
  }
  f.pending = watch(std::make_shared<QBFilePending>());
  // Copies the list of pointers, not the media, so from here on the file and the pending record
  // both own the same media files.
  f.pending->mediaFiles() = f.file->mediaFiles();

  auto speaker = watch(std::make_shared<QBSpeaker>());
  f.speakers.append(speaker);
  for (int r = 0; r < 3; ++r) {
    auto range = watch(std::make_shared<QBSpeakerRange>());
    range->setSpeaker(speaker);
    range->setStart(r * 10000);
    f.speakerRanges.append(range);
  }
  for (int i = 0; i < 60; ++i) {
    auto word = watch(std::make_shared<QBWord>());
    word->setUuid(createUUID());
    word->setName(QStringLiteral("word%1,").arg(i));
    word->setNameCaption(word->name());
    word->setStart(i * 500);
    word->setEnd(i * 500 + 400);
    // Words start 500 ms apart, so 20 of them fill the 10,000 ms between range starts: word 19
    // starts at 9,500 in range 0 and word 20 at 10,000 in range 1.
    word->setRenderedInSpeakerRange(f.speakerRanges[i / 20]);
    f.words.append(word);
  }
  // Pages of three two-word lines; every word points back at its page.
  for (int p = 0; p < 10; ++p) {
    auto page = watch(std::make_shared<QBCaptionPage>(f.context));
    for (int l = 0; l < 3; ++l) {
      auto line = watch(std::make_shared<QBCaptionLine>(f.context));
      for (int w = 0; w < 2; ++w) {
        const QBWordPtr& word = f.words[p * 6 + l * 2 + w];
        word->setCaptionPage(page);
        word->setEditHomedCaptionPage(page);
        line->words().append(word);
      }
      page->captionLines().append(line);
    }
    // 75 frames are 3,000 ms, the time of six words: page 1 starts at 3,000, just as its first
    // word does, and ends at frame 145, 5,800 ms.
    page->setStartFrame(p * 75);
    page->setEndFrame(p * 75 + 70);
    // Has to follow both frame setters and the filling of the lines, since the speed is text
    // divided by the page's time.
    page->calculateReadingSpeed();
    f.captionPages.append(page);
  }
  // An override owning custom pages that point back at it.
  auto override_ = watch(std::make_shared<QBCaptionWordsOverride>());
  override_->setContext(f.context);
  override_->overriddenWords() = f.words.mid(0, 6);
  for (int p = 0; p < 2; ++p) {
    auto page = watch(std::make_shared<QBCaptionPage>(f.context));
    auto line = watch(std::make_shared<QBCaptionLine>(f.context));
    line->setCustomText(QBStyledText(QStringLiteral("custom"), {{0, 3, true, false}}));
    page->captionLines().append(line);
    page->setWordsOverride(override_);
    override_->captionPages().append(page);
  }
  f.overrides.append(override_);
  // Each copy is a record of its own, so an owning link picked up by copy() would keep something
  // alive and show in the count.
  for (int i = 0; i < 5; ++i) f.undoSnapshots.append(watch(f.words[i]->copy()));
}

TEST(ModelOwnership, DroppingTheOpenFileFreesEveryRecord) {
  // Declared outside the inner block so that it outlives the open file and can still be asked once
  // everything is gone.
  Watch watch;
  {
    OpenFile f;
    buildFile(f, watch);
    // Shows that nothing was lost while building; otherwise a final count of 0 could come from
    // objects that died early.
    ASSERT_EQ(watch.alive(), watch.objects.size());
    EXPECT_GT(f.captionPages.first()->cps(), 0.0);
    // Back references resolve while their targets live.
    EXPECT_EQ(f.words.first()->captionPage(), f.captionPages.first());
    EXPECT_EQ(f.file->mediaFiles().first()->audioTracks().first()->audioChannels().first()->parentAudioTrack(),
              f.file->mediaFiles().first()->audioTracks().first());
    EXPECT_EQ(f.overrides.first()->captionPages().first()->wordsOverride(), f.overrides.first());
  }
  EXPECT_EQ(watch.alive(), 0u);
#if defined(NIVORA_HAVE_LSAN)
  // Also finds allocations that never went through watch(), and returns non-zero on a leak instead
  // of ending the program.
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "LeakSanitizer found records that outlived their file";
#endif
}

TEST(ModelOwnership, BackReferencesGoNullWhenTheirTargetsAreDropped) {
  Watch watch;
  OpenFile f;
  buildFile(f, watch);
  // These local copies keep the observers alive while their targets are dropped below; otherwise
  // there would be nothing left to ask.
  const QBWordPtr word = f.words.first();
  const QBAudioChannelPtr channel = f.file->mediaFiles().first()->audioTracks().first()->audioChannels().first();
  f.captionPages.clear();
  EXPECT_EQ(word->captionPage(), nullptr);
  EXPECT_EQ(word->editHomedCaptionPage(), nullptr);
  f.file->mediaFiles().clear();
  // Both lists own the media files, so clearing the file's list alone would leave the track alive
  // and the channel's link intact.
  f.pending->mediaFiles().clear();
  EXPECT_EQ(channel->parentAudioTrack(), nullptr);
  f.speakerRanges.clear();
  EXPECT_EQ(word->renderedInSpeakerRange(), nullptr);
  // A page whose context is gone keeps its times.
  const QBCaptionPagePtr page = f.overrides.first()->captionPages().first();
  f.context.reset();
  page->setStartFrame(100);
  // With a live context frame 100 would become 4,000 ms; the untouched 0 shows that the conversion
  // was skipped.
  EXPECT_EQ(page->start(), 0);
}

}  // namespace
