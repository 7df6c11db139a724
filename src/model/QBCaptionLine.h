#pragma once

#include "model/QBModelFwd.h"
#include "model/QBProperty.h"
#include "model/QBStyledText.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// One line of a caption page: a word line (no custom text) holding transcript words, or a
// custom line (custom text, no words).
class QBCaptionLine {
 public:
  QBCaptionLine() = default;
  explicit QBCaptionLine(const QBCaptionContextPtr& context) : m_context(context) {}
  QBCaptionLine(const QBCaptionLine&) = delete;
  QBCaptionLine& operator=(const QBCaptionLine&) = delete;

  // The open file as the line sees it (stands for the application controller); not owned.
  QB_WEAK_PROPERTY(QBCaptionContext, context, setContext)
  QB_PROPERTY(int64_t, availableChars, setAvailableChars, 0)  // declared only; stays 0
  // Text of a custom caption line; nothing for a word line.
  QB_PROPERTY(std::optional<QBStyledText>, customText, setCustomText)
  QB_PROPERTY(bool, deleted, setDeleted)        // declared only; stays false
  QB_PROPERTY(bool, lockTiming, setLockTiming)  // declared only; stays false
  // The speaker-name prefix exactly as shown, with its own trailing space where the format has
  // one; "" when there is none.
  QB_PROPERTY(QString, speakerName, setSpeakerName, QStringLiteral(""))
  QB_PROPERTY(QString, uuid, setUuid)  // key inside the page record; null until given one
  // The transcript's own word objects, in transcript order.
  QB_MUTABLE_PROPERTY(QList<QBWordPtr>, words, setWords)

 public:
  bool isCustom() const { return m_customText.has_value(); }

  // The plain text of the line as shown. A custom line: prefix then custom text. A word line:
  // prefix then the words' caption texts joined by single spaces ("" and no prefix without
  // words), with the lyrics hook's capital and rules applied when the context says it is a
  // lyrics line.
  QString assembledWords() const;
  // Whether assembledWords() is longer than `limit` characters. A word line that is not a lyrics
  // line is settled by its prefix, its words' caption texts and the spaces between them, without
  // assembling it (the issue marks ask this of every line of the file after each edit).
  bool assembledWordsLongerThan(qsizetype limit) const;

  // Whether this line is the first / last line of the page that holds its first word.
  bool isFirstLineOfPage() const;
  bool isLastLineOfPage() const;
};
