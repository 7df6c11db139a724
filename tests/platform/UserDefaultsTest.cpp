/*
 * Checks how settings resolve and persist: a value set for a key hides the registered default, and
 * removing it uncovers the default again. Observers hear of a key only when its effective value
 * changes. Tests of persistence let one object write and go away, then read the same path through
 * another.
 */
#include "platform/system/UserDefaults.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

namespace {

TEST(UserDefaults, RegisteredValuesAreDefaultsAndNeverWritten) {
  QTemporaryDir dir;
  const QString path = dir.filePath("settings.ini");
  {
    UserDefaults d(path);
    d.registerDefaults({{"QBAutoscroll", true}, {"QBTextSize", 14}, {"QBName", "x"}});
    EXPECT_TRUE(d.boolForKey("QBAutoscroll"));
    EXPECT_EQ(d.integerForKey("QBTextSize"), 14);
    EXPECT_FALSE(d.hasOwnValue("QBTextSize"));
    d.setInteger("QBTextSize", 18);
    EXPECT_EQ(d.integerForKey("QBTextSize"), 18);
    d.removeObject("QBTextSize");
    EXPECT_EQ(d.integerForKey("QBTextSize"), 14);
    d.setString("QBOwn", "kept");
    d.synchronize();
  }
  // Plain QSettings knows nothing of registered defaults, so it shows what really reached the
  // file. QBTextSize is absent because its own value, 18, was removed before synchronize().
  QSettings raw(path, QSettings::IniFormat);
  EXPECT_FALSE(raw.contains("QBAutoscroll"));
  EXPECT_FALSE(raw.contains("QBTextSize"));
  EXPECT_EQ(raw.value("QBOwn").toString(), "kept");
}

TEST(UserDefaults, ChangeSignalsPerKey) {
  QTemporaryDir dir;
  UserDefaults d(dir.filePath("s.ini"));
  d.registerDefaults({{"QBTextSize", 14}});
  QObject context;
  int sizeChanges = 0, otherChanges = 0;
  d.observe("QBTextSize", &context, [&] { ++sizeChanges; });
  d.observe("QBOther", &context, [&] { ++otherChanges; });
  d.setInteger("QBTextSize", 14);  // same effective value: no change
  EXPECT_EQ(sizeChanges, 0);
  d.setInteger("QBTextSize", 16);
  d.removeObject("QBTextSize");  // back to the registered 14
  d.removeObject("QBTextSize");  // nothing to remove
  // The two changes are 14 to 16 and 16 back to 14; setting the default's own value and removing
  // an absent one add nothing.
  EXPECT_EQ(sizeChanges, 2);
  EXPECT_EQ(otherChanges, 0);
}

TEST(UserDefaults, DictionariesRoundTripThroughTheFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("s.ini");
  // Mixes a double, a bool, a nested list and raw bytes to see that each survives the INI text.
  // The byte array is given its length, 3, because it begins with a zero byte and would otherwise
  // be read as an empty string.
  QVariantMap fileData{{"last_media_time", 1234.5}, {"mono", true}, {"channels", QVariantList{1, 0, 1}},
                       {"bookmark", QByteArray("\x00\x01\x02", 3)}};
  {
    UserDefaults d(path);
    d.setObject("QBLocalFileData", QVariantMap{{"ABCDEF", fileData}});
    d.synchronize();
  }
  UserDefaults again(path);
  const QVariantMap all = again.dictionaryForKey("QBLocalFileData");
  const QVariantMap back = all.value("ABCDEF").toMap();
  EXPECT_DOUBLE_EQ(back.value("last_media_time").toDouble(), 1234.5);
  EXPECT_TRUE(back.value("mono").toBool());
  EXPECT_EQ(back.value("channels").toList().size(), 3);
  EXPECT_EQ(back.value("bookmark").toByteArray(), QByteArray("\x00\x01\x02", 3));
  EXPECT_TRUE(again.dictionaryForKey("QBMissing").isEmpty());
  EXPECT_EQ(again.stringForKey("QBLocalFileData"), QString());  // a dictionary is not a string
}

}  // namespace
