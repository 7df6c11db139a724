#pragma once

// Whether the desktop asks programs to keep their interface still: its "enable-animations"
// setting, read through the desktop settings portal.
namespace desktopmotion {

// True when the desktop has animations turned off. Asked afresh on every call and answered within
// `timeoutMs`: a missing portal, a missing setting or a slow answer count as animations on, so the
// question never holds up what asks it.
bool animationsDisabled(int timeoutMs = 150);

}  // namespace desktopmotion
