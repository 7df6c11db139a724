#include "CaptionsView.h"

#include "moc_CaptionsView.cpp"
