// The caption page editor on the timeline: its openers for new custom captions, words overrides and
// custom pages, where it stands, what its callbacks call, and its closing.
#include "QBTimelineManager.h"

#include "captions/CaptionEditingController.h"
#include "captions/QBCaptionsManager.h"
#include "captions/CaptionPageEditorText.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBCaptionSettings.h"
#include "model/QBCaptionWordsOverride.h"
#include "model/QBFile.h"
#include "model/QBWord.h"
#include "state/AppState.h"
#include "timeline/CaptionEditorHost.h"
#include "timeline/QBTimelineCaptionView.h"
#include "timeline/TimelineItemViews.h"

#include <QPointer>

namespace {

// Frame conversions are tested against this before their result is used; as the largest int64, it
// would otherwise pass for an enormous frame number.
constexpr int64_t kNotFound = INT64_MAX;

// A page's text: its lines' custom texts, a newline between them.
QBStyledText textOfPage(const QBCaptionPage& page) {
  QBStyledText text;
  for (const QBCaptionLinePtr& line : page.captionLines()) {
    // The newline waits until some text is there, so leading lines without custom text leave no
    // blank line: none, "a", "b" gives "a\nb". A later line without text still adds its newline:
    // "a", none gives "a\n".
    if (!text.text.isEmpty()) text = editortext::concat(text, QBStyledText(QStringLiteral("\n")));
    if (line->customText()) text = editortext::concat(text, *line->customText());
  }
  return text;
}

// Null without an app state or a captions manager. The callbacks look the controller up here when
// they run instead of capturing it at opening, so each use has to test the result.
CaptionEditingController* editingOf(const AppState* ad) {
  return ad && ad->captionsManager() ? ad->captionsManager()->captionEditing() : nullptr;
}

// Answers 0 when the app state, the file or its settings are absent.
int64_t maxCharactersPerLine(const AppState* ad) {
  const QBFilePtr file = ad ? ad->currentFile() : nullptr;
  const QBCaptionSettingsPtr settings = file ? file->captionSettings() : nullptr;
  return settings ? settings->maxCharactersPerLine() : 0;
}

// The typing of an editor that makes new pages over a span: the active card over the video, and the
// reading speed of the page it would make there, the prefix counted in the first.
std::function<void(const QBStyledText&, const QStringList&, int64_t)> previewOfNewPages(QPointer<QBTimelineManager> self,
                                                                                       const QString& prefix,
                                                                                       int64_t start, int64_t end) {
  // The span and prefix are captured by value at opening and stay fixed while the user types. The
  // manager is held weakly, so typing that arrives after its destruction does nothing.
  return [self, prefix, start, end](const QBStyledText& text, const QStringList& pageTexts, int64_t active) {
    CaptionEditingController* editing = self ? editingOf(self->ad()) : nullptr;
    if (!editing) return;
    editing->showCustomCaptionPreviewForText(text);
    editing->updateLiveReadingSpeedForCreatePageTexts(pageTexts, active, prefix, start, end);
  };
}

}  // namespace

// Takes x in timeline points, that is frame times points per frame, and adds the surface's origin:
// frame 100 at 2 points a frame with an origin of -50 gives 150. The width is at least 1, so an
// empty span still has a rectangle to anchor to.
QRectF QBTimelineManager::pageBandAnchor(double x, double width) const {
  const double origin = surface_ ? surface_->origin() : 0;
  return {origin + x, timelinegeometry::pageStripBandBottomY, std::max(width, 1.0), timelinegeometry::pageStripHeight};
}

// The last step shared by the openers, filling in what does not depend on the kind of edit. It
// uses editorHost_ untested, so an opener must first have checked the host and that no editor is
// open.
void QBTimelineManager::presentCaptionEditor(CaptionEditorRequest request) {
  request.maxCharactersPerLine = maxCharactersPerLine(ad_);
  // Selected card text is marked in the colour of text being edited in the transcript.
  if (ad_) request.selectionHighlightColor = ad_->editingTextColor();
  // Raised before the host is called, so another opener called from here on returns at once.
  // captionEditorDidClose() lowers it again.
  editorOpen_ = true;
  editorHost_->showCaptionEditor(request);
}

