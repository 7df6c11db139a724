#pragma once

#include <QString>
#include <QStringList>

#include <vector>

class UserDefaults;

// The settings window's rules, apart from its controls: the items of its pop-ups, profanity
// removal's tie to the language, Ctrl+W and the close-account question.
namespace settingsrules {

struct PopUpItem {
  const char* title;  // untranslated source
  const char* value;  // what the item stores
};

// How a speaker's name introduces a caption line in new captions.
const std::vector<PopUpItem>& speakerModeItems();
// The type of new captions.
const std::vector<PopUpItem>& captionTypeItems();

// Profanity removal is offered for English only.
bool profanityRemovalOffered(const QString& languageCode);
// Stores the chosen language; a language without the offer turns profanity removal off. Returns
// whether the offer stands (the check box is enabled).
bool changeDefaultLanguage(UserDefaults& defaults, const QString& languageCode);

// Ctrl+W closes the window, but a held-down key's repeats do not.
bool closesWindow(int key, bool control, bool autoRepeat);

// The close-account question: its message and informative text (already translated). An account
// that signs in with the provider is told first that it will sign in again.
struct CloseAccountTexts {
  QString message;
  QString informativeText;
};
CloseAccountTexts closeAccountTexts(const QStringList& providerIds, const QString& appleProviderId);

}  // namespace settingsrules
