#pragma once

#include "model/QBModelFwd.h"
#include "model/QBStyledText.h"
#include "platform/clouddb/Value.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

// The records of a transcript node (transcripts/<f>) as the load chain turns them into the shared
// records, and the writers of the caption records beside their readers, so that the two cannot
// drift. Pure: stored values in, records out (and back); nothing here reads or writes the database. Every
// field is optional: a missing boolean reads false, a missing integer 0, a missing text none.
// Maps of uuid -> index are taken in ascending order of index; equal indexes keep the store's key
// order.
namespace transcriptrecords {

// Keys of a record's children.
namespace key {
inline const QString kName = QStringLiteral("name");
inline const QString kStart = QStringLiteral("start");
inline const QString kEnd = QStringLiteral("end");
inline const QString kStatus = QStringLiteral("status");
inline const QString kBold = QStringLiteral("bold");
inline const QString kItalic = QStringLiteral("italic");
inline const QString kEmphasis = QStringLiteral("emphasis");
inline const QString kFavorite = QStringLiteral("favorite");
inline const QString kDeleted = QStringLiteral("deleted");
inline const QString kNewParagraph = QStringLiteral("new_paragraph");
inline const QString kVerbatimOnly = QStringLiteral("verbatim_only");
inline const QString kGroupId = QStringLiteral("group_id");
inline const QString kColor = QStringLiteral("color");
inline const QString kHideInCaptions = QStringLiteral("hide_in_captions");
inline const QString kSpeaker = QStringLiteral("speaker");
inline const QString kStartFrame = QStringLiteral("start_frame");
inline const QString kEndFrame = QStringLiteral("end_frame");
inline const QString kPosition = QStringLiteral("position");
inline const QString kManualTimingAdjustments = QStringLiteral("manual_timing_adjustments");
inline const QString kVerticalOffset = QStringLiteral("vertical_offset");
inline const QString kManualLineStarts = QStringLiteral("manual_line_starts");
inline const QString kLines = QStringLiteral("lines");
inline const QString kOrder = QStringLiteral("order");
inline const QString kCustomTextRuns = QStringLiteral("custom_text_runs");
inline const QString kWordUUIDs = QStringLiteral("word_uuids");
inline const QString kOverriddenWordUUIDs = QStringLiteral("overridden_word_uuids");
inline const QString kPageUUIDs = QStringLiteral("page_uuids");
}  // namespace key

// The keys of a map in ascending order of their numeric values (ties in key order); anything but a
// map gives none.
QStringList keysInAscendingOrderOfValue(const clouddb::Value& map);

// A word, or none when its "name" is missing or empty.
QBWordPtr wordFromRecord(const QString& uuid, const clouddb::Value& record);

// A speaker as stored. The Lyrics speaker ("lyrics") always has the colour name "lyrics"; its
// stored colour and name are ignored, and its name is left for the caller, which knows the
// language. For any other speaker a missing colour or name is reported, to be chosen and written
// back by the caller.
struct SpeakerRecord {
  QBSpeakerPtr speaker;
  bool colorMissing = false;
  bool nameMissing = false;
};
SpeakerRecord speakerFromRecord(const QString& uuid, const clouddb::Value& record);

// A speaker range and the uuid of the speaker it names.
struct SpeakerRangeRecord {
  QBSpeakerRangePtr range;
  QString speakerUUID;
};
SpeakerRangeRecord speakerRangeFromRecord(const QString& uuid, const clouddb::Value& record);

// The live words by uuid; of words sharing a uuid the first in the list wins.
QHash<QString, QBWordPtr> wordsByUUID(const std::vector<QBWordPtr>& words);
// The same for the uuids of `only` alone (one walk that ends once all are found), when a few
// records are to be applied among many words.
QHash<QString, QBWordPtr> wordsByUUID(const std::vector<QBWordPtr>& words, const QSet<QString>& only);

// A caption page with its lines. A line's custom text comes from its runs when they give any text;
// a line without custom text takes its words from `liveWords` (word uuid -> live word), passing
// over uuids it does not hold, and each word taken gets the page as its caption page.
// `hasContent` tells whether any line has words or custom text: a page without is to be pruned.
struct CaptionPageRecord {
  QBCaptionPagePtr page;
  bool hasContent = false;
};
CaptionPageRecord captionPageFromRecord(const QString& uuid, const clouddb::Value& record,
                                        const QHash<QString, QBWordPtr>& liveWords,
                                        const QBCaptionContextPtr& context);

// Rebuilds a live page from a record with the rules of captionPageFromRecord: the words that had
// the page as their caption page lose it, the five numbers are set (a missing one is 0), the
// hand-set line starts and the lines are made anew (new lines with the page's context). The page
// keeps its uuid. Whether any line has words or custom text.
bool applyCaptionPageRecord(const QBCaptionPagePtr& page, const clouddb::Value& record,
                            const QHash<QString, QBWordPtr>& liveWords);

// The record of a page (QBCaptionPageRecord), the form it is stored in and its undo snapshot: the
// three frame and position numbers always, "vertical_offset" and "manual_timing_adjustments" only
// when not 0, "manual_line_starts" only when there are any (word uuid -> place), and "lines" (line
// uuid -> {"order", and "custom_text_runs" when the line has custom text, even an empty one, else
// "word_uuids": word uuid -> place in the line}). The page and each of its lines get a new uuid
// when they have none, so that a record always has its keys; words without a uuid are left out
// (their places still count). An unchanged page gives an equal record every time.
clouddb::Value serializedDataForCaptionPage(QBCaptionPage& page);

// Whether the page's record would equal `record`, without building it (lines without a uuid never
// match, since serializing gives them a new one). Registering an undo step compares every page.
bool captionPageMatchesRecord(const QBCaptionPage& page, const clouddb::Value& record);

// What a page's record is made of, kept beside the record so that telling whether the page still
// has that record is one walk over the page with no look-ups: equal signatures give equal records
// (unequal ones may still, for custom texts whose runs write the same; ask
// captionPageMatchesRecord then).
class CaptionPageSignature {
 public:
  CaptionPageSignature() = default;
  explicit CaptionPageSignature(const QBCaptionPage& page);
  bool matches(const QBCaptionPage& page) const;

