#include "PendingAudioPanel.h"

#include "moc_PendingAudioPanel.cpp"
