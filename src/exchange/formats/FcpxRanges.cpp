/*
 * Derives timed keyword and favourite ranges from a transcript, and the editor's name for the
 * media's format. The ranges come from one pass over the words in which two independent runs can
 * be open at once: a keyword run, cut by pauses, paragraphs or punctuation, and a favourites run,
 * cut by the first unmarked word. Both end with the speaker range. Format naming goes from media
 * facts to a frame-rate class and then to a lookup by size, with an undefined name as the
 * fallback.
 */
#include "exchange/formats/FcpxRanges.h"

#include "exchange/formats/CaptionText.h"
#include "model/QBText.h"

#include <QCollator>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <array>

namespace fcpx {

namespace {

MediaTime at(const MediaTime& offset, int64_t milliseconds) {
  return MediaTime::add(offset, MediaTime::make(milliseconds, 1000));
}

void appendToNote(QString* note, const QString& text) {
  if (!note->isEmpty()) *note += QLatin1Char(' ');
  *note += text;
}

}  // namespace

FcpxRanges buildRanges(const QList<ExportSpeakerRange>& ranges, const MediaTime& offset, const QString& keywordType) {
  const bool isAuto = keywordType == QLatin1String("auto");
  const bool isSentence = keywordType == QLatin1String("sentence");
  FcpxRanges out;
  QSet<QString> named;
  // `favorites` holds a value exactly when `inFavorites` is true at the start of a word, which is
  // what permits the dereferences below.
  std::optional<QBExportFCPXRange> favorites;
  bool inFavorites = false;
  for (const ExportSpeakerRange& range : ranges) {
    // Collected in order of first use and sorted at the end; a speaker without words still gets a
    // collection, but no ranges.
    if (!named.contains(range.speakerName)) {
      named.insert(range.speakerName);
      out.collections << range.speakerName;
    }
    QBExportFCPXRange keyword{range.speakerName, {}, MediaTime::invalid(), MediaTime::invalid()};
    // An empty note marks a keyword run that has not begun: its times stay invalid until the first
    // word sets the start.
    const auto cut = [&] {
      out.keywordRanges << keyword;
      keyword = QBExportFCPXRange{range.speakerName, {}, MediaTime::invalid(), MediaTime::invalid()};
    };
    const ExportWord* previous = nullptr;
    for (qsizetype i = 0; i < range.words.size(); ++i) {
      const ExportWord& word = range.words.at(i);
      // Strictly over 1000 ms: a word ending at 4000 and the next starting at 5000 stay together,
      // 5001 cuts. The cut comes before the word is added, so this word opens the new range.
      // Without a previous word nothing is cut, not even at a new paragraph.
      if (previous && ((isAuto && previous->end + 1000 < word.start) || word.newParagraph)) cut();
      if (keyword.note.isEmpty()) keyword.start = at(offset, word.start);
      previous = &word;

      if (inFavorites && word.favorite) {
        favorites->duration = MediaTime::subtract(at(offset, word.end), favorites->start);
        appendToNote(&favorites->note, word.text);
      } else if (inFavorites) {
        out.ratingRanges << *favorites;
        favorites.reset();
      } else if (word.favorite) {
        const MediaTime start = at(offset, word.start);
        favorites = QBExportFCPXRange{{}, word.text, start, MediaTime::subtract(at(offset, word.end), start)};
      }
      // A run of favourites never reaches into the next speaker's range.
      if (favorites && i == range.words.size() - 1) {
        out.ratingRanges << *favorites;
        favorites.reset();
        inFavorites = false;
      } else {
        inFavorites = word.favorite;
      }

      // Added before the punctuation test, so the 20 characters count this word and the joining
      // spaces: a note of 20 stays open, one of 21 may be cut.
      appendToNote(&keyword.note, word.text);
      keyword.duration = MediaTime::subtract(at(offset, word.end), keyword.start);
      if ((isAuto && qbtext::hasPausingOrStoppingPunctuation(word.text) && keyword.note.size() > 20) ||
          (isSentence && qbtext::hasStoppingPunctuation(word.text))) {
        cut();
        // Keeps the next word from cutting again for a pause or paragraph, which would emit a
        // range with an empty note.
        previous = nullptr;
      }
    }
    if (!keyword.note.isEmpty()) out.keywordRanges << keyword;
  }
  // The user's collation; the C locale compares code units only, without digit runs as numbers.
  QCollator collator(QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale());
  // Digit runs compare as numbers: "Speaker 2" comes before "Speaker 10".
  collator.setNumericMode(true);
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  // Stable: names the collator holds equal keep the order of first use.
  std::stable_sort(out.collections.begin(), out.collections.end(),
                   [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
  return out;
}

// The bounds are exclusive and the bands do not overlap, so their order does not matter.
// 24000/1001, about 23.976, gives 2398, and so does a rounded 23.98; 48 lies in no band and gives
// 30.
int convertFps(double rate) {
  struct Band {
    double low, high;
    int rateClass;
  };
  static constexpr std::array<Band, 8> bands{{{23.975, 23.987, 2398},
                                              {23.995, 24.005, 24},
                                              {24.995, 25.005, 25},
                                              {29.965, 29.975, 2997},
                                              {29.995, 30.005, 30},
                                              {49.995, 50.005, 50},
                                              {59.935, 59.945, 5994},
                                              {59.995, 60.005, 60}}};
  for (const Band& band : bands) {
    if (rate > band.low && rate < band.high) return band.rateClass;
  }
  return 30;
}

// The first branch that matches decides: a picture that enters it with an unlisted rate leaves the
// name empty and ends as undefined, without trying later branches. For example 720 x 480 DV at
// class 25 gives FFVideoFormatRateUndefined.
QString videoFormatName(int width, int height, int rateClass, bool isDV, bool isInterlaced, bool isWidescreenSD) {
  const QString rate = QString::number(rateClass);
  const bool noFlags = !isDV && !isInterlaced && !isWidescreenSD;
  const auto size = [&](int w, int h) { return width == w && height == h; };
  const auto classIn = [&](std::initializer_list<int> classes) {
    return std::find(classes.begin(), classes.end(), rateClass) != classes.end();
  };
  const auto standardDefinition = [&](const QString& name) {
    return isWidescreenSD ? name + QStringLiteral("_16x9") : name;
  };
  QString name;
  if (size(640, 360) && noFlags && rateClass == 2997) {
    name = QStringLiteral("FFVideoFormat640x360p2997");
  } else if (size(640, 480) && noFlags && classIn({2398, 24, 25, 2997, 30})) {
    name = QStringLiteral("FFVideoFormat640x480p") + rate;
  } else if (size(720, 480) && isDV) {
    if (!isInterlaced && classIn({2398, 2997})) name = standardDefinition(QStringLiteral("FFVideoFormatDV720x480p") + rate);
    if (isInterlaced && rateClass == 2997) name = standardDefinition(QStringLiteral("FFVideoFormatDV720x480i5994"));
  } else if (size(720, 486) && !isDV) {
    if (!isInterlaced && classIn({2398, 2997})) name = standardDefinition(QStringLiteral("FFVideoFormat720x486p") + rate);
    if (isInterlaced && rateClass == 2997) name = standardDefinition(QStringLiteral("FFVideoFormat720x486i5994"));
  } else if (size(720, 576) && rateClass == 25) {
    if (!isDV && !isInterlaced) name = standardDefinition(QStringLiteral("FFVideoFormat720x576p25"));
    if (!isDV && isInterlaced) name = standardDefinition(QStringLiteral("FFVideoFormat720x576i50"));
    if (isDV && isInterlaced) name = standardDefinition(QStringLiteral("FFVideoFormatDV720x576i50"));
  } else if (size(960, 540) && noFlags && classIn({2398, 24, 25, 2997, 30})) {
    name = QStringLiteral("FFVideoFormat960x540p") + rate;
  } else if ((size(1280, 1080) || size(1440, 1080) || size(1920, 1080)) && !isDV && isInterlaced && !isWidescreenSD) {
    // Interlaced names count fields, two per frame, so class 25 becomes i50 and 2997 becomes
    // i5994. The 1920 width is left out of the name, while 1440 gives FFVideoFormat1440x1080i50.
    const QString prefix = width == 1920 ? QStringLiteral("FFVideoFormat1080i")
                                         : QStringLiteral("FFVideoFormat%1x1080i").arg(width);
    if (rateClass == 25) name = prefix + QStringLiteral("50");
    if (rateClass == 2997) name = prefix + QStringLiteral("5994");
  } else if (noFlags) {
    static const std::array<std::pair<int, int>, 15> numbered{{{1280, 1080}, {1440, 1080}, {2048, 1024}, {2048, 1080},
                                                              {2048, 1152}, {2048, 1536}, {2048, 1556}, {3840, 2160},
                                                              {4096, 2048}, {4096, 2160}, {4096, 2304}, {4096, 3112},
                                                              {5120, 2160}, {5120, 2560}, {5120, 2700}}};
    // For these sizes the class is appended whatever it is: 1280 x 720 at 50 gives
    // FFVideoFormat720p50.
    if (size(960, 720)) name = QStringLiteral("FFVideoFormat960x720p") + rate;
    if (size(1280, 720)) name = QStringLiteral("FFVideoFormat720p") + rate;
    if (size(1920, 1080)) name = QStringLiteral("FFVideoFormat1080p") + rate;
    for (const auto& [w, h] : numbered) {
      if (size(w, h)) name = QStringLiteral("FFVideoFormat%1x%2p").arg(w).arg(h) + rate;
    }
  }
  return name.isEmpty() ? QStringLiteral("FFVideoFormatRateUndefined") : name;
}

QString videoFormatNameForMedia(const ExportMedia& media, const MediaTime& timecodeStart,
                                const MediaTime& timecodeFrameDuration) {
  if (media.hasVideo) {
    static const QStringList dvNames{QStringLiteral("DVC25 NTSC"), QStringLiteral("DVCPRO50 NTSC"),
                                     QStringLiteral("DVC25 PAL"), QStringLiteral("DVC25 ProPAL"),
                                     QStringLiteral("DVCPRO50 PAL")};
    const bool isDV = dvNames.contains(media.dvFormatName) || (media.width == 720 && media.height == 480);
    // Only these three sizes can count as widescreen. The limit of 1.5 lies between 4:3 and 16:9:
    // 720 x 480 with a pixel aspect of 0.909 shows as 1.36, with 1.212 as 1.82.
    const bool standardDefinition =
        media.width == 720 && (media.height == 480 || media.height == 486 || media.height == 576);
    // The picture as shown: the encoded width stretched by the pixel aspect ratio.
    const bool widescreen = standardDefinition && media.height > 0 &&
                            double(media.width) * media.pixelAspectRatio / double(media.height) > 1.5;
    return videoFormatName(media.width, media.height, convertFps(media.nominalFrameRate), isDV, media.interlaced,
                           widescreen);
  }
  // Without video the name is that of a 720p format at the timecode's rate, the inverse of the
  // frame duration: 1001/30000 gives 29.97, class 2997 and FFVideoFormat720p2997.
  if (timecodeStart.isValid()) {
    // The timecode's own rate, where it has a usable one.
    const int rateClass = exporttext::isCountableFrameDuration(timecodeFrameDuration)
                              ? convertFps(double(timecodeFrameDuration.timescale) / double(timecodeFrameDuration.value))
                              : 30;
    return videoFormatName(1280, 720, rateClass, false, false, false);
  }
  // No listed size is zero by zero, so this gives the undefined name.
  return videoFormatName(0, 0, 0, false, false, false);
}

}  // namespace fcpx
