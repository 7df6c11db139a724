#pragma once

// Writes libraries as the video editor sends them: resources (formats, assets whose media is a
// generated file named by a bookmark, multicam and compound media) and events holding clips with
// keywords. Media is made by a maker the test chooses (a few bytes by default); an offline asset's
// file is removed once its bookmark is written.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace libraryfixture {

struct AssetOptions {
  QString uid;                    // empty: none
  QString start = QStringLiteral("0s");
  QString duration = QStringLiteral("10s");  // empty: none
  QString format;                 // empty: none
  bool hasVideo = false;
  bool offline = false;           // the file is removed after its bookmark is made
  bool bookmarkInMediaRep = false;
  bool noBookmark = false;
  QString extension = QStringLiteral("wav");
};

// Options changed by `change` from the defaults.
inline AssetOptions options(const std::function<void(AssetOptions&)>& change) {
  AssetOptions out;
  change(out);
  return out;
}

// One clip as the editor writes it: `element` with its attributes and children.
struct Clip {
  QString element = QStringLiteral("asset-clip");
  QStringList attributes;  // already written as name="value"
  QStringList children;    // XML of the children
  QString xml() const;
};

// A keyword element.
QString keyword(const QString& value, const QString& start = QStringLiteral("0s"),
                const QString& duration = QStringLiteral("1s"));
// An attribute written with its value escaped.
QString attribute(const QString& name, const QString& value);

class LibraryFixture {
 public:
  // Media files go into `folder`; `makeMedia(path)` writes one (a few bytes when not given).
  explicit LibraryFixture(QString folder, std::function<void(const QString& path)> makeMedia = {});

  QString addFormat(const QString& frameDuration = QStringLiteral("100/2500s"), const QString& name = QString());
  // An asset over a new media file; returns its id (or `id` when given).
  QString addAsset(const QString& fileName, const AssetOptions& options = {}, const QString& id = QString());
  // The path of an asset's media file.
  QString pathOf(const QString& assetId) const;
  // A multicam media of angles, each angle a list of clips on its spine; returns the media id.
  QString addMulticam(const QString& name, const std::vector<std::vector<Clip>>& angles, const QString& format = QString());
  // A compound media whose spine holds `clips`; returns the media id.
  QString addCompound(const QString& name, const std::vector<Clip>& clips, const QString& format = QString());
  // An effect resource; returns its id.
  QString addEffect(const QString& name);

  void beginEvent(const QString& name, const QString& uid = QString());
  void addClip(const Clip& clip);
  // Raw XML in the current event.
  void addRaw(const QString& xml);

  // The document; `withLibrary` false leaves the library out, `withResources` false the resources.
  QByteArray xml(bool withLibrary = true, bool withResources = true) const;

 private:
  QString nextId();
  QString folder_;
  std::function<void(const QString&)> makeMedia_;
  int nextId_ = 1;
  QStringList resources_;
  QStringList events_;  // closed events
  QString currentEvent_;
  QStringList currentClips_;
  std::vector<std::pair<QString, QString>> paths_;
};

// Clip helpers.
Clip assetClip(const QString& name, const QString& ref, const QString& start = QStringLiteral("0s"),
               const QString& duration = QStringLiteral("10s"), QStringList children = {});
Clip mcClip(const QString& name, const QString& ref, const QString& duration = QStringLiteral("10s"),
            QStringList children = {});
Clip refClip(const QString& name, const QString& ref, const QString& duration = QStringLiteral("10s"),
             QStringList children = {});

}  // namespace libraryfixture
