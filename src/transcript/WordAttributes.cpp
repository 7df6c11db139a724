/*
 * Works out what a toggle, a grouping or a removal of full stops should do and leaves applying it
 * to the caller. Apart from setFlag, the functions leave the given words unchanged and answer with
 * a value. The per-flag switches give the accessor, record key and step name, so one loop can
 * serve all five flags. The toggle and the button state share one test for every word having a
 * flag, so pressing a checked flag button switches it off.
 */
#include "transcript/WordAttributes.h"

#include "cloud/TranscriptRecords.h"
#include "model/QBFile.h"
#include "model/QBWord.h"

#include <QCoreApplication>
#include <QSet>

#include <algorithm>
#include <memory>

namespace wordattributes {

namespace key = transcriptrecords::key;

namespace {

// Translations are looked up under the AppDelegate context; a text without one there comes back as
// written.
QString tr(const char* text) { return QCoreApplication::translate("AppDelegate", text); }

// True for an empty list, so callers that show a state must check for that themselves. A null word
// makes it false.
bool allHave(const WordList& words, WordFlag flag) {
  return std::all_of(words.begin(), words.end(), [flag](const QBWordPtr& w) { return w && flagOf(*w, flag); });
}

}  // namespace

bool flagOf(const QBWord& word, WordFlag flag) {
  switch (flag) {
    case WordFlag::Favorite: return word.favorite();
    case WordFlag::Bold: return word.bold();
    case WordFlag::Italic: return word.italic();
    case WordFlag::Emphasis: return word.emphasis();
    case WordFlag::VerbatimOnly: return word.verbatimOnly();
  }
  // Reached only with a value outside the enumerators. The switch has no default, so a compiler
  // can warn when a new flag lacks its case; setFlag, recordKey and actionName need one too.
  return false;
}

void setFlag(QBWord& word, WordFlag flag, bool value) {
  switch (flag) {
    case WordFlag::Favorite: return word.setFavorite(value);
    case WordFlag::Bold: return word.setBold(value);
    case WordFlag::Italic: return word.setItalic(value);
    case WordFlag::Emphasis: return word.setEmphasis(value);
    case WordFlag::VerbatimOnly: return word.setVerbatimOnly(value);
  }
}

QString recordKey(WordFlag flag) {
  switch (flag) {
    case WordFlag::Favorite: return key::kFavorite;
    case WordFlag::Bold: return key::kBold;
    case WordFlag::Italic: return key::kItalic;
    case WordFlag::Emphasis: return key::kEmphasis;
    case WordFlag::VerbatimOnly: return key::kVerbatimOnly;
  }
  return {};
}

QString actionName(WordFlag flag, bool on) {
  switch (flag) {
    case WordFlag::Favorite: return on ? tr("Add Favorite Range") : tr("Remove Favorite Range");
    case WordFlag::Bold: return on ? tr("Bold") : tr("Remove Bold");
    case WordFlag::Italic: return on ? tr("Italic") : tr("Remove Italic");
    case WordFlag::Emphasis: return on ? tr("Emphasize") : tr("Remove Emphasis");
    case WordFlag::VerbatimOnly: return on ? tr("Make Verbatim Only") : tr("Remove Verbatim Only");
  }
  return {};
}

bool wordsContainOverriddenWord(const WordList& words) {
  return std::any_of(words.begin(), words.end(), [](const QBWordPtr& w) { return w && w->isOverridden(); });
}

bool newState(const WordList& words, WordFlag flag, qint64 status) {
  // One bold and one plain word give true, so both become bold; the next press finds both bold and
  // gives false. An empty list gives false.
  if (status == kToggle) return !allHave(words, flag);
  return status != kClear;
}

GroupPlan groupPlan(const WordList& words, qint64 status, const WordList& fileWords,
                    const std::function<QString()>& createUUID) {
  QSet<QString> groups;
  for (const QBWordPtr& w : words)
    if (w && !w->groupId().isEmpty()) groups.insert(w->groupId());

  GroupPlan plan;
  // From the button, a single grouped word among the given ones is enough to turn the run into an
  // ungrouping. A kSet replay groups whatever the words hold now.
  plan.grouping = (status == kToggle && groups.isEmpty()) || status == kSet;
  plan.actionName = groups.isEmpty() ? tr("Group Words") : tr("Ungroup Words");
  if (plan.grouping) {
    plan.newGroupId = createUUID ? createUUID() : QString();
    plan.affected = words;
  } else if (status == kToggle) {
    // Walks the file rather than the selection to reach group members outside it. With A and B in
    // one group and D and E in another, selecting B and D affects A, B, D and E.
    for (const QBWordPtr& w : fileWords)
      if (w && !w->groupId().isEmpty() && groups.contains(w->groupId())) plan.affected.push_back(w);
  } else {
    // A replay is already given the full list of words the earlier run changed, so it is not
    // widened again.
    plan.affected = words;
  }
  return plan;
}

AttributeButtons attributeButtons(const ButtonFacts& facts) {
  const WordList& selection = facts.selection;
  const bool any = !selection.empty();
  // An empty selection does not disable the buttons by itself; the toggles return at once when
  // there are no words.
  const bool editable = !facts.captionEditorPopoverOpen && !facts.isViewingOnly && !wordsContainOverriddenWord(selection);

  AttributeButtons b;
  const auto flagButton = [&](ButtonState& button, WordFlag flag) {
    // The extra check keeps a button unchecked with nothing selected, where allHave alone would
    // answer true.
    button.on = any && allHave(selection, flag);
    button.enabled = editable;
  };
  flagButton(b.favorite, WordFlag::Favorite);
  flagButton(b.bold, WordFlag::Bold);
  flagButton(b.italic, WordFlag::Italic);
  flagButton(b.emphasis, WordFlag::Emphasis);
  flagButton(b.verbatimOnly, WordFlag::VerbatimOnly);
  // Must follow the flagButton call for verbatim only, which sets the enabled state without the
  // lyrics rule.
  b.verbatimOnly.enabled = editable && !facts.selectionInLyricsRange;
  // One grouped word is enough here, unlike the flags, matching groupPlan, which ungroups in that
  // case.
  b.groupWords.on = std::any_of(selection.begin(), selection.end(),
                                [](const QBWordPtr& w) { return w && !w->groupId().isEmpty(); });
  b.groupWords.enabled = editable;
  // Open captions have no favourite ranges to export; their emphasis takes the button's place.
  b.favorite.hidden = facts.captionTypeOpen;
  b.emphasis.hidden = !facts.captionTypeOpen;
  return b;
}

bool isCaptionTypeOpen(const QBFilePtr& file) { return file && file->captionType() == QLatin1String("open"); }

WordList favoriteWords(const WordList& words) {
  WordList out;
  std::copy_if(words.begin(), words.end(), std::back_inserter(out), [](const QBWordPtr& w) { return w && w->favorite(); });
  return out;
}

std::vector<wordcase::NameChange> punctuationRemovals(const WordList& words, const QString& language,
                                                      const wordcapitals::RangeOfWord& rangeOf) {
  const size_t n = words.size();
  // The texts as the walk leaves them; a later word is judged on what the earlier steps made of it.
  std::vector<QString> texts(n);
  std::vector<bool> touched(n, false);
  // Every entry must be non-null. The walk edits these copies, and the words themselves keep their
  // names.
  for (size_t i = 0; i < n; ++i) texts[i] = words[i]->name();
  const bool german = language == QLatin1String("de");

  // Suppose the capital always falls on the next word and lower-casing is allowed: "Go.", "Now.",
  // "Stop" first becomes "Go", "now.", "Stop", then "Go", "now", "stop". The second step works on
  // the text the first one left.
  for (size_t i = 0; i < n; ++i) {
    QString& text = texts[i];
    if (text.isEmpty() || !text.endsWith(QLatin1Char('.'))) continue;
    // Only one character goes, so "Wait..." becomes "Wait..".
    text.chop(1);
    touched[i] = true;
    if (i + 1 == n || german) continue;

    const QBWordPtr& next = words[i + 1];
    const QBWordPtr taking = wordcapitals::wordTakingCapitalForWord(next, words, rangeOf, language);
    size_t j = i + 1;
    // The capital may sit on the next word or the one after it, compared by identity. With the
    // full stop at index 3, j is 4 or 5; any other answer leaves the case alone.
    if (taking != next) {
      if (i + 2 >= n || words[i + 2] != taking) continue;
      j = i + 2;
    }
    // The rule reads the word's text and group: ask it about the text as it stands now.
    auto asNow = std::make_shared<QBWord>();
    asNow->setName(texts[j]);
    asNow->setGroupId(words[j]->groupId());
    if (!wordcase::canLowercaseWord(asNow, words[j - 1], language)) continue;
    texts[j] = texts[j].toLower();
    touched[j] = true;
  }

  std::vector<wordcase::NameChange> changes;
  // A touched word can end with its old text, such as one that was lower case already, and is then
  // left out.
  for (size_t i = 0; i < n; ++i)
    if (touched[i] && texts[i] != words[i]->name()) changes.push_back({words[i], words[i]->name(), texts[i]});
  return changes;
}

RemovalWarning removeFavoriteRangesWarning() {
  // The fields are filled by position, so these texts must keep the order of the struct: message,
  // informative text, remove button, cancel button.
  return {tr("Are you sure you want to remove all favorite ranges on this file?"), tr("You cannot undo this action."),
          tr("Remove"), tr("Cancel")};
}

RemovalWarning removePunctuationWarning() {
  return {tr("Are you sure you want to remove all punctuation on this file?"), tr("You cannot undo this action."),
          tr("Remove"), tr("Cancel")};
}

}  // namespace wordattributes
