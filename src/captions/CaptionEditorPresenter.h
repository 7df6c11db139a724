#pragma once

#include "model/QBModelFwd.h"
#include "model/QBStyledText.h"
#include "state/StateTypes.h"

#include <QList>
#include <QString>

#include <cstdint>

// Where caption editing opens the caption page editor: the timeline, which shows it in a popover
// over its page band (QBTimelineManager implements it). Each opener does nothing while an editor
// is open.
class CaptionEditorPresenter {
 public:
  virtual ~CaptionEditorPresenter() = default;
  // A new words override: one initial text per caption page the words touch, the first starting
  // with the speaker-name prefix ("" for none), which the editor protects.
  virtual void presentWordsOverridePopoverForWords(const WordList& words, const QList<QBStyledText>& initialPageTexts,
                                                   const QString& speakerNamePrefix) = 0;
  // An existing override, the given page's card active.
  virtual void reopenWordsOverridePopover(const QBCaptionWordsOverridePtr& wordsOverride, int64_t activePageIndex) = 0;
  // An existing custom caption page.
  virtual void reopenCustomCaptionPopoverForPage(const QBCaptionPagePtr& page) = 0;
};
