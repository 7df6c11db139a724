#pragma once

#include <QList>
#include <QString>

// Text with bold and italic runs: the custom text of a caption line. Offsets and lengths count
// UTF-16 code units of `text`. Parts of the text that no run covers are plain.
struct QBStyledTextRun {
  qsizetype start = 0;
  qsizetype length = 0;
  bool bold = false;
  bool italic = false;

  friend bool operator==(const QBStyledTextRun&, const QBStyledTextRun&) = default;
};

struct QBStyledText {
  QString text;
  QList<QBStyledTextRun> runs;

  QBStyledText() = default;
  explicit QBStyledText(const QString& plain) : text(plain) {}
  QBStyledText(const QString& t, const QList<QBStyledTextRun>& r) : text(t), runs(r) {}

  friend bool operator==(const QBStyledText&, const QBStyledText&) = default;
};
