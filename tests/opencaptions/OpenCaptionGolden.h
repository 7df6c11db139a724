#pragma once

// Reviewed renders of every built-in open-caption style: a two-line page with a speaker prefix
// and an emphasised word, at 1280 × 720, at rest and, for animated styles, at the middle of the
// show, at the emphasis peak and at the middle of the hide; and, at rest and mid-show, with the drawing
// kernels switched off wherever that changes the picture. The test compares them with the PNGs
// of tests/opencaptions/golden; the open_caption_goldens tool rewrites those and draws a contact
// sheet of them.
#include <QImage>
#include <QString>

#include <vector>

namespace opencaptiongolden {

struct Render {
  QString name;  // the PNG's file name: <style uuid>.<moment>[.kernels-off].png
  QImage image;  // premultiplied, first row at the top
};

// Every render, in a stable order. Switches the kernels on and off while it works and leaves them on.
std::vector<Render> renders(QString* error);

// How far `actual` strays from `expected`: the share of pixels with a channel more than 2/255
// off (premultiplied), and the largest difference of any channel. Different sizes count as
// every pixel off by 255.
struct Difference {
  double shareOff = 0;
  int largest = 0;
};
Difference difference(const QImage& actual, const QImage& expected);
// Within the reviewed tolerance: no channel more than 2/255 off on 99.9 % of the pixels, none by
// more than 32.
bool withinTolerance(const Difference& d);

// The renders laid out small over a mid-grey ground, each labelled with its name.
QImage contactSheet(const std::vector<Render>& renders);

}  // namespace opencaptiongolden
