/*
 * Tracks which popovers are showing and listens for their closing.
 */
#include "WindowPopovers.h"

void WindowPopovers::hold(QPointer<Popover>& slot, Popover* popover) {
  slot = popover;
  if (popover) connect(popover, &Popover::didClose, this, [this, popover] { popoverDidClose(popover); });
}

void WindowPopovers::closeAccountPopover() {
  if (accountPopover_) accountPopover_->close();
}

// Clearing the slots only forgets the popovers; another one still open is not closed by this.
void WindowPopovers::popoverDidClose(Popover*) {
  accountPopover_ = nullptr;
  missingMediaPopover_ = nullptr;
  viewingOnlyPopover_ = nullptr;
}

#include "moc_WindowPopovers.cpp"