void QBTimelineManager::presentWordsOverridePopoverForWords(const WordList& words,
                                                            const QList<QBStyledText>& initialPageTexts,
                                                            const QString& speakerNamePrefix) {
  // The list must hold a word before front() and back() are read below.
  if (editorOpen_ || !editorHost_ || !ad_ || words.empty() || ad_->pointsPerFrame() <= 0) return;
  // The span runs from the first word's start to the last word's end, and the words between are
  // not consulted, so the list has to be in time order.
  const int64_t start = ad_->convertMillisecondsToFrames(words.front()->start());
  const int64_t end = ad_->convertMillisecondsToFrames(words.back()->end());
  // A failed conversion opens no editor, nor does a span so short that both times fall on the same
  // frame.
  if (start == kNotFound || end == kNotFound || start >= end) return;
  CaptionEditorRequest request;
  request.initialPageTexts = initialPageTexts;
  // The texts go on as given: unlike reopenWordsOverridePopover(), nothing here puts the prefix in
  // front of the first one. The length counts QString's UTF-16 units.
  request.protectedPrefixLength = speakerNamePrefix.size();
  // The playhead: the middle of the visible timeline.
  const double middle = surface_ ? surface_->visibleWidth() / 2 : 0;
  // One point wide and centred on the middle: a visible width of 800 gives an x of 399.5. The
  // surface's origin is not added, as the middle is measured from the visible width alone.
  request.anchor = QRectF(middle - 0.5, timelinegeometry::pageStripBandBottomY, 1, timelinegeometry::pageStripHeight);
  // The request carries the callbacks away from this call, so they hold the manager through a
  // QPointer, which turns null when the manager is destroyed.
  QPointer<QBTimelineManager> self(this);
  request.onCancel = [self] {
    if (self) self->closeCaptionEditorPopover();
  };
  // The words and the prefix are copied into the callback, because the references passed in need
  // not last until the user is done.
  request.onDone = [self, words, speakerNamePrefix](const QList<QBStyledText>& texts) {
    if (!self) return;
    self->closeCaptionEditorPopover();
    if (CaptionEditingController* editing = editingOf(self->ad_))
      editing->createWordsOverrideForWords(words, texts, speakerNamePrefix);
  };
  request.onPreviewText = previewOfNewPages(self, speakerNamePrefix, start, end);
  presentCaptionEditor(std::move(request));
}

