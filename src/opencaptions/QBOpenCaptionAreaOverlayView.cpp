#include "QBOpenCaptionAreaOverlayView.h"

#include "moc_QBOpenCaptionAreaOverlayView.cpp"
