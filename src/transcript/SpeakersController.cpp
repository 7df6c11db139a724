#include "SpeakersController.h"

#include "app/state/AppState.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBCaptionWordsOverride.h"
#include "model/QBFile.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBTimeConversions.h"
#include "model/QBWord.h"
#include "cloud/TranscriptRecords.h"
#include "platform/system/MainQueue.h"
#include "platform/system/UndoManager.h"
#include "transcript/EditGuards.h"
#include "transcript/SpeakersHost.h"

#include <QRandomGenerator>
#include <algorithm>
#include <limits>

namespace edits = speakerrangeedits;
namespace key = transcriptrecords::key;

namespace {

const char* const kAddSelector = "addSpeakerRangeAutoSelect:";
const char* const kUndoAddSelector = "undoAddSpeakerRange:originalPreviousWord:originalCurrentWord:";
// The delay after which a row's pending menu opens, and after which a closed menu with a range
// still pending cancels it (longer than the at most 50 ms a pick takes to be carried out).
constexpr int kOpenMenuDelayMs = 100;
constexpr int kCancelAfterMenuCloseMs = 200;

// The open file's words and live ranges, empty before they are loaded.
const WordList& liveWords(const AppState& ad) {
  static const WordList none;
  return ad.words() ? *ad.words() : none;
}
const std::vector<QBSpeakerRangePtr>& liveRanges(const AppState& ad) {
  static const std::vector<QBSpeakerRangePtr> none;
  return ad.speakerRanges() ? *ad.speakerRanges() : none;
}

}  // namespace

SpeakersController::SpeakersController(AppState& ad, UndoManager& undoManager, QBCaptionsManager& captionsManager,
                                       QObject* parent)
    : QObject(parent), ad_(ad), undoManager_(undoManager), captionsManager_(captionsManager) {
  random_ = [](int bound) { return int(QRandomGenerator::global()->bounded(bound)); };
  newUUID_ = [] { return createUUID(); };
}

// --- Ranges ---

edits::AddPlan SpeakersController::planAddition(bool autoSelect, bool makeRange) const {
  edits::AddInputs in;
  in.words = &liveWords(ad_);
  in.ranges = &liveRanges(ad_);
  in.currentWord = ad_.currentWord();
  in.currentWordIndex = ad_.currentWordIndex();
  in.multipleWordsSelected = host_ && host_->hasMultipleWordsSelected();
  in.autoSelect = autoSelect;
  in.language = ad_.currentFile() ? ad_.currentFile()->language() : QString();
  if (makeRange) in.newUUID = [this] { return newUUID_(); };
  return edits::planAddSpeakerRange(in);
}

void SpeakersController::addSpeakerRangeAutoSelect(bool autoSelect) {
  if (!EditGuards::fileIsEditable(ad_)) return;
  if (planAddition(autoSelect, false).outcome == edits::AddPlan::Outcome::Refused) return;
  if (host_) host_->finishEditingIfNecessary();
  // The committed edit may have changed the words: plan again on what is there now.
  const edits::AddPlan plan = planAddition(autoSelect, true);
  if (plan.outcome == edits::AddPlan::Outcome::MoveNextRangeStart) {
    if (host_) host_->changeNextSpeakerRangeStartToCurrentWord();
    return;
  }
  if (plan.outcome != edits::AddPlan::Outcome::Added) return;

  const QString actionName = tr("Add Speaker Range");
  const bool captions = ad_.currentMode() == QBViewingModeCaptions && host_;
  {
    // The range, its words and (in captions mode) the pages it laid out are one undo step.
    const UndoGroup group(&undoManager_, actionName);
    const SpeakersHost::CaptionPagesSnapshot before = captions ? host_->snapshotsForAllCaptionPages() : nullptr;
    const qint64 seekTime = captions ? host_->playerCurrentTimeMilliseconds() : 0;
    applyChangeSet(plan.changes);
    resetAllDeleteSpeakerRangeButtonStates();
    // A pending range keeps the split range's speaker: its pages change once the speaker is picked.
    if (captions && plan.autoSelected) host_->relayoutCaptionPagesForSpeakerRange(plan.range);
    if (captions) host_->registerCaptionPageRestore(before, seekTime, actionName, true);
    if (plan.autoSelected) registerInverse(plan.changes, QString::fromLatin1(kUndoAddSelector));
  }

  const QBSpeakerRangePtr range = plan.range;
  const bool autoSelected = plan.autoSelected;
  const QBWordPtr previous = plan.originalPreviousWord;
  const QBWordPtr current = plan.originalCurrentWord;
  MainQueue::post(this, [this, range, autoSelected, previous, current] {
    if (autoSelected) {
      ad_.setPendingOriginalPreviousWord(nullptr);
      ad_.setPendingOriginalCurrentWord(nullptr);
      ad_.setPendingOriginalLastWord(nullptr);
      ad_.setPendingOriginalNextWord(nullptr);
    } else {
      ad_.setPendingOriginalPreviousWord(previous);
      ad_.setPendingOriginalCurrentWord(current);
      ad_.setPendingNewSpeakerRange(range);
      ad_.setPendingSpeakerMenuRange(range);
      ad_.setPendingNewSpeakerRangesWereInserted(false);
    }
    ad_.setAutoScrollOnNextHighlightWord(true);
    clearCurrentTextView(QString::fromLatin1(kAddSelector));
    if (host_) host_->reloadTranscriptTable(range);
    refreshSpeakerRangeChangesAllowed();
    if (host_) {
      host_->reloadSpeakersTable();
      host_->updateCurrentFileTimestamp();
    }
  });
}

