#pragma once

#include "model/QBModelFwd.h"
#include "model/QBProperty.h"

#include <QList>
#include <QString>

// Transcript words whose captions are replaced by custom caption pages.
class QBCaptionWordsOverride {
 public:
  QBCaptionWordsOverride() = default;
  QBCaptionWordsOverride(const QBCaptionWordsOverride&) = delete;
  QBCaptionWordsOverride& operator=(const QBCaptionWordsOverride&) = delete;

  QB_PROPERTY(QString, uuid, setUuid)  // key under "words_overrides"
  // The replaced transcript words in order.
  QB_MUTABLE_PROPERTY(QList<QBWordPtr>, overriddenWords, setOverriddenWords)
  // The custom pages shown instead, in order; each page's wordsOverride refers back (weakly).
  QB_MUTABLE_PROPERTY(QList<QBCaptionPagePtr>, captionPages, setCaptionPages)
  // The open file as the override sees it (stands for the application controller); not owned.
  QB_WEAK_PROPERTY(QBCaptionContext, context, setContext)
};
