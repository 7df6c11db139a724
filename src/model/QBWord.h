#pragma once

#include "model/QBModelFwd.h"
#include "model/QBProperty.h"
#include "model/RecordTimes.h"

#include <QPointer>
#include <QObject>
#include <QString>

#include <cstdint>

// How far a word has come: values of QBWord::status.
enum QBWordStatus : int64_t {
  QBWordStatusNotHeard = 0,       // not yet heard
  QBWordStatusHeard = 1,          // heard in playback
  QBWordStatusChanged = 2,        // changed by the user
  QBWordStatusCreatedByUser = 3,  // created by the user
};

// One spoken word with its punctuation. Two words are the same only when they are the same
// object; a word is found by its uuid. Every property starts at false, 0 or null.
class QBWord {
 public:
  QBWord() = default;
  QBWord(const QBWord&) = delete;
  QBWord& operator=(const QBWord&) = delete;

  // A new word standing for the same database word: the persisted fields, the row-text
  // location, the edit text and the caption text are taken over (the name through setName);
  // page, timeline view, pending paragraph change, layout hints and clean text are not.
  QBWordPtr copy() const;

  // The text with its punctuation. Setting it also sets nameWithoutPunctuation: the text trimmed
  // at both ends of whitespace (space separators, tab) and punctuation; null for a null text.
  const QString& name() const { return m_name; }
  void setName(const QString& name);
  // Set only through setName.
  const QString& nameWithoutPunctuation() const { return m_nameWithoutPunctuation; }

  QB_PROPERTY(bool, bold, setBold)  // persisted as "bold"
  // The word and the words after it on its caption line can move to the next line.
  QB_PROPERTY(bool, canMoveToNextLine, setCanMoveToNextLine)
  // The word and the words before it on its caption line can move to the previous line.
  QB_PROPERTY(bool, canMoveToPreviousLine, setCanMoveToPreviousLine)
  // The page on which the caption engine placed the word. Weak: pages are owned by the page
  // list, the words overrides and the engine's working lists; a page's lines own their words.
  QB_WEAK_PROPERTY(QBCaptionPage, captionPage, setCaptionPage)
  // Offsets (UTF-16) of the word's last (inclusive) and first character in its row text.
  QB_PROPERTY(int64_t, characterEnd, setCharacterEnd, 0)
  QB_PROPERTY(int64_t, characterStart, setCharacterStart, 0)
  // Offsets (UTF-16) of the word in its caption line text, written by the caption layout.
  // Not persisted, not copied.
  QB_PROPERTY(int64_t, characterStartCaption, setCharacterStartCaption, 0)
  QB_PROPERTY(int64_t, characterEndCaption, setCharacterEndCaption, 0)
  QB_PROPERTY(bool, deleted, setDeleted)  // persisted as "deleted"
  // The page that the current word edit assigned the word to.
  QB_WEAK_PROPERTY(QBCaptionPage, editHomedCaptionPage, setEditHomedCaptionPage)
  // Media milliseconds; persisted as "end". A change is counted (RecordTimes.h).
  QB_COUNTED_TIME_PROPERTY(end, setEnd)
  QB_PROPERTY(bool, emphasis, setEmphasis)  // persisted as "emphasis"
  QB_PROPERTY(bool, favorite, setFavorite)  // persisted as "favorite"
  // Words with the same group id stay together in captions; null when in no group.
  QB_PROPERTY(QString, groupId, setGroupId)  // persisted as "group_id"
  QB_PROPERTY(bool, isOverridden, setIsOverridden)  // covered by a words override
  QB_PROPERTY(bool, isStartWord, setIsStartWord)
  QB_PROPERTY(bool, isStrongStartWord, setIsStrongStartWord)
  QB_PROPERTY(bool, isUnitOpenerStartWord, setIsUnitOpenerStartWord)
  QB_PROPERTY(bool, italic, setItalic)  // persisted as "italic"
  QB_PROPERTY(int64_t, layoutBreakWeight, setLayoutBreakWeight, 0)
  QB_PROPERTY(bool, layoutSentenceBreak, setLayoutSentenceBreak)
  QB_PROPERTY(int64_t, layoutGapBeforeMs, setLayoutGapBeforeMs, 0)
  QB_PROPERTY(bool, lockTiming, setLockTiming)
  QB_PROPERTY(bool, moveToNextLineOverflowsDestination, setMoveToNextLineOverflowsDestination)
  QB_PROPERTY(bool, moveToPreviousLineOverflowsDestination, setMoveToPreviousLineOverflowsDestination)
  QB_PROPERTY(QString, nameCaption, setNameCaption)  // text as it goes into captions
  QB_PROPERTY(QString, nameClean, setNameClean)      // text in the clean transcript
  QB_PROPERTY(QString, namePending, setNamePending)  // text typed during a word edit
  QB_PROPERTY(bool, newParagraph, setNewParagraph)   // persisted as "new_paragraph"
  // During a word edit: 1 start a paragraph here, -1 remove the paragraph start, 0 no change.
  QB_PROPERTY(int64_t, newParagraphPendingChange, setNewParagraphPendingChange, 0)
  QB_PROPERTY(bool, placedByCurrentEdit, setPlacedByCurrentEdit)
  // The range whose words row shows the word (set when the row text is built). Weak: the
  // range's row text belongs to the transcript view and may refer to its words.
  QB_WEAK_PROPERTY(QBSpeakerRange, renderedInSpeakerRange, setRenderedInSpeakerRange)
  // Media milliseconds; persisted as "start". A change is counted (RecordTimes.h).
  QB_COUNTED_TIME_PROPERTY(start, setStart)
  QB_PROPERTY(int64_t, status, setStatus, QBWordStatusNotHeard)  // persisted as "status"
  // The view that draws the word on the timeline; not owned.
  QB_PROPERTY(QPointer<QObject>, timelineWordView, setTimelineWordView)
  QB_PROPERTY(QString, uuid, setUuid)  // key under "words" in the database
  QB_PROPERTY(bool, verbatimOnly, setVerbatimOnly)  // persisted as "verbatim_only"

 private:
  QString m_name;
  QString m_nameWithoutPunctuation;
};
