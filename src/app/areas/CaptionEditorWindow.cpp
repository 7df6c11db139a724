/*
 * Opens the caption page editor in a popover over the main window and reports its showing and
 * closing to the timeline manager. A request is turned into editor settings, callbacks and a
 * screen anchor before the popover is presented. The guarded popover pointer is the only state
 * kept between calls: it decides whether a new request is taken, and the editor is reached through
 * it.
 */
#include "CaptionEditorWindow.h"

#include "app/MainWindow.h"
#include "captions/QBCaptionPageEditingViewController.h"
#include "captions/QBEditorPopover.h"
#include "timeline/QBTimeline.h"
#include "timeline/CaptionEditorHost.h"
#include "timeline/QBTimelineManager.h"

CaptionEditorWindow::~CaptionEditorWindow() {
  if (popover_) {
    // The close callback captures this object, so it is cleared first: deleting the popover then
    // cannot call the manager through an object being destroyed.
    popover_->didClose = nullptr;
    delete popover_;
  }
}

QBCaptionPageEditingViewController* CaptionEditorWindow::editor() const {
  return popover_ ? qobject_cast<QBCaptionPageEditingViewController*>(popover_->content()) : nullptr;
}

void CaptionEditorWindow::showCaptionEditor(const CaptionEditorRequest& request) {
  // One popover at a time: while one exists, a further request is dropped and its callbacks are
  // never attached.
  if (popover_) return;
  QBCaptionPageEditingViewController::Settings settings;
  settings.initialPageTexts = request.initialPageTexts;
  settings.protectedPrefixLength = request.protectedPrefixLength;
  settings.maxCharactersPerLine = request.maxCharactersPerLine;
  settings.initialActivePageIndex = request.initialActivePageIndex;
  settings.editorTitle = request.editorTitle;
  settings.showsDeleteButton = request.showsDeleteButton;
  settings.deleteButtonTitle = request.deleteButtonTitle;
  settings.hidesAddButton = request.hidesAddButton;
  // Without a colour in the request, the settings keep their own default.
  if (const std::optional<QBColor>& c = request.selectionHighlightColor)
    settings.selectionHighlightColor = QColor::fromRgbF(float(c->red), float(c->green), float(c->blue), float(c->alpha));

  auto* popover = new QBEditorPopover(&window_);
  auto* editor = new QBCaptionPageEditingViewController(settings);
  popover->setContent(editor);
  editor->onDone = request.onDone;
  editor->onCancel = request.onCancel;
  editor->onDelete = request.onDelete;
  // The request's preview callback takes more than the editor supplies, so the wrapper adds the
  // page texts and active page index, read at the moment of the call. The callback is copied into
  // the lambda, which outlives this function, and may be empty.
  editor->onPreviewText = [editor, preview = request.onPreviewText](const QBStyledText& text) {
    if (preview) preview(text, editor->currentPageTexts(), editor->activePageIndex());
  };
  editor->onWidthChanged = [popover](double width) { popover->applyPopoverWidth(width); };

  // The anchor, from the timeline's coordinates (y up) to the screen.
  QBTimeline* timeline = window_.timeline();
  const QRectF a = request.anchor;
  // Widget coordinates grow downwards, so the anchor's top edge is the height less its y and its
  // own height: in a timeline 200 high, an anchor at y 30 and 50 high starts at 120.
  const QPoint topLeft = timeline->mapToGlobal(QPoint(int(a.x()), int(timeline->height() - a.y() - a.height())));
  // The width is kept to at least 1, so an anchor narrower than one pixel still gives a rectangle
  // with some width.
  popover->setAnchor(QRect(topLeft, QSize(std::max(1, int(a.width())), int(a.height()))));
  popover->applyPopoverWidth(editor->preferredWidth());
  // Both callbacks are set before the popover is presented, so the manager can hear of this first
  // showing.
  popover->willShow = [this] { manager_.captionEditorWillShow(); };
  popover->didClose = [this] { manager_.captionEditorDidClose(); };
  popover_ = popover;
  popover->present();
  editor->focusInitialCard();
}

void CaptionEditorWindow::closeCaptionEditor() {
  if (popover_) popover_->dismiss();
}
