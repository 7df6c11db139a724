/*
 * Holds the fixed data the application starts from and the helpers that turn it into live objects:
 * default settings, languages, start words of caption lines, built-in caption templates, speaker
 * colours and text colours. Constant tables are built on first call and then handed out by
 * reference, while the make functions, the colours and the translated texts are built anew on each
 * call. The start-word tables come from hand-kept lists per language, which pass through expand()
 * and buildTable() and end up keyed by language code. The language lists are parallel, so one
 * index must mean the same language in all of them. Two functions act on objects passed in: the
 * speaker-detection migration changes the stored defaults, and applyTextColors() copies the
 * colours into the application state.
 */
#include "LaunchTables.h"

#include "AppState.h"

#include "DefaultsKeys.h"
#include "model/QBCaptionTemplate.h"
#include "platform/system/UserDefaults.h"

#include <QCoreApplication>
#include <QDateTime>
#include <initializer_list>

namespace LaunchTables {

// Builds a new map on each call, so a caller may change its copy freely. The C++ type of a value
// decides the type the QVariant holds, which is why whole numbers are wrapped in qint64: a bare
// 500 would be stored as an int and not as a 64-bit integer. Inserting a key twice would silently
// keep the later value.
QVariantMap registeredDefaults() {
  using namespace DefaultsKeys;
  QVariantMap map;
  // Three colour components from 0 to 1 in one string, separated by spaces, and not a colour
  // object.
  map.insert(AppleHighlightColor, QStringLiteral("0.84 0.84 0.84"));
  map.insert(NSInitialToolTipDelay, qint64(500));
  map.insert(QBAutoPlayAfterEditing, true);
  map.insert(QBAutoPreviewAfterAnimationChange, true);
  map.insert(QBBetaLegacyFilesMigrationComplete, false);
  map.insert(QBCaptionsDefaultType, QStringLiteral("open"));
  map.insert(QBCaptionsDefaultOpenTemplateUUID, QBCaptionsDefaultOpenTemplateUUIDRegisteredValue);
  map.insert(QBCaptionsInitialTemplateUUID, QStringLiteral("built-in-web-landscape"));
  map.insert(QBCaptionsLyricsFormat, QStringLiteral("singleItalic"));
  map.insert(QBCaptionsSpeakerMode, QStringLiteral("none"));
  map.insert(QBCustomWordsAddAccount, false);
  map.insert(QBCustomWordsAddFile, true);
  map.insert(QBCustomWordsViewAccount, false);
  map.insert(QBCustomWordsViewFile, true);
  // Uses the same integers the migration below writes, so a user with no setting of their own gets
  // the same value as one whose old setting was on.
  map.insert(QBDefaultDiarization, qint64(1));
  map.insert(QBDefaultLanguage, QStringLiteral("en-US"));
  map.insert(QBDefaultViewingMode, qint64(3));
  map.insert(QBExportFCPXFavoriteRangesOnly, false);
  map.insert(QBExportFCPXKeywordType, QStringLiteral("auto"));
  map.insert(QBExportPDFAndPrintWords, QStringLiteral("clean"));
  map.insert(QBExportPlainTextTimestamps, QStringLiteral("changeOfSpeaker"));
  map.insert(QBExportPlainTextWords, QStringLiteral("clean"));
  map.insert(QBExportSubRipTimestampSource, QStringLiteral("absolute"));
  map.insert(QBExportSubRipIncludeStyling, false);
  // A real date, 1 January 1970 UTC, in place of an empty value: code that measures the time since
  // the last request finds a valid date far in the past and needs no special case for the first
  // run.
  map.insert(QBLastRatingReviewRequest, QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
  map.insert(QBPlaybackRate, qint64(100));
  map.insert(QBRememberMe, true);
  map.insert(QBRemoveProfanities, false);
  map.insert(QBRightPanelTabViewV4, qint64(0));
  map.insert(QBShowEditingControls, true);
  map.insert(QBShowMissingMediaWarning, true);
  map.insert(QBShowNavigationControls, true);
  map.insert(QBTextSizeDisplay, qint64(14));
  map.insert(QBTextSizeExport, qint64(12));
  return map;
}

// Carries the old yes/no speaker setting over to the integer that replaced it, and returns whether
// there was anything to carry over. A stored false becomes 0 and so overrides the registered 1; a
// stored true becomes 1. A value already stored under the new key is overwritten. Since the old
// key is removed at the end, a second run finds nothing and returns false.
bool migrateLegacySpeakerDetection(UserDefaults& defaults) {
  // The presence check has to come before the read: boolForKey() yields a plain bool, which cannot
  // tell a stored false from a setting that was never made.
  if (!defaults.hasOwnValue(DefaultsKeys::QBDefaultIdentifySpeakers)) return false;
  const bool identify = defaults.boolForKey(DefaultsKeys::QBDefaultIdentifySpeakers);
  defaults.setInteger(DefaultsKeys::QBDefaultDiarization, identify ? 1 : 0);
  // Removal comes last, after the old value has been read and the new one set. Were the run to
  // stop in between, the old key would still be there and the next launch would repeat the step
  // with the same result.
  defaults.removeObject(DefaultsKeys::QBDefaultIdentifySpeakers);
  return true;
}

// The master order for the three lists that follow. It runs alphabetically by English label and
// not by code, which is why "nl" stands before "en-AU" and "de" after "fr". A new language must go
// in at the same position in all four lists; index 5, for instance, gives "fr", "French", "Nouvel
// interlocuteur" and "Paroles".
const QStringList& availableLanguagesCodes() {
  static const QStringList codes{"da", "nl", "en-AU", "en-GB", "en-US", "fr", "de", "it", "pt", "es", "sv"};
  return codes;
}

// Plain strings that do not pass through translate(), so they read in English whatever the
// language of the interface.
const QStringList& availableLanguagesLabels() {
  static const QStringList labels{"Danish",  "Dutch",  "English (Australian)", "English (British)",
                                  "English (North American)", "French", "German", "Italian",
                                  "Portuguese", "Spanish", "Swedish"};
  return labels;
}

// Names in the language of the transcript, not of the interface. The three English variants repeat
// the same text because the list needs one entry per code, at indexes 2 to 4.
const QStringList& availableLanguagesNewSpeakerNames() {
  static const QStringList names{QStringLiteral("Ny taler"),       QStringLiteral("Nieuwe spreker"),
                                 QStringLiteral("New Speaker"),    QStringLiteral("New Speaker"),
                                 QStringLiteral("New Speaker"),    QStringLiteral("Nouvel interlocuteur"),
                                 QStringLiteral("Neuer Sprecher"), QStringLiteral("Nuovo interlocutore"),
                                 QStringLiteral("Novo locutor"),   QStringLiteral("Nuevo hablante"),
                                 QStringLiteral("Ny talare")};
  return names;
}

// Repeats are intended here too: Portuguese and Spanish, at indexes 8 and 9, both use "Letra", and
// dropping one would shift Swedish onto the wrong code.
const QStringList& availableLanguagesLyricsNames() {
  static const QStringList names{QStringLiteral("Sangtekst"), QStringLiteral("Songtekst"), QStringLiteral("Lyrics"),
                                 QStringLiteral("Lyrics"),    QStringLiteral("Lyrics"),    QStringLiteral("Paroles"),
                                 QStringLiteral("Liedtext"),  QStringLiteral("Testo"),     QStringLiteral("Letra"),
                                 QStringLiteral("Letra"),     QStringLiteral("Sångtext")};
  return names;
}

namespace {

// Each list names a word with an apostrophe once, with U+0027; the tables hold it with U+2019 too,
// since transcripts use either.
// Danish: 27 strong, 101 further, 15 unit openers (apostrophe words counted twice).
const std::initializer_list<const char16_t*> kDanishStrong = {
    u"at", u"blandt", u"både", u"eller", u"en", u"end", u"enten", u"et", u"fordi", u"gennem", u"hos",
    u"hverken", u"hvis", u"ifølge", u"indtil", u"medmindre", u"mellem", u"men", u"mens", u"når", u"og",
    u"samt", u"selvom", u"siden", u"skønt", u"som", u"uden"
};
// Further words go into the table of all start words but not into the strong one. In each language
// they share no word with the strong list, so joining the two creates no duplicates: for Danish 27
// + 101 gives 128 entries. Moving a word between the lists means deleting it from the old one.
const std::initializer_list<const char16_t*> kDanishFurther = {
    u"af", u"alligevel", u"allerede", u"altså", u"bare", u"blev", u"bliver", u"burde", u"bør", u"da", u"de",
    u"dem", u"den", u"denne", u"der", u"derefter", u"deres", u"derfor", u"dernæst", u"det", u"dette",
    u"dig", u"din", u"dine", u"disse", u"dit", u"dog", u"du", u"efter", u"endnu", u"er", u"for", u"fra",
    u"før", u"ham", u"han", u"hans", u"har", u"havde", u"hen", u"hende", u"hendes", u"her", u"hjem", u"hun",
    u"hvad", u"hvem", u"hvilke", u"hvilken", u"hvilket", u"hvor", u"hvordan", u"hvorfor", u"hvornår", u"i",
    u"ind", u"jeg", u"jer", u"jeres", u"jo", u"kan", u"kun", u"kunne", u"lige", u"man", u"med", u"mig",
    u"min", u"mine", u"mit", u"mod", u"må", u"måtte", u"ned", u"nok", u"nu", u"om", u"op", u"os", u"også",
    u"over", u"på", u"sig", u"sin", u"sine", u"sit", u"skal", u"skulle", u"stadig", u"så", u"til", u"ud",
    u"under", u"var", u"ved", u"vel", u"vi", u"vil", u"ville", u"vores", u"væk"
};
// Each unit opener, in this and the other languages, also stands in the strong list of its
// language. The lists are expanded separately and nothing checks this, so a new opener has to be
// added to both by hand; otherwise startWordsUnitOpeners() would hold a word that the other two
// tables lack.
const std::initializer_list<const char16_t*> kDanishUnitOpeners = {
    u"at", u"eller", u"enten", u"fordi", u"hverken", u"hvis", u"medmindre", u"men", u"mens", u"når", u"og",
    u"samt", u"selvom", u"skønt", u"som"
};

// Dutch: 34 strong, 56 further, 14 unit openers (apostrophe words counted twice).
const std::initializer_list<const char16_t*> kDutchStrong = {
    u"'k", u"'s", u"aangezien", u"als", u"bij", u"de", u"een", u"één", u"en", u"geen", u"hoewel", u"maar",
    u"met", u"naar", u"nadat", u"noch", u"of", u"omdat", u"per", u"sedert", u"sinds", u"tenzij", u"terwijl",
    u"tot", u"totdat", u"van", u"vanaf", u"want", u"zo'n", u"zoals", u"zonder"
};
// The apostrophe may also lead a word, as in 't. It is one of 55 entries here and the sole one
// with an apostrophe, so 56 come out of the expansion.
const std::initializer_list<const char16_t*> kDutchFurther = {
    u"'t", u"aan", u"daarna", u"daarom", u"dan", u"dat", u"derhalve", u"deze", u"die", u"dit", u"door",
    u"dus", u"er", u"graag", u"haar", u"had", u"hè", u"hé", u"heeft", u"het", u"hij", u"ik", u"in", u"is",
    u"je", u"kon", u"me", u"men", u"mij", u"moeten", u"nog", u"om", u"ook", u"op", u"over", u"toch",
    u"toen", u"u", u"uit", u"vervolgens", u"voor", u"waar", u"wanneer", u"waren", u"was", u"wat", u"welk",
    u"welke", u"wie", u"wij", u"ze", u"zij", u"zijn", u"zo", u"zou"
};
const std::initializer_list<const char16_t*> kDutchUnitOpeners = {
    u"aangezien", u"als", u"en", u"hoewel", u"maar", u"nadat", u"noch", u"of", u"omdat", u"tenzij",
    u"terwijl", u"totdat", u"want", u"zoals"
};

// English: 113 strong, 27 further, 87 unit openers (apostrophe words counted twice).
const std::initializer_list<const char16_t*> kEnglishStrong = {
    u"a", u"about", u"after", u"although", u"an", u"and", u"are", u"as", u"at", u"be", u"because", u"been",
    u"before", u"being", u"but", u"by", u"can", u"cannot", u"can't", u"could", u"couldn't", u"did",
    u"didn't", u"do", u"don't", u"during", u"for", u"from", u"had", u"hadn't", u"has", u"hasn't", u"he",
    u"he'll", u"he's", u"I", u"I'd", u"if", u"I'll", u"I'm", u"in", u"into", u"is", u"isn't", u"it'll",
    u"it's", u"I've", u"nor", u"of", u"on", u"or", u"over", u"she", u"she'll", u"she's", u"should",
    u"shouldn't", u"since", u"than", u"the", u"they", u"they'll", u"they're", u"through", u"to", u"under",
    u"unless", u"until", u"was", u"wasn't", u"we", u"we'll", u"we're", u"were", u"whether", u"while",
    u"who's", u"will", u"with", u"without", u"won't", u"would", u"wouldn't", u"you'll", u"you're"
};
// No entry here has an apostrophe, so the 27 words stay 27 after expansion. Contractions belong to
// the strong list.
const std::initializer_list<const char16_t*> kEnglishFurther = {
    u"even", u"her", u"here", u"his", u"how", u"however", u"it", u"like", u"neither", u"so", u"that",
    u"then", u"there", u"therefore", u"these", u"this", u"those", u"what", u"when", u"where", u"which",
    u"who", u"whom", u"whose", u"why", u"yet", u"you"
};
// Besides conjunctions, which come first, this list takes in auxiliary verbs and contractions, and
// so is far longer than those of the other languages. Of its 59 entries 28 have an apostrophe,
// which makes 87 after expansion. Entries are lower case except for the contractions of "I", and
// expansion leaves the case as written, so a lookup has to allow for capitals itself.
const std::initializer_list<const char16_t*> kEnglishUnitOpeners = {
    u"although", u"and", u"as", u"because", u"but", u"if", u"nor", u"or", u"since", u"than", u"unless",
    u"until", u"whether", u"while", u"are", u"be", u"been", u"being", u"can", u"cannot", u"can't", u"could",
    u"couldn't", u"did", u"didn't", u"do", u"don't", u"had", u"hadn't", u"has", u"hasn't", u"he'll",
    u"he's", u"I'd", u"I'll", u"I'm", u"is", u"isn't", u"it'll", u"it's", u"I've", u"she'll", u"she's",
    u"should", u"shouldn't", u"they'll", u"they're", u"was", u"wasn't", u"we'll", u"we're", u"were",
    u"who's", u"will", u"won't", u"would", u"wouldn't", u"you'll", u"you're"
};

// French: 55 strong, 27 further, 12 unit openers (apostrophe words counted twice).
const std::initializer_list<const char16_t*> kFrenchStrong = {
    u"a", u"à", u"avec", u"car", u"ce", u"cette", u"c'est", u"comme", u"dans", u"de", u"depuis", u"dès",
    u"et", u"grâce", u"il", u"ils", u"je", u"la", u"le", u"les", u"lorsque", u"mais", u"n'a", u"n'avait",
    u"n'est", u"n'est-ce", u"n'était", u"n'était-ce", u"ni", u"or", u"ou", u"par", u"pendant", u"pour",
    u"puisque", u"que", u"qu'est-ce", u"sa", u"sans", u"ses", u"si", u"son", u"sur", u"tandis", u"tu",
    u"un", u"une"
};
// Accents tell words apart and must be kept: "là" and "où" are further words, while "la" and "ou"
// are strong ones. Stripping accents would merge the two groups.
const std::initializer_list<const char16_t*> kFrenchFurther = {
    u"alors", u"aurait", u"avait", u"ceci", u"celle", u"ça", u"devrait", u"donc", u"elle", u"est", u"là",
    u"lequel", u"même", u"moi", u"nous", u"où", u"pourrait", u"puis", u"quand", u"quelle", u"qui", u"sont",
    u"toi", u"voudrais", u"vous", u"étaient", u"était"
};
const std::initializer_list<const char16_t*> kFrenchUnitOpeners = {
    u"car", u"comme", u"et", u"lorsque", u"mais", u"ni", u"or", u"ou", u"puisque", u"que", u"si", u"tandis"
};

// German: 31 strong, 70 further, 15 unit openers (apostrophe words counted twice).
const std::initializer_list<const char16_t*> kGermanStrong = {
    u"aber", u"als", u"außer", u"bis", u"dass", u"den", u"denn", u"der", u"die", u"ein", u"eine", u"falls",
    u"für", u"im", u"in", u"ob", u"obwohl", u"oder", u"ohne", u"seit", u"seitdem", u"sonder", u"sondern",
    u"über", u"und", u"von", u"während", u"weder", u"weil", u"wenn", u"zum"
};
// Written in lower case like the rest, including "sie" and "ihr", which German also writes with a
// capital as forms of address.
const std::initializer_list<const char16_t*> kGermanFurther = {
    u"ab", u"ähnlich", u"also", u"an", u"auf", u"aus", u"außerdem", u"bei", u"da", u"damit", u"dann",
    u"das", u"dennoch", u"deshalb", u"dessen", u"dich", u"dies", u"diese", u"dieser", u"dieses", u"dir",
    u"doch", u"du", u"durch", u"er", u"es", u"euch", u"haben", u"hat", u"hätte", u"hatte", u"hätten",
    u"ich", u"ihr", u"ihre", u"ist", u"könnte", u"man", u"mit", u"möchten", u"mögen", u"müsste", u"nach",
    u"noch", u"schon", u"sein", u"seine", u"seiner", u"seines", u"seins", u"sie", u"sind", u"so", u"sollte",
    u"trotzdem", u"um", u"wann", u"war", u"wäre", u"was", u"welche", u"wer", u"wie", u"wir", u"wo",
    u"woher", u"wohin", u"würde", u"wurden", u"zu"
};
const std::initializer_list<const char16_t*> kGermanUnitOpeners = {
    u"aber", u"als", u"dass", u"denn", u"falls", u"ob", u"obwohl", u"oder", u"sonder", u"sondern", u"und",
    u"während", u"weder", u"weil", u"wenn"
};

// Italian: 45 strong, 80 further, 16 unit openers (apostrophe words counted twice).
const std::initializer_list<const char16_t*> kItalianStrong = {
    u"a", u"alla", u"benché", u"che", u"ci", u"con", u"cui", u"da", u"di", u"e", u"finché", u"fra", u"gli",
    u"i", u"il", u"in", u"la", u"le", u"lo", u"ma", u"mentre", u"non", u"nonostante", u"né", u"o",
    u"oppure", u"ovvero", u"per", u"poiché", u"privo", u"qualora", u"se", u"sebbene", u"senza", u"sicché",
    u"siccome", u"su", u"tra", u"tranne", u"un", u"un'", u"una", u"uno", u"vi"
};
// Three of the 77 entries, c'era, c'è and dov'è, are doubled by the expansion, giving 80.
const std::initializer_list<const char16_t*> kItalianFurther = {
    u"allora", u"anche", u"ancora", u"appena", u"avere", u"aveva", u"c'era", u"c'è", u"chi", u"circa",
    u"ciò", u"colei", u"coloro", u"come", u"cosa", u"così", u"dato", u"dentro", u"dopo", u"dov'è", u"dove",
    u"dovere", u"dovrebbero", u"egli", u"ella", u"era", u"erano", u"essa", u"esse", u"essi", u"esso",
    u"già", u"ha", u"invece", u"io", u"là", u"lei", u"lì", u"loro", u"lui", u"neanche", u"nemmeno",
    u"neppure", u"nessuno", u"noi", u"perché", u"perciò", u"però", u"piace", u"più", u"poi", u"poteva",
    u"potuto", u"può", u"quale", u"quando", u"quella", u"quelle", u"quello", u"questa", u"questo",
    u"quindi", u"sarà", u"secondo", u"sopra", u"sua", u"sue", u"suo", u"suoi", u"sì", u"te", u"troppo",
    u"tu", u"tuttavia", u"voi", u"voluto", u"è"
};
const std::initializer_list<const char16_t*> kItalianUnitOpeners = {
    u"benché", u"che", u"e", u"finché", u"ma", u"mentre", u"né", u"o", u"oppure", u"ovvero", u"poiché",
    u"qualora", u"se", u"sebbene", u"sicché", u"siccome"
};

// Portuguese: 55 strong, 66 further, 10 unit openers (apostrophe words counted twice).
const std::initializer_list<const char16_t*> kPortugueseStrong = {
    u"a", u"à", u"ao", u"após", u"as", u"até", u"através", u"com", u"conforme", u"da", u"das", u"de",
    u"desde", u"do", u"dos", u"durante", u"e", u"em", u"embora", u"enquanto", u"exceto", u"lhe", u"mas",
    u"me", u"na", u"naquela", u"naquele", u"nas", u"nem", u"nessa", u"nesse", u"nesta", u"neste", u"no",
    u"nos", u"num", u"numa", u"o", u"os", u"ou", u"para", u"pela", u"pelas", u"pelo", u"pelos", u"por",
    u"porque", u"que", u"se", u"sem", u"senão", u"sobre", u"te", u"um", u"uma"
};
// Here too an accent alone can separate the groups: "é", "nós" and "quê" are further words, "e",
// "nos" and "que" strong ones.
const std::initializer_list<const char16_t*> kPortugueseFurther = {
    u"aí", u"ali", u"apenas", u"aquela", u"aquele", u"aqui", u"aquilo", u"assim", u"caso", u"como",
    u"contudo", u"dela", u"dele", u"dentro", u"depois", u"destituído", u"devemos", u"é", u"ela", u"elas",
    u"ele", u"eles", u"então", u"entretanto", u"essa", u"esse", u"esta", u"está", u"estava", u"estavam",
    u"este", u"eu", u"isso", u"isto", u"já", u"logo", u"mesmo", u"muito", u"não", u"nós", u"onde",
    u"poderia", u"podia", u"pois", u"porém", u"portanto", u"qual", u"quando", u"quanto", u"quem", u"quê",
    u"seria", u"seu", u"seus", u"sua", u"suas", u"também", u"tanto", u"tão", u"tem", u"teve", u"todavia",
    u"visto", u"você", u"vocês", u"vós"
};
const std::initializer_list<const char16_t*> kPortugueseUnitOpeners = {
    u"e", u"embora", u"enquanto", u"mas", u"nem", u"ou", u"porque", u"que", u"se", u"senão"
};

// Spanish: 41 strong, 67 further, 12 unit openers (apostrophe words counted twice).
const std::initializer_list<const char16_t*> kSpanishStrong = {
    u"a", u"al", u"aunque", u"con", u"contra", u"de", u"desde", u"e", u"el", u"en", u"hacia", u"hasta",
    u"la", u"las", u"le", u"lo", u"los", u"me", u"mientras", u"ni", u"nos", u"o", u"os", u"para", u"pero",
    u"por", u"porque", u"que", u"se", u"según", u"si", u"sin", u"sino", u"sobre", u"su", u"sus", u"te",
    u"u", u"un", u"una", u"y"
};
// Question words are listed with and without their accent, as in "como" and "cómo", since both are
// words of their own. The accented "él", "sí" and "qué" stay apart from the strong "el", "si" and
// "que".
const std::initializer_list<const char16_t*> kSpanishFurther = {
    u"además", u"ahora", u"allá", u"allí", u"aquí", u"así", u"como", u"cómo", u"comoquiera", u"cual",
    u"cuál", u"cuando", u"cuándo", u"deber", u"debería", u"dentro", u"donde", u"dónde", u"él", u"ella",
    u"ellas", u"ellos", u"entonces", u"es", u"ese", u"eso", u"ésta", u"estaba", u"éste", u"esto", u"fueron",
    u"ha", u"había", u"haría", u"luego", u"más", u"no", u"nosotros", u"nunca", u"podría", u"propio",
    u"pues", u"qué", u"quien", u"quién", u"sí", u"siempre", u"son", u"suya", u"suyas", u"suyo", u"suyos",
    u"también", u"tampoco", u"tener", u"tenido", u"ti", u"tiene", u"todavía", u"tú", u"ud", u"uno",
    u"usted", u"ustedes", u"vosotros", u"ya", u"yo"
};
// "e" and "u" are the forms that "y" and "o" take before a word starting with the same sound, so
// both members of each pair are needed.
const std::initializer_list<const char16_t*> kSpanishUnitOpeners = {
    u"aunque", u"e", u"mientras", u"ni", u"o", u"pero", u"porque", u"que", u"si", u"sino", u"u", u"y"
};

// Swedish: 21 strong, 104 further, 13 unit openers (apostrophe words counted twice).
const std::initializer_list<const char16_t*> kSwedishStrong = {
    u"att", u"bland", u"både", u"eller", u"en", u"ett", u"fast", u"fastän", u"genom", u"hos", u"ifall",
    u"medan", u"men", u"när", u"och", u"samt", u"som", u"tills", u"utan", u"varken", u"än"
};
const std::initializer_list<const char16_t*> kSwedishFurther = {
    u"alla", u"allt", u"alltså", u"av", u"bara", u"blev", u"blir", u"borde", u"bort", u"bör", u"de", u"dem",
    u"den", u"denna", u"dess", u"dessa", u"det", u"detta", u"dig", u"din", u"dina", u"ditt", u"dock", u"du",
    u"då", u"där", u"därför", u"efter", u"er", u"era", u"ert", u"fick", u"från", u"får", u"för", u"före",
    u"ha", u"hade", u"han", u"hans", u"har", u"hem", u"henne", u"hennes", u"hon", u"hur", u"här", u"i",
    u"in", u"inne", u"jag", u"ju", u"kan", u"kunde", u"med", u"mig", u"min", u"mina", u"mitt", u"mot",
    u"måste", u"ned", u"ner", u"nog", u"nu", u"om", u"oss", u"på", u"redan", u"sedan", u"sig", u"sin",
    u"sina", u"sitt", u"ska", u"skall", u"skulle", u"så", u"till", u"under", u"upp", u"ut", u"ute", u"vad",
    u"var", u"vara", u"varför", u"varit", u"vart", u"vem", u"vi", u"vid", u"vilka", u"vilken", u"vilket",
    u"vill", u"ville", u"vår", u"våra", u"vårt", u"åt", u"är", u"även", u"över"
};
// Full forms and short forms are separate entries, as with "fastän" and "fast": the lists hold
// whole words and derive no variants other than the apostrophe.
const std::initializer_list<const char16_t*> kSwedishUnitOpeners = {
    u"att", u"eller", u"fast", u"fastän", u"ifall", u"medan", u"men", u"när", u"och", u"samt", u"som",
    u"tills", u"varken"
};

// Turns one raw list into strings, adding the curly-apostrophe spelling right after the straight
// one. From "can't" and "cannot" come three entries: can't, can’t, cannot. Input order is kept,
// and an empty list gives an empty result.
QStringList expand(std::initializer_list<const char16_t*> words) {
  QStringList list;
  // Twice the input is the upper bound, reached when each word has an apostrophe, so the list does
  // not have to grow while it is filled.
  list.reserve(qsizetype(words.size()) * 2);
  for (const char16_t* word : words) {
    const QString text = QString::fromUtf16(word);
    list.append(text);
    // replace() changes the string it is called on, so it works on a copy; the straight spelling
    // appended just before stays as it is.
    if (text.contains(QLatin1Char('\''))) list.append(QString(text).replace(QLatin1Char('\''), QChar(0x2019)));
  }
  return list;
}

// Ties the three word lists of a language to the codes that use them. An initializer_list member
// refers to its words and does not own them. That holds here because the lists above are constants
// at namespace scope whose arrays last as long as the program; a list built inside a function
// would leave the member dangling.
struct LanguageLists {
  QStringList codes;
  std::initializer_list<const char16_t*> strong;
  std::initializer_list<const char16_t*> further;
  std::initializer_list<const char16_t*> unitOpeners;
};

// The codes in these rows must together match availableLanguagesCodes(): a language offered there
// without a row here would have no key in the start-word tables. One row may serve several codes,
// as the English one does. The list is static so that the array behind it outlives the call.
const std::initializer_list<LanguageLists>& languageLists() {
  static const std::initializer_list<LanguageLists> lists{
      {{"da"}, kDanishStrong, kDanishFurther, kDanishUnitOpeners},
      {{"nl"}, kDutchStrong, kDutchFurther, kDutchUnitOpeners},
      {{"en-AU", "en-GB", "en-US"}, kEnglishStrong, kEnglishFurther, kEnglishUnitOpeners},
      {{"fr"}, kFrenchStrong, kFrenchFurther, kFrenchUnitOpeners},
      {{"de"}, kGermanStrong, kGermanFurther, kGermanUnitOpeners},
      {{"it"}, kItalianStrong, kItalianFurther, kItalianUnitOpeners},
      {{"pt"}, kPortugueseStrong, kPortugueseFurther, kPortugueseUnitOpeners},
      {{"es"}, kSpanishStrong, kSpanishFurther, kSpanishUnitOpeners},
      {{"sv"}, kSwedishStrong, kSwedishFurther, kSwedishUnitOpeners},
  };
  return lists;
}

// Selects which lists buildTable() takes from each language; All means strong and further
// together, as unit openers are already among the strong words.
enum class Which { All, Strong, UnitOpeners };

// Goes through the nine language rows and stores the chosen words under each code of the row,
// which gives eleven keys. For English with All, 113 strong and 27 further words make a list of
// 140, strong ones first, stored alike under en-AU, en-GB and en-US.
StartWordTable buildTable(Which which) {
  StartWordTable table;
  for (const LanguageLists& language : languageLists()) {
    QStringList words;
    // There is no default branch, so a new Which value without a case of its own would leave the
    // words empty and store an empty list under each code.
    switch (which) {
      case Which::All:
        words = expand(language.strong) + expand(language.further);
        break;
      case Which::Strong:
        words = expand(language.strong);
        break;
      case Which::UnitOpeners:
        words = expand(language.unitOpeners);
        break;
    }
    for (const QString& code : language.codes) table.insert(code, words);
  }
  return table;
}

}  // namespace

// Built on the first call and kept for the rest of the run, so callers may hold on to the
// reference. C++ guarantees that such a static is initialised once even if several threads arrive
// together. For each language this table contains the strong one, which in turn contains the unit
// openers.
const StartWordTable& startWords() {
  static const StartWordTable table = buildTable(Which::All);
  return table;
}

const StartWordTable& startWordsStrong() {
  static const StartWordTable table = buildTable(Which::Strong);
  return table;
}

const StartWordTable& startWordsUnitOpeners() {
  static const StartWordTable table = buildTable(Which::UnitOpeners);
  return table;
}

// The part of the built-in templates that differs from one to the next: identity, name, characters
// per line and lines per page. Two lines of 42 allow up to 84 characters on a page, three portrait
// lines of 20 up to 60. The size in the type must follow the number of rows: one row too many does
// not compile, but one too few leaves a blank last entry. Texts must stay within Latin-1, as that
// is how they are read below.
const std::array<BuiltInTemplate, 7>& builtInCaptionTemplateTable() {
  static const std::array<BuiltInTemplate, 7> table{{
      {"built-in-web-landscape-1-line", "Web Landscape (1 Line)", 42, 1},
      {"built-in-web-landscape-2-lines", "Web Landscape (2 Lines)", 42, 2},
      {"built-in-web-square-1-line", "Web Square (1 Line)", 32, 1},
      {"built-in-web-square-2-lines", "Web Square (2 Lines)", 32, 2},
      {"built-in-web-portrait-1-line", "Web Portrait (1 Line)", 20, 1},
      {"built-in-web-portrait-2-lines", "Web Portrait (2 Lines)", 20, 2},
      {"built-in-web-portrait-3-lines", "Web Portrait (3 Lines)", 20, 3},
  }};
  return table;
}

// Components run from 0 to 255. The name serves as the key of the palette map, so it must be
// unique and must be looked up exactly as spelled here.
const std::array<PaletteColor, 9>& speakerColorPaletteTable() {
  static const std::array<PaletteColor, 9> table{{
      {"purple", 115, 67, 191},
      {"blue", 57, 118, 204},
      {"teal", 80, 191, 164},
      {"green", 60, 175, 98},
      {"lime", 155, 186, 21},
      {"yellow", 222, 171, 40},
      {"orange", 247, 124, 33},
      {"red", 214, 76, 76},
      {"fuschia", 170, 50, 120},
  }};
  return table;
}

// Makes new template objects on each call, so changing one affects neither the table nor the
// result of another call; two calls do, however, yield different objects with the same uuids.
// Order follows the table.
std::vector<QBCaptionTemplatePtr> makeBuiltInCaptionTemplates() {
  std::vector<QBCaptionTemplatePtr> templates;
  for (const BuiltInTemplate& entry : builtInCaptionTemplateTable()) {
    auto captionTemplate = std::make_shared<QBCaptionTemplate>();
    captionTemplate->setUuid(QString::fromLatin1(entry.uuid));
    captionTemplate->setName(QString::fromLatin1(entry.name));
    captionTemplate->setIsBuiltIn(true);
    captionTemplate->setMaxCharactersPerLine(entry.maxCharactersPerLine);
    captionTemplate->setMaxLinesPerPage(entry.maxLinesPerPage);
    // From here on the values are shared constants, equal for all built-in templates. A limit that
    // should differ between them would first need a column in the table.
    captionTemplate->setMaxCaptionDurationSeconds(kBuiltInMaxCaptionDurationSeconds);
    captionTemplate->setMinCaptionDurationSeconds(kBuiltInMinCaptionDurationSeconds);
    captionTemplate->setTargetHoldSecondsAfterSpeechEnd(kBuiltInTargetHoldSecondsAfterSpeechEnd);
    captionTemplate->setMinGapFrames(kBuiltInMinGapFrames);
    captionTemplate->setShotChangeBoundaryFrames(kBuiltInShotChangeBoundaryFrames);
    captionTemplate->setMaxCharactersPerSecond(kBuiltInMaxCharactersPerSecond);
    captionTemplate->setMaxWordsPerMinute(kBuiltInMaxWordsPerMinute);
    captionTemplate->setCpsIncludesSpacesAndPunctuation(kBuiltInCpsIncludesSpacesAndPunctuation);
    templates.push_back(std::move(captionTemplate));
  }
  return templates;
}

// The map sorts by name, so iterating over it starts with blue, whereas the table starts with
// purple. Code that needs the display order of the table has to read the table itself. With a
// repeated name, emplace() would keep the first colour and drop the later one.
std::map<QString, QBColor> makeSpeakerColorPalette() {
  std::map<QString, QBColor> palette;
  for (const PaletteColor& entry : speakerColorPaletteTable()) {
    palette.emplace(QString::fromLatin1(entry.name), colorWith255sRGB(entry.red, entry.green, entry.blue, 1.0));
  }
  return palette;
}

TextColors textColors() {
  TextColors colors;
  // The brand colour of the application's own artwork.
  colors.brandColor = colorWith255sRGB(94, 92, 230, 1.0);
  // Given directly as fractions from 0 to 1, unlike the neighbours that go through the 0 to 255
  // helper; 0.1 corresponds to about 25.5 on that scale.
  colors.defaultTextColor = QBColor{0.1, 0.1, 0.1, 1.0};
  // Copied after the default colour is set, so the dimmed text follows any change to it and
  // differs in opacity alone: 0.1, 0.1, 0.1 at alpha 0.5.
  colors.dimmedTextColor = colors.defaultTextColor;
  colors.dimmedTextColor.alpha = 0.5;
  colors.editingTextColor = colorWith255sRGB(0, 117, 242, 1.0);
  // The desktop's neutral grey for struck-through words.
  colors.strikethroughTextColor = colorWith255sRGB(142, 142, 147, 1.0);
  colors.overriddenWordTintColor = colorWith255sRGB(220, 220, 220, 1.0);
  return colors;
}

// Hands over the colours one setter at a time, so a colour added to TextColors reaches the state
// only once it has a line here as well.
void applyTextColors(AppState& state) {
  const TextColors colors = textColors();
  state.setBrandColor(colors.brandColor);
  state.setDefaultTextColor(colors.defaultTextColor);
  state.setDimmedTextColor(colors.dimmedTextColor);
  state.setEditingTextColor(colors.editingTextColor);
  state.setStrikethroughTextColor(colors.strikethroughTextColor);
  state.setOverriddenWordTintColor(colors.overriddenWordTintColor);
}

// These codes are the untranslated values for the setting, whose registered default "auto" is the
// first of them. Their order must match the labels below.
const QStringList& exportFCPXKeywordTypeCodes() {
  static const QStringList codes{"auto", "sentence", "speakerRange"};
  return codes;
}

// Returned by value and translated on each call. A static list, as used for the codes, would
// freeze the labels in whatever language was active at the first call.
QStringList exportFCPXKeywordTypeLabels() {
  return {QCoreApplication::translate("AppDelegate", "Auto"), QCoreApplication::translate("AppDelegate", "Sentence"),
          QCoreApplication::translate("AppDelegate", "Speaker Range")};
}

// The adjacent pieces join into one string, which together with the "AppDelegate" context is the
// key for finding the translation. Changing a word or a line break therefore detaches existing
// translations, and the English text would be shown.
QString unverifiedAccountMessage() {
  return QCoreApplication::translate("AppDelegate",
                                     "The email address on this account\nneeds to be verified before the\n"
                                     "first file can be transcribed.\n\nPlease check your mailbox\nfor a welcome "
                                     "email and click\nthe verification link.");
}

}  // namespace LaunchTables
