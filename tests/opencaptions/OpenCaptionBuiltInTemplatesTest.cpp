/*
 * Checks the built-in caption templates from the table they are made from to the lookups that hand
 * them out. The table is first held against the default template's stored form, then each template
 * against its table entry, so that a built-in is exactly the default plus its listed changes.
 * Further tests require new objects on every request, exact UUID matching, and named operations
 * that agree with the list. The last group covers the default template and saved templates, where
 * built-ins take precedence and a failed lookup falls back to Social Bro.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "TemplateTestSupport.h"
#include "opencaptions/OpenCaptionTemplateLookup.h"
#include "opencaptions/QBOpenCaptionTemplate.h"

namespace {

// The built-in table the templates are made from, in the order of the template browser. The
// values themselves are checked against the style by the tests below and spot-checked by hand in
// SocialBroAndBasicLinesAsRead.
const QList<QBOpenCaptionTemplate::BuiltInEntry>& expectedBuiltIns() { return QBOpenCaptionTemplate::builtInTable(); }

// The kind of a stored value: a whole or fractional number is one kind, as the reader takes both.
QString valueKind(const QVariant& value) {
  // The kinds are compared between table and default, where one side may hold an integer and the
  // other a double for the same property. Treating those as different would reject valid entries.
  switch (value.typeId()) {
    case QMetaType::Bool:
      return QStringLiteral("bool");
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
      return QStringLiteral("number");
    case QMetaType::QString:
      return QStringLiteral("text");
    default:
      // Other types are compared by their Qt type name, so only identical types match.
      return QString::fromLatin1(value.metaType().name());
  }
}

TEST(OpenCaptionBuiltInTemplates, TheTableListsTwentyFourDistinctTemplatesInStoredKeysAndTypes) {
  // The default template's stored form serves as the schema: it supplies the known keys and the
  // kind of value each one takes.
  const auto defaults = QBOpenCaptionTemplate().serializedDictionary();
  ASSERT_EQ(expectedBuiltIns().size(), 24);
  QSet<QString> uuids;
  QSet<QString> names;
  for (const auto& entry : expectedBuiltIns()) {
    SCOPED_TRACE(entry.uuid.toStdString());
    EXPECT_TRUE(entry.uuid.startsWith(QLatin1String("open-")));
    EXPECT_FALSE(entry.englishName.isEmpty());
    EXPECT_FALSE(entry.changed.isEmpty());
    uuids.insert(entry.uuid);
    names.insert(entry.englishName);
    // A misspelt key or a value of the wrong kind would be dropped silently when read.
    for (auto it = entry.changed.begin(); it != entry.changed.end(); ++it) {
      // Stops here, because the two checks below would otherwise compare with the invalid value
      // returned for a missing key.
      ASSERT_TRUE(defaults.contains(it.key())) << it.key().toStdString();
      EXPECT_EQ(valueKind(it.value()), valueKind(defaults.value(it.key()))) << it.key().toStdString();
      // An entry equal to the default would change nothing, and the test for exactly the listed
      // keys would then find it missing from the differences.
      EXPECT_NE(it.value(), defaults.value(it.key())) << it.key().toStdString();
    }
  }
  // Sets drop duplicates, so a full count of 24 means that no UUID or name occurs twice.
  EXPECT_EQ(uuids.size(), 24);
  EXPECT_EQ(names.size(), 24);
}

TEST(OpenCaptionBuiltInTemplates, TwentyFourInBrowserOrderWithUUIDsAndNames) {
  const auto templates = QBOpenCaptionTemplate::builtInTemplates();
  // Both lengths are checked before the loop uses one index for both lists.
  ASSERT_EQ(templates.size(), 24);
  ASSERT_EQ(expectedBuiltIns().size(), 24);
  for (int i = 0; i < templates.size(); ++i) {
    EXPECT_EQ(templates[i]->uuid(), expectedBuiltIns()[i].uuid) << i;
    EXPECT_EQ(templates[i]->name(), expectedBuiltIns()[i].englishName) << i;
  }
  // The loop compares the templates with the table they come from; the literals here pin the two
  // ends of the order independently.
  EXPECT_EQ(templates.first()->uuid(), QStringLiteral("open-social-bro"));
  EXPECT_EQ(templates.last()->name(), QStringLiteral("Basic Words"));
}

TEST(OpenCaptionBuiltInTemplates, EachDiffersFromTheDefaultInExactlyItsListedKeys) {
  const auto defaults = QBOpenCaptionTemplate().serializedDictionary();
  const auto templates = QBOpenCaptionTemplate::builtInTemplates();
  for (int i = 0; i < templates.size(); ++i) {
    const auto& expected = expectedBuiltIns()[i];
    SCOPED_TRACE(expected.uuid.toStdString());
    const auto written = templates[i]->serializedDictionary();
    // Equal key lists are needed first: the loop below walks the default's keys and would not
    // notice an extra one in the template.
    ASSERT_EQ(written.keys(), defaults.keys());
    QStringList differing;
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
      if (written.value(it.key()) != it.value()) differing << it.key();
    QStringList listed = expected.changed.keys();
    // Both lists are sorted so that only their contents matter, not the order in which either was
    // filled.
    differing.sort();
    listed.sort();
    // Works in both directions: an unlisted difference and a listed key without effect both fail.
    EXPECT_EQ(differing, listed);
    for (auto it = expected.changed.begin(); it != expected.changed.end(); ++it)
      EXPECT_EQ(written.value(it.key()), it.value()) << it.key().toStdString();
    // Reading the written form changes nothing: no unit is raised in any built-in.
    EXPECT_EQ(QBOpenCaptionTemplate::templateFromDictionary(written)->serializedDictionary(), written);
  }
}

TEST(OpenCaptionBuiltInTemplates, EveryRequestMakesNewTemplates) {
  // Both lists stay alive through the loop, so different addresses really mean different objects
  // and not reused memory.
  const auto first = QBOpenCaptionTemplate::builtInTemplates();
  const auto second = QBOpenCaptionTemplate::builtInTemplates();
  QSet<const QBOpenCaptionTemplate*> seen;
  for (int i = 0; i < first.size(); ++i) {
    EXPECT_NE(first[i], second[i]);
    EXPECT_EQ(first[i]->serializedDictionary(), second[i]->serializedDictionary());
    // Catches sharing within one list, which comparing the two lists with each other would miss.
    seen.insert(first[i].get());
  }
  EXPECT_EQ(seen.size(), 24);

  // Changing what one caller got changes nothing for the next one.
  auto social = QBOpenCaptionTemplate::builtInTemplateWithUUID(QStringLiteral("open-social-bro"));
  // Taken before the edits, as the reference for what later callers must still receive.
  const auto untouched = social->serializedDictionary();
  social->setTextSize(0.2);
  social->setName(QStringLiteral("Changed"));
  social->setFaceColor(QBColor{0, 0, 1, 1});
  // Asked for through the named operation this time, and through the full list further down, so
  // that neither route can hand out the changed object.
  auto again = QBOpenCaptionTemplate::socialBroTemplate();
  EXPECT_NE(again, social);
  EXPECT_EQ(again->serializedDictionary(), untouched);
  EXPECT_EQ(again->name(), QStringLiteral("Social Bro"));
  EXPECT_EQ(QBOpenCaptionTemplate::builtInTemplates().first()->serializedDictionary(), untouched);
}

TEST(OpenCaptionBuiltInTemplates, LookupByUUIDIsExact) {
  for (const auto& expected : expectedBuiltIns()) {
    auto found = QBOpenCaptionTemplate::builtInTemplateWithUUID(expected.uuid);
    // A miss would be a null pointer, so the test stops before reading through it.
    ASSERT_TRUE(found) << expected.uuid.toStdString();
    EXPECT_EQ(found->uuid(), expected.uuid);
    EXPECT_EQ(found->name(), expected.englishName);
  }
  auto social = QBOpenCaptionTemplate::builtInTemplateWithUUID(QStringLiteral("open-social-bro"));
  ASSERT_TRUE(social);
  EXPECT_EQ(social->name(), QStringLiteral("Social Bro"));
  auto words = QBOpenCaptionTemplate::builtInTemplateWithUUID(QStringLiteral("open-basic-words"));
  ASSERT_TRUE(words);
  EXPECT_EQ(words->name(), QStringLiteral("Basic Words"));
  // Near misses that must find nothing: other capitals, a null and an empty string, a trailing
  // space, and a UUID no built-in has.
  for (const QString& uuid :
       {QStringLiteral("Open-Social-Bro"), QStringLiteral("OPEN-SOCIAL-BRO"), QString(), QStringLiteral(""),
        QStringLiteral("0123456789ABCDEF0123456789ABCDEF"), QStringLiteral("open-social-bro ")})
    EXPECT_FALSE(QBOpenCaptionTemplate::builtInTemplateWithUUID(uuid)) << uuid.toStdString();
}

TEST(OpenCaptionBuiltInTemplates, NamedOperationsMatchTheList) {
  // Written in browser order, because the loop pairs each operation with the template at the same
  // position in the list.
  const QList<QBOpenCaptionTemplatePtr> named = {
      QBOpenCaptionTemplate::socialBroTemplate(),    QBOpenCaptionTemplate::redRevealTemplate(),
      QBOpenCaptionTemplate::angledBlocksTemplate(), QBOpenCaptionTemplate::simpleBoxTemplate(),
      QBOpenCaptionTemplate::limeTwistTemplate(),    QBOpenCaptionTemplate::goldenGlowTemplate(),
      QBOpenCaptionTemplate::monoZoomTemplate(),     QBOpenCaptionTemplate::retroShadowTemplate(),
      QBOpenCaptionTemplate::reportageTemplate(),    QBOpenCaptionTemplate::pinkPillTemplate(),
      QBOpenCaptionTemplate::freshKaraokeTemplate(), QBOpenCaptionTemplate::blueGlowTemplate(),
      QBOpenCaptionTemplate::waterfallTemplate(),    QBOpenCaptionTemplate::airportTemplate(),
      QBOpenCaptionTemplate::pushLeftTemplate(),     QBOpenCaptionTemplate::iceGlowTemplate(),
      QBOpenCaptionTemplate::scrollDownTemplate(),   QBOpenCaptionTemplate::bananaSplitTemplate(),
      QBOpenCaptionTemplate::dreamyTemplate(),       QBOpenCaptionTemplate::ransomNoteTemplate(),
      QBOpenCaptionTemplate::bumpDownTemplate(),     QBOpenCaptionTemplate::lightboxTemplate(),
      QBOpenCaptionTemplate::basicLinesTemplate(),   QBOpenCaptionTemplate::basicWordsTemplate(),
  };
  const auto list = QBOpenCaptionTemplate::builtInTemplates();
  // Stops on a mismatch, since the loop is bounded by one list but indexes both.
  ASSERT_EQ(named.size(), list.size());
  for (int i = 0; i < list.size(); ++i) {
    EXPECT_EQ(named[i]->uuid(), list[i]->uuid());
    expectSameProperties(*named[i], *list[i]);
  }
}

// Values written out by hand, independent of the table, for one template with many changes and one
// with few.
TEST(OpenCaptionBuiltInTemplates, SocialBroAndBasicLinesAsRead) {
  auto social = QBOpenCaptionTemplate::socialBroTemplate();
  EXPECT_EQ(social->showUnit(), QBOpenCaptionUnitCaption);
  EXPECT_EQ(social->hideUnit(), QBOpenCaptionUnitLine);
  EXPECT_EQ(social->hideFadeMs(), 0);
  EXPECT_FALSE(social->hideFadeLinked());
  EXPECT_EQ(social->showFadeMs(), 67);
  EXPECT_FALSE(social->showFadeLinked());
  // Colour channels are fractions of 255, so 0xCB is 203 / 255, about 0.796. The comparison is
  // exact, so the expected value has to be made by the same division.
  EXPECT_EQ(social->inactiveFaceColor(), (QBColor{0xCB / 255.0, 0xCB / 255.0, 0xCB / 255.0, 1}));
  EXPECT_FALSE(social->inactiveFaceLinked());
  EXPECT_TRUE(social->emphasisFaceLinked());
  EXPECT_DOUBLE_EQ(social->showScaleX(), 0.25);
  EXPECT_DOUBLE_EQ(social->showScaleY(), 0.25);
  EXPECT_TRUE(social->showScaleLinked());
  EXPECT_EQ(social->showCurve(), QBOpenCaptionCurveEase);

  auto lines = QBOpenCaptionTemplate::basicLinesTemplate();
  // Starts from a default template and sets only what should differ, so the comparison at the end
  // also shows that the other compared properties kept their defaults.
  auto expected = QBOpenCaptionTemplate::create();
  expected->setUuid(QStringLiteral("open-basic-lines"));
  expected->setName(QStringLiteral("Basic Lines"));
  expected->setShrinkToFit(true);
  expected->setShadowType(QBOpenCaptionShadowTypeDrop);
  expected->setShadowSize(0.05);
  expected->setShadowSoftness(0.15);
  expected->setShadowDirection(180);
  // The alpha 0xB3 is 179 / 255, about 0.70, which makes a black shadow that is partly
  // see-through.
  expected->setShadowColor(QBColor{0, 0, 0, 0xB3 / 255.0});
  expectSameProperties(*lines, *expected);
}

TEST(OpenCaptionDefaultTemplate, LookupAndDefault) {
  EXPECT_EQ(QBCaptionsDefaultOpenTemplateUUIDRegisteredValue, QStringLiteral("open-social-bro"));

  auto saved = QBOpenCaptionTemplate::create();
  // Contains letters on purpose, so that its lower-case form is a different string for the case
  // check at the end of this test.
  saved->setUuid(QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));
  saved->setName(QStringLiteral("Mine"));
  saved->setTextSize(0.06);
  const QList<QBOpenCaptionTemplatePtr> savedList = {saved};

  // The registered default is Social Bro; a built-in's uuid finds that built-in.
  EXPECT_EQ(
      opencaptions::defaultOpenCaptionTemplate(QBCaptionsDefaultOpenTemplateUUIDRegisteredValue, savedList)->uuid(),
      QStringLiteral("open-social-bro"));
  // The saved list holds no such UUID, so the answer has to come from the built-ins.
  EXPECT_EQ(opencaptions::defaultOpenCaptionTemplate(QStringLiteral("open-reportage"), savedList)->name(),
            QStringLiteral("Reportage"));

  // A saved template is handed out as a copy.
  auto mine = opencaptions::defaultOpenCaptionTemplate(saved->uuid(), savedList);
  ASSERT_TRUE(mine);
  // A separate object with equal properties: editing what the lookup returned must not alter the
  // saved template.
  EXPECT_NE(mine, saved);
  expectSameProperties(*mine, *saved);

  // A default that names a template since deleted, or nothing at all, falls back to Social Bro.
  for (const QString& uuid : {QStringLiteral("DELETEDDELETEDDELETEDDELETED0000"), QString()}) {
    // The fallback is the job of this function alone. The plain lookup checked below returns null
    // for unknown or empty UUIDs, so its callers must handle that themselves.
    auto fallback = opencaptions::defaultOpenCaptionTemplate(uuid, savedList);
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->uuid(), QStringLiteral("open-social-bro"));
  }
  EXPECT_FALSE(opencaptions::openCaptionTemplateWithUUID(QString(), savedList));
  EXPECT_FALSE(opencaptions::openCaptionTemplateWithUUID(QStringLiteral("nothing"), savedList));
  EXPECT_FALSE(opencaptions::openCaptionTemplateWithUUID(saved->uuid().toLower(), savedList));
}

TEST(OpenCaptionDefaultTemplate, NameLookupAgreesWithTheFullLookup) {
  auto saved = QBOpenCaptionTemplate::create();
  saved->setUuid(QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));
  saved->setName(QStringLiteral("Mine"));
  auto savedWithBuiltInUUID = QBOpenCaptionTemplate::create();  // a built-in's uuid wins over a saved one
  savedWithBuiltInUUID->setUuid(QStringLiteral("open-dreamy"));
  savedWithBuiltInUUID->setName(QStringLiteral("Not Dreamy"));
  // The null entry comes first, so any search through the saved list has to step over it before
  // reaching a match.
  const QList<QBOpenCaptionTemplatePtr> savedList = {nullptr, savedWithBuiltInUUID, saved};

  // Covers a saved hit, the same UUID in the wrong case, an unknown one, a null string and a
  // built-in's UUID in capitals. The built-ins appended below include open-dreamy, which a saved
  // template also claims.
  QStringList uuids = {saved->uuid(), saved->uuid().toLower(), QStringLiteral("nothing"), QString(),
                       QStringLiteral("OPEN-SOCIAL-BRO")};
  for (const auto& builtIn : QBOpenCaptionTemplate::builtInTemplates()) uuids.append(builtIn->uuid());
  for (const QString& uuid : uuids) {
    const auto full = opencaptions::openCaptionTemplateWithUUID(uuid, savedList);
    const std::optional<QString> name = opencaptions::openCaptionTemplateNameWithUUID(uuid, savedList);
    // Both lookups must agree on whether there is a match at all. Stopping here also guarantees
    // that the name holds a value before it is dereferenced.
    ASSERT_EQ(name.has_value(), full != nullptr) << uuid.toStdString();
    if (full) {
      // For open-dreamy this fails if the two lookups disagree on whether the built-in or the
      // saved template wins.
      EXPECT_EQ(*name, full->name()) << uuid.toStdString();
    }
  }
  // The saved lookup hands out the listed object itself.
  EXPECT_EQ(opencaptions::savedOpenCaptionTemplateWithUUID(saved->uuid(), savedList), saved);
  // A null UUID finds nothing, and the null list entry must not be returned as a match for it.
  EXPECT_FALSE(opencaptions::savedOpenCaptionTemplateWithUUID(QString(), savedList));
}

}  // namespace