void SpeakersController::cancelAddNewSpeakerRange() {
  edits::PendingInputs in;
  in.words = &liveWords(ad_);
  in.ranges = &liveRanges(ad_);
  in.newRange = ad_.pendingNewSpeakerRange();
  in.tailRange = ad_.pendingNewTailSpeakerRange();
  in.originalPreviousWord = ad_.pendingOriginalPreviousWord();
  in.originalCurrentWord = ad_.pendingOriginalCurrentWord();
  in.originalLastWord = ad_.pendingOriginalLastWord();
  in.originalNextWord = ad_.pendingOriginalNextWord();
  applyChangeSet(edits::planCancelPending(in));

  ad_.setPendingOriginalPreviousWord(nullptr);
  ad_.setPendingOriginalCurrentWord(nullptr);
  ad_.setPendingOriginalLastWord(nullptr);
  ad_.setPendingOriginalNextWord(nullptr);
  ad_.setPendingNewSpeakerRange(nullptr);
  ad_.setPendingNewTailSpeakerRange(nullptr);
  ad_.setPendingSpeakerMenuRange(nullptr);
  ad_.setPendingNewSpeakerRangesWereInserted(false);
  ad_.setCurrentSpeakerRangeIndex(-1);
  clearCurrentTextView(QStringLiteral("cancelAddNewSpeakerRange"));

  resetAllDeleteSpeakerRangeButtonStates();
  ad_.setAutoScrollOnNextHighlightWord(true);
  if (host_) host_->reloadTranscriptTable(nullptr);
  consolidateSpeakersWithAnimation(true);
  if (host_) {
    host_->updateCurrentFileTimestamp();
    host_->resetFocus();
  }
  refreshSpeakerRangeChangesAllowed();
}

