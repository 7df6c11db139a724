// The display, area, alignment, vertical offset and snapshot slots: each reads its sender and hands
// the value to OpenCaptionLayoutControls.
#include "OpenCaptionStyleController.h"

#include <QAction>
#include <QVariant>

#include "opencaptions/OpenCaptionLayoutControls.h"

namespace {

// What a control stands for: a menu item's data, a pop-up's selected item's data (its tag, or an
// area's preset uuid), else the control's tag.
QVariant senderData(QObject* sender) {
  // An invalid variant means there is no value. The slots taking a numeric tag test for it and do
  // nothing, so a missing sender is never taken for tag 0.
  if (!sender) return {};
  // A menu item answers with its own data, even when that data is invalid. It never falls through
  // to the property lookups below.
  if (const auto* item = qobject_cast<QAction*>(sender)) return item->data();
  // QObject::property gives an invalid variant for a name the object lacks, so a plain button
  // falls through to its tag. A combo box with nothing selected also has invalid currentData and
  // takes the same path.
  const QVariant selected = sender->property("currentData");
  return selected.isValid() ? selected : sender->property("tag");
}

}  // namespace

// The press itself is the whole message, so the sender is ignored here and in the other snapshot
// and copy/paste slots. Without layoutControls_ the press does nothing.
void OpenCaptionStyleController::buttonPressedTakeCaptionSnapshot(QObject*) {
  if (layoutControls_) layoutControls_->buttonPressedTakeCaptionSnapshot();
}

void OpenCaptionStyleController::buttonPressedRecallPreviousCaptionSnapshot(QObject*) {
  if (layoutControls_) layoutControls_->buttonPressedRecallPreviousCaptionSnapshot();
}

void OpenCaptionStyleController::buttonPressedRecallNextCaptionSnapshot(QObject*) {
  if (layoutControls_) layoutControls_->buttonPressedRecallNextCaptionSnapshot();
}

void OpenCaptionStyleController::buttonPressedCopyCaptionVerticalOffset(QObject*) {
  if (layoutControls_) layoutControls_->buttonPressedCopyCaptionVerticalOffset();
}

void OpenCaptionStyleController::buttonPressedPasteCaptionVerticalOffset(QObject*) {
  if (layoutControls_) layoutControls_->buttonPressedPasteCaptionVerticalOffset();
}

// The test is on validity and not on the number, because 0 is a usable tag: an item with data 0 is
// passed on as 0, while an item without data is dropped.
void OpenCaptionStyleController::captionAreaActionSelected(QObject* sender) {
  const QVariant tag = senderData(sender);
  if (layoutControls_ && tag.isValid()) layoutControls_->captionAreaActionSelected(tag.toLongLong());
}

// An area is named by text, so there is no validity test here: a sender without a value still
// makes the call, with an empty string.
void OpenCaptionStyleController::captionAreaChanged(QObject* sender) {
  if (layoutControls_) layoutControls_->captionAreaChanged(senderData(sender).toString());
}

void OpenCaptionStyleController::captionDisplayChanged(QObject* sender) {
  const QVariant tag = senderData(sender);
  if (layoutControls_ && tag.isValid()) layoutControls_->captionDisplayChanged(tag.toLongLong());
}

void OpenCaptionStyleController::captionHorizontalAlignmentChanged(QObject* sender) {
  const QVariant tag = senderData(sender);
  if (layoutControls_ && tag.isValid()) layoutControls_->captionHorizontalAlignmentChanged(tag.toLongLong());
}

void OpenCaptionStyleController::captionVerticalAlignmentChanged(QObject* sender) {
  const QVariant tag = senderData(sender);
  if (layoutControls_ && tag.isValid()) layoutControls_->captionVerticalAlignmentChanged(tag.toLongLong());
}

// Reads the field's number directly, since senderData would return the control's tag. An offset of
// 0 is a valid variant and goes through.
void OpenCaptionStyleController::captionVerticalOffsetChanged(QObject* sender) {
  const QVariant value = sender ? sender->property("doubleValue") : QVariant();
  if (layoutControls_ && value.isValid()) layoutControls_->captionVerticalOffsetChanged(value.toDouble());
}
