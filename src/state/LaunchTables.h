#pragma once

#include "model/QBColor.h"
#include "model/QBModelFwd.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <array>
#include <map>
#include <vector>

class UserDefaults;

// The fixed tables the application sets up before its window exists: the registered user defaults,
// the transcription languages, the caption line-break start words, the built-in closed-caption
// templates, the speaker palette and the editor keyword types.
class AppState;

namespace LaunchTables {

// The 34 registered defaults: the values returned while the user has stored none.
QVariantMap registeredDefaults();

// Older versions stored the speaker-detection choice as a Boolean under QBDefaultIdentifySpeakers.
// When that key holds a value, its truth becomes the integer QBDefaultDiarization (1 or 0),
// replacing what that key held, and the legacy key is removed. Returns whether it migrated.
bool migrateLegacySpeakerDetection(UserDefaults& defaults);

// Four parallel tables of the eleven transcription languages; index i is one language.
const QStringList& availableLanguagesCodes();
const QStringList& availableLanguagesLabels();
const QStringList& availableLanguagesNewSpeakerNames();
const QStringList& availableLanguagesLyricsNames();

// Language code -> words. The three English codes share one set of lists; a code outside the
// eleven has no entry. Words spelled with an apostrophe are present with both U+0027 and U+2019.
using StartWordTable = QHash<QString, QStringList>;
const StartWordTable& startWords();             // strong words followed by the further ones
const StartWordTable& startWordsStrong();
const StartWordTable& startWordsUnitOpeners();  // a subset of the strong words

// The seven built-in closed-caption templates, in menu order. They differ only in the two limits
// listed; the rest are shared.
struct BuiltInTemplate {
  const char* uuid;
  const char* name;
  qint64 maxCharactersPerLine;
  qint64 maxLinesPerPage;
};
const std::array<BuiltInTemplate, 7>& builtInCaptionTemplateTable();
// New template records of the table, each built in, in table order.
std::vector<QBCaptionTemplatePtr> makeBuiltInCaptionTemplates();
inline constexpr double kBuiltInMaxCaptionDurationSeconds = 7.0;
inline constexpr double kBuiltInMinCaptionDurationSeconds = 0.833;
inline constexpr double kBuiltInTargetHoldSecondsAfterSpeechEnd = 0.5;
inline constexpr qint64 kBuiltInMinGapFrames = 2;
inline constexpr qint64 kBuiltInShotChangeBoundaryFrames = 12;
inline constexpr qint64 kBuiltInMaxCharactersPerSecond = 20;
inline constexpr qint64 kBuiltInMaxWordsPerMinute = 0;
inline constexpr bool kBuiltInCpsIncludesSpacesAndPunctuation = true;

// The nine speaker colours; speaker records store the name, never the colour.
struct PaletteColor {
  const char* name;
  int red;
  int green;
  int blue;
};
const std::array<PaletteColor, 9>& speakerColorPaletteTable();
std::map<QString, QBColor> makeSpeakerColorPalette();

// The text colours of the transcript.
struct TextColors {
  QBColor brandColor;
  QBColor defaultTextColor;
  QBColor dimmedTextColor;
  QBColor editingTextColor;
  QBColor strikethroughTextColor;
  QBColor overriddenWordTintColor;
};
TextColors textColors();
// Puts the text colours into the state, as the application does at launch.
void applyTextColors(AppState& state);

// Keyword types of the editor export and their labels, same order.
const QStringList& exportFCPXKeywordTypeCodes();
QStringList exportFCPXKeywordTypeLabels();  // translated

// The instructions shown in place of the import controls while the account is unverified.
QString unverifiedAccountMessage();  // translated

}  // namespace LaunchTables
