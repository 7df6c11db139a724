/*
 * Turns a JSON description of a captioned file into model objects, installs them in an AppState,
 * and prints pages or words as plain text for comparison. parseFixture checks the input and fills
 * a CaptionFixture whose pages are still word index ranges or custom text. installFixture then
 * hands the model objects to the state and builds real caption pages, which need a caption
 * context. dumpFullBuild runs the whole path with a captions manager of its own. File, words,
 * speakers and ranges are held by shared pointer, so a fixture and every state it is installed in
 * work on the same objects.
 */
#include "CaptionFixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "state/AppState.h"
#include "state/LaunchTables.h"
#include "captions/QBCaptionsManager.h"
#include "platform/system/UserDefaults.h"
#include "model/MediaTime.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionSettings.h"

namespace captionfixture {
namespace {

// An explicit frame_duration pair, value then timescale, wins over frame_rate. *ok reports whether
// the input was usable, not whether the result is a valid time: a frame_rate of "none" gives an
// invalid time with *ok true.
MediaTime frameDurationFor(const QJsonObject& file, bool* ok) {
  *ok = true;
  if (file.contains(QLatin1String("frame_duration"))) {
    const QJsonArray pair = file.value(QLatin1String("frame_duration")).toArray();
    // The timescale is the divisor of the time, so 0 or less is refused, as is a value that is no
    // number, which reads as 0.
    if (pair.size() != 2 || pair[1].toInt() <= 0) {
      *ok = false;
      return MediaTime::invalid();
    }
    return MediaTime::make(pair[0].toInteger(), pair[1].toInt());
  }
  const QJsonValue rate = file.value(QLatin1String("frame_rate"));
  // The rate may be a JSON number or a string, and both go through the same text parser. Without a
  // rate the default is 25, so the duration becomes 1/25 s.
  const auto duration = frameDurationForRate(rate.isString() ? rate.toString() : QString::number(rate.toDouble(25)));
  *ok = duration.has_value();
  return duration.value_or(MediaTime::invalid());
}

}  // namespace

// Keeps two outcomes apart: nullopt means the text is no supported rate, while an invalid
// MediaTime is the accepted answer for "none". Callers must test the optional before they look at
// the time.
std::optional<MediaTime> frameDurationForRate(const QString& rate) {
  if (rate == QLatin1String("none")) return MediaTime::invalid();
  bool ok = false;
  const double value = rate.toDouble(&ok);
  if (!ok || value <= 0) return std::nullopt;
  // The three fractional rates get their exact 1001-based durations, since 1/23.976 would not be a
  // whole number of ticks. The comparison is very tight: 23.98 does not match and is then refused
  // as not whole.
  if (qFuzzyCompare(value, 23.976)) return MediaTime::make(1001, 24000);
  if (qFuzzyCompare(value, 29.97)) return MediaTime::make(1001, 30000);
  if (qFuzzyCompare(value, 59.94)) return MediaTime::make(1001, 60000);
  // Other rates must be whole numbers: "25" gives 1/25, while "12.5" gives nullopt instead of
  // being cut to 12.
  if (value != double(qint64(value))) return std::nullopt;
  return MediaTime::make(1, int32_t(value));
}

// Lays the fixture out from scratch and returns the dump. The pages come from
// createAllCaptionPages, and the file has to be installed and set on the manager before that call.
// The words belong to the fixture, so whatever the build sets on them is still there afterwards.
QString dumpFullBuild(const CaptionFixture& fixture) {
  // The defaults live in a fresh temporary directory, so no stored preference can carry over from
  // one build to the next. The manager is declared last and therefore destroyed before the state
  // and defaults it was given.
  QTemporaryDir dir;
  UserDefaults defaults(dir.filePath(QStringLiteral("defaults.ini")));
  AppState state;
  QBCaptionsManager manager(state, defaults);
  installFixture(state, fixture, manager.captionContext());
  manager.setFile(fixture.file);
  manager.createAllCaptionPages();
  // The issue marks, as every caller of the build refreshes them.
  manager.recalculateCaptionStats();
  // If the build leaves no page list, the dump is an empty string.
  const std::vector<QBCaptionPagePtr> pages = state.captionPages().value_or(std::vector<QBCaptionPagePtr>{});
  return dumpCaptionPages(QList<QBCaptionPagePtr>(pages.begin(), pages.end()));
}

QBWordPtr CaptionFixture::wordNamed(const QString& name, int occurrence) const {
  for (const QBWordPtr& word : words) {
    // The count goes down only on a name match, because && skips the right side otherwise. With
    // occurrence 1 the first match lowers it to 0 and the second match is returned.
    if (word->name() == name && occurrence-- == 0) return word;
  }
  return nullptr;
}

// Reads the sections in the order they depend on each other: speakers and words come before the
// ranges and pages that refer to them. The first bad entry ends the parse with nullopt and a
// message in *error, if given; on success *error is left untouched.
std::optional<CaptionFixture> parseFixture(const QByteArray& json, QString* error) {
  auto fail = [&](const QString& message) -> std::optional<CaptionFixture> {
    if (error) *error = message;
    return std::nullopt;
  };
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
  // Valid JSON whose top level is an array is refused here too; the parser's own text then reports
  // no error.
  if (!document.isObject()) return fail(QStringLiteral("not a JSON object: ") + parseError.errorString());
  const QJsonObject root = document.object();

  CaptionFixture fixture;
  fixture.file = std::make_shared<QBFile>();
  const QJsonObject file = root.value(QLatin1String("file")).toObject();
  fixture.file->setUuid(QStringLiteral("fixture-file"));
  fixture.file->setLanguage(file.value(QLatin1String("language")).toString(QStringLiteral("en-US")));
  fixture.file->setWordsMode(file.value(QLatin1String("words_mode")).toString(QStringLiteral("verbatim")));
  fixture.file->setCaptionType(file.value(QLatin1String("caption_type")).toString(QStringLiteral("closed")));
  fixture.file->setCaptionsSpeakerMode(file.value(QLatin1String("speaker_mode")).toString());
  fixture.file->setCaptionsLyricsFormat(file.value(QLatin1String("lyrics_format")).toString());
  bool frameOk = false;
  fixture.file->setVideoFrameDuration(frameDurationFor(file, &frameOk));
  if (!frameOk) return fail(QStringLiteral("bad frame rate"));
  if (file.contains(QLatin1String("timecode"))) {
    const QJsonObject timecode = file.value(QLatin1String("timecode")).toObject();
    const QJsonArray duration = timecode.value(QLatin1String("frame_duration")).toArray();
    if (duration.size() != 2 || duration[1].toInt() <= 0) return fail(QStringLiteral("bad timecode frame duration"));
    // start_ms is in milliseconds, hence the timescale of 1000.
    fixture.file->setTimecodeStart(MediaTime::make(timecode.value(QLatin1String("start_ms")).toInteger(), 1000));
    fixture.file->setTimecodeFrameDuration(MediaTime::make(duration[0].toInteger(), duration[1].toInt()));
    fixture.file->setTimecodeFrameQuanta(uint32_t(timecode.value(QLatin1String("quanta")).toInteger()));
    fixture.file->setTimecodeIsDropFrame(timecode.value(QLatin1String("drop_frame")).toBool());
  }
  fixture.file->setHasVideo(true);
  fixture.file->setHasTranscript(true);

  const QJsonObject s = root.value(QLatin1String("settings")).toObject();
  auto settings = std::make_shared<QBCaptionSettings>();
  // The value in each call applies when its key is missing or has the wrong type. For toInteger
  // that includes fractions: a max_characters_per_line of 12.5 gives 42, not 12.
  settings->setMaxCharactersPerLine(s.value(QLatin1String("max_characters_per_line")).toInteger(42));
  settings->setMaxLinesPerPage(s.value(QLatin1String("max_lines_per_page")).toInteger(2));
  settings->setMinGapFrames(s.value(QLatin1String("min_gap_frames")).toInteger(2));
  settings->setShotChangeBoundaryFrames(s.value(QLatin1String("shot_change_boundary_frames")).toInteger(12));
  settings->setMinCaptionDurationSeconds(s.value(QLatin1String("min_caption_duration_seconds")).toDouble(0.833));
  settings->setMaxCaptionDurationSeconds(s.value(QLatin1String("max_caption_duration_seconds")).toDouble(7.0));
  settings->setTargetHoldSecondsAfterSpeechEnd(
      s.value(QLatin1String("target_hold_seconds_after_speech_end")).toDouble(0.5));
  settings->setMaxCharactersPerSecond(s.value(QLatin1String("max_characters_per_second")).toInteger(20));
  settings->setMaxWordsPerMinute(s.value(QLatin1String("max_words_per_minute")).toInteger(0));
  settings->setCpsIncludesSpacesAndPunctuation(
      s.value(QLatin1String("cps_includes_spaces_and_punctuation")).toBool(true));
  fixture.file->setCaptionSettings(settings);

  for (const QJsonValue& value : root.value(QLatin1String("speakers")).toArray()) {
    const QJsonObject o = value.toObject();
    auto speaker = std::make_shared<QBSpeaker>();
    speaker->setUuid(o.value(QLatin1String("uuid")).toString());
    // Ranges find their speaker by uuid, so one without it could never be referred to. The name is
    // optional and falls back to the uuid.
    if (speaker->uuid().isEmpty()) return fail(QStringLiteral("speaker without uuid"));
    speaker->setName(o.value(QLatin1String("name")).toString(speaker->uuid()));
    speaker->setColor(speaker->isLyrics() ? QStringLiteral("lyrics") : QStringLiteral("blue"));
    speaker->setHideInCaptions(o.value(QLatin1String("hide_in_captions")).toBool());
    speaker->setColor(o.value(QLatin1String("color")).toString());
    fixture.speakers.append(speaker);
  }

  const qint64 wordMs = root.value(QLatin1String("word_ms")).toInteger(300);
  const qint64 gapMs = root.value(QLatin1String("gap_ms")).toInteger(100);
  QJsonArray words = root.value(QLatin1String("words")).toArray();
  // The words of "text" are added after those of "words", so a fixture may use either or both.
  // Runs of spaces count as one separator.
  for (const QString& piece : root.value(QLatin1String("text")).toString().split(u' ', Qt::SkipEmptyParts)) {
    words.append(piece);
  }
  // Starting one gap before zero puts the first untimed word at 0. With the defaults it runs from
  // 0 to 300 ms and the next from 400 to 700.
  qint64 previousEnd = -gapMs;
  for (const QJsonValue& value : words) {
    QJsonObject o;
    if (value.isString()) {
      o.insert(QLatin1String("name"), value.toString());
    } else if (value.isObject()) {
      o = value.toObject();
    } else {
      return fail(QStringLiteral("a word is neither text nor an object"));
    }
    auto word = std::make_shared<QBWord>();
    word->setUuid(o.value(QLatin1String("uuid")).toString(QStringLiteral("w%1").arg(fixture.words.size())));
    word->setName(o.value(QLatin1String("name")).toString());
    // An explicit start is taken as it is, and pause_ms then has no effect. Otherwise pause_ms
    // adds to the usual gap: after a word ending at 300, a pause of 500 gives 300 + 100 + 500 =
    // 900.
    const qint64 start = o.contains(QLatin1String("start"))
                             ? o.value(QLatin1String("start")).toInteger()
                             : previousEnd + gapMs + o.value(QLatin1String("pause_ms")).toInteger(0);
    const qint64 end = o.contains(QLatin1String("end"))
                           ? o.value(QLatin1String("end")).toInteger()
                           : start + o.value(QLatin1String("duration_ms")).toInteger(wordMs);
    word->setStart(start);
    word->setEnd(end);
    const QJsonValue group = o.value(QLatin1String("group"));
    if (group.isString()) word->setGroupId(group.toString());
    word->setVerbatimOnly(o.value(QLatin1String("verbatim_only")).toBool());
    word->setBold(o.value(QLatin1String("bold")).toBool());
    word->setItalic(o.value(QLatin1String("italic")).toBool());
    word->setFavorite(o.value(QLatin1String("favorite")).toBool());
    word->setNewParagraph(o.value(QLatin1String("new_paragraph")).toBool());
    // Only the starts are compared: equal starts and overlapping words pass. The index ranges of
    // pages rely on this order.
    if (!fixture.words.isEmpty() && start < fixture.words.last()->start()) {
      return fail(QStringLiteral("words out of order at ") + word->name());
    }
    fixture.words.append(word);
    // Follows explicit ends as well, so untimed words carry on from the last timed one.
    previousEnd = end;
  }

  for (const QJsonValue& value : root.value(QLatin1String("ranges")).toArray()) {
    const QJsonObject o = value.toObject();
    auto range = std::make_shared<QBSpeakerRange>();
    range->setUuid(o.value(QLatin1String("uuid")).toString(QStringLiteral("r%1").arg(fixture.ranges.size())));
    const QString speakerUUID = o.value(QLatin1String("speaker")).toString();
    for (const QBSpeakerPtr& speaker : fixture.speakers) {
      if (speaker->uuid() == speakerUUID) range->setSpeaker(speaker);
    }
    // A range that names no speaker is allowed and stays without one; only a uuid that matches
    // nobody is an error.
    if (!speakerUUID.isEmpty() && !range->speaker()) return fail(QStringLiteral("unknown speaker ") + speakerUUID);
    if (o.contains(QLatin1String("at_word"))) {
      // at_word is a zero-based index into the words and ties the range to that word's start, so
      // the fixture need not repeat the time. A value that is no integer becomes -1 and is
      // refused.
      const qint64 index = o.value(QLatin1String("at_word")).toInteger(-1);
      if (index < 0 || index >= fixture.words.size()) return fail(QStringLiteral("at_word out of range"));
      range->setStart(fixture.words[index]->start());
    } else {
      range->setStart(o.value(QLatin1String("start")).toInteger());
    }
    range->setHideInCaptions(o.value(QLatin1String("hide_in_captions")).toBool());
    if (range->speaker()) range->speaker()->setRangeCount(range->speaker()->rangeCount() + 1);
    fixture.ranges.append(range);
  }
  // The ranges may be written in any order. A stable sort keeps those with the same start as they
  // stand in the JSON; their default uuids r0, r1 and so on also follow the JSON order, not the
  // sorted one.
  std::stable_sort(fixture.ranges.begin(), fixture.ranges.end(),
                   [](const QBSpeakerRangePtr& a, const QBSpeakerRangePtr& b) { return a->start() < b->start(); });

  // Reads the fields that word pages and custom pages have in common; the caller adds the lines or
  // the text.
  auto readPage = [](const QJsonObject& o, FixturePage& page) {
    page.startFrame = o.value(QLatin1String("start_frame")).toInteger();
    page.endFrame = o.value(QLatin1String("end_frame")).toInteger();
    page.manual = static_cast<uint64_t>(o.value(QLatin1String("manual")).toInteger());
    page.position = static_cast<int32_t>(o.value(QLatin1String("position")).toInteger(QBCaptionPositionBottomCenter));
    page.verticalOffset = o.value(QLatin1String("vertical_offset")).toInteger();
    page.uuid = o.value(QLatin1String("uuid")).toString();
  };
  for (const QJsonValue& value : root.value(QLatin1String("pages")).toArray()) {
    const QJsonObject o = value.toObject();
    FixturePage page;
    readPage(o, page);
    for (const QJsonValue& line : o.value(QLatin1String("lines")).toArray()) {
      const QJsonArray pair = line.toArray();
      // A line is a pair of first and last word index, both included: [2, 3] holds two words and
      // [4, 4] one. A malformed pair becomes -1 and fails the range check below.
      const qsizetype first = pair.size() == 2 ? pair[0].toInteger(-1) : -1;
      const qsizetype last = pair.size() == 2 ? pair[1].toInteger(-1) : -1;
      if (first < 0 || last < first || last >= fixture.words.size()) return fail(QStringLiteral("bad page line"));
      page.lines.append({first, last});
    }
    if (page.lines.isEmpty()) return fail(QStringLiteral("page without lines"));
    fixture.pages.append(page);
  }
  for (const QJsonValue& value : root.value(QLatin1String("custom_pages")).toArray()) {
    const QJsonObject o = value.toObject();
    FixturePage page;
    readPage(o, page);
    // The default is empty but not null, because installFixture takes a null customText as the
    // sign of a page built from words.
    page.customText = o.value(QLatin1String("text")).toString(QStringLiteral(""));
    fixture.pages.append(page);
  }
  // A missing key leaves shotChanges at its initial value, while an empty array sets an empty
  // list.
  if (root.contains(QLatin1String("shot_changes"))) {
    std::vector<qint64> frames;
    for (const QJsonValue& value : root.value(QLatin1String("shot_changes")).toArray()) frames.push_back(value.toInteger());
    fixture.shotChanges = std::move(frames);
  }
  // Without duration_ms the file ends two seconds after the last word: a last end of 8030 gives
  // 10030 ms.
  const qint64 lastEnd = fixture.words.isEmpty() ? 0 : fixture.words.last()->end();
  fixture.file->setDuration(root.value(QLatin1String("duration_ms")).toInteger(lastEnd + 2000));
  return fixture;
}

QString fixtureFile(const QString& fileName) { return QStringLiteral(NIVORA_CAPTION_FIXTURE_DIR "/") + fileName; }

QString fixturePath(const QString& name) { return fixtureFile(name + QStringLiteral(".json")); }

// Takes a full path and puts it in front of parse errors, unlike loadFixture, which takes a bare
// fixture name and passes the parser's message on unchanged.
std::optional<CaptionFixture> readFixtureFile(const QString& path, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("cannot read ") + path;
    return std::nullopt;
  }
  QString parseError;
  auto fixture = parseFixture(file.readAll(), &parseError);
  if (!fixture && error) *error = path + QStringLiteral(": ") + parseError;
  return fixture;
}

