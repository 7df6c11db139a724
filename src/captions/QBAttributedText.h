#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "model/QBModelFwd.h"
#include "model/QBStyledText.h"

// Text with attribute runs, as the caption layer, the timeline, the issues popover and the
// exports draw or write a caption line. Attributes are named values; the font is a QFont under
// QBFontAttributeName. The runs are contiguous, cover the whole text and never repeat the
// attributes of the run before them.
struct QBAttributedRun {
  qsizetype start = 0;
  qsizetype length = 0;
  QVariantMap attributes;
};

struct QBAttributedText {
  QString text;
  QList<QBAttributedRun> runs;

  bool isEmpty() const { return text.isEmpty(); }
  void append(const QString& piece, const QVariantMap& attributes);
  void insert(qsizetype position, const QString& piece, const QVariantMap& attributes);
  // Removes the last character (one UTF-16 unit) and the run space it held.
  void chopLast();
  // Applies `change` to the attributes of every run.
  void transformAttributes(const std::function<void(QVariantMap&)>& change);
  // The attributes at a UTF-16 offset; empty outside the text.
  QVariantMap attributesAt(qsizetype position) const;
  // The bold and italic runs of the font attribute, for writers that keep only those.
  QBStyledText toStyledText() const;

 private:
  void coalesce();
};

// The font attribute (a QFont).
inline const QString QBFontAttributeName = QStringLiteral("font");
// The index of the word whose text a run holds, counted from 0 in the line; -1 for the speaker
// prefix; absent on spaces and notes.
inline const QString QBCaptionLineWordIndex = QStringLiteral("QBCaptionLineWordIndex");
// Entries a caller may put in the base attributes: a QBCaptionWordTextTransform giving the text to
// show for a word, and a QBCaptionWordAttributesTransform giving further attributes for a word.
inline const QString QBCaptionLineWordTextTransform = QStringLiteral("QBCaptionLineWordTextTransform");
inline const QString QBCaptionLineWordAttributesTransform = QStringLiteral("QBCaptionLineWordAttributesTransform");

using QBCaptionWordTextTransform = std::function<QString(const QBWordPtr&)>;
using QBCaptionWordAttributesTransform = std::function<std::optional<QVariantMap>(const QBWordPtr&)>;
Q_DECLARE_METATYPE(QBCaptionWordTextTransform)
Q_DECLARE_METATYPE(QBCaptionWordAttributesTransform)
