/*
 * Builds the text a caption line shows and finds the line's place on its page. Custom text
 * bypasses the words and the lyrics hooks; otherwise the text is assembled from the words on each
 * call, so the length test tries a cheaper upper bound first. The page is reached through the
 * first word, so a line without words is neither first nor last.
 */
#include "model/QBCaptionLine.h"

#include "model/QBCaptionContext.h"
#include "model/QBCaptionPage.h"
#include "model/QBWord.h"

QString QBCaptionLine::assembledWords() const {
  if (m_customText) {
    if (!m_speakerName.isEmpty()) return m_speakerName + m_customText->text;
    return m_customText->text;
  }
  const QBCaptionContextPtr ctx = context();
  const bool lyrics = ctx && ctx->isLyricsLine(*this);
  bool capital = lyrics && isFirstLineOfPage();
  QString text = QStringLiteral("");
  for (const QBWordPtr& word : m_words) {
    // Tests the text rather than the index: after an empty first word and no prefix, the next word
    // adds no leading space.
    if (!text.isEmpty()) {
      text += QLatin1Char(' ');
    } else {
      // The prefix brings its own trailing space.
      text += m_speakerName;
    }
    QString wordText = word ? word->nameCaption() : QString();
    // Stays pending while the hook returns nothing, so the capital can land on a later word.
    if (capital) {
      if (std::optional<QString> capitalized = ctx->lyricsPageStartCapitalizedText(wordText)) {
        wordText = *capitalized;
        capital = false;
      }
    }
    text += wordText;
  }
  if (lyrics) text = ctx->applyLyricsAssemblyRulesToLine(*this, text);
  return text;
}

bool QBCaptionLine::assembledWordsLongerThan(qsizetype limit) const {
  if (!m_customText && !m_words.isEmpty()) {
    const QBCaptionContextPtr ctx = context();
    if (!(ctx && ctx->isLyricsLine(*this))) {
      // At most the prefix, every word and a space between each two (a word without text adds
      // no space), so a line within the limit by this count is within it.
      qsizetype upper = m_speakerName.size() + m_words.size() - 1;
      // Prefix of 3, words of 4 and 5: 3 + 1 + 4 + 5 = 13, so limit 13 needs no assembly.
      for (const QBWordPtr& word : m_words) upper += word ? word->nameCaption().size() : 0;
      if (upper <= limit) return false;
    }
  }
  return assembledWords().size() > limit;
}

bool QBCaptionLine::isFirstLineOfPage() const {
  if (m_words.isEmpty() || !m_words.first()) return false;
  const QBCaptionPagePtr page = m_words.first()->captionPage();
  return page && !page->captionLines().isEmpty() && page->captionLines().first().get() == this;
}

bool QBCaptionLine::isLastLineOfPage() const {
  if (m_words.isEmpty() || !m_words.first()) return false;
  const QBCaptionPagePtr page = m_words.first()->captionPage();
  return page && !page->captionLines().isEmpty() && page->captionLines().last().get() == this;
}