std::optional<CaptionFixture> loadFixture(const QString& name, QString* error) {
  QFile file(fixturePath(name));
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("cannot read ") + file.fileName();
    return std::nullopt;
  }
  return parseFixture(file.readAll(), error);
}

// Fills the state with the language tables and the fixture's data, and builds pages only if there
// is a context and the fixture lists some. Otherwise the page list stays unset, since any earlier
// one is cleared first.
void installFixture(AppState& state, const CaptionFixture& fixture, const QBCaptionContextPtr& context) {
  state.setAvailableLanguagesCodes(LaunchTables::availableLanguagesCodes());
  state.setAvailableLanguagesLyricsNames(LaunchTables::availableLanguagesLyricsNames());
  state.setStartWords(LaunchTables::startWords());
  state.setStartWordsStrong(LaunchTables::startWordsStrong());
  state.setStartWordsUnitOpeners(LaunchTables::startWordsUnitOpeners());
  state.setCurrentFile(fixture.file);
  state.setWords(std::vector<QBWordPtr>(fixture.words.begin(), fixture.words.end()));
  state.setSpeakers(SpeakerSet(fixture.speakers.begin(), fixture.speakers.end()));
  state.setSpeakerRanges(std::vector<QBSpeakerRangePtr>(fixture.ranges.begin(), fixture.ranges.end()));
  state.setCaptionWordsOverrides(std::vector<QBCaptionWordsOverridePtr>());
  state.setCaptionPages(std::nullopt);
  state.setShotChangeFrames(fixture.shotChanges);
  if (!context || fixture.pages.isEmpty()) return;
  std::vector<QBCaptionPagePtr> pages;
  for (const FixturePage& entry : fixture.pages) {
    QBCaptionPagePtr page;
    if (entry.customText.isNull()) {
      QList<QList<QBWordPtr>> lines;
      // mid takes a count, so the inclusive pair needs the + 1: first 2 and last 3 give mid(2, 2).
      for (const auto& [first, last] : entry.lines) lines.append(fixture.words.mid(first, last - first + 1));
      page = buildPage(context, lines);
    } else {
      page = std::make_shared<QBCaptionPage>(context);
      auto line = std::make_shared<QBCaptionLine>(context);
      line->setCustomText(QBStyledText(entry.customText));
      page->captionLines().append(line);
    }
    // Default uuids count from p0 in fixture order, word pages before custom pages. They are given
    // before the sort, so p0 need not be the earliest page.
    page->setUuid(entry.uuid.isEmpty() ? QStringLiteral("p%1").arg(pages.size()) : entry.uuid);
    page->setStartFrame(entry.startFrame);
    page->setEndFrame(entry.endFrame);
    page->setManualTimingAdjustments(entry.manual);
    page->setPosition(entry.position);
    page->setVerticalOffset(entry.verticalOffset);
    pages.push_back(std::move(page));
  }
  // Custom pages were appended after the word pages, so the sort puts them in their place in time.
  // Pages with the same start frame keep their fixture order.
  std::stable_sort(pages.begin(), pages.end(),
                   [](const QBCaptionPagePtr& a, const QBCaptionPagePtr& b) { return a->startFrame() < b->startFrame(); });
  state.setCaptionPages(std::move(pages));
}

