#pragma once

#include "widgets/ToolTips.h"

#include <QRect>
#include <QString>
#include <QStringList>

#include <array>

// What the editing panel shows, decided without its widgets: which of its twenty buttons are
// enabled for the selection and the editing state, and the titles, tool tips and places that
// follow the open file's language.
namespace editingpanel {

// The buttons' tags, in the panel's order.
enum Tag : int {
  kEdit = 1,
  kLowercase,
  kUppercase,
  kUppercaseAll,
  kJoin,
  kDeletePunctuation,
  kDeleteWord,
  kSemicolon,
  kColon,
  kQuestionMark,
  kExclamationMark,
  kComma,
  kPeriod,
  kEllipsis,
  kHyphen,
  kSingleQuotes,
  kDoubleQuotes,
  kParentheses,
  kSquareBrackets,
  kParagraphBreak,
};
constexpr int kButtonCount = 20;

// The five buttons with an image (dimmed when disabled); the other fifteen have text titles.
bool isImageButton(int tag);

// Everything the enabling depends on.
struct EditingFacts {
  bool hasTranscript = false;  // a file is open and has a transcript
  bool isBeforeFirstWord = false;
  bool isViewingOnly = false;
  bool captionEditorPopoverOpen = false;
  bool isEditing = false;
  bool containsOverriddenWord = false;  // a selected word lies under a caption words override
  QString language;                     // the open file's language code
  QStringList texts;                    // the selected words' texts, in order
  bool firstWordBeginsParagraph = false;
  // What the word commands answer for the selection.
  bool canLowercase = false;
  bool canUppercaseFirst = false;
  bool canUppercaseAll = false;
  bool canDeletePunctuation = false;
};

struct EditingOptions {
  std::array<bool, kButtonCount> enabled{};  // by tag - 1
  // A typed edit runs: the edit button keeps whatever state it has.
  bool editButtonLeftAsIs = false;
  // Set with a single selected word: the paragraph button's on/off state.
  bool paragraphBreakStateSet = false;
  bool paragraphBreakOn = false;

  bool isEnabled(int tag) const { return tag >= 1 && tag <= kButtonCount && enabled[static_cast<size_t>(tag - 1)]; }
};

EditingOptions editingOptions(const EditingFacts& facts);

// The tool tip a button gets from the language step (tags 1–9, 12–15, 18–20; the others depend on
// the language). The paragraph button's names the removal while its word begins a paragraph.
ToolTipEntry buttonToolTip(int tag);
ToolTipEntry paragraphBreakToolTip(bool wordBeginsParagraph);

// The titles, tool tips and frames that follow the open file's language.
struct PanelLanguage {
  // Whether the quote buttons change; when false they keep what they show.
  bool quotesChosen = false;
  QString singleQuotesTitle;
  QString doubleQuotesTitle;
  ToolTipEntry singleQuotesToolTip{};
  ToolTipEntry doubleQuotesToolTip{};

  bool spanish = false;
  QString questionMarkTitle;
  QString exclamationMarkTitle;
  ToolTipEntry questionMarkToolTip{};
  ToolTipEntry exclamationMarkToolTip{};
  // Frames of 26 by 26 on the panel's two rows, y measured up from the panel's bottom edge.
  QRect questionMarkFrame;
  QRect exclamationMarkFrame;
  QRect hyphenFrame;
};

// `fileIsEnglish` is the word commands' answer for the open file; `language` is empty without one.
PanelLanguage panelLanguage(const QString& language, bool fileIsEnglish);

// Where a text button's title is drawn, in the button's coordinates: the bracket titles sit a
// point higher so their marks look centred.
double titleOffsetY(const QString& title);

}  // namespace editingpanel