void QBTimelineManager::reopenWordsOverridePopover(const QBCaptionWordsOverridePtr& wordsOverride,
                                                   int64_t activePageIndex) {
  // An override without pages is refused here, which keeps first() and last() below valid.
  if (editorOpen_ || !editorHost_ || !ad_ || !wordsOverride || wordsOverride->captionPages().isEmpty()) return;
  const double ppf = double(ad_->pointsPerFrame());
  if (ppf <= 0) return;
  const QList<QBCaptionPagePtr>& pages = wordsOverride->captionPages();
  CaptionEditorRequest request;
  // The speaker name is read from the first line of the first page alone; without such a line the
  // prefix is empty and nothing is protected.
  const QBCaptionLinePtr firstLine = pages.first()->captionLines().isEmpty() ? nullptr : pages.first()->captionLines().first();
  const QString prefix = firstLine ? firstLine->speakerName() : QString();
  for (const QBCaptionPagePtr& page : pages) request.initialPageTexts.append(textOfPage(*page));
  // textOfPage() reads custom texts only, and the speaker name is stored apart from them, so it is
  // put back in front of the first card. "Ann: " and "Hello" become "Ann: Hello", with the first 5
  // characters protected.
  if (!prefix.isEmpty()) request.initialPageTexts[0] = editortext::concat(QBStyledText(prefix), request.initialPageTexts[0]);
  request.protectedPrefixLength = prefix.size();
  request.initialActivePageIndex = activePageIndex;
  request.showsDeleteButton = true;
  const double x = double(pages.first()->startFrame()) * ppf;
  // One anchor covers the whole override: pages of frames 100 to 150 and 150 to 220 at 2 points a
  // frame give an x of 200, before the origin, and a width of 240.
  request.anchor = pageBandAnchor(x, double(pages.last()->endFrame() - pages.first()->startFrame()) * ppf);
  QPointer<QBTimelineManager> self(this);
  // A weak pointer, so that an open editor does not keep a removed override alive. The callbacks
  // lock it when they run and leave the model alone if it is gone.
  const std::weak_ptr<QBCaptionWordsOverride> weak = wordsOverride;
  request.onCancel = [self] {
    if (self) self->closeCaptionEditorPopover();
  };
  request.onDone = [self, weak, prefix](const QList<QBStyledText>& texts) {
    if (!self) return;
    self->closeCaptionEditorPopover();
    CaptionEditingController* editing = editingOf(self->ad_);
    // If the override has gone meanwhile, the editor has still closed and the typed texts are
    // dropped.
    if (const QBCaptionWordsOverridePtr target = weak.lock(); editing && target)
      editing->updateWordsOverride(target, texts, prefix);
  };
  request.onDelete = [self, weak] {
    if (!self) return;
    self->closeCaptionEditorPopover();
    CaptionEditingController* editing = editingOf(self->ad_);
    if (const QBCaptionWordsOverridePtr target = weak.lock(); editing && target) editing->deleteWordsOverride(target);
  };
  request.onPreviewText = [self, weak, prefix](const QBStyledText& text, const QStringList&, int64_t active) {
    CaptionEditingController* editing = self ? editingOf(self->ad_) : nullptr;
    const QBCaptionWordsOverridePtr target = weak.lock();
    if (!editing || !target) return;
    editing->showCustomCaptionPreviewForText(text);
    // A card can be active without having a page yet: a third card added to an override of two
    // pages has index 2. Its text is previewed, but there are no frames to measure a reading speed
    // over.
    if (active < 0 || active >= target->captionPages().size()) return;
    const QBCaptionPagePtr& page = target->captionPages()[qsizetype(active)];
    // The prefix belongs to the first page only.
    editing->updateLiveReadingSpeedForReopenText(text, page->startFrame(), page->endFrame(),
                                                 active == 0 ? prefix : QString());
  };
  presentCaptionEditor(std::move(request));
}

void QBTimelineManager::reopenCustomCaptionPopoverForPage(const QBCaptionPagePtr& page) {
  if (editorOpen_ || !editorHost_ || !ad_ || !page) return;
  CaptionEditorRequest request;
  request.editorTitle = tr("Custom caption text");
  request.initialPageTexts = {textOfPage(*page)};
  // onDone takes the first text alone, so more cards would have nowhere to go.
  request.hidesAddButton = true;
  request.showsDeleteButton = true;
  request.deleteButtonTitle = tr("Delete Caption");
  auto* view = qobject_cast<QBTimelineCaptionView*>(page->timelineCaptionView().data());
  // The frame is used only while the view has a tile and is in the hierarchy; a page may also have
  // no caption view, for which the cast gives null.
  if (view && view->tile() && isViewInHierarchy(view)) {
    const QRectF tile = view->tile()->frame();
    const QRectF frame = view->frame();
    const double origin = surface_ ? surface_->origin() : 0;
    // A view's frame is relative to its tile, so the tile's position and the surface's origin are
    // both added: a tile at 1000, a view at 40 and an origin of -900 give an x of 140.
    request.anchor = QRectF(origin + tile.x() + frame.x(), tile.y() + frame.y(), frame.width(), frame.height());
  } else {
    // Without a caption view on the timeline the editor stands over the page's span, as a
    // reopened override does.
    const double ppf = double(ad_->pointsPerFrame());
    request.anchor = pageBandAnchor(double(page->startFrame()) * ppf, double(page->endFrame() - page->startFrame()) * ppf);
  }
  QPointer<QBTimelineManager> self(this);
  const std::weak_ptr<QBCaptionPage> weak = page;
  request.onCancel = [self] {
    if (self) self->closeCaptionEditorPopover();
  };
  request.onDone = [self, weak](const QList<QBStyledText>& texts) {
    if (!self) return;
    self->closeCaptionEditorPopover();
    CaptionEditingController* editing = editingOf(self->ad_);
    // An empty list counts as an empty text: the page is updated with it, not left as it was.
    if (const QBCaptionPagePtr target = weak.lock(); editing && target)
      editing->updateCustomCaptionPage(target, texts.isEmpty() ? QBStyledText() : texts.first());
  };
  request.onDelete = [self, weak] {
    if (!self) return;
    self->closeCaptionEditorPopover();
    CaptionEditingController* editing = editingOf(self->ad_);
    if (const QBCaptionPagePtr target = weak.lock(); editing && target) editing->deleteCustomCaptionPage(target);
  };
  request.onPreviewText = [self, weak](const QBStyledText& text, const QStringList&, int64_t) {
    CaptionEditingController* editing = self ? editingOf(self->ad_) : nullptr;
    const QBCaptionPagePtr target = weak.lock();
    if (!editing || !target) return;
    editing->showCustomCaptionPreviewForText(text);
    // The frames are read from the page at each change, so the speed follows its present span. No
    // speaker prefix is counted for a custom caption.
    editing->updateLiveReadingSpeedForReopenText(text, target->startFrame(), target->endFrame(), QString());
  };
  presentCaptionEditor(std::move(request));
}

