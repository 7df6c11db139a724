/*
 * Pins down the constant tables that the program starts with: registered settings, built-in
 * caption templates, language lists, start words and speaker colours. Expected values are written
 * out by hand, so a change to a table has to be repeated here on purpose. The settings tests also
 * load the registered values into a UserDefaults object and run the migration of the old speaker
 * detection key against it. Several tables depend on each other through a shared index or language
 * code, and the tests check those links as well as the contents.
 */
#include "state/DefaultsKeys.h"
#include "state/LaunchTables.h"
#include "model/QBCaptionTemplate.h"
#include "platform/system/UserDefaults.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QSet>
#include <QTemporaryDir>

namespace {

// The type is listed beside the value because QVariant can call two numbers equal although one is
// stored as an int and the other as a qint64. Comparing values alone would let a changed type
// through.
struct DefaultCase {
  const char* key;
  QMetaType::Type type;
  QVariant value;
};

TEST(RegisteredDefaults, AreExactlyTheThirtyFourKeysWithTheirTypesAndValues) {
  const std::vector<DefaultCase> expected = {
      {"AppleHighlightColor", QMetaType::QString, QStringLiteral("0.84 0.84 0.84")},
      {"NSInitialToolTipDelay", QMetaType::LongLong, qint64(500)},
      {"QBAutoPlayAfterEditing", QMetaType::Bool, true},
      {"QBAutoPreviewAfterAnimationChange", QMetaType::Bool, true},
      {"QBBetaLegacyFilesMigrationComplete", QMetaType::Bool, false},
      {"QBCaptionsDefaultType", QMetaType::QString, QStringLiteral("open")},
      {"QBCaptionsDefaultOpenTemplateUUID", QMetaType::QString, QStringLiteral("open-social-bro")},
      {"QBCaptionsInitialTemplateUUID", QMetaType::QString, QStringLiteral("built-in-web-landscape")},
      {"QBCaptionsLyricsFormat", QMetaType::QString, QStringLiteral("singleItalic")},
      {"QBCaptionsSpeakerMode", QMetaType::QString, QStringLiteral("none")},
      {"QBCustomWordsAddAccount", QMetaType::Bool, false},
      {"QBCustomWordsAddFile", QMetaType::Bool, true},
      {"QBCustomWordsViewAccount", QMetaType::Bool, false},
      {"QBCustomWordsViewFile", QMetaType::Bool, true},
      {"QBDefaultDiarization", QMetaType::LongLong, qint64(1)},
      {"QBDefaultLanguage", QMetaType::QString, QStringLiteral("en-US")},
      {"QBDefaultViewingMode", QMetaType::LongLong, qint64(3)},
      {"QBExportFCPXFavoriteRangesOnly", QMetaType::Bool, false},
      {"QBExportFCPXKeywordType", QMetaType::QString, QStringLiteral("auto")},
      {"QBExportPDFAndPrintWords", QMetaType::QString, QStringLiteral("clean")},
      {"QBExportPlainTextTimestamps", QMetaType::QString, QStringLiteral("changeOfSpeaker")},
      {"QBExportPlainTextWords", QMetaType::QString, QStringLiteral("clean")},
      {"QBExportSubRipTimestampSource", QMetaType::QString, QStringLiteral("absolute")},
      {"QBExportSubRipIncludeStyling", QMetaType::Bool, false},
      {"QBLastRatingReviewRequest", QMetaType::QDateTime, QDateTime::fromSecsSinceEpoch(0, Qt::UTC)},
      {"QBPlaybackRate", QMetaType::LongLong, qint64(100)},
      {"QBRememberMe", QMetaType::Bool, true},
      {"QBRemoveProfanities", QMetaType::Bool, false},
      {"QBRightPanelTabViewV4", QMetaType::LongLong, qint64(0)},
      {"QBShowEditingControls", QMetaType::Bool, true},
      {"QBShowMissingMediaWarning", QMetaType::Bool, true},
      {"QBShowNavigationControls", QMetaType::Bool, true},
      {"QBTextSizeDisplay", QMetaType::LongLong, qint64(14)},
      {"QBTextSizeExport", QMetaType::LongLong, qint64(12)},
  };
  const QVariantMap registered = LaunchTables::registeredDefaults();
  // Equal sizes plus a lookup of each expected key prove that the two sets match. An extra
  // registered key fails here, and a missing one fails in the loop.
  ASSERT_EQ(registered.size(), 34);
  ASSERT_EQ(expected.size(), 34u);
  for (const DefaultCase& entry : expected) {
    SCOPED_TRACE(entry.key);
    ASSERT_TRUE(registered.contains(entry.key));
    const QVariant value = registered.value(entry.key);
    EXPECT_EQ(value.typeId(), int(entry.type));
    EXPECT_EQ(value, entry.value);
  }
  // The old key has no registered value, so it can only be found where a settings file really
  // holds it.
  EXPECT_FALSE(registered.contains(DefaultsKeys::QBDefaultIdentifySpeakers));
}

// Gives each test a settings object with the registered values loaded and nothing stored. The
// directory is declared first so that it outlives the settings object that uses a file in it.
class DefaultsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    defaults_ = std::make_unique<UserDefaults>(dir_.filePath("settings.ini"));
    defaults_->registerDefaults(LaunchTables::registeredDefaults());
  }
  QTemporaryDir dir_;
  std::unique_ptr<UserDefaults> defaults_;
};

