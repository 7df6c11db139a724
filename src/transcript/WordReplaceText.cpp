#include "transcript/WordReplaceText.h"

namespace wordreplace {

ReplaceResult replaceWordsWithText(const ReplaceInput&) { return {}; }
QString customWordReplacement(const WordList&, const QString& customWord) { return customWord; }
QString copiedWordsText(const WordList&, const QBWordPtr&) { return {}; }
QString copiedWordsWithMetadataText(const QString&, const QString&, const QString&) { return {}; }
QBSpeakerRangePtr speakerRangeInEffectAt(const std::vector<QBSpeakerRangePtr>&, qint64) { return nullptr; }
QString normalisedPasteText(const QString& text) { return text; }
bool pasteExceedsLimit(const QString&) { return false; }

}  // namespace wordreplace
