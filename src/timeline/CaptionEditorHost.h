#pragma once

#include "model/QBColor.h"
#include "model/QBStyledText.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

// One caption page editor to show: its settings, where it stands, and what its buttons and typing
// call. The timeline manager fills it; the window shows the editor in a popover from it.
struct CaptionEditorRequest {
  QList<QBStyledText> initialPageTexts;
  qsizetype protectedPrefixLength = 0;
  int64_t maxCharactersPerLine = 0;
  int64_t initialActivePageIndex = 0;
  QString editorTitle;  // empty: the editor's default
  bool showsDeleteButton = false;
  QString deleteButtonTitle;
  bool hidesAddButton = false;
  // The background of selected card text; unset: the editor's own.
  std::optional<QBColor> selectionHighlightColor;
  // The rectangle the popover stands above, in timeline coordinates: x from the visible left edge of
  // the timeline view, y up from the timeline's bottom (the widget flips it).
  QRectF anchor;
  std::function<void(const QList<QBStyledText>& texts)> onDone;
  std::function<void()> onCancel;
  std::function<void()> onDelete;  // unset: no delete button action
  // The active card's text, every card's plain text and the active card's index.
  std::function<void(const QBStyledText& text, const QStringList& pageTexts, int64_t activeIndex)> onPreviewText;
};

// The window's side of the caption page editor: it shows the editor in a popover that takes the
// focus and stays open on clicks elsewhere, and tells the manager when it is about to show and when
// it has closed (captionEditorWillShow, captionEditorDidClose).
class CaptionEditorHost {
 public:
  virtual ~CaptionEditorHost() = default;
  virtual void showCaptionEditor(const CaptionEditorRequest& request) = 0;
  virtual void closeCaptionEditor() = 0;
};
