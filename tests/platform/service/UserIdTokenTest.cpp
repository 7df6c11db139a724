/*
 * Pins how user ids in the two accepted forms are scrambled, that unscrambling restores them, and
 * what comes back for input in neither form.
 */
#include "platform/service/UserIdToken.h"

#include <gtest/gtest.h>

using namespace service;

TEST(UserIdToken, ScramblesBothIdFormsAndUndoesThem) {
  const QString uid = QStringLiteral("AAAAAAABBBBBBBCCCCCCCDDDDDDD");
  // The four groups of seven come out in the order third, first, fourth, second.
  EXPECT_EQ(scrambleUserUUID(uid), QStringLiteral("CCCCCCCAAAAAAADDDDDDDBBBBBBB"));
  EXPECT_EQ(unscrambleUserUUID(scrambleUserUUID(uid)), uid);

  const QString uuid = QStringLiteral("00000000-1111-2222-3333-444444444444");
  const QString scrambled = scrambleUserUUID(uuid);
  // The dashes are dropped and the five parts joined as fourth, second, fifth, first, third, so 36
  // characters become 32.
  EXPECT_EQ(scrambled, QStringLiteral("33331111444444444444000000002222"));
  EXPECT_EQ(scrambled.size(), 32);
  EXPECT_EQ(unscrambleUserUUID(scrambled), uuid);
}

TEST(UserIdToken, OtherFormsAreUnknown) {
  const QString unknown = QStringLiteral("unknown_user_id_format");
  for (const QString& id : {QString(), QStringLiteral("12345678901234567890"),  // 20 characters
                            QStringLiteral("AAAAAAABBBBBBBCCCCCCCDDDDDDDE"),    // 29
                            QStringLiteral("000000001111222233334444444444444444"),  // 36, no dashes
                            QStringLiteral("0000-00001111-2222-3333-444444444444")}) {  // 36, dashes misplaced
    EXPECT_EQ(scrambleUserUUID(id), unknown) << id.toStdString();
  }
  // Unscrambling reports bad input through a false result, not through the unknown-format text.
  EXPECT_FALSE(unscrambleUserUUID(QStringLiteral("short")));
}
