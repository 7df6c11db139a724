/*
 * Decides by plain functions over values and one constant table what the panel shows; no widget or
 * app state is touched. The enabling starts with every button off and switches some on as the
 * facts allow, while the language step returns titles, tips and frames for the caller to apply.
 * Tags count from 1 and the arrays from 0, so lookups subtract one. Strings are only marked for
 * translation here, and the code that shows them translates them.
 */
#include "EditingPanelRules.h"

#include "model/QBText.h"

#include <QCoreApplication>

namespace editingpanel {

namespace {

using namespace shortcut;

// Tags 1 to 20; the entries of tags 10, 11, 16 and 17 are the English ones, which the language
// step replaces.
const ToolTipEntry kToolTips[kButtonCount] = {
    {"buttonEdit", QT_TRANSLATE_NOOP("QBEditingViewController", "Edit selected word(s)"), 0, kReturn},
    {"buttonLowercase", QT_TRANSLATE_NOOP("QBEditingViewController", "Lowercase all"), kShift, kDownArrow},
    {"buttonUppercase", QT_TRANSLATE_NOOP("QBEditingViewController", "Uppercase first character(s)"), kShift,
     kUpArrow},
    {"buttonUppercaseAll", QT_TRANSLATE_NOOP("QBEditingViewController", "Uppercase all"), kShift | kOption, kUpArrow},
    {"buttonJoin", QT_TRANSLATE_NOOP("QBEditingViewController", "Join words"), kCommand, u'J'},
    {"buttonDeletePunctuation", QT_TRANSLATE_NOOP("QBEditingViewController", "Delete punctuation"), kOption, kDelete},
    {"buttonDeleteWord", QT_TRANSLATE_NOOP("QBEditingViewController", "Delete word(s)"), kCommand, kDelete},
    {"buttonSemicolon", QT_TRANSLATE_NOOP("QBEditingViewController", "Add semicolon"), 0, u';'},
    {"buttonColon", QT_TRANSLATE_NOOP("QBEditingViewController", "Add colon"), 0, u':'},
    {"buttonQuestionMark", QT_TRANSLATE_NOOP("QBEditingViewController", "Add question mark"), 0, u'?'},
    {"buttonExclamationMark", QT_TRANSLATE_NOOP("QBEditingViewController", "Add exclamation mark"), 0, u'!'},
    {"buttonComma", QT_TRANSLATE_NOOP("QBEditingViewController", "Add comma"), 0, u','},
    {"buttonPeriod", QT_TRANSLATE_NOOP("QBEditingViewController", "Add period"), 0, u'.'},
    {"buttonEllipsis", QT_TRANSLATE_NOOP("QBEditingViewController", "Add ellipsis"), kOption, u';'},
    {"buttonHyphen", QT_TRANSLATE_NOOP("QBEditingViewController", "Add or join words with hyphen"), 0, u'-'},
    {"buttonSingleQuotes", QT_TRANSLATE_NOOP("QBEditingViewController", "Wrap in single quotes"), 0, u'\''},
    {"buttonDoubleQuotes", QT_TRANSLATE_NOOP("QBEditingViewController", "Wrap in double quotes"), 0, u'"'},
    {"buttonParentheses", QT_TRANSLATE_NOOP("QBEditingViewController", "Wrap in parentheses"), 0, u'('},
    {"buttonSquareBrackets", QT_TRANSLATE_NOOP("QBEditingViewController", "Wrap in square brackets"), 0, u'['},
    {"buttonParagraphBreak", QT_TRANSLATE_NOOP("QBEditingViewController", "Add paragraph break"), kShift, kReturn},
};

// Does not check the tag, which has to be 1 to 20: tag 1 writes index 0 and tag 20 index 19, but
// tag 0 would turn into a huge unsigned index.
void set(EditingOptions& o, int tag, bool enabled) { o.enabled[static_cast<size_t>(tag - 1)] = enabled; }

// The empty test comes first because back() may not be called on an empty string.
bool endsWithAnyOf(const QString& text, const QString& marks) { return !text.isEmpty() && marks.contains(text.back()); }

}  // namespace

bool isImageButton(int tag) {
  return tag == kEdit || tag == kJoin || tag == kDeletePunctuation || tag == kDeleteWord || tag == kParagraphBreak;
}

// Works by early returns: whatever has not been switched on when a return is reached stays off.
// The order of the tests therefore matters, from "no editing at all" through "edit button only" to
// the rules for one word and for several.
EditingOptions editingOptions(const EditingFacts& f) {
  EditingOptions o;  // every button off
  const bool editable = f.hasTranscript && !f.isBeforeFirstWord && !f.isViewingOnly && !f.captionEditorPopoverOpen;
  if (!editable) return o;
  if (f.isEditing) {
    // The enabled entry of the edit button stays false here, so a caller has to look at this flag
    // before it applies the array.
    o.editButtonLeftAsIs = true;
    return o;
  }
  set(o, kEdit, true);
  // Only the edit button is left on for an overridden word, because starting an edit there reopens
  // the override instead of editing the text.
  if (f.containsOverriddenWord) return o;

  set(o, kDeleteWord, true);
  set(o, kLowercase, f.canLowercase);
  set(o, kUppercase, f.canUppercaseFirst);
  set(o, kUppercaseAll, f.canUppercaseAll);
  set(o, kDeletePunctuation, f.canDeletePunctuation);
  // Wrapping is offered whatever the words contain and however many are selected.
  for (int tag : {kSingleQuotes, kDoubleQuotes, kParentheses, kSquareBrackets}) set(o, tag, true);

  const bool spanish = qbtext::languageIs(f.language, QStringLiteral("es"));
  if (f.texts.size() == 1) {
    // A mark is offered unless the word already ends with it. "end." switches the period off and
    // leaves comma, semicolon and colon on; "end”" switches semicolon and colon off and leaves
    // comma and period on.
    const QString& text = f.texts.front();
    // Closing quotes and guillemets end a word as a full stop would: no semicolon or colon after them.
    const QString closers = QStringLiteral("’›‹”»«");
    set(o, kComma, !text.endsWith(u','));
    set(o, kHyphen, !text.endsWith(u'—'));
    set(o, kPeriod, !text.endsWith(u'.'));
    set(o, kEllipsis, !text.endsWith(u'…'));
    set(o, kSemicolon, !endsWithAnyOf(text, QStringLiteral(";") + closers));
    set(o, kColon, !endsWithAnyOf(text, QStringLiteral(":") + closers));
    // In Spanish both marks must be present before the button goes off. "¿Qué?" disables it, but
    // "Qué?" leaves it on because the opening mark is still lacking; in other languages "Qué?" is
    // enough to disable it.
    if (spanish) {
      set(o, kQuestionMark, !(text.startsWith(u'¿') && text.endsWith(u'?')));
      set(o, kExclamationMark, !(text.startsWith(u'¡') && text.endsWith(u'!')));
    } else {
      set(o, kQuestionMark, !text.endsWith(u'?'));
      set(o, kExclamationMark, !text.endsWith(u'!'));
    }
    set(o, kJoin, false);
    set(o, kParagraphBreak, true);
    // Tells the caller that paragraphBreakOn holds an answer. Other paths leave the flag false, so
    // the default there is not mistaken for "no paragraph".
    o.paragraphBreakStateSet = true;
    o.paragraphBreakOn = f.firstWordBeginsParagraph;
    return o;
  }

  // Hyphen and join need exactly two words. The single-mark buttons, from semicolon to ellipsis,
  // and the paragraph button are not touched on this path and stay off.
  const bool pair = f.texts.size() == 2;
  set(o, kHyphen, pair);
  set(o, kJoin, pair);
  // The marks enclose the whole selection, so the first word is tested for the opening mark and
  // the last for the closing one: "¿Cómo" with "estás?" disables the button, "¿Cómo" with "estás"
  // does not. value(0) gives an empty string for an empty list.
  if (spanish) {
    const QString first = f.texts.value(0);
    const QString last = f.texts.isEmpty() ? QString() : f.texts.back();
    set(o, kQuestionMark, !(first.startsWith(u'¿') && last.endsWith(u'?')));
    set(o, kExclamationMark, !(first.startsWith(u'¡') && last.endsWith(u'!')));
  }
  return o;
}

ToolTipEntry buttonToolTip(int tag) {
  if (tag < 1 || tag > kButtonCount) return {};
  return kToolTips[tag - 1];
}

// The shortcut changes along with the text: Shift with Return adds the break, Shift with Delete
// removes it.
ToolTipEntry paragraphBreakToolTip(bool wordBeginsParagraph) {
  if (!wordBeginsParagraph) return kToolTips[kParagraphBreak - 1];
  return {"buttonParagraphBreak", QT_TRANSLATE_NOOP("QBEditingViewController", "Delete paragraph break"), kShift,
          kDelete};
}

// Makes two separate choices, one for the quote buttons and one for the question mark, exclamation
// mark and hyphen. Spanish counts in both: it takes the curly quotes in the first and its own
// titles and frames in the second.
PanelLanguage panelLanguage(const QString& language, bool fileIsEnglish) {
  PanelLanguage p;
  const auto is = [&](const char* code) { return qbtext::languageIs(language, QLatin1String(code)); };
  const ToolTipEntry singleQuotes = kToolTips[kSingleQuotes - 1];
  const ToolTipEntry doubleQuotes = kToolTips[kDoubleQuotes - 1];
  const ToolTipEntry singleGuillemets = {"buttonSingleQuotes",
                                         QT_TRANSLATE_NOOP("QBEditingViewController", "Wrap in single guillemets"), 0,
                                         u'\''};
  const ToolTipEntry doubleGuillemets = {"buttonDoubleQuotes",
                                         QT_TRANSLATE_NOOP("QBEditingViewController", "Wrap in double guillemets"), 0,
                                         u'"'};
  // fileIsEnglish is enough by itself, whatever the language code says. A language in neither
  // group leaves quotesChosen false and the quote titles empty, so a caller has to test the flag
  // or it would blank the buttons.
  if (fileIsEnglish || is("nl") || is("it") || is("pt") || is("es") || is("da") || is("sv")) {
    p.quotesChosen = true;
    p.singleQuotesTitle = QStringLiteral("‘ ’");
    p.doubleQuotesTitle = QStringLiteral("“ ”");
    p.singleQuotesToolTip = singleQuotes;
    p.doubleQuotesToolTip = doubleQuotes;
  } else if (is("fr") || is("de")) {
    // Guillemets are set apart by a thin space; German points them inwards.
    const bool french = is("fr");
    p.quotesChosen = true;
    p.singleQuotesTitle = french ? QStringLiteral("‹\u2009›") : QStringLiteral("›\u2009‹");
    p.doubleQuotesTitle = french ? QStringLiteral("«\u2009»") : QStringLiteral("»\u2009«");
    p.singleQuotesToolTip = singleGuillemets;
    p.doubleQuotesToolTip = doubleGuillemets;
  }

  p.spanish = is("es");
  if (p.spanish) {
    p.questionMarkTitle = QStringLiteral("¿ ?");
    p.exclamationMarkTitle = QStringLiteral("¡ !");
    p.questionMarkToolTip = {"buttonQuestionMark", QT_TRANSLATE_NOOP("QBEditingViewController", "Wrap in question marks"),
                             0, u'?'};
    p.exclamationMarkToolTip = {"buttonExclamationMark",
                                QT_TRANSLATE_NOOP("QBEditingViewController", "Wrap in exclamation marks"), 0, u'!'};
    // Spanish stacks the two wider titles in one column at x 307: the lower frame ends at 15 + 26
    // = 41, below the upper one at 49. The hyphen then moves up to (261, 49), the place the
    // question mark has in other languages.
    p.questionMarkFrame = QRect(307, 15, 26, 26);
    p.exclamationMarkFrame = QRect(307, 49, 26, 26);
    p.hyphenFrame = QRect(261, 49, 26, 26);
  } else {
    p.questionMarkTitle = QStringLiteral("?");
    p.exclamationMarkTitle = QStringLiteral("!");
    p.questionMarkToolTip = kToolTips[kQuestionMark - 1];
    p.exclamationMarkToolTip = kToolTips[kExclamationMark - 1];
    p.questionMarkFrame = QRect(261, 49, 26, 26);
    p.exclamationMarkFrame = QRect(295, 49, 26, 26);
    p.hyphenFrame = QRect(295, 15, 26, 26);
  }
  return p;
}

// Compares the exact title, inner space included, so a changed bracket title has to be changed
// here too or it falls back to the common offset.
double titleOffsetY(const QString& title) {
  return title == QLatin1String("( )") || title == QLatin1String("[ ]") ? -1.5 : -0.5;
}

}  // namespace editingpanel