void SpeakersController::applyChangeSet(const edits::ChangeSet& changes) {
  if (changes.isEmpty()) return;
  std::vector<QBSpeakerRangePtr> ranges = liveRanges(ad_);
  SpeakerRangeSet deleted = ad_.speakerRangesDeleted().value_or(SpeakerRangeSet{});
  // A row's height depends on where the next range starts: the range before a changed one is
  // measured again.
  auto dropHeightOfRangeBefore = [&](const QBSpeakerRangePtr& range) {
    const qint64 index = edits::indexOfRange(ranges, range);
    if (index >= 1) ad_.removeRowHeight(ranges[size_t(index - 1)]->uuid());
  };
  auto countRange = [](const QBSpeakerRangePtr& range, int delta) {
    if (const QBSpeakerPtr& speaker = range->speaker()) speaker->setRangeCount(speaker->rangeCount() + delta);
  };

  std::vector<QBSpeakerRangePtr> madeLive;
  for (const edits::RangeChange& change : changes.ranges) {
    const QBSpeakerRangePtr& range = change.range;
    const bool live = edits::indexOfRange(ranges, range) >= 0;
    if (change.kind == edits::RangeChange::Kind::Tombstone) {
      if (!live) continue;
      dropHeightOfRangeBefore(range);
      countRange(range, -1);
      range->setDeleted(true);
      range->setTextView(nullptr);
      std::erase(ranges, range);
      deleted.insert(range);
      ad_.removeRowHeight(range->uuid());
    } else {
      if (live) continue;
      countRange(range, +1);
      range->setDeleted(false);
      deleted.erase(range);
      ranges.push_back(range);
      madeLive.push_back(range);
    }
  }
  edits::sortRangesByStart(ranges);
  for (const QBSpeakerRangePtr& range : madeLive) dropHeightOfRangeBefore(range);

  const WordList& words = liveWords(ad_);
  for (const edits::WordChange& change : changes.words) {
    const auto at = std::find_if(words.begin(), words.end(),
                                 [&](const QBWordPtr& word) { return word->uuid() == change.uuid; });
    if (at == words.end()) continue;
    (*at)->setName(change.nameAfter);
    (*at)->setNewParagraph(change.newParagraphAfter);
  }
  ad_.setSpeakerRanges(std::move(ranges));
  ad_.setSpeakerRangesDeleted(std::move(deleted));

  const clouddb::Reference transcript = ad_.speakerRangesMetadataRef().parent();
  if (ad_.speakerRangesMetadataRef().isValid()) transcript.updateChildValues(changes.databaseValues());
}

void SpeakersController::registerInverse(const edits::ChangeSet& changes, const QString& selector) {
  undoManager_.registerUndo(this, [this, inverse = changes.inverse(), selector] { replayChangeSet(inverse, selector); });
}

void SpeakersController::replayChangeSet(const edits::ChangeSet& changes, const QString& selector) {
  applyChangeSet(changes);
  ad_.setAutoScrollOnNextHighlightWord(true);
  resetAllDeleteSpeakerRangeButtonStates();
  if (host_) {
    host_->refreshCaptionDisplayAfterSpeakerChange();
    host_->locateMediaFileToMilliseconds(changes.locateTo, [this, selector] {
      MainQueue::post(this, [this, selector] {
        clearCurrentTextView(selector);
        if (host_) host_->reloadTranscriptTable(nullptr);
        consolidateSpeakersWithAnimation(true);
        if (host_) host_->clearSelection();
        refreshSpeakerRangeChangesAllowed();
      });
    });
  }
  // Registered while undoing, this lands on the redo stack, and the other way round.
  registerInverse(changes, selector);
  if (host_) host_->updateCurrentFileTimestamp();
}

void SpeakersController::clearCurrentTextView(const QString& selector) {
  ad_.setCurrentTextView(nullptr);
  ad_.setDebugCharacterEditing(ad_.debugCharacterEditing() +
                               QStringLiteral("*****\nin %1 self.currentTextView assigned to nil\n").arg(selector));
}

void SpeakersController::buttonPressedAddSpeakerRange() {
  if (!EditGuards::fileIsEditable(ad_)) return;
  switch (ad_.speakerRangeAddButtonState()) {
    case 1: return addSpeakerRangeAutoSelect(false);
    case 2: return insertSpeakerRangesAutoSelect(false);
    case 3: return showAddOrInsertSpeakerRangeMenu();
    default: return;
  }
}

void SpeakersController::showAddOrInsertSpeakerRangeMenu() {
  if (!EditGuards::fileIsEditable(ad_)) return;
  // The items with the previous speaker need a range before the one of the first selected word
  // (the current word without a selection of several words), with a speaker other than Lyrics.
  const WordList selected = host_ ? host_->getSelectedWords() : WordList{};
  const QBWordPtr first = selected.size() >= 2 ? selected.front() : ad_.currentWord();
  const std::vector<QBSpeakerRangePtr>& ranges = liveRanges(ad_);
  const qint64 index = edits::indexOfRange(ranges, speakerRangeForWord(first));
  const QBSpeakerPtr previous = index >= 1 ? ranges[size_t(index - 1)]->speaker() : nullptr;
  emit addOrInsertSpeakerRangeMenuRequested(speakermenus::addOrInsertMenuItems(previous && !previous->isLyrics()));
}