// Builds a page from one word list per line and leaves its frames for the caller to set. A
// non-null prefix becomes the speaker name of the first line.
QBCaptionPagePtr buildPage(const QBCaptionContextPtr& context, const QList<QList<QBWordPtr>>& lines,
                           const QString& prefix) {
  auto page = std::make_shared<QBCaptionPage>(context);
  page->setPosition(QBCaptionPositionBottomCenter);
  for (const QList<QBWordPtr>& words : lines) {
    auto line = std::make_shared<QBCaptionLine>(context);
    line->setWords(words);
    if (page->captionLines().isEmpty() && !prefix.isNull()) line->setSpeakerName(prefix);
    // Links each word back to its page. A word used in two pages ends up pointing at the one built
    // last.
    for (const QBWordPtr& word : words) word->setCaptionPage(page);
    page->captionLines().append(line);
  }
  return page;
}

// Writes a header per page and then its lines. Issues, manual edges, position and offset appear
// only when they differ from the default, which keeps plain pages short and makes a change in any
// of them show up in a text comparison.
QString dumpCaptionPages(const QList<QBCaptionPagePtr>& pages) {
  QString out;
  qsizetype number = 0;
  for (const QBCaptionPagePtr& page : pages) {
    out += QStringLiteral("page %1  frames %2-%3  ms %4-%5")
               .arg(++number)
               .arg(page->startFrame())
               .arg(page->endFrame())
               .arg(page->start())
               .arg(page->end());
    // The marks are a bit set printed in hexadecimal: 18, the bits 16 and 2, shows as 0x12.
    if (page->issueCategories() != 0) out += QStringLiteral("  [issues 0x%1]").arg(page->issueCategories(), 0, 16);
    if (page->manualTimingAdjustments() != 0) {
      QStringList edges;
      if (page->manualTimingAdjustments() & QBManualTimingAdjustmentStart) edges << QStringLiteral("start");
      if (page->manualTimingAdjustments() & QBManualTimingAdjustmentEnd) edges << QStringLiteral("end");
      out += QStringLiteral("  [manual %1]").arg(edges.join(QLatin1Char(' ')));
    }
    if (page->position() != QBCaptionPositionBottomCenter) out += QStringLiteral("  [position %1]").arg(page->position());
    if (page->verticalOffset() != 0) out += QStringLiteral("  [offset %1]").arg(page->verticalOffset());
    out += QLatin1Char('\n');
    for (const QBCaptionLinePtr& line : page->captionLines()) {
      out += QStringLiteral("  | ") + line->assembledWords() + QLatin1Char('\n');
    }
  }
  return out;
}

// One row per word with the gap, weight and flags that layout has stored on it, so the words must
// have been prepared beforehand. Names are padded to 14 characters but not cut, and trimming drops
// the space left when a word has no flags.
QString dumpWordLayout(std::span<const QBWordPtr> words) {
  QString out;
  for (const QBWordPtr& word : words) {
    QString flags;
    if (word->layoutSentenceBreak()) flags += QLatin1Char('S');
    if (word->isStartWord()) flags += QLatin1Char('s');
    if (word->isStrongStartWord()) flags += QLatin1Char('t');
    if (word->isUnitOpenerStartWord()) flags += QLatin1Char('u');
    // One multi-argument arg(): a word's text may itself hold "%1".
    out += QStringLiteral("%1 gap=%2 w=%3 %4")
               .arg(word->nameCaption().leftJustified(14), QString::number(word->layoutGapBeforeMs()),
                    QString::number(word->layoutBreakWeight()), flags)
               .trimmed() +
           QLatin1Char('\n');
  }
  return out;
}

}  // namespace captionfixture
