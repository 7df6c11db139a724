#pragma once

#include <QColor>
#include <QFont>
#include <QString>

// Colours and fonts of the caption display: the layer over the video, the reading-speed gauges
// and the statistics panel. The timeline draws its issue marks with the same issue colours.
namespace captionstyle {

// The named colours of the caption display, looked up by name ("ColorIssue", "ColorIssueDark",
// "ColorWarning").
// An unknown name gives an invalid colour.
QColor namedColor(const QString& name);
// "ColorIssue": outlines, count texts and the over-limit part of a gauge.
QColor issueTintColor();
// "ColorIssueDark": the box of an over-long caption line and an over-limit value bubble.
QColor issueDarkTintColor();
// "ColorWarning": a move on the timeline whose destination would overflow, and a caption edit that
// is allowed but breaks a limit (the caption toolbar's tint).
QColor warningTintColor();

// The UI font (DejaVu Sans) at a size in points (one point is one device-independent pixel).
// Pinned by family rather than taken from the platform, so what the layer measures is the same on
// every machine and in the offscreen tests.
QFont systemFont(double pointSize);
QFont boldSystemFont(double pointSize);
// Digits of the same width for numbers that change in place: DejaVu Sans has tabular digits, so
// this is its bold face.
QFont monospacedDigitBoldFont(double pointSize);

}  // namespace captionstyle
