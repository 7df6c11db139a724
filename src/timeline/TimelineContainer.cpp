#include "TimelineContainer.h"

#include "moc_TimelineContainer.cpp"
