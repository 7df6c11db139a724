// The fonts catalogue: every font the built-in styles name resolves to an installed face, and an
// unknown one falls back to the default face with one log line.
#include <gtest/gtest.h>

#include "opencaptions/OpenCaptionFonts.h"
#include "opencaptions/QBOpenCaptionTemplate.h"
#include "support/LogCapture.h"

#include <QFontInfo>
#include <QSet>

TEST(OpenCaptionFonts, EveryBuiltInFontResolvesToAnInstalledFace) {
  QSet<QString> names{openCaptionFonts::defaultFontName()};
  const auto templates = QBOpenCaptionTemplate::builtInTemplates();
  ASSERT_EQ(templates.size(), 24);
  for (const auto& t : templates) names.insert(t->fontName());
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    const OpenCaptionFace face = openCaptionFonts::resolvedFace(name);
    // A missing font package fails here rather than laying captions out in another face.
    ASSERT_TRUE(face.isValid());
    EXPECT_FALSE(openCaptionFonts::isMissing(name));
    // Qt lays the face out, not a fallback of its own.
    const QFontInfo info(openCaptionFonts::fontForFace(face, 100));
    EXPECT_TRUE(info.family().startsWith(face.family)) << info.family().toStdString();
    EXPECT_EQ(info.styleName(), face.styleName);
  }
  // A font that is installed is its own face; one that is not takes the table's stand-in.
  EXPECT_EQ(openCaptionFonts::resolvedFace("PTSans-Bold").postScriptName, "PTSans-Bold");
  EXPECT_EQ(openCaptionFonts::resolvedFace("Helvetica-Bold").postScriptName, "NimbusSans-Bold");
  EXPECT_EQ(openCaptionFonts::standInName("PTSans-Bold"), QString());
}

TEST(OpenCaptionFonts, AnUnknownNameFallsBackOnceLogged) {
  testsupport::LogCapture log;
  EXPECT_TRUE(openCaptionFonts::isMissing("NoSuchFont-Black"));
  EXPECT_FALSE(openCaptionFonts::installedFace("NoSuchFont-Black").isValid());
  const OpenCaptionFace face = openCaptionFonts::faceForName("NoSuchFont-Black");
  EXPECT_EQ(face.postScriptName, "NimbusSans-Bold");
  openCaptionFonts::faceForName("NoSuchFont-Black");
  ASSERT_EQ(log.lines.size(), 1);
  EXPECT_TRUE(log.lines[0].contains("NoSuchFont-Black"));
  EXPECT_TRUE(log.lines[0].contains("NimbusSans-Bold"));
  // The name is only a lookup key: a path finds nothing.
  EXPECT_FALSE(openCaptionFonts::installedFace("/usr/share/fonts/truetype/lato/Lato-Bold.ttf").isValid());
}

TEST(OpenCaptionFonts, FamilyMembersGoByWeightThenStyleName) {
  const auto members = openCaptionFonts::familyMembers("Lato");
  ASSERT_GE(members.size(), 18u);
  for (size_t i = 1; i < members.size(); ++i) {
    const auto& a = members[i - 1];
    const auto& b = members[i];
    EXPECT_TRUE(a.weight < b.weight || (a.weight == b.weight && a.styleName <= b.styleName))
        << a.styleName.toStdString() << " / " << b.styleName.toStdString();
  }
  EXPECT_TRUE(openCaptionFonts::familyMembers("No Such Family").empty());
}
