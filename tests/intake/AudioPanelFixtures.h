#pragma once

// Media files for the audio configuration panel's tests: tracks of a given number of channels,
// every channel on and pointing back at its track.
#include "model/QBAudioChannel.h"
#include "model/QBAudioTrack.h"
#include "model/QBMediaFile.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace audiopanelfixtures {

inline QBMediaFilePtr mediaFile(const std::vector<int>& channelsPerTrack, bool online = true,
                                const QString& path = QStringLiteral("/media/clip.wav")) {
  auto m = std::make_shared<QBMediaFile>();
  QList<QBAudioTrackPtr> tracks;
  for (int channels : channelsPerTrack) {
    auto track = std::make_shared<QBAudioTrack>();
    QList<QBAudioChannelPtr> list;
    for (int c = 0; c < channels; ++c) {
      auto channel = std::make_shared<QBAudioChannel>();
      channel->setParentAudioTrack(track);
      list << channel;
    }
    track->setAudioChannels(list);
    tracks << track;
  }
  m->setAudioTracks(tracks);
  m->setMediaOnline(online);
  m->setFilePath(path);
  if (online) m->setUrl(QUrl::fromLocalFile(path));
  return m;
}

// The channel flags of one media file: "10|11" is two tracks, the first with only its left on.
inline void setFlags(const QBMediaFilePtr& m, const QString& flags) {
  const QStringList tracks = flags.split('|');
  for (qsizetype t = 0; t < tracks.size(); ++t)
    for (qsizetype c = 0; c < tracks[t].size(); ++c) m->audioTracks().at(t)->audioChannels().at(c)->setEnabled(tracks[t][c] == '1');
}

inline QString flags(const QBMediaFilePtr& m) {
  QStringList tracks;
  for (const QBAudioTrackPtr& t : m->audioTracks()) {
    QString channels;
    for (const QBAudioChannelPtr& c : t->audioChannels()) channels += c->enabled() ? "1" : "0";
    tracks << channels;
  }
  return tracks.join('|');
}

}  // namespace audiopanelfixtures
