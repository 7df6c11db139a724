// The lyrics rules and the styled assembly of caption lines, and the caption text of the open
// file's words.
#include <QFont>

#include "captions/CaptionTextHelpers.h"
#include "captions/CaptionWordText.h"
#include "captions/QBCaptionsManager.h"
#include "state/AppState.h"
#include "model/QBSpeaker.h"
#include "model/QBText.h"

// Read from the current file at each call, so it follows a change of file; without a file it is
// empty.
QString QBCaptionsManager::language() const {
  const QBFilePtr& file = ad_.currentFile();
  return file ? file->language() : QString();
}

QString QBCaptionsManager::lyricsFormat() const {
  const QBFilePtr& file = ad_.currentFile();
  return file ? file->captionsLyricsFormat() : QString();
}

// The speaker at the start of the first word decides for the whole line, even if another speaker
// takes over within it. Custom lines, lines without words and open captions are ruled out before
// the speaker is looked up.
bool QBCaptionsManager::isLyricsLine(const QBCaptionLine& line) const {
  if (line.isCustom() || line.words().isEmpty() || isCaptionTypeOpen()) return false;
  const QBSpeakerRangePtr range = speakerRangeAtTime(line.words().first()->start());
  const QBSpeakerPtr speaker = range ? range->speaker() : nullptr;
  return speaker && speaker->isLyrics();
}

// An empty optional means that this word cannot take the capital and the caller should try the
// next one. Leading punctuation is set aside first, so an opening quote before "hello" stays and
// the h is raised; text without anything after its punctuation comes back unchanged.
std::optional<QString> QBCaptionsManager::lyricsPageStartCapitalizedText(const QString& text) const {
  const QString lang = language();
  if (captiontext::isDutchApostropheClitic(text, lang)) return std::nullopt;
  const QString leading = qbtext::extractLeadingPunctuation(text);
  const QString rest = text.mid(leading.size());
  if (rest.isEmpty()) return text;
  return leading + captiontext::nameUppercasingFirstCharacter(rest, false, lang);
}

// The plain-text counterpart of step 4 in assembleAttributed(); the two must stay in step. The
// comma goes before the closing note is added, while it is still the last character: with N as the
// note, "and then," on a one-line page becomes "N and then N".
QString QBCaptionsManager::applyLyricsAssemblyRulesToLine(const QBCaptionLine& line, const QString& text) const {
  QString result = text;
  if (result.endsWith(QLatin1Char(','))) result.chop(1);
  const QString note = lyricsNoteString();
  if (line.isFirstLineOfPage()) result = note + QLatin1Char(' ') + result;
  if (line.isLastLineOfPage()) result = result + QLatin1Char(' ') + note;
  return result;
}

namespace {

// Only adds traits: passing false leaves a base font that is already bold or italic as it is.
QFont withTraits(const QVariant& baseFont, bool bold, bool italic) {
  QFont font = baseFont.canConvert<QFont>() ? baseFont.value<QFont>() : QFont();
  if (bold) font.setBold(true);
  if (italic) font.setItalic(true);
  return font;
}

}  // namespace

// Finds the engine through the line's own context. A line with another kind of context, or none,
// is assembled without an engine and so without the lyrics rules.
QBAttributedText attributedAssembledWordsWithAttributes(const QBCaptionLine& line, const QVariantMap& attributes) {
  const QBCaptionContextPtr context = line.context();
  const auto* engineContext = dynamic_cast<const QBCaptionEngineContext*>(context.get());
  return QBCaptionsManager::assembleAttributed(line, attributes, engineContext ? &engineContext->engine() : nullptr);
}

// Uses this manager as the engine, whatever context the line carries.
QBAttributedText QBCaptionsManager::attributedAssembledWordsWithAttributes(const QBCaptionLine& line,
                                                                           const QVariantMap& attributes) const {
  return assembleAttributed(line, attributes, this);
}

