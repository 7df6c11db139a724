/*
 * Holds the decisions behind the settings window as free functions that keep no state between
 * calls. Pop-up tables pair a source title with the stored value, language changes are written
 * straight to the user defaults, and the account question is assembled from translated pieces.
 */
#include "SettingsRules.h"

#include "state/DefaultsKeys.h"
#include "platform/system/UserDefaults.h"

#include <QCoreApplication>

namespace settingsrules {

namespace {
// The context must match the one in the QT_TRANSLATE_NOOP entries, or the lookup falls back to the
// source text.
QString tr(const char* text) { return QCoreApplication::translate("QBSettingsWC", text); }
}  // namespace

const std::vector<PopUpItem>& speakerModeItems() {
  // QT_TRANSLATE_NOOP only marks a title for extraction, so the table keeps source text and can be
  // built before a translator is installed.
  static const std::vector<PopUpItem> items = {
      {QT_TRANSLATE_NOOP("QBSettingsWC", "None"), "none"},
      {QT_TRANSLATE_NOOP("QBSettingsWC", "- (without space)"), "hyphenNoSpace"},
      {QT_TRANSLATE_NOOP("QBSettingsWC", "- (with space)"), "hyphen"},
      {QT_TRANSLATE_NOOP("QBSettingsWC", "Name:"), "name"},
      {QT_TRANSLATE_NOOP("QBSettingsWC", "NAME:"), "nameUpper"},
      {QT_TRANSLATE_NOOP("QBSettingsWC", "[Name]"), "bracketsName"},
      {QT_TRANSLATE_NOOP("QBSettingsWC", "[NAME]"), "bracketsNameUpper"},
      {QT_TRANSLATE_NOOP("QBSettingsWC", ">> NAME:"), "arrowsNameUpper"},
  };
  return items;
}

const std::vector<PopUpItem>& captionTypeItems() {
  static const std::vector<PopUpItem> items = {
      {QT_TRANSLATE_NOOP("QBSettingsWC", "Open"), "open"},
      {QT_TRANSLATE_NOOP("QBSettingsWC", "Closed"), "closed"},
  };
  return items;
}

// The test is a case-sensitive prefix: "en" and "en-US" pass, "fr" and an empty code do not.
bool profanityRemovalOffered(const QString& languageCode) { return languageCode.startsWith(QLatin1String("en")); }

bool changeDefaultLanguage(UserDefaults& defaults, const QString& languageCode) {
  defaults.setString(QString::fromLatin1(DefaultsKeys::QBDefaultLanguage), languageCode);
  const bool offered = profanityRemovalOffered(languageCode);
  // Going from "en" to "fr" stores false; going back to "en" does not restore the earlier choice.
  if (!offered) defaults.setBool(QString::fromLatin1(DefaultsKeys::QBRemoveProfanities), false);
  return offered;
}

bool closesWindow(int key, bool control, bool autoRepeat) { return key == Qt::Key_W && control && !autoRepeat; }

CloseAccountTexts closeAccountTexts(const QStringList& providerIds, const QString& appleProviderId) {
  CloseAccountTexts texts;
  texts.message = tr("Close your %1 account?").arg(QStringLiteral("Nivora"));
  texts.informativeText = tr(
      "Your account and its data will be deleted within 24 hours. You will be logged out of this app and any "
      "imported files will be removed.");
  if (providerIds.contains(appleProviderId)) {
    // The two-argument arg() fills both places in one pass, so a percent sign in either
    // translation is not taken for a placeholder.
    texts.informativeText = QStringLiteral("%1\n\n%2").arg(
        tr("You will be asked to sign in again to confirm account closure."), texts.informativeText);
  }
  return texts;
}

}  // namespace settingsrules
