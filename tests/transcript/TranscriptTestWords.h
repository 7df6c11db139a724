#pragma once

#include "model/QBWord.h"

#include <QString>

namespace transcripttest {

// A word from its name, start (400 ms long) and flag letters: p new paragraph, n not heard,
// f favourite, v verbatim only, o overridden, e emphasis, b bold, i italic; and its group.
inline QBWordPtr styledWord(const QString& name, qint64 start, const QString& flags = {}, const QString& group = {}) {
  auto w = std::make_shared<QBWord>();
  w->setName(name);
  w->setStart(start);
  w->setEnd(start + 400);
  w->setNewParagraph(flags.contains('p'));
  w->setStatus(flags.contains('n') ? QBWordStatusNotHeard : QBWordStatusHeard);
  w->setFavorite(flags.contains('f'));
  w->setVerbatimOnly(flags.contains('v'));
  w->setIsOverridden(flags.contains('o'));
  w->setEmphasis(flags.contains('e'));
  w->setBold(flags.contains('b'));
  w->setItalic(flags.contains('i'));
  w->setGroupId(group);
  return w;
}

}  // namespace transcripttest
