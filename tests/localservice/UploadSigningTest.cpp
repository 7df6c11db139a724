/*
 * Checks the rules for object names and for signed addresses directly, with no server or clock:
 * the current time is passed to verify as a number. One genuine signature is made, then offered
 * again with one thing changed at a time, and the result must say whether the signature or the
 * time was at fault.
 */
#include "localservice/UploadSigning.h"

#include <gtest/gtest.h>

using namespace localservice;

TEST(UploadSigning, ObjectNamesAreAFileKeyAndM4aOnly) {
  const QString key = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
  EXPECT_TRUE(isValidObjectName(objectNameForFile(key)));
  // Each name breaks the form in its own way; key.left(31) is one digit short and key + "0" one
  // too long. The one ending in a newline catches a pattern closed with $, which in many regex
  // engines also matches before a final newline.
  for (const QString& name : {QStringLiteral("../x.m4a"), QStringLiteral("0123456789abcdef0123456789abcdef.m4a"),
                              key, key + QStringLiteral(".mp4"), key + QStringLiteral(".m4a\n"),
                              QStringLiteral("/") + key + QStringLiteral(".m4a"),
                              key.left(31) + QStringLiteral(".m4a"), key + QStringLiteral("0.m4a"), QString()}) {
    EXPECT_FALSE(isValidObjectName(name)) << name.toStdString();
  }
}

TEST(UploadSigning, OnlyTheSignedMethodObjectAccountAndTimePass) {
  // The signer is given a secret of exactly kSecretBytes bytes, as is the second one below, so the
  // two differ in the key and not in its length.
  const UploadSigner signer(QByteArray(UploadSigner::kSecretBytes, 'k'));
  const QString object = QStringLiteral("0123456789ABCDEF0123456789ABCDEF.m4a");
  const QString other = QStringLiteral("FEDCBA9876543210FEDCBA9876543210.m4a");
  const QString uid = QStringLiteral("AAAAAAABBBBBBBCCCCCCCDDDDDDD");
  const QString otherUid = QStringLiteral("ZZZZZZZBBBBBBBCCCCCCCDDDDDDD");
  const qint64 expires = 1000;
  const QByteArray good = signer.sign("PUT", object, uid, expires);
  // 64 hex digits stand for 32 bytes. The lower case is part of the form, as the same digits in
  // upper case are refused below.
  EXPECT_EQ(good.size(), 64);
  EXPECT_EQ(good, good.toLower());

  // Swaps one digit for a different one that is still hex: an a becomes b, and anything else
  // becomes a.
  QByteArray flipped = good;
  flipped[10] = flipped[10] == 'a' ? 'b' : 'a';
  using Check = UploadSigner::Check;
  struct Case {
    const char* what;
    QByteArray method;
    QString object;
    QString uid;
    qint64 expires;
    QByteArray signature;
    qint64 now;
    Check expected;
  };
  // The last valid second is the expiry itself: 1000 passes at 1000 and is Expired at 1001. Moving
  // the expiry to 4600 gives BadSignature at 1000, since the signature was made for 1000.
  const Case cases[] = {
      {"valid", "PUT", object, uid, expires, good, expires - 10, Check::Valid},
      {"valid at the last second", "PUT", object, uid, expires, good, expires, Check::Valid},
      {"expired", "PUT", object, uid, expires, good, expires + 1, Check::Expired},
      {"expiry moved later", "PUT", object, uid, expires + 3600, good, expires, Check::BadSignature},
      {"another object", "PUT", other, uid, expires, good, expires - 10, Check::BadSignature},
      {"another account", "PUT", object, otherUid, expires, good, expires - 10, Check::BadSignature},
      {"no account", "PUT", object, QString(), expires, good, expires - 10, Check::BadSignature},
      {"another method", "GET", object, uid, expires, good, expires - 10, Check::BadSignature},
      {"one digit changed", "PUT", object, uid, expires, flipped, expires - 10, Check::BadSignature},
      {"upper-case hex", "PUT", object, uid, expires, good.toUpper(), expires - 10, Check::BadSignature},
      {"truncated", "PUT", object, uid, expires, good.left(63), expires - 10, Check::BadSignature},
      {"empty", "PUT", object, uid, expires, QByteArray(), expires - 10, Check::BadSignature},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(signer.verify(c.method, c.object, c.uid, c.expires, c.signature, c.now), c.expected) << c.what;
  }
  const UploadSigner otherKey(QByteArray(UploadSigner::kSecretBytes, 'x'));
  EXPECT_EQ(otherKey.verify("PUT", object, uid, expires, good, expires - 10), Check::BadSignature);

  // The address is only put together as text and nothing connects to it. The order uid, expires,
  // signature is fixed here.
  EXPECT_EQ(signer.signedAddress(QStringLiteral("http://127.0.0.1:9/bucket"), "PUT", object, uid, expires),
            QStringLiteral("http://127.0.0.1:9/bucket/%1?uid=%2&expires=1000&signature=%3")
                .arg(object, uid, QString::fromLatin1(good)));
}
