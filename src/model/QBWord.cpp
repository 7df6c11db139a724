/*
 * Keeps a word's trimmed text in step with its name and duplicates words field by field, as QBWord
 * has no copy constructor. A new persisted property must be added to copy() by hand, or duplicates
 * lose it.
 */
#include "model/QBWord.h"

#include "model/QBText.h"

void QBWord::setName(const QString& name) {
  m_name = name;
  m_nameWithoutPunctuation = qbtext::trimWhitespaceAndPunctuation(name);
}

QBWordPtr QBWord::copy() const {
  auto w = std::make_shared<QBWord>();
  w->setBold(bold());
  w->setCharacterEnd(characterEnd());
  w->setCharacterStart(characterStart());
  w->setDeleted(deleted());
  w->setEmphasis(emphasis());
  w->setEnd(end());
  w->setFavorite(favorite());
  w->setGroupId(groupId());
  w->setItalic(italic());
  w->setLockTiming(lockTiming());
  // Also derives nameWithoutPunctuation, which has no setter.
  w->setName(name());
  w->setNameCaption(nameCaption());
  w->setNamePending(namePending());
  w->setNewParagraph(newParagraph());
  w->setRenderedInSpeakerRange(renderedInSpeakerRange());
  w->setStart(start());
  w->setStatus(status());
  w->setVerbatimOnly(verbatimOnly());
  w->setUuid(uuid());
  return w;
}
