/*
 * Answers Acceptable or Invalid, never Intermediate, so Qt rejects a bad edit immediately.
 */
#include "intake/QBSafeFileNameFormatter.h"

#include "intake/PendingListRules.h"

QValidator::State QBSafeFileNameFormatter::validate(QString& input, int&) const {
  return pendinglist::isSafeFileName(input) ? Acceptable : Invalid;
}

#include "moc_QBSafeFileNameFormatter.cpp"