QBAttributedText QBCaptionsManager::assembleAttributed(const QBCaptionLine& line, const QVariantMap& attributes,
                                                       const QBCaptionsManager* engine) {
  // 1. The two transforms travel in the base attributes; they never reach the text.
  QBCaptionWordTextTransform textTransform;
  QBCaptionWordAttributesTransform attributesTransform;
  QVariantMap base = attributes;
  if (base.contains(QBCaptionLineWordTextTransform)) {
    textTransform = base.take(QBCaptionLineWordTextTransform).value<QBCaptionWordTextTransform>();
  }
  if (base.contains(QBCaptionLineWordAttributesTransform)) {
    attributesTransform = base.take(QBCaptionLineWordAttributesTransform).value<QBCaptionWordAttributesTransform>();
  }
  const QVariant baseFont = base.value(QBFontAttributeName);
  QBAttributedText result;

  // 2. A custom line keeps only the bold and italic of its text.
  if (line.isCustom()) {
    // No space is put between the name and the text, here or in a word line.
    if (!line.speakerName().isEmpty()) result.append(line.speakerName(), base);
    const QBStyledText& custom = *line.customText();
    qsizetype position = 0;
    // Fills the gap up to `until` with unstyled text. The position never moves back, so no
    // character is appended twice.
    auto appendPlain = [&](qsizetype until) {
      if (until > position) result.append(custom.text.mid(position, until - position), base);
      position = std::max(position, until);
    };
    for (const QBStyledTextRun& run : custom.runs) {
      // Runs may reach past the text and are cut to it: in a text of 10, a run at 8 of length 5
      // covers 8 to 10. If a run covers 0 to 5 and the next 3 to 8, the second is dropped whole
      // and characters 5 to 8 come out plain.
      const qsizetype start = std::clamp<qsizetype>(run.start, 0, custom.text.size());
      const qsizetype end = std::clamp<qsizetype>(run.start + run.length, start, custom.text.size());
      if (start < position) continue;  // overlapping runs: the first one wins
      appendPlain(start);
      QVariantMap styled = base;
      if (run.bold || run.italic) styled.insert(QBFontAttributeName, withTraits(baseFont, run.bold, run.italic));
      if (end > start) result.append(custom.text.mid(start, end - start), styled);
      position = end;
    }
    appendPlain(custom.text.size());
    return result;
  }

  // 3. A word line.
  const bool lyrics = engine && engine->isLyricsLine(line);
  // Stays set until a word accepts the capital; only the first line of a lyrics page starts with
  // it.
  bool capital = lyrics && line.isFirstLineOfPage();
  const QList<QBWordPtr>& words = line.words();
  for (qsizetype i = 0; i < words.size(); ++i) {
    const QBWordPtr& word = words[i];
    if (!result.isEmpty()) {
      // The space carries the base attributes and no word index, so it belongs to neither
      // neighbour.
      result.append(QStringLiteral(" "), base);
    } else if (!line.speakerName().isEmpty()) {
      QVariantMap prefix = base;
      // Index -1 tells the speaker's name apart from the words, which count from 0.
      prefix.insert(QBCaptionLineWordIndex, qint64(-1));
      result.append(line.speakerName(), prefix);
    }
    QVariantMap wordAttributes = base;
    wordAttributes.insert(QBCaptionLineWordIndex, qint64(i));
    if (word && (word->bold() || word->italic())) {
      wordAttributes.insert(QBFontAttributeName, withTraits(baseFont, word->bold(), word->italic()));
    }
    if (attributesTransform) {
      if (const std::optional<QVariantMap> extra = attributesTransform(word)) {
        // The transform's values go in last and replace the index or font set above when they use
        // the same key.
        for (auto it = extra->cbegin(); it != extra->cend(); ++it) wordAttributes.insert(it.key(), it.value());
      }
    }
    // A text transform replaces the word's caption name altogether, and it is also called for a
    // null word; without one, a null word gives empty text.
    QString text = textTransform ? textTransform(word) : word ? word->nameCaption() : QString();
    if (capital) {
      // When the first word is refused as a Dutch clitic, the flag stays set and the second word
      // gets the capital.
      if (const std::optional<QString> capitalised = engine->lyricsPageStartCapitalizedText(text)) {
        text = *capitalised;
        capital = false;
      }
    }
    result.append(text, wordAttributes);
  }

  // 4. The lyrics rules: the notes are never italic.
  if (lyrics) {
    // Dropped while the comma still ends the text; once the closing note is appended it could no
    // longer be found there.
    if (result.text.endsWith(QLatin1Char(','))) result.chopLast();
    if (engine->lyricsTextIsItalic() && !result.isEmpty()) {
      // Runs before the notes are added, which is what keeps them upright. A word's bold survives
      // because the font is only added to, and a run without a font starts from the base font.
      result.transformAttributes([&](QVariantMap& runAttributes) {
        const QVariant font = runAttributes.value(QBFontAttributeName, baseFont);
        runAttributes.insert(QBFontAttributeName, withTraits(font, false, true));
      });
    }
    const QString note = engine->lyricsNoteString();
    if (line.isFirstLineOfPage()) result.insert(0, note + QLatin1Char(' '), base);
    if (line.isLastLineOfPage()) result.append(QLatin1Char(' ') + note, base);
  }
  return result;
}

QString QBCaptionsManager::lyricsNoteString() const { return captionwords::lyricsNoteString(lyricsFormat()); }

bool QBCaptionsManager::lyricsTextIsItalic() const { return captionwords::lyricsTextIsItalic(lyricsFormat()); }

QString QBCaptionsManager::defaultLyricsSpeakerName() const {
  return captionwords::defaultLyricsSpeakerName(language(), ad_.availableLanguagesCodes(),
                                                ad_.availableLanguagesLyricsNames());
}

// The words may be just a part of the transcript; the whole transcript and the speaker ranges go
// along with them. Without a file the words mode is empty.
void QBCaptionsManager::updateNameCaptionForWords(std::span<const QBWordPtr> words) const {
  const QBFilePtr& file = ad_.currentFile();
  captionwords::updateNameCaptionForWords(words, transcriptWords(), speakerRanges(),
                                          file ? file->wordsMode() : QString(), language());
}

void QBCaptionsManager::applyLyricsNameCaptionRulesForWords(std::span<const QBWordPtr> words) const {
  captionwords::applyLyricsNameCaptionRulesForWords(words, speakerRanges());
}

void QBCaptionsManager::calculateBreakWeightsForWords(std::span<const QBWordPtr> words) const {
  captionwords::calculateBreakWeightsForWords(words);
}

std::vector<QBWordPtr> QBCaptionsManager::createCleanTranscriptData() const {
  return captionwords::createCleanTranscriptData(transcriptWords(), speakerRanges(), language());
}

int64_t QBCaptionsManager::getEndTimeForSpeakerRange(const QBSpeakerRangePtr& range,
                                                     std::span<const QBSpeakerRangePtr> ranges) {
  return captionwords::getEndTimeForSpeakerRange(range, ranges);
}

QString QBCaptionsManager::nameUppercasingFirstCharacter(const QString& text, bool lowercasingRemainder) const {
  return captiontext::nameUppercasingFirstCharacter(text, lowercasingRemainder, language());
}

bool QBCaptionsManager::isDutchApostropheClitic(const QString& text) const {
  return captiontext::isDutchApostropheClitic(text, language());
}