 private:
  std::vector<qint64> numbers_;
  QStringList strings_;
  QList<QBStyledText> customTexts_;
};

// The word uuids that a page record's word lines name (lines with custom text name none).
QSet<QString> wordUUIDsOfCaptionPageRecord(const clouddb::Value& record);

// A words override over the live words and the loaded pages it names (others are passed over);
// each word found is marked overridden and each page found gets the override.
QBCaptionWordsOverridePtr wordsOverrideFromRecord(const QString& uuid, const clouddb::Value& record,
                                                  const QHash<QString, QBWordPtr>& liveWords,
                                                  const QHash<QString, QBCaptionPagePtr>& pages,
                                                  const QBCaptionContextPtr& context);

// The record of a words override (QBWordsOverrideRecord): "overridden_word_uuids" (word uuid ->
// place in its word list) and "page_uuids" (page uuid -> place in its page list). Words and pages
// without a uuid are left out; the places of the others still count them.
clouddb::Value wordsOverrideRecord(const QBCaptionWordsOverride& wordsOverride);

// The shot-change frames of the keys of a shot_changes node: each key that reads in full as a
// 64-bit decimal integer (white space around it allowed) and is -1 or more, ascending. Other keys,
// and keys too large for 64 bits, are ignored.
std::vector<qint64> shotChangeFramesFromKeys(const QStringList& keys);

// The shot_changes node for `frames`: one key per frame with the value true; an empty list is
// stored as the no-shot-changes marker {"-1": true}.
clouddb::Value shotChangesRecord(const std::vector<qint64>& frames);

}  // namespace transcriptrecords
