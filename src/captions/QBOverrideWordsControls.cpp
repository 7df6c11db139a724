#include "QBOverrideWordsControls.h"

#include "moc_QBOverrideWordsControls.cpp"
