/*
 * Pins the values that records hold right after default construction, before a file or a caller
 * fills them in. They matter because zero, invalid, null and empty are told apart here, so
 * changing a default changes what "not set" looks like to the code that reads it.
 */
#include "model/QBAudioChannel.h"
#include "model/QBAudioTrack.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBCaptionSettings.h"
#include "model/QBCaptionTemplate.h"
#include "model/QBCaptionWordsOverride.h"
#include "model/QBColor.h"
#include "model/QBFile.h"
#include "model/QBFilePending.h"
#include "model/QBMediaFile.h"
#include "model/QBOpenCaptionArea.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"

#include <gtest/gtest.h>

namespace {

TEST(RecordDefaults, NewRecordsHaveTheirInitialValues) {
  QBFile file;
  EXPECT_EQ(file.appVersion(), 3);
  EXPECT_EQ(file.fileType(), -1);
  EXPECT_EQ(file.openCaptionVerticalAlignment(), -1);
  EXPECT_EQ(file.openCaptionHorizontalAlignment(), 1);
  // An invalid time stands for "not known yet", unlike the media delay below, which starts as a
  // real, valid zero.
  EXPECT_FALSE(file.videoFrameDuration().isValid());
  EXPECT_FALSE(file.timecodeStart().isValid());
  EXPECT_TRUE(file.timecodeSourceName().isNull());
  EXPECT_TRUE(file.mediaFiles().isEmpty());

  QBMediaFile media;
  EXPECT_TRUE(media.requiresSecurityAccess());
  EXPECT_EQ(media.compositeDelay(), MediaTime::zero());
  EXPECT_TRUE(media.compositeDelay().isValid());

  QBAudioTrack track;
  EXPECT_EQ(track.audioLayout(), 1);

  QBAudioChannel channel;
  EXPECT_TRUE(channel.enabled());
  EXPECT_EQ(channel.waveformMax(), -100.0f);

  QBFilePending pending;
  EXPECT_TRUE(pending.lastMediaTimeDisplayed().isValid());
  EXPECT_FALSE(pending.timecodeFrameDuration().isValid());
  // The pending record starts at 0 where QBFile starts at -1, so the two defaults can't be swapped
  // for one another.
  EXPECT_EQ(pending.fileType(), 0);

  QBCaptionSettings settings;
  EXPECT_EQ(settings.maxCharactersPerLine(), 0);
  EXPECT_EQ(settings.maxCaptionDurationSeconds(), 0.0);
  EXPECT_FALSE(settings.cpsIncludesSpacesAndPunctuation());

  QBCaptionPage page;
  EXPECT_EQ(page.position(), 0);
  EXPECT_TRUE(page.captionLines().isEmpty());

  QBCaptionLine line;
  EXPECT_EQ(line.speakerName(), QStringLiteral(""));
  // Needed beside the comparison above, which a null string would pass too; the line's uuid, by
  // contrast, does start out null.
  EXPECT_FALSE(line.speakerName().isNull());
  EXPECT_TRUE(line.uuid().isNull());

  QBOpenCaptionArea area;
  EXPECT_EQ(area.topInset(), 0.7);
  EXPECT_FALSE(area.isBuiltIn());
  EXPECT_FALSE(area.isCustom());
}

}  // namespace