// Registered values answer reads but do not count as stored, which is why the size reads as 14
// while hasOwnValue() is false. With no old key present, the migration returns false and leaves
// the new key unwritten.
TEST_F(DefaultsFixture, FirstLaunchReadsRegisteredValuesAndWritesNothing) {
  EXPECT_EQ(defaults_->stringForKey(DefaultsKeys::QBDefaultLanguage), "en-US");
  EXPECT_EQ(defaults_->integerForKey(DefaultsKeys::QBTextSizeDisplay), 14);
  EXPECT_FALSE(defaults_->hasOwnValue(DefaultsKeys::QBTextSizeDisplay));
  EXPECT_FALSE(LaunchTables::migrateLegacySpeakerDetection(*defaults_));
  EXPECT_FALSE(defaults_->hasOwnValue(DefaultsKeys::QBDefaultDiarization));
}

struct MigrationCase {
  const char* name;
  QVariant legacy;               // stored QBDefaultIdentifySpeakers
  std::optional<qint64> stored;  // stored QBDefaultDiarization before
  // The value that the new key must hold after the migration, whatever was stored in it before.
  qint64 expected;
};

// The old answer wins over a value already stored under the new key: with a stored 1 and an old
// "no", the result is 0. The registered value is 1, so a 0 read back must have been written by the
// migration.
TEST_F(DefaultsFixture, LegacySpeakerDetectionMigratesOnceAndReplacesTheNewKey) {
  const std::vector<MigrationCase> cases = {
      {"no", false, std::nullopt, 0},
      {"yes over a stored 0", true, 0, 1},
      {"no over a stored 1", false, 1, 0},
      {"yes", true, std::nullopt, 1},
  };
  for (const MigrationCase& entry : cases) {
    SCOPED_TRACE(entry.name);
    // All cases share one settings object. Without this removal, a case that wants no stored value
    // would start with the result of the case before it.
    defaults_->removeObject(DefaultsKeys::QBDefaultDiarization);
    if (entry.stored) defaults_->setInteger(DefaultsKeys::QBDefaultDiarization, *entry.stored);
    defaults_->setObject(DefaultsKeys::QBDefaultIdentifySpeakers, entry.legacy);
    EXPECT_TRUE(LaunchTables::migrateLegacySpeakerDetection(*defaults_));
    EXPECT_EQ(defaults_->integerForKey(DefaultsKeys::QBDefaultDiarization), entry.expected);
    // Removing the old key is what makes the migration happen once: the next run finds nothing to
    // convert and returns false, so a later choice by the user is not overwritten.
    EXPECT_FALSE(defaults_->hasOwnValue(DefaultsKeys::QBDefaultIdentifySpeakers));
    // A second launch changes nothing further.
    EXPECT_FALSE(LaunchTables::migrateLegacySpeakerDetection(*defaults_));
    EXPECT_EQ(defaults_->integerForKey(DefaultsKeys::QBDefaultDiarization), entry.expected);
  }
}

