/*
 * Carries a library dragged from the video editor from pasteboard bytes to a decision on what to
 * offer. readLibrary picks a readable text and parses it; sortClips walks the marked keywords and
 * sorts their clips into imports, exports and clips to relink, noting what cannot be taken; decide
 * turns that sorting into a direct import or an alert with its actions. Clips travel as shared
 * handles of one document, which is how a clip found under both keywords is recognised. Alerts and
 * log text are returned to the caller, not shown or sent from here.
 */
#include "exchange/library/LibraryDrop.h"

#include "exchange/library/FcpxLookups.h"
#include "model/QBFile.h"

#include <QCollator>
#include <QCoreApplication>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>

namespace librarydrop {

namespace {

constexpr char kProduct[] = "Nivora";

// Free functions have no tr() of their own, so the translation context is fixed here.
QString tr(const char* text) { return QCoreApplication::translate("LibraryDrop", text); }

// Buttons and actions are parallel lists: each call below gives one action per button, in the same
// order, and a change to one list needs the same change to the other.
Alert makeAlert(const char* objectName, AlertStyle style, bool sheet, QString message, QString informative,
                QStringList buttons, std::vector<Action> actions) {
  return Alert{QString::fromLatin1(objectName), style, sheet, std::move(message), std::move(informative),
               std::move(buttons), std::move(actions)};
}

// UTF-8 text, or none when the bytes are not UTF-8.
std::optional<QString> decodeUtf8(const QByteArray& bytes) {
  // Stateless decoding treats a sequence cut off at the end as an error instead of keeping it for
  // a next call.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // decode() does its work when its result is converted to QString, so hasError() has an answer
  // only after this line.
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

bool isTopLevelClip(const char* name) {
  for (const char* kind : {"asset-clip", "clip", "mc-clip", "ref-clip", "sync-clip"}) {
    if (std::strcmp(name, kind) == 0) return true;
  }
  return false;
}

// Keywords whose value contains `word`, under the clips placed directly in the library's events,
// in document order.
std::vector<pugi::xml_node> markedKeywords(const XmlDocument& document, const char* word) {
  std::vector<pugi::xml_node> out;
  for (pugi::xml_node library = document.root().child("library"); library; library = library.next_sibling("library")) {
    for (pugi::xml_node event = library.child("event"); event; event = event.next_sibling("event")) {
      for (pugi::xml_node clip = event.first_child(); clip; clip = clip.next_sibling()) {
        // Clips nested inside another clip are not starting points, but the walk below still
        // reaches their keywords. A keyword's parent can therefore be a nested clip and not the
        // one tested here.
        if (clip.type() != pugi::node_element || !isTopLevelClip(clip.name())) continue;
        // Descendants only, in document order.
        struct Walker : pugi::xml_tree_walker {
          const char* word;
          std::vector<pugi::xml_node>* out;
          bool for_each(pugi::xml_node& node) override {
            // A part of the value is enough, so an element that names other keywords beside the
            // word also counts. The comparison is case-sensitive.
            if (std::strcmp(node.name(), "keyword") == 0 && std::strstr(node.attribute("value").value(), word))
              out->push_back(node);
            // Returning false would end the walk at this node and lose the clip's later keywords.
            return true;
          }
        } walker;
        walker.word = word;
        walker.out = &out;
        clip.traverse(walker);
      }
    }
  }
  return out;
}

// Compares pointers, so it relies on both handles coming from element() of the same document.
bool contains(const std::vector<XmlElementPtr>& set, const XmlElementPtr& element) {
  return std::find(set.begin(), set.end(), element) != set.end();
}

// A null entry counts as not live, which spares the loops over the files a check of their own.
bool isVerifiedLive(const QBFilePtr& file) { return file && file->status() == 40 && file->deleted() == 0; }

// The connected clip on lane -1 that carries a synchronized clip's audio.
pugi::xml_node syncAudioClip(pugi::xml_node clip) {
  struct Walker : pugi::xml_tree_walker {
    pugi::xml_node found;
    bool for_each(pugi::xml_node& node) override {
      if ((std::strcmp(node.name(), "asset-clip") == 0 || std::strcmp(node.name(), "clip") == 0) &&
          node.attribute("lane") && node.attribute("lane").as_double(0) == -1.0) {
        // Returning false ends the walk, so the first match in document order wins. Without a
        // match `found` stays null, which sortClips lists as a clip without audio.
        found = node;
        return false;
      }
      return true;
    }
  } walker;
  clip.traverse(walker);
  return walker.found;
}

// The failure texts end in a colon and need the break before the first bullet; the summaries
// already end their heading with one and pass false.
QString bulletList(const QStringList& entries, bool leadingBreak) {
  QString out;
  for (qsizetype i = 0; i < entries.size(); ++i) {
    if (leadingBreak || i > 0) out += u'\n';
    out += tr("• %1").arg(entries[i]);
  }
  return out;
}

// What could not be taken: empty for none, else the text for one or for several with the list.
QString failureText(const QStringList& entries, const QString& one, const QString& several) {
  if (entries.isEmpty()) return {};
  const QString list = bulletList(entries, true);
  // The list is put in last, so a file name that holds "%1" is not taken for a place marker by a
  // later arg(). The text for one entry has no count and takes the list as its %1.
  return entries.size() == 1 ? one.arg(list) : several.arg(entries.size()).arg(list);
}

QString countPhrase(qsizetype count) {
  // decide asks for a phrase only when the count is above zero, so the singular stands for exactly
  // one there.
  return count < 2 ? tr("%1 clip is").arg(count) : tr("%1 clips are").arg(count);
}

QStringList sortedNames(QStringList names) {
  // Orders the names by the rules of the user's locale without regard to case; the stable sort
  // keeps names that compare equal in the order they were found.
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::stable_sort(names.begin(), names.end(), [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
  return names;
}

}  // namespace

bool Pasteboard::withinLimit() const {
  // The limit holds for each part alone, not for their sum, and an absent part passes. `*part` is
  // the optional itself, so its presence is tested before its size is read.
  for (const std::optional<QByteArray>* part : {&editorData, &plainText, &stringText}) {
    if (*part && (*part)->size() > kMaximumLibraryBytes) return false;
  }
  return true;
}

Alert pendingNotEmptyAlert() {
  return makeAlert("libraryDropPendingNotEmpty", AlertStyle::Critical, true,
                   tr("%1 can only import clips from Final Cut Pro if the imported files list is empty.").arg(kProduct),
                   tr("Submit the imported files for transcription and try again."), {tr("OK")}, {Action::Ok});
}

Alert importErrorAlert() {
  return makeAlert("libraryImportError", AlertStyle::Critical, false, tr("Library Import Error"),
                   tr("Final Cut Pro library could not be imported. The relevant data has been sent automatically to "
                      "help fix this issue in a future version. Please try dragging the library again."),
                   {tr("OK")}, {Action::Ok});
}

Alert noResourcesAlert() {
  // Shares object name and title with importErrorAlert(); the informative text is what tells the
  // two apart.
  return makeAlert("libraryImportError", AlertStyle::Critical, false, tr("Library Import Error"),
                   tr("Final Cut Pro library could not be imported due to lack of resources data in XML. The relevant "
                      "data has been sent automatically to help fix this issue in a future version. Please try "
                      "dragging the library again."),
                   {tr("OK")}, {Action::Ok});
}

Alert noLibraryAlert() {
  return makeAlert("libraryDropNoLibrary", AlertStyle::Informational, true,
                   tr("%1 can only import clips from Final Cut Pro if a library is dragged.").arg(kProduct),
                   tr("Dragging other items does not provide enough information for %1 to add transcript keywords to "
                      "the clip.")
                       .arg(kProduct),
                   {tr("OK")}, {Action::Ok});
}

QString diagnosticLog(const QString& appVersion, const LaunchRules::OSVersion& os, const QString& lines) {
  // The lines are appended after the arg() calls, so a "%1" inside them stays as it is.
  return QStringLiteral("*****\nApp Version: %1\n").arg(appVersion) +
         QStringLiteral("OS Version: %1.%2.%3\n").arg(os.majorVersion).arg(os.minorVersion).arg(os.patchVersion) + lines;
}

QString missingEditorTypeLog(const Pasteboard& pasteboard) {
  // Absent data and bytes that are not UTF-8 both count as 0. The length is in UTF-16 units, not
  // bytes: "é" takes two bytes but counts as 1.
  const auto length = [](const std::optional<QByteArray>& data) -> qsizetype {
    if (!data) return 0;
    const std::optional<QString> text = decodeUtf8(*data);
    return text ? text->size() : 0;
  };
  return QStringLiteral("error on drag and drop with missing com.apple.finalcutpro.xml data\n") +
         QStringLiteral("NSStringPboardTypeLength: %1\nPlainTextTypeLength: %2\n")
             .arg(length(pasteboard.stringText))
             .arg(length(pasteboard.plainText));
}

ReadResult readLibrary(const Pasteboard& pasteboard) {
  ReadResult out;
  std::optional<QString> text;
  // The editor's own type is tried first, then the plain text, then the string type. Missing,
  // undecodable and empty editor data are handled alike.
  if (pasteboard.editorData) text = decodeUtf8(*pasteboard.editorData);
  if (!text || text->isEmpty()) {
    text.reset();
    out.log = QStringLiteral("error on drag and drop with missing string for com.apple.finalcutpro.xml type\n");
    if (!pasteboard.plainText) {
      out.log += QStringLiteral("public.utf8-plain-text not found\n");
    } else if (const std::optional<QString> plain = decodeUtf8(*pasteboard.plainText)) {
      out.log += QStringLiteral("public.utf8-plain-text length = %1\n").arg(plain->size());
      text = plain;
    } else {
      out.log += QStringLiteral("public.utf8-plain-text string is nil\n");
    }
    // Looked at even when the plain text has already served, so the log describes both fallbacks;
    // the text itself is taken only if none was found before.
    if (!pasteboard.stringText) {
      out.log += QStringLiteral("NSStringPboardType not found\n");
    } else if (const std::optional<QString> string = decodeUtf8(*pasteboard.stringText)) {
      out.log += QStringLiteral("NSStringPboardType length = %1\n").arg(string->size());
      if (!text) text = string;
    } else {
      out.log += QStringLiteral("NSStringPboardType string is nil\n");
    }
    if (!text) {
      out.alert = importErrorAlert();
      return out;
    }
  }

  out.document = XmlDocument::parse(*text);
  if (!out.document) {
    out.log += QStringLiteral("error on drag and drop: could not create NSXMLDocument from string\n");
    out.alert = importErrorAlert();
    return out;
  }
  const pugi::xml_node root = out.document->root();
  // Well-formed XML without a library means that something else was dragged, so the user gets a
  // hint and no error line is added to the log.
  if (!root || !root.child("library")) {
    out.document.reset();
    out.alert = noLibraryAlert();
    return out;
  }
  if (!root.child("resources")) {
    // As on the other paths that set an alert, the document is left empty, so a caller does not
    // get both an alert and a library to work on.
    out.document.reset();
    out.log += QStringLiteral("error on drag and drop: resources node does not exist\n");
    out.alert = noResourcesAlert();
  }
  return out;
}

QBFilePtr fileForExportClip(XmlDocument& document, pugi::xml_node clip, const std::vector<QBFilePtr>& files) {
  const char* kind = clip.name();
  // Plain clips are matched through the uid of their asset. The compound kinds further down are
  // matched by event and clip name instead.
  if (std::strcmp(kind, "asset-clip") == 0 || std::strcmp(kind, "clip") == 0) {
    const QString ref = fcpxlookup::getAssetRefFromClip(clip);
    if (ref.isEmpty()) return nullptr;
    const pugi::xml_node asset = fcpxlookup::getAssetOrMediaElementForRef(document, ref);
    // The lookup also returns media resources, so the element's name is checked before its uid is
    // used.
    if (!asset || std::strcmp(asset.name(), "asset") != 0 || !asset.attribute("uid")) return nullptr;
    const QString uid = fcpxml::text(asset, "uid");
    for (const QBFilePtr& file : files) {
      // The first live file with this uid is taken; unlike the match by name, further files with
      // the same uid do not matter.
      if (isVerifiedLive(file) && file->fcpxUID() == uid) return file;
    }
    return nullptr;
  }
  if (std::strcmp(kind, "mc-clip") == 0 || std::strcmp(kind, "ref-clip") == 0 || std::strcmp(kind, "sync-clip") == 0) {
    if (!clip.attribute("name") || !clip.parent()) return nullptr;
    const std::optional<QString> eventName = fcpxlookup::getEventNameForClip(clip);
    const pugi::xml_node event = fcpxlookup::getEventForClip(clip);
    // The event name alone cannot show a missing attribute, as it comes back as empty text;
    // without this test such a clip could match a file whose event name is empty.
    if (!eventName || !event.attribute("name")) return nullptr;
    const QString clipName = fcpxml::text(clip, "name");
    QBFilePtr found;
    // Names need not be unique. If two live files carry event "Day 1" and clip "Interview", the
    // count is 2 and no file is returned, since either could be the wrong one; sortClips then puts
    // the clip among those to relink.
    int count = 0;
    for (const QBFilePtr& file : files) {
      if (isVerifiedLive(file) && file->fcpxEventName() == *eventName && file->fcpxClipName() == clipName) {
        found = file;
        ++count;
      }
    }
    return count == 1 ? found : nullptr;
  }
  return nullptr;
}

Sorting sortClips(XmlDocument& document, const std::vector<QBFilePtr>& files) {
  Sorting out;
  for (pugi::xml_node keyword : markedKeywords(document, kPendingKeyword)) {
    const pugi::xml_node clip = keyword.parent();
    if (!clip.attribute("name")) continue;
    const XmlElementPtr element = document.element(clip);
    // A clip can carry several marked keywords but is imported once.
    if (contains(out.toImport, element)) continue;
    // A keyword outside the clip's range is passed over by itself; another marked keyword of the
    // same clip can still bring the clip in.
    if (!fcpxlookup::rangeIsValidForKeyword(document, keyword, clip)) continue;
    const QString name = fcpxml::text(clip, "name");
    // Adds the handle and the name together, so that the number of clips and the list of names
    // shown for them agree.
    const auto import = [&] {
      out.toImport.push_back(element);
      out.importNames.append(name);
    };
    const char* kind = clip.name();
    // These two kinds are taken without looking up a media file, so they do not appear among the
    // missing files or the clips without audio.
    if (std::strcmp(kind, "mc-clip") == 0 || std::strcmp(kind, "ref-clip") == 0) {
      import();
      continue;
    }
    // For a synchronized clip the media checks run on its audio clip, while the handle and the
    // name that are recorded remain those of the outer clip.
    pugi::xml_node source = clip;
    if (std::strcmp(kind, "sync-clip") == 0) {
      source = syncAudioClip(clip);
      if (!source) {
        out.withoutAudio.append(name);
        continue;
      }
    }
    const QString ref = fcpxlookup::getAssetRefFromClip(source);
    if (ref.isEmpty()) continue;
    const std::optional<QBClipAssetData> asset = fcpxlookup::getDataFromAssetRef(document, ref);
    if (!asset) {
      out.withoutAudio.append(name);
    } else if (!asset->mediaOnline) {
      // Lists the path of the file, not the name of the clip, since the file is what the user has
      // to find.
      out.missingMedia.append(asset->url.toLocalFile());
    } else {
      import();
    }
  }

  // A second, independent pass: it does not look at toImport, so a clip with both keywords can end
  // up in both lists, which is what decide tests for.
  for (pugi::xml_node keyword : markedKeywords(document, kProcessingKeyword)) {
    const pugi::xml_node clip = keyword.parent();
    const XmlElementPtr element = document.element(clip);
    if (contains(out.toExport, element)) continue;
    if (!fcpxlookup::rangeIsValidForKeyword(document, keyword, clip)) continue;
    if (const QBFilePtr file = fileForExportClip(document, clip, files)) {
      out.toExport.push_back(element);
      // The name shown for an export is that of the matched file, which need not equal the clip's
      // name in the library.
      out.exportNames.append(file->name());
    } else {
      out.toRelink.push_back(element);
    }
  }
  return out;
}

Decision decide(const Sorting& sorting, qint64 serviceStatus, const std::vector<QBFilePtr>& files) {
  Decision out;
  const QString title = tr("Final Cut Pro Integration");

  // Tested before all else: a clip in both lists ends the decision with an alert that offers no
  // import or export, not even for the other clips.
  std::vector<XmlElementPtr> inBoth;
  for (const XmlElementPtr& clip : sorting.toImport) {
    if (contains(sorting.toExport, clip)) inBoth.push_back(clip);
  }
  if (!inBoth.empty()) {
    QString list;
    for (const XmlElementPtr& clip : inBoth) list += QStringLiteral("\n• ") + clip->attribute("name");
    out.kind = Decision::Kind::Conflict;
    out.alert = makeAlert("libraryDropConflict", AlertStyle::Critical, true, title,
                          tr("The dragged Library could not be handled because the following clips(s) contain both "
                             "\"QB Pending\" and \"QB Processing\" keywords:\n%1\n\nRemove one of the keywords in "
                             "Final Cut Pro then drag the library to %2 again.")
                              .arg(list, QString::fromLatin1(kProduct)),
                          {tr("OK")}, {Action::Ok});
    return out;
  }

  const QString missingText =
      failureText(sorting.missingMedia, tr("\n\n1 file is missing or unreadable and could not be imported:%1"),
                  tr("\n\n%1 files are missing or unreadable and could not be imported:%2"));
  const QString noAudioText =
      failureText(sorting.withoutAudio, tr("\n\n1 clip does not contain any audio tracks and could not be imported:%1"),
                  tr("\n\n%1 clips do not contain any audio tracks and could not be imported:%2"));
  QStringList importNames = sortedNames(sorting.importNames);
  const QStringList exportNames = sortedNames(sorting.exportNames);
  // A copy, because the service status below can empty it while the sorting stays as it was. The
  // clips to import are therefore to be read from the decision.
  out.toImport = sorting.toImport;
  // Without the transcription service nothing is offered for import; the user is not told.
  if (serviceStatus == -1) {
    // Names and clips are cleared together to keep the count and the list in step. With exports
    // left, the export question follows; with none, the drop ends as nothing found.
    importNames.clear();
    out.toImport.clear();
  }
  const qsizetype importCount = static_cast<qsizetype>(out.toImport.size());
  const qsizetype exportCount = static_cast<qsizetype>(sorting.toExport.size());
  const QString importList = bulletList(importNames, false);
  const QString exportList = bulletList(exportNames, false);

  if (importCount > 0 && exportCount > 0) {
    out.kind = Decision::Kind::Summary;
    // One arg() call with all the texts replaces the markers in a single pass, so a "%3" in a clip
    // name is left alone; chained calls would replace it.
    out.alert = makeAlert("libraryDropSummary", AlertStyle::Warning, true, title,
                          tr("%1 pending and can be imported:\n%2\n\n%3 verified and can be exported:\n%4%5%6")
                              .arg(countPhrase(importCount), importList, countPhrase(exportCount), exportList,
                                   missingText, noAudioText),
                          {tr("Both"), tr("Export"), tr("Import"), tr("Cancel")},
                          {Action::Both, Action::Export, Action::Import, Action::Cancel});
  } else if (importCount > 0) {
    // Up to four clips with nothing to report are imported without a question. Five clips bring up
    // the summary, and so do three clips with one missing file, because the alert is where the
    // failures are told.
    if (importCount <= 4 && missingText.isEmpty() && noAudioText.isEmpty()) {
      out.kind = Decision::Kind::ImportDirectly;
      return out;
    }
    out.kind = Decision::Kind::Summary;
    out.alert = makeAlert("libraryDropSummary", AlertStyle::Warning, true, title,
                          tr("%1 pending and can be imported:\n%2%3%4")
                              .arg(countPhrase(importCount), importList, missingText, noAudioText),
                          {tr("Import"), tr("Cancel")}, {Action::Import, Action::Cancel});
  } else if (exportCount > 0) {
    out.kind = Decision::Kind::Summary;
    out.alert = makeAlert("libraryDropSummary", AlertStyle::Warning, true, title,
                          tr("%1 verified and can be exported:\n%2").arg(countPhrase(exportCount), exportList),
                          {tr("Export"), tr("Cancel")}, {Action::Export, Action::Cancel});
  } else {
    out.kind = Decision::Kind::NothingFound;
    if (!sorting.toRelink.empty()) {
      // Files to relink are gathered only when some clip found no file. If clips are waiting but
      // no live file of these types exists, the list stays empty and the alert below has no relink
      // button.
      for (const QBFilePtr& file : files) {
        if (file && (file->fileType() == 3 || file->fileType() == 4 || file->fileType() == 6) && isVerifiedLive(file))
          out.filesToRelink.push_back(file);
      }
    }
    // Added to both forms of the alert, so it is translated once and appended to each.
    const QString note = tr("Note that Final Cut Pro does not provide optimized or proxy file locations to third party "
                            "apps so original media must be available.");
    if (out.filesToRelink.empty()) {
      out.alert = makeAlert("libraryDropNothingFound", AlertStyle::Warning, true, title,
                            tr("No clips were identified for import or export in this Library.\n\n") + note,
                            {tr("OK")}, {Action::Ok});
    } else {
      // Carries the same object name as the plain form, so the two are told apart by their
      // actions.
      out.alert = makeAlert("libraryDropNothingFound", AlertStyle::Warning, true, title,
                            tr("No clips were identified for import or export in this Library.\n\nIf you’re exporting "
                               "transcripts back to compound, multicam or sync clips it may be necessary to relink "
                               "manually by clicking the button below.\n\n") +
                                note,
                            {tr("OK"), tr("Relink Clips")}, {Action::Ok, Action::RelinkClips});
    }
  }
  return out;
}

}  // namespace librarydrop