void SpeakersController::selectedSpeakerRangeMenuItem(int tag) {
  if (!EditGuards::fileIsEditable(ad_)) return;
  switch (tag) {
    case 1: return addSpeakerRangeAutoSelect(false);
    case 2: return addSpeakerRangeAutoSelect(true);
    case 3: return insertSpeakerRangesAutoSelect(false);
    case 4: return insertSpeakerRangesAutoSelect(true);
    default: return;
  }
}

void SpeakersController::menuDidClose() {
  if (!ad_.pendingNewSpeakerRange() && !ad_.pendingNewTailSpeakerRange()) return;
  MainQueue::after(kCancelAfterMenuCloseMs, this, [this] {
    if (ad_.pendingNewSpeakerRange() || ad_.pendingNewTailSpeakerRange()) cancelAddNewSpeakerRange();
  });
}

void SpeakersController::showSpeakerMenuForCurrentRange() {
  if (!EditGuards::fileIsEditable(ad_)) return;
  const qint64 index = edits::indexOfRange(liveRanges(ad_), speakerRangeForWord(ad_.currentWord()));
  if (index < 0) return;
  MainQueue::post(this, [this, index] {
    if (host_) host_->openSpeakerMenuAtRangeIndex(index);
  });
}

// Picking a speaker, inserting ranges and moving range starts come with their own operations; until
// then they change nothing.
void SpeakersController::insertSpeakerRangesAutoSelect(bool) {}
void SpeakersController::changeSpeakerRangeStartToCurrentWord() {}
void SpeakersController::changeNextSpeakerRangeStartToCurrentWord() {}
void SpeakersController::removeSpeakerRanges() {}
void SpeakersController::changedSpeakerPopup(const QBSpeakerRangePtr&, int, const QBSpeakerPtr&) {}
void SpeakersController::toggleHideInCaptions(const QBSpeakerRangePtr&) {}

QBSpeakerRangePtr SpeakersController::speakerRangeForWord(const QBWordPtr& word) const {
  if (!word) return nullptr;
  return captionsManager_.speakerRangeAtTime(word->start());
}

qint64 SpeakersController::getEndTimeForSpeakerRange(const QBSpeakerRangePtr& range,
                                                     const std::vector<QBSpeakerRangePtr>& ranges) const {
  return edits::endTimeForSpeakerRange(range, ranges);
}

std::vector<QBCaptionWordsOverridePtr> SpeakersController::wordsOverridesIntersectingSpeakerRange(
    const QBSpeakerRangePtr& range) const {
  std::vector<QBCaptionWordsOverridePtr> found;
  if (!range || !ad_.captionWordsOverrides()) return found;
  const qint64 end = edits::endTimeForSpeakerRange(range, liveRanges(ad_));
  for (const QBCaptionWordsOverridePtr& override : *ad_.captionWordsOverrides()) {
    const QList<QBWordPtr>& words = override->overriddenWords();
    if (std::any_of(words.begin(), words.end(), [&](const QBWordPtr& w) {
          return w && w->start() >= range->start() && w->start() < end;
        }))
      found.push_back(override);
  }
  return found;
}

// --- Speakers ---

QString SpeakersController::defaultNewSpeakerName() const {
  const qsizetype index =
      ad_.currentFile() ? ad_.availableLanguagesCodes().indexOf(ad_.currentFile()->language()) : qsizetype(-1);
  if (index < 0 || index >= ad_.availableLanguagesNewSpeakerNames().size()) return QStringLiteral("New Speaker");
  return ad_.availableLanguagesNewSpeakerNames().at(index);
}

QString SpeakersController::chooseRandomColorName() {
  const auto& palette = ad_.speakerColorPalette();
  if (palette.empty()) return QString();
  std::vector<QString> names;
  for (const auto& entry : palette) names.push_back(entry.first);
  // Used names are counted, not matched against the palette: a stored colour outside it counts too.
  const bool retry = size_t(ad_.speakerColorUsed().size()) < names.size();
  QString name = names[size_t(random_(int(names.size())))];
  while (retry && ad_.speakerColorUsed().contains(name)) name = names[size_t(random_(int(names.size())))];
  ad_.addSpeakerColorUsed(name);
  return name;
}