// Order is part of the check, since templates are compared with the rows by position. Only the
// uuid, name, characters per line and line count differ between presets; the timing and reading
// speed limits are the same for all seven.
TEST(BuiltInCaptionTemplates, AreTheSevenPresetsInOrder) {
  struct Row {
    const char* uuid;
    const char* name;
    qint64 perLine;
    qint64 lines;
  };
  const std::vector<Row> rows = {
      {"built-in-web-landscape-1-line", "Web Landscape (1 Line)", 42, 1},
      {"built-in-web-landscape-2-lines", "Web Landscape (2 Lines)", 42, 2},
      {"built-in-web-square-1-line", "Web Square (1 Line)", 32, 1},
      {"built-in-web-square-2-lines", "Web Square (2 Lines)", 32, 2},
      {"built-in-web-portrait-1-line", "Web Portrait (1 Line)", 20, 1},
      {"built-in-web-portrait-2-lines", "Web Portrait (2 Lines)", 20, 2},
      {"built-in-web-portrait-3-lines", "Web Portrait (3 Lines)", 20, 3},
  };
  const auto templates = LaunchTables::makeBuiltInCaptionTemplates();
  // Stops the test on a size mismatch, because the loop uses one index for both lists.
  ASSERT_EQ(templates.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].uuid);
    const QBCaptionTemplate& t = *templates[i];
    EXPECT_EQ(t.uuid(), rows[i].uuid);
    EXPECT_EQ(t.name(), rows[i].name);
    EXPECT_TRUE(t.isBuiltIn());
    EXPECT_EQ(t.maxCharactersPerLine(), rows[i].perLine);
    EXPECT_EQ(t.maxLinesPerPage(), rows[i].lines);
    EXPECT_EQ(t.maxCaptionDurationSeconds(), 7.0);
    // This is an exact comparison of doubles. It holds as long as the table stores the same
    // literal; a value worked out from frames could differ in the last digits and fail.
    EXPECT_EQ(t.minCaptionDurationSeconds(), 0.833);
    EXPECT_EQ(t.targetHoldSecondsAfterSpeechEnd(), 0.5);
    EXPECT_EQ(t.minGapFrames(), 2);
    EXPECT_EQ(t.shotChangeBoundaryFrames(), 12);
    EXPECT_EQ(t.maxCharactersPerSecond(), 20);
    EXPECT_EQ(t.maxWordsPerMinute(), 0);
    EXPECT_TRUE(t.cpsIncludesSpacesAndPunctuation());
    // The registered initial template uuid names none of them.
    EXPECT_NE(t.uuid(), LaunchTables::registeredDefaults().value(DefaultsKeys::QBCaptionsInitialTemplateUUID).toString());
  }
}

// The four lists are joined only by position, so adding or moving a language means making the same
// change in each of them.
TEST(LanguageTables, AreElevenParallelEntries) {
  const QStringList codes{"da", "nl", "en-AU", "en-GB", "en-US", "fr", "de", "it", "pt", "es", "sv"};
  EXPECT_EQ(LaunchTables::availableLanguagesCodes(), codes);
  // The sizes are asserted before the rows are read, because at() must not be given an index
  // outside the list and the rows go up to 10.
  ASSERT_EQ(LaunchTables::availableLanguagesLabels().size(), 11);
  ASSERT_EQ(LaunchTables::availableLanguagesNewSpeakerNames().size(), 11);
  ASSERT_EQ(LaunchTables::availableLanguagesLyricsNames().size(), 11);
  struct Row {
    int index;
    const char* label;
    const char* speaker;
    const char* lyrics;
  };
  for (const Row& row : std::vector<Row>{{0, "Danish", "Ny taler", "Sangtekst"},
                                         {1, "Dutch", "Nieuwe spreker", "Songtekst"},
                                         {4, "English (North American)", "New Speaker", "Lyrics"},
                                         {5, "French", "Nouvel interlocuteur", "Paroles"},
                                         {6, "German", "Neuer Sprecher", "Liedtext"},
                                         {7, "Italian", "Nuovo interlocutore", "Testo"},
                                         {8, "Portuguese", "Novo locutor", "Letra"},
                                         {9, "Spanish", "Nuevo hablante", "Letra"},
                                         {10, "Swedish", "Ny talare", "Sångtext"}}) {
    SCOPED_TRACE(row.label);
    // The texts are decoded as UTF-8 since some contain letters outside ASCII, as in "Sångtext".
    EXPECT_EQ(LaunchTables::availableLanguagesLabels().at(row.index), QString::fromUtf8(row.label));
    EXPECT_EQ(LaunchTables::availableLanguagesNewSpeakerNames().at(row.index), QString::fromUtf8(row.speaker));
    EXPECT_EQ(LaunchTables::availableLanguagesLyricsNames().at(row.index), QString::fromUtf8(row.lyrics));
  }
}

