/*
 * Defines the caption logging category; debug messages stay off by default.
 */
#include "captions/CaptionsLog.h"

Q_LOGGING_CATEGORY(lcCaptions, "nivora.captions", QtInfoMsg)