void SpeakersController::decrementUseOfSpeakerColor(const QString& colorName) {
  if (ad_.speakers())
    for (const QBSpeakerPtr& speaker : *ad_.speakers())
      if (speaker->color() == colorName) return;
  QSet<QString> used = ad_.speakerColorUsed();
  used.remove(colorName);
  ad_.setSpeakerColorUsed(std::move(used));
}

std::optional<QBColor> SpeakersController::colorForColorName(const QString& name) const {
  if (name == QLatin1String("lyrics")) return QBColor{0.5, 0.5, 0.5, 1.0};
  const auto& palette = ad_.speakerColorPalette();
  const auto found = palette.find(name);
  if (found == palette.end()) return std::nullopt;
  return found->second;
}

void SpeakersController::setLiveSpeaker(const QBSpeakerPtr& speaker, bool live) {
  SpeakerSet speakers = ad_.speakers().value_or(SpeakerSet{});
  if (live) {
    speakers.insert(speaker);
    captionsManager_.observeSpeaker(speaker);
  } else {
    captionsManager_.unobserveSpeaker(speaker);
    speakers.erase(speaker);
  }
  ad_.setSpeakers(std::move(speakers));
}

void SpeakersController::writeSpeaker(const QBSpeakerPtr& speaker, const std::map<QString, clouddb::Value>& values,
                                      bool wholeNode) {
  if (!ad_.speakersMetadataRef().isValid()) return;
  const clouddb::Reference node = ad_.speakersMetadataRef().child(speaker->uuid());
  if (wholeNode) {
    node.setValue(clouddb::Value(clouddb::Value::Object(values.begin(), values.end())));
  } else {
    node.updateChildValues(values);
  }
}

QBSpeakerPtr SpeakersController::createNewSpeaker() {
  auto speaker = std::make_shared<QBSpeaker>();
  speaker->setColor(chooseRandomColorName());
  speaker->setName(defaultNewSpeakerName());
  // The caller gives it a range at once.
  speaker->setRangeCount(1);
  speaker->setUuid(createUUID());
  setLiveSpeaker(speaker, true);
  setPendingNewSpeaker(speaker);
  writeSpeaker(speaker, {{key::kColor, speaker->color()}, {key::kName, speaker->name()}}, true);
  return speaker;
}

QBSpeakerPtr SpeakersController::lyricsSpeakerFindOrCreate() {
  auto find = [](const std::optional<SpeakerSet>& set) -> QBSpeakerPtr {
    if (!set) return nullptr;
    const auto at = std::find_if(set->begin(), set->end(), [](const QBSpeakerPtr& s) { return s->isLyrics(); });
    return at == set->end() ? nullptr : *at;
  };
  if (QBSpeakerPtr live = find(ad_.speakers())) return live;
  if (QBSpeakerPtr deleted = find(ad_.speakersDeleted())) {
    restoreSpeaker(deleted);
    return deleted;
  }
  auto speaker = std::make_shared<QBSpeaker>();
  speaker->setUuid(QBSpeaker::lyricsUUID());
  speaker->setColor(QStringLiteral("lyrics"));
  speaker->setName(captionsManager_.defaultLyricsSpeakerName());
  setLiveSpeaker(speaker, true);
  writeSpeaker(speaker, {{key::kColor, speaker->color()}, {key::kName, speaker->name()}}, true);
  return speaker;
}

void SpeakersController::restoreSpeaker(const QBSpeakerPtr& speaker) {
  if (!speaker) return;
  speaker->setDeleted(false);
  SpeakerSet deleted = ad_.speakersDeleted().value_or(SpeakerSet{});
  deleted.erase(speaker);
  ad_.setSpeakersDeleted(std::move(deleted));
  setLiveSpeaker(speaker, true);
  ad_.addSpeakerColorUsed(speaker->color());
  writeSpeaker(speaker, {{key::kDeleted, false}}, false);
}

void SpeakersController::setAddedSpeaker(const QBSpeakerPtr& speaker, bool deleted) {
  if (!speaker) return;
  speaker->setDeleted(deleted);
  setLiveSpeaker(speaker, !deleted);
  writeSpeaker(speaker, {{key::kDeleted, deleted}}, false);
}

