#include "RightPanelArea.h"

#include "app/MainWindow.h"

void RightPanelArea::hideCaptionPanels() { window_.hideCaptionPanels(); }
