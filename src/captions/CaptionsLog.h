#pragma once

#include <QLoggingCategory>

// The caption engine's diagnostics: the layout search's TRACE lines, the full build's SWEEP lines
// and the timing rules' notes.
Q_DECLARE_LOGGING_CATEGORY(lcCaptions)
