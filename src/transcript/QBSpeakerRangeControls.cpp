#include "QBSpeakerRangeControls.h"

#include "moc_QBSpeakerRangeControls.cpp"
