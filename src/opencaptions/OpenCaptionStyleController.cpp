#include "OpenCaptionStyleController.h"

#include "moc_OpenCaptionStyleController.cpp"