void SpeakersController::deleteSpeaker(const QBSpeakerPtr& speaker) {
  if (!speaker) return;
  speaker->setDeleted(true);
  SpeakerSet deleted = ad_.speakersDeleted().value_or(SpeakerSet{});
  deleted.insert(speaker);
  ad_.setSpeakersDeleted(std::move(deleted));
  setLiveSpeaker(speaker, false);
  decrementUseOfSpeakerColor(speaker->color());
  writeSpeaker(speaker, {{key::kDeleted, true}}, false);
}

void SpeakersController::consolidateSpeakersWithAnimation(bool animated) {
  // Collected first: deleting changes the set.
  std::vector<QBSpeakerPtr> unused;
  if (ad_.speakers())
    for (const QBSpeakerPtr& speaker : *ad_.speakers())
      if (speaker->rangeCount() == 0) unused.push_back(speaker);
  for (const QBSpeakerPtr& speaker : unused) deleteSpeaker(speaker);
  if (!unused.empty() && host_) host_->updateCurrentFileTimestamp();
  buildSpeakersList();
  if (!host_) return;
  if (animated) {
    host_->refreshSpeakersWithAnimation();
  } else {
    host_->reloadSpeakersTable();
    host_->rebuildSearchSpeakerMenu();
  }
}

void SpeakersController::refreshSpeakerRangeChangesAllowed() { emit speakerRangeChangesAllowedRefreshRequested(); }

void SpeakersController::makeDeleteSpeakerRangeButtonVisibleForIndex(qint64) {}

void SpeakersController::resetAllDeleteSpeakerRangeButtonStates() {
  ad_.setDeleteSpeakerRangeButtonsVisible({});
  ad_.setDeleteSpeakerRangeButtonsFadingIn({});
  ad_.setDeleteSpeakerRangeButtonsFadingOut({});
  emit deleteSpeakerRangeButtonsChanged();
}

void SpeakersController::setRelativePositionOfNextHighlightWord(qint64 points) {
  ad_.setRelativePositionOfNextHighlightWord(points);
}

void SpeakersController::updateSpeakerPopupsEnabledState() { emit speakerPopupsEnabledStateRefreshRequested(); }

void SpeakersController::buildSpeakersList() {
  speakersList_ = speakermenus::buildSpeakersList(ad_.speakers().value_or(SpeakerSet{}));
}

// --- The speaker menu of a row ---

speakermenus::SpeakerRangeMenu SpeakersController::speakerRangeMenuForDataRow(qint64 index) const {
  speakermenus::SpeakerRangeMenuInputs in;
  in.ranges = ad_.speakerRanges() ? &*ad_.speakerRanges() : nullptr;
  in.speakersList = &speakersList_;
  in.index = index;
  in.rangePending = ad_.pendingNewSpeakerRange() != nullptr;
  in.captionsMode = ad_.currentMode() == QBViewingModeCaptions;
  in.captionsSpeakerMode = ad_.currentFile() ? ad_.currentFile()->captionsSpeakerMode() : QString();
  in.captionTypeOpen = captionsManager_.isCaptionTypeOpen();
  return speakermenus::buildSpeakerRangeMenu(in);
}

SpeakersController::SpeakerRangePopup SpeakersController::buildSpeakerRangePopupForDataRow(qint64 index,
                                                                                            bool showMenu) const {
  SpeakerRangePopup popup;
  popup.menu = speakerRangeMenuForDataRow(index);
  if (!popup.menu.built) return popup;
  popup.enabled = EditGuards::fileIsEditable(ad_);
  if (popup.menu.selected >= 0) {
    popup.titles = {popup.menu.items[size_t(popup.menu.selected)].title};
    popup.selected = 0;
  }
  const QBSpeakerPtr& speaker = ad_.speakerRanges()->at(size_t(index))->speaker();
  if (speaker) popup.color = colorForColorName(speaker->color());
  // The row is placed before its menu is opened.
  if (showMenu && popup.enabled) {
    auto* self = const_cast<SpeakersController*>(this);
    MainQueue::after(kOpenMenuDelayMs, self, [self, index] {
      if (self->host_) self->host_->openSpeakerMenuAtRangeIndex(index);
    });
  }
  return popup;
}
