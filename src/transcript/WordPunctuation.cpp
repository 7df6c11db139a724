#include "transcript/WordPunctuation.h"

namespace wordpunctuation {

Pieces piecesOf(const QString& text) { return {QString(), text, QString()}; }
bool isAcceptedMark(QChar) { return false; }
bool isDash(QChar) { return false; }
bool isReplaceableMark(QChar) { return false; }
bool isStoppingMark(QChar) { return false; }
bool isPausingMark(QChar) { return false; }
bool isClosingQuote(QChar) { return false; }
Punctuated punctuate(const QString&, const QString&, const QString&, const QString&) { return {}; }
std::optional<Wrap> wrapForPunctuation(const QString&) { return std::nullopt; }
QString actionNameForWrap(Wrap, const QString&) { return QString(); }
Wrapped wrap(Wrap, const QString&, const QString&, bool, const QString&) { return {true}; }

}  // namespace wordpunctuation