// Guards the long word lists against words lost or added by accident. A failure gives the language
// code, and the count that differs tells which list changed.
TEST(StartWords, CountsPerLanguage) {
  struct Row {
    const char* code;
    int strong;
    // Words in the full list beyond the strong ones. For Danish the full list has 27 + 101 = 128
    // words.
    int further;
    int units;
  };
  const std::vector<Row> rows = {{"da", 27, 101, 15}, {"nl", 34, 56, 14},  {"en-US", 113, 27, 87},
                                 {"fr", 55, 27, 12},  {"de", 31, 70, 15},  {"it", 45, 80, 16},
                                 {"pt", 55, 66, 10},  {"es", 41, 67, 12},  {"sv", 21, 104, 13}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    EXPECT_EQ(LaunchTables::startWordsStrong().value(row.code).size(), row.strong);
    EXPECT_EQ(LaunchTables::startWords().value(row.code).size(), row.strong + row.further);
    EXPECT_EQ(LaunchTables::startWordsUnitOpeners().value(row.code).size(), row.units);
  }
  // The tables are returned by reference, so the loop can point at them without copying.
  for (const auto* table : {&LaunchTables::startWords(), &LaunchTables::startWordsStrong(),
                            &LaunchTables::startWordsUnitOpeners()}) {
    // The nine languages counted above plus en-AU and en-GB make eleven. Those two must equal
    // en-US, so an edit to the American list has to reach all three.
    EXPECT_EQ(table->size(), 11);
    EXPECT_EQ(table->value("en-AU"), table->value("en-US"));
    EXPECT_EQ(table->value("en-GB"), table->value("en-US"));
    // Asks contains() because value() would return an empty list for a missing code, which looks
    // the same as a language with no words.
    EXPECT_FALSE(table->contains("ja"));
  }
}

// Checks how the three lists relate in each language: the full list starts with the strong words
// in the same order, the further words follow, and the unit openers are drawn from the strong
// words.
TEST(StartWords, UnitOpenersAreStrongAndStrongAndFurtherAreDisjoint) {
  for (const QString& code : LaunchTables::availableLanguagesCodes()) {
    SCOPED_TRACE(code.toStdString());
    const QStringList strong = LaunchTables::startWordsStrong().value(code);
    const QStringList all = LaunchTables::startWords().value(code);
    // All = strong followed by further.
    ASSERT_GE(all.size(), strong.size());
    EXPECT_EQ(all.mid(0, strong.size()), strong);
    // Strong and further words are compared in lower case, so "The" in one part and "the" in the
    // other would count as an overlap. The duplicate check at the end of the loop compares exact
    // spelling instead.
    QSet<QString> strongLower;
    for (const QString& word : strong) strongLower.insert(word.toLower());
    for (const QString& word : all.mid(strong.size())) EXPECT_FALSE(strongLower.contains(word.toLower())) << word.toStdString();
    for (const QString& word : LaunchTables::startWordsUnitOpeners().value(code)) {
      // This match is case-sensitive, so a unit opener must be spelled exactly as it is in the
      // strong list.
      EXPECT_TRUE(strong.contains(word)) << word.toStdString();
    }
    // No word twice in a list.
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), all.size());
  }
}

// Transcripts can contain the straight apostrophe or the curly one, U+2019, and the two are
// different characters in a plain comparison. A word spelled with the straight form therefore
// needs its curly twin in the list.
TEST(StartWords, ApostropheWordsArePresentWithBothApostrophes) {
  const QStringList english = LaunchTables::startWordsStrong().value("en-US");
  EXPECT_TRUE(english.contains(QStringLiteral("can't")));
  EXPECT_TRUE(english.contains(QString::fromUtf8("can\u2019t")));
  EXPECT_TRUE(english.contains(QStringLiteral("I")));
  const QStringList dutch = LaunchTables::startWordsStrong().value("nl");
  EXPECT_TRUE(dutch.contains(QStringLiteral("'s")));
  EXPECT_TRUE(dutch.contains(QString::fromUtf8("\u2019s")));
  EXPECT_TRUE(dutch.contains(QString::fromUtf8("zo\u2019n")));
  for (const QString& code : LaunchTables::availableLanguagesCodes()) {
    for (const QString& word : LaunchTables::startWords().value(code)) {
      // Words without a straight apostrophe have no twin to look for and are skipped.
      if (!word.contains(QLatin1Char('\''))) continue;
      // replace() edits the string in place, so it works on a copy of the word. For "can't" the
      // copy becomes the form with U+2019, which must be in the same language's list.
      EXPECT_TRUE(LaunchTables::startWords().value(code).contains(QString(word).replace('\'', QChar(0x2019))))
          << word.toStdString();
    }
  }
}

// Colour names are lookup keys and must match letter for letter. at() throws for an unknown name,
// so a renamed colour fails the test instead of quietly adding an entry.
TEST(SpeakerPalette, HasTheNineNamedColours) {
  const auto palette = LaunchTables::makeSpeakerColorPalette();
  ASSERT_EQ(palette.size(), 9u);
  EXPECT_EQ(palette.at("purple"), colorWith255sRGB(115, 67, 191, 1));
  EXPECT_EQ(palette.at("fuschia"), colorWith255sRGB(170, 50, 120, 1));
  EXPECT_EQ(palette.at("lime"), colorWith255sRGB(155, 186, 21, 1));
}

}  // namespace
