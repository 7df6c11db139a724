#pragma once

#include "widgets/Popover.h"

#include <QObject>
#include <QPointer>

// The window's explanation popovers held while they show: the account popover, the missing-media
// popover and the viewing-only popover. Each reports its closing here (popoverDidClose), and any
// of them closing forgets all three, so a button pressed next opens its popover afresh.
class WindowPopovers : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  Popover* accountPopover() const { return accountPopover_; }
  Popover* missingMediaPopover() const { return missingMediaPopover_; }
  Popover* viewingOnlyPopover() const { return viewingOnlyPopover_; }
  void setAccountPopover(Popover* popover) { hold(accountPopover_, popover); }
  void setMissingMediaPopover(Popover* popover) { hold(missingMediaPopover_, popover); }
  void setViewingOnlyPopover(Popover* popover) { hold(viewingOnlyPopover_, popover); }

  // Closes the account popover if it shows.
  void closeAccountPopover();
  void popoverDidClose(Popover* popover);

 private:
  void hold(QPointer<Popover>& slot, Popover* popover);

  QPointer<Popover> accountPopover_;
  QPointer<Popover> missingMediaPopover_;
  QPointer<Popover> viewingOnlyPopover_;
};