// The scale comes from the caller and serves only to place the anchor; the new pages get the
// frames themselves.
void QBTimelineManager::presentCustomCaptionPopoverForStartFrame(qint64 startFrame, qint64 endFrame,
                                                                double pointsPerFrame) {
  if (editorOpen_ || !editorHost_ || !ad_) return;
  CaptionEditorRequest request;
  request.editorTitle = tr("Custom caption text");
  // One empty card, over the band of the span.
  request.anchor = pageBandAnchor(double(startFrame) * pointsPerFrame, double(endFrame - startFrame) * pointsPerFrame);
  QPointer<QBTimelineManager> self(this);
  request.onCancel = [self] {
    if (self) self->closeCaptionEditorPopover();
  };
  request.onDone = [self, startFrame, endFrame](const QList<QBStyledText>& texts) {
    if (!self) return;
    // The band goes before the pages are made. captionEditorDidClose() clears it too, which covers
    // Cancel; clearing twice does no harm, as hideIndicator() returns when nothing is shown.
    self->clearCustomCaptionSelection();
    self->closeCaptionEditorPopover();
    if (CaptionEditingController* editing = editingOf(self->ad_))
      editing->createCustomCaptionPagesWithTexts(texts, startFrame, endFrame);
  };
  request.onPreviewText = previewOfNewPages(self, QString(), startFrame, endFrame);
  presentCaptionEditor(std::move(request));
}

// Asks for the close without lowering editorOpen_: the openers keep refusing until
// captionEditorDidClose() runs. The signal goes out even when there is no host.
void QBTimelineManager::closeCaptionEditorPopover() {
  if (ad_) ad_->setCaptionEditorPopoverOpen(false);
  if (editorHost_) editorHost_->closeCaptionEditor();
  // Both editor popovers close: the custom caption's and the add-words one.
  emit addWordsPopoverCloseRequested();
}

// While this state is set, mouseDownAtTimelinePoint() swallows presses. It is separate from
// editorOpen_, which is already up when the host is asked to show the editor.
void QBTimelineManager::captionEditorWillShow() {
  if (ad_) ad_->setCaptionEditorPopoverOpen(true);
}

// Brings the manager back to where an opener may run again. The open state is lowered here as
// well, for a close that did not start in closeCaptionEditorPopover().
void QBTimelineManager::captionEditorDidClose() {
  editorOpen_ = false;
  if (ad_) ad_->setCaptionEditorPopoverOpen(false);
  // A new custom caption's band goes with its editor.
  clearCustomCaptionSelection();
  // Takes back the preview that the typing callbacks put over the video, whether the edit was kept
  // or cancelled.
  if (CaptionEditingController* editing = editingOf(ad_)) editing->clearCustomCaptionPreview();
}
