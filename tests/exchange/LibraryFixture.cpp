/*
 * Builds an FCPXML document as text for tests, writing the media files its assets refer to on the
 * way. The add calls for formats, effects, assets and media each append one finished element to a
 * shared resource list and return its id, which callers pass on as the ref of a clip or the format
 * of another resource. Clips are plain values that become XML when they are added to the current
 * event or to a multicam or compound media. beginEvent has to come before addClip or addRaw,
 * because content is kept only for an open event. xml() joins the pieces and can be called at any
 * point.
 */
#include "LibraryFixture.h"

#include "cloud/SecurityBookmark.h"

#include <QDir>
#include <QFile>
#include <QUrl>

namespace libraryfixture {

namespace {

QString escaped(const QString& text) { return text.toHtmlEscaped(); }

}  // namespace

QString attribute(const QString& name, const QString& value) {
  // Both values go into one arg call, so a percent sign inside the value is not taken for a
  // placeholder. The value is escaped here, so callers pass plain text; the name is written as it
  // is.
  return QStringLiteral("%1=\"%2\"").arg(name, escaped(value));
}

QString keyword(const QString& value, const QString& start, const QString& duration) {
  return QStringLiteral("<keyword %1 %2 %3/>")
      .arg(attribute(QStringLiteral("start"), start), attribute(QStringLiteral("duration"), duration),
           attribute(QStringLiteral("value"), value));
}

QString Clip::xml() const {
  QString out = QStringLiteral("<") + element;
  for (const QString& a : attributes) out += u' ' + a;
  // A clip without children closes itself, so `<asset-clip .../>` is written rather than an empty
  // pair of tags.
  if (children.isEmpty()) return out + QStringLiteral("/>");
  out += u'>';
  for (const QString& child : children) out += child;
  return out + QStringLiteral("</") + element + u'>';
}

Clip assetClip(const QString& name, const QString& ref, const QString& start, const QString& duration, QStringList children) {
  return Clip{QStringLiteral("asset-clip"),
              {attribute(QStringLiteral("name"), name), attribute(QStringLiteral("ref"), ref),
               attribute(QStringLiteral("start"), start), attribute(QStringLiteral("duration"), duration)},
              std::move(children)};
}

Clip mcClip(const QString& name, const QString& ref, const QString& duration, QStringList children) {
  return Clip{QStringLiteral("mc-clip"),
              {attribute(QStringLiteral("name"), name), attribute(QStringLiteral("ref"), ref),
               attribute(QStringLiteral("start"), QStringLiteral("0s")), attribute(QStringLiteral("duration"), duration)},
              std::move(children)};
}

Clip refClip(const QString& name, const QString& ref, const QString& duration, QStringList children) {
  // Differs from an mc-clip only in the element name, so the attributes, including the fixed start
  // of 0s, come from there.
  Clip clip = mcClip(name, ref, duration, std::move(children));
  clip.element = QStringLiteral("ref-clip");
  return clip;
}

LibraryFixture::LibraryFixture(QString folder, std::function<void(const QString&)> makeMedia)
    : folder_(std::move(folder)), makeMedia_(std::move(makeMedia)) {}

// One counter serves formats, effects, assets and media, so ids are unique across the resources
// and follow the order of the add calls: r1, r2, r3.
QString LibraryFixture::nextId() { return QStringLiteral("r%1").arg(nextId_++); }

QString LibraryFixture::addFormat(const QString& frameDuration, const QString& name) {
  const QString id = nextId();
  QString xml = QStringLiteral("<format ") + attribute(QStringLiteral("id"), id) + u' ' +
                attribute(QStringLiteral("frameDuration"), frameDuration);
  if (!name.isEmpty()) xml += u' ' + attribute(QStringLiteral("name"), name);
  resources_ << xml + QStringLiteral("/>");
  return id;
}

QString LibraryFixture::addEffect(const QString& name) {
  const QString id = nextId();
  resources_ << QStringLiteral("<effect %1 %2/>").arg(attribute(QStringLiteral("id"), id), attribute(QStringLiteral("name"), name));
  return id;
}

QString LibraryFixture::addAsset(const QString& fileName, const AssetOptions& options, const QString& givenId) {
  // A given id does not advance the counter. It must differ from the ids the counter hands out,
  // since nothing here checks for duplicates.
  const QString id = givenId.isEmpty() ? nextId() : givenId;
  const QString path = QDir(folder_).filePath(fileName + u'.' + options.extension);
  if (makeMedia_) {
    makeMedia_(path);
  } else {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write("media");
  }
  // Recorded before an offline file is removed, so pathOf still tells where the missing media was.
  paths_.emplace_back(id, path);
  // The bookmark is made while the file still exists, and only then may the file go; an offline
  // asset thus carries a bookmark to media that was once there. If no bookmark can be made, its
  // data is empty.
  const QByteArray bookmark = securityBookmark::bookmarkDataWithURL(QUrl::fromLocalFile(path)).value_or(QByteArray());
  if (options.offline) QFile::remove(path);

  QString xml = QStringLiteral("<asset ") + attribute(QStringLiteral("id"), id) + u' ' +
                attribute(QStringLiteral("name"), fileName);
  if (!options.uid.isEmpty()) xml += u' ' + attribute(QStringLiteral("uid"), options.uid);
  xml += u' ' + attribute(QStringLiteral("start"), options.start);
  if (!options.duration.isEmpty()) xml += u' ' + attribute(QStringLiteral("duration"), options.duration);
  if (!options.format.isEmpty()) xml += u' ' + attribute(QStringLiteral("format"), options.format);
  xml += u' ' + attribute(QStringLiteral("hasVideo"), options.hasVideo ? QStringLiteral("1") : QStringLiteral("0"));
  xml += QStringLiteral(" hasAudio=\"1\" audioSources=\"1\" audioChannels=\"2\" audioRate=\"48000\">");
  // The editor wraps its Base64 in lines; the reader skips what is not Base64.
  QString base64 = QString::fromLatin1(bookmark.toBase64());
  // The step is 61 because each inserted newline shifts the rest by one. With 130 characters the
  // newlines go in at 60 and 121, giving lines of 60, 60 and 10; exactly 60 characters get none.
  for (qsizetype i = 60; i < base64.size(); i += 61) base64.insert(i, u'\n');
  const QString bookmarkXml = options.noBookmark ? QString() : QStringLiteral("<bookmark>") + base64 + QStringLiteral("</bookmark>");
  const QString src = attribute(QStringLiteral("src"), QUrl::fromLocalFile(path).toString());
  // The bookmark is either a child of media-rep or the sibling right after it, so a reader can be
  // tested with both layouts. With noBookmark the text is empty and only the media-rep remains.
  if (options.bookmarkInMediaRep) {
    xml += QStringLiteral("<media-rep kind=\"original-media\" %1>%2</media-rep>").arg(src, bookmarkXml);
  } else {
    xml += QStringLiteral("<media-rep kind=\"original-media\" %1/>").arg(src) + bookmarkXml;
  }
  resources_ << xml + QStringLiteral("</asset>");
  return id;
}

QString LibraryFixture::pathOf(const QString& assetId) const {
  // The first entry with the id wins, and an unknown id gives an empty string.
  for (const auto& [id, path] : paths_) {
    if (id == assetId) return path;
  }
  return {};
}

QString LibraryFixture::addMulticam(const QString& name, const std::vector<std::vector<Clip>>& angles, const QString& format) {
  const QString id = nextId();
  QString xml = QStringLiteral("<media %1 %2><multicam %3 tcStart=\"0s\" tcFormat=\"NDF\">")
                    .arg(attribute(QStringLiteral("id"), id), attribute(QStringLiteral("name"), name),
                         format.isEmpty() ? QString() : attribute(QStringLiteral("format"), format));
  int index = 0;
  for (const std::vector<Clip>& angle : angles) {
    // Raised before use, so angles count from 1. The angle id joins the media id and the number:
    // the second angle of r4 is r4-angle-2.
    ++index;
    xml += QStringLiteral("<mc-angle %1 %2>")
               .arg(attribute(QStringLiteral("name"), QStringLiteral("Angle %1").arg(index)),
                    attribute(QStringLiteral("angleID"), QStringLiteral("%1-angle-%2").arg(id).arg(index)));
    for (const Clip& clip : angle) xml += clip.xml();
    xml += QStringLiteral("</mc-angle>");
  }
  resources_ << xml + QStringLiteral("</multicam></media>");
  return id;
}

QString LibraryFixture::addCompound(const QString& name, const std::vector<Clip>& clips, const QString& format) {
  const QString id = nextId();
  // The sequence is given as 10s long whatever its clips add up to. Without a format the
  // placeholder leaves only an extra space.
  QString xml = QStringLiteral("<media %1 %2><sequence %3 duration=\"10s\" tcStart=\"0s\" tcFormat=\"NDF\"><spine>")
                    .arg(attribute(QStringLiteral("id"), id), attribute(QStringLiteral("name"), name),
                         format.isEmpty() ? QString() : attribute(QStringLiteral("format"), format));
  for (const Clip& clip : clips) xml += clip.xml();
  resources_ << xml + QStringLiteral("</spine></sequence></media>");
  return id;
}

void LibraryFixture::beginEvent(const QString& name, const QString& uid) {
  // A non-empty currentEvent_ means an event is open; it is closed into events_ before the new one
  // starts. Anything added before the first beginEvent is dropped by the clear below.
  if (!currentEvent_.isEmpty()) events_ << currentEvent_ + currentClips_.join(QString()) + QStringLiteral("</event>");
  currentClips_.clear();
  currentEvent_ = QStringLiteral("<event ") + attribute(QStringLiteral("name"), name) +
                  (uid.isEmpty() ? QString() : u' ' + attribute(QStringLiteral("uid"), uid)) + u'>';
}

// The clip is turned into XML at once, so later changes to the caller's object do not reach the
// document.
void LibraryFixture::addClip(const Clip& clip) { currentClips_ << clip.xml(); }
void LibraryFixture::addRaw(const QString& xml) { currentClips_ << xml; }

QByteArray LibraryFixture::xml(bool withLibrary, bool withResources) const {
  // The open event is closed on a copy of the list, so the fixture stays as it was and more clips
  // can be added after a document was taken.
  QStringList events = events_;
  if (!currentEvent_.isEmpty()) events << currentEvent_ + currentClips_.join(QString()) + QStringLiteral("</event>");
  QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE fcpxml>\n<fcpxml version=\"1.10\">\n");
  if (withResources) out += QStringLiteral("<resources>") + resources_.join(u'\n') + QStringLiteral("</resources>\n");
  // Events are written only inside the library, so leaving it out leaves them out too.
  if (withLibrary)
    out += QStringLiteral("<library location=\"file:///Users/editor/Movies/Show.fcpbundle/\">") + events.join(u'\n') +
           QStringLiteral("</library>\n");
  out += QStringLiteral("</fcpxml>\n");
  return out.toUtf8();
}

}  // namespace libraryfixture
