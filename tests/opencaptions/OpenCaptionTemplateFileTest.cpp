/*
 * Checks how open-caption templates are turned into JSON bytes and read back. The writing tests
 * parse what fileData() produces, and the reading tests pass bytes to readData() or, through
 * write(), a file to readFile(). A read gives a status, a uuid beside the template and, only when
 * the status is Read, the template itself, so the tests check the status before they use the
 * pointer. The fixture's temporary directory holds the files of one test.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "TemplateTestSupport.h"
#include "opencaptions/QBOpenCaptionTemplateFile.h"

namespace {

using Status = QBOpenCaptionTemplateFile::Status;

class OpenCaptionTemplateFile : public ::testing::Test {
 protected:
  // The QFile is closed when it goes out of scope on return, which flushes the bytes, so a caller
  // can hand the path straight to readFile(). A second write under the same name replaces the
  // first. The open is checked with EXPECT because gtest's ASSERT macros do not compile in a
  // function that returns a value.
  QString write(const QByteArray& data, const QString& name = QStringLiteral("template.json")) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
    return path;
  }

  // A template file of exactly `size` bytes: a valid object padded with spaces before its end.
  static QByteArray fileOfSize(qint64 size) {
    // The closing brace is left off here and added last. This prefix is 49 bytes, so a size of
    // 65536 gets 65486 spaces and then the brace. The size must be at least 50, or the padding
    // length turns negative.
    QByteArray data = R"({"type": "open_caption_template", "text_size": 24)";
    data += QByteArray(size - data.size() - 1, ' ');
    data += '}';
    return data;
  }

  // Removed with its contents when the fixture is destroyed. gtest makes a new fixture for each
  // test, so no test sees another's files.
  QTemporaryDir dir_;
};

TEST_F(OpenCaptionTemplateFile, WritesTheDictionaryWithIdentityTypeAndVersionAsSortedIndentedJson) {
  auto social = QBOpenCaptionTemplate::socialBroTemplate();
  const QByteArray data = QBOpenCaptionTemplateFile::fileData(*social);
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(data, &error);
  ASSERT_EQ(error.error, QJsonParseError::NoError);
  const QJsonObject object = document.object();
  // Pins the number of keys in the file, identity, type and version included. Adding or dropping a
  // key in the format means changing this number.
  EXPECT_EQ(object.size(), 89);
  EXPECT_EQ(object.value("uuid").toString(), QStringLiteral("open-social-bro"));
  EXPECT_EQ(object.value("name").toString(), QStringLiteral("Social Bro"));
  EXPECT_EQ(object.value("type").toString(), QStringLiteral("open_caption_template"));
  EXPECT_TRUE(object.value("format_version").isDouble());
  EXPECT_EQ(object.value("format_version").toInteger(), 1);
  EXPECT_EQ(object.value("text_size").toInteger(), 20);
  // A colour is written either as eight hex digits or as the word linked, so a reader has to
  // accept both forms.
  EXPECT_EQ(object.value("inactive_face_color").toString(), QStringLiteral("CBCBCBFF"));
  EXPECT_EQ(object.value("emphasis_face_color").toString(), QStringLiteral("linked"));

  // Indented, one key a line, in sorted order.
  EXPECT_TRUE(data.startsWith("{\n    \""));
  // Starts below any valid index so that the first key, found at index 1 right after the opening
  // brace, passes. The search text includes the line break, the four spaces and the colon, so a
  // value with the same text as a key cannot match.
  qsizetype previous = -1;
  QStringList keys = object.keys();
  for (const QString& key : keys) {
    const qsizetype at = data.indexOf(QByteArray("\n    \"") + key.toUtf8() + "\":");
    ASSERT_GE(at, 0) << key.toStdString();
    EXPECT_GT(at, previous) << key.toStdString();
    previous = at;
  }

  // An unnamed template without a uuid writes empty texts, never leaves them out.
  const QJsonObject unnamed =
      QJsonDocument::fromJson(QBOpenCaptionTemplateFile::fileData(QBOpenCaptionTemplate())).object();
  // toString() gives an empty text for a missing key too, so isString() is what proves that the
  // key was written.
  EXPECT_TRUE(unnamed.value("uuid").isString());
  EXPECT_EQ(unnamed.value("uuid").toString(), QString());
  EXPECT_TRUE(unnamed.value("name").isString());
}

TEST_F(OpenCaptionTemplateFile, ExportedBuiltInReadsBackWithItsUUIDAndStyle) {
  auto social = QBOpenCaptionTemplate::socialBroTemplate();
  const auto result = QBOpenCaptionTemplateFile::readFile(write(QBOpenCaptionTemplateFile::fileData(*social)));
  ASSERT_EQ(result.status, Status::Read);
  ASSERT_TRUE(result.openCaptionTemplate);
  EXPECT_EQ(result.uuid, QStringLiteral("open-social-bro"));
  // The reader leaves identity to the import: uuid and name stay empty.
  EXPECT_TRUE(result.openCaptionTemplate->uuid().isEmpty());
  EXPECT_TRUE(result.openCaptionTemplate->name().isEmpty());
  // The dictionaries match although one template has a uuid and a name and the other has neither,
  // so serializedDictionary() leaves identity out and fileData() adds it.
  EXPECT_EQ(result.openCaptionTemplate->serializedDictionary(), social->serializedDictionary());
}

TEST_F(OpenCaptionTemplateFile, SizeLimitIsCheckedBeforeReading) {
  // The limit is inclusive: 65536 bytes are read and 65537 are refused, although both files hold
  // valid JSON.
  const auto atLimit = QBOpenCaptionTemplateFile::readFile(write(fileOfSize(65536), QStringLiteral("a.json")));
  EXPECT_EQ(atLimit.status, Status::Read);
  ASSERT_TRUE(atLimit.openCaptionTemplate);
  EXPECT_DOUBLE_EQ(atLimit.openCaptionTemplate->textSize(), 0.06);

  const auto over = QBOpenCaptionTemplateFile::readFile(write(fileOfSize(65537), QStringLiteral("b.json")));
  EXPECT_EQ(over.status, Status::NotATemplate);
  EXPECT_FALSE(over.openCaptionTemplate);
  // readData() keeps the same limit, so bytes that never came from a file are held to it as well.
  EXPECT_EQ(QBOpenCaptionTemplateFile::readData(fileOfSize(65537)).status, Status::NotATemplate);
  EXPECT_EQ(QBOpenCaptionTemplateFile::readData(fileOfSize(65536)).status, Status::Read);

  // A large file is refused without being read into memory.
  const QString big = dir_.filePath(QStringLiteral("big.json"));
  {
    QFile file(big);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Extends the empty file to 4 GiB without writing data. The shift needs the qint64, since
    // shifting a 32-bit int by 32 is undefined. The block closes the file before it is read.
    ASSERT_TRUE(file.resize(qint64(1) << 32));
  }
  EXPECT_EQ(QBOpenCaptionTemplateFile::readFile(big).status, Status::NotATemplate);
}

struct FileCase {
  const char* what;
  QByteArray data;
  Status status;
};

TEST_F(OpenCaptionTemplateFile, RefusesWhatIsNotATemplateAndWhatIsTooNew) {
  // The type is compared first and exactly, so a foreign type with version 2 is NotATemplate, not
  // TooNew. The version counts only when it is a number and is cut to a whole one: 1.9 passes as
  // 1, while the text "2" is ignored. 1e300 does not fit a 64-bit integer and must still be
  // TooNew, so a conversion that falls back to 0 would fail here.
  const FileCase cases[] = {
      {"current version", R"({"type": "open_caption_template", "format_version": 1})", Status::Read},
      {"no version", R"({"type": "open_caption_template"})", Status::Read},
      {"version as text", R"({"type": "open_caption_template", "format_version": "2"})", Status::Read},
      {"version 1.9 is version 1", R"({"type": "open_caption_template", "format_version": 1.9})", Status::Read},
      {"version as boolean", R"({"type": "open_caption_template", "format_version": true})", Status::Read},
      {"older version", R"({"type": "open_caption_template", "format_version": 0})", Status::Read},
      {"version 2", R"({"type": "open_caption_template", "format_version": 2})", Status::TooNew},
      {"version 2.0", R"({"type": "open_caption_template", "format_version": 2.0})", Status::TooNew},
      {"huge version", R"({"type": "open_caption_template", "format_version": 1e300})", Status::TooNew},
      {"other type, new version", R"({"type": "closed_caption_template", "format_version": 2})", Status::NotATemplate},
      {"type in other case", R"({"type": "Open_Caption_Template"})", Status::NotATemplate},
      {"type not a text", R"({"type": 1})", Status::NotATemplate},
      {"no type", R"({"text_size": 24})", Status::NotATemplate},
      {"array", R"([{"type": "open_caption_template"}])", Status::NotATemplate},
      {"not JSON", "type = open_caption_template", Status::NotATemplate},
      {"truncated", R"({"type": "open_caption_template")", Status::NotATemplate},
      {"empty", "", Status::NotATemplate},
  };
  for (const auto& c : cases) {
    const auto result = QBOpenCaptionTemplateFile::readData(c.data);
    EXPECT_EQ(result.status, c.status) << c.what;
    // The pointer is set exactly when the status is Read, so a refusal never comes with a
    // half-read template.
    EXPECT_EQ(bool(result.openCaptionTemplate), c.status == Status::Read) << c.what;
  }
  // A missing file and, below, a directory give the same status as bad content; there is no
  // separate status for a failed open.
  EXPECT_EQ(QBOpenCaptionTemplateFile::readFile(dir_.filePath(QStringLiteral("missing.json"))).status,
            Status::NotATemplate);
  EXPECT_EQ(QBOpenCaptionTemplateFile::readFile(dir_.path()).status, Status::NotATemplate);
}

TEST_F(OpenCaptionTemplateFile, RefusalMessages) {
  EXPECT_EQ(QBOpenCaptionTemplateFile::refusalMessage(Status::NotATemplate),
            QStringLiteral("The file is not a Nivora template."));
  EXPECT_EQ(QBOpenCaptionTemplateFile::refusalMessage(Status::TooNew),
            QStringLiteral("This template needs a newer version of Nivora."));
  EXPECT_TRUE(QBOpenCaptionTemplateFile::refusalMessage(Status::Read).isEmpty());
}

TEST_F(OpenCaptionTemplateFile, UUIDIsTakenOnlyWhenItIsAShortText) {
  // 64 characters is the longest uuid taken. One more and it is dropped whole, not cut to fit.
  const QString longest(64, QLatin1Char('A'));
  const std::pair<QByteArray, QString> cases[] = {
      {R"("open-reportage")", QStringLiteral("open-reportage")},
      {'"' + longest.toUtf8() + '"', longest},
      {'"' + longest.toUtf8() + "A\"", QString()},
      {"12", QString()},
      {"null", QString()},
  };
  // The uuid is spliced in as raw JSON, which is why the text cases carry their own quotes. An
  // unusable uuid comes back empty and does not fail the read.
  for (const auto& [uuid, expected] : cases) {
    const auto result =
        QBOpenCaptionTemplateFile::readData(R"({"type": "open_caption_template", "uuid": )" + uuid + "}");
    ASSERT_EQ(result.status, Status::Read) << uuid.toStdString();
    EXPECT_EQ(result.uuid, expected) << uuid.toStdString();
  }
}

TEST_F(OpenCaptionTemplateFile, ExtraKeysAndOutOfRangeValuesReadWithoutComplaint) {
  const auto result = QBOpenCaptionTemplateFile::readData(
      R"({"type": "open_caption_template", "format_version": 1, "text_size": 200, "extra": {"a": [1, 2]},
          "show_duration_ms": -5, "display_type": 7, "font_name": "NoSuchFont"})");
  ASSERT_EQ(result.status, Status::Read);
  const auto& t = *result.openCaptionTemplate;
  // 200 in the file becomes 0.5, the same division by 400 that makes 24 into 0.06 in the size
  // test.
  EXPECT_DOUBLE_EQ(t.textSize(), 0.5);
  // The reader passes a negative duration, an unknown display type and an unknown font name
  // through unchanged, so code that uses a template has to cope with such values.
  EXPECT_EQ(t.showDurationMs(), -5);
  EXPECT_EQ(t.displayType(), 7);
  EXPECT_EQ(t.fontName(), QStringLiteral("NoSuchFont"));
}

}  // namespace
