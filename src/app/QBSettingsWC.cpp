/*
 * Builds the settings form and ties its controls to the user defaults, writing each choice as soon
 * as it is made, with no save or cancel step. The constructor creates and lays out the controls,
 * then windowDidLoad fills them from the stored values. The check box and the pop-ups bound
 * through bindPopUp also follow later changes of their default, while the language and keyword
 * type are read once and from then on only written. The account buttons pass through to callbacks
 * in the services, closing the account after a confirmation.
 */
#include "QBSettingsWC.h"

#include "widgets/Appearance.h"
#include "app/shell/SettingsRules.h"
#include "state/DefaultsKeys.h"
#include "captions/LyricsFormatPopUp.h"
#include "platform/system/UserDefaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace rules = settingsrules;

namespace {
QString key(const char* name) { return QString::fromLatin1(name); }
}  // namespace

// The services' defaults pointer must be set and must outlive the window: it is dereferenced
// without a check during construction and again in later handlers. The account callbacks may be
// empty.
QBSettingsWC::QBSettingsWC(Services services, QWidget* parent)
    : QWidget(parent, Qt::Window), services_(std::move(services)) {
  setObjectName(QStringLiteral("QBSettingsWC"));
  setWindowTitle(tr("Settings"));
  setPalette(Appearance::darkPalette());
  setAutoFillBackground(true);

  defaultLanguagePopUp_ = new QComboBox(this);
  defaultLanguagePopUp_->setObjectName(QStringLiteral("defaultLanguagePopUp"));
  removeProfanitiesButton_ = new QCheckBox(tr("Remove profanities"), this);
  removeProfanitiesButton_->setObjectName(QStringLiteral("removeProfanitiesButton"));
  defaultCaptionsSpeakerModePopUp_ = new QComboBox(this);
  defaultCaptionsSpeakerModePopUp_->setObjectName(QStringLiteral("defaultCaptionsSpeakerModePopUp"));
  defaultCaptionTypePopUp_ = new QComboBox(this);
  defaultCaptionTypePopUp_->setObjectName(QStringLiteral("defaultCaptionTypePopUp"));
  defaultCaptionsLyricsFormatPopUp_ = new QComboBox(this);
  defaultCaptionsLyricsFormatPopUp_->setObjectName(QStringLiteral("defaultCaptionsLyricsFormatPopUp"));
  exportFCPXKeywordTypePopUp_ = new QComboBox(this);
  exportFCPXKeywordTypePopUp_->setObjectName(QStringLiteral("exportFCPXKeywordTypePopUp"));
  manageAccountButton_ = new QPushButton(tr("Manage Account…"), this);
  manageAccountButton_->setObjectName(QStringLiteral("manageAccountButton"));
  closeAccountButton_ = new QPushButton(tr("Close Account…"), this);
  closeAccountButton_->setObjectName(QStringLiteral("closeAccountButton"));

  auto* form = new QFormLayout;
  form->setLabelAlignment(Qt::AlignRight);
  form->addRow(tr("Transcription language:"), defaultLanguagePopUp_);
  form->addRow(QString(), removeProfanitiesButton_);
  form->addRow(tr("Speaker names in new captions:"), defaultCaptionsSpeakerModePopUp_);
  form->addRow(tr("Type of new captions:"), defaultCaptionTypePopUp_);
  form->addRow(tr("Lyrics format:"), defaultCaptionsLyricsFormatPopUp_);
  form->addRow(tr("Editor XML keywords:"), exportFCPXKeywordTypePopUp_);
  auto* account = new QHBoxLayout;
  account->addStretch();
  account->addWidget(manageAccountButton_);
  account->addWidget(closeAccountButton_);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(16);
  column->addLayout(form);
  column->addLayout(account);
  // The window takes the size of its content and keeps it.
  column->setSizeConstraint(QLayout::SetFixedSize);

  // The activated signal comes from a user's choice and not from setCurrentIndex, so filling the
  // pop-ups in windowDidLoad writes nothing back to the defaults.
  connect(defaultLanguagePopUp_, &QComboBox::activated, this, &QBSettingsWC::changeDefaultLanguage);
  connect(exportFCPXKeywordTypePopUp_, &QComboBox::activated, this, &QBSettingsWC::changeExportFCPXKeywordType);
  connect(manageAccountButton_, &QPushButton::clicked, this, &QBSettingsWC::manageAccount);
  connect(closeAccountButton_, &QPushButton::clicked, this, &QBSettingsWC::closeAccount);
  // Runs last because it fills the controls made above and measures the finished layout to place
  // the window.
  windowDidLoad();
}

void QBSettingsWC::windowDidLoad() {
  UserDefaults& defaults = *services_.defaults;
  // The language and the keyword type show what was stored when the window was made.
  const QString language = defaults.stringForKey(key(DefaultsKeys::QBDefaultLanguage));
  defaultLanguagePopUp_->clear();
  defaultLanguagePopUp_->addItems(services_.languageLabels);
  // Codes and labels are parallel lists, so a code's position is also its row. A stored language
  // that is not in the list gives -1, which leaves the pop-up with nothing selected.
  defaultLanguagePopUp_->setCurrentIndex(static_cast<int>(services_.languageCodes.indexOf(language)));

  removeProfanitiesButton_->setToolTip(tr("English only"));
  removeProfanitiesButton_->setEnabled(rules::profanityRemovalOffered(language));
  const QString profanities = key(DefaultsKeys::QBRemoveProfanities);
  // Set before toggled is connected, so showing the stored value does not write it again.
  removeProfanitiesButton_->setChecked(defaults.boolForKey(profanities));
  connect(removeProfanitiesButton_, &QCheckBox::toggled, this,
          [this, profanities](bool on) { services_.defaults->setBool(profanities, on); });
  // A click stores the value and may come back through this observer. That ends there, since
  // setChecked with the state the box already has emits no toggled signal.
  defaults.observe(profanities, removeProfanitiesButton_, [this, profanities] {
    removeProfanitiesButton_->setChecked(services_.defaults->boolForKey(profanities));
  });

  defaultCaptionsSpeakerModePopUp_->clear();
  for (const rules::PopUpItem& item : rules::speakerModeItems())
    defaultCaptionsSpeakerModePopUp_->addItem(tr(item.title), QString::fromLatin1(item.value));
  // Binding comes after the items are added, because it looks the stored value up among their data
  // at once.
  bindPopUp(defaultCaptionsSpeakerModePopUp_, DefaultsKeys::QBCaptionsSpeakerMode);

  defaultCaptionTypePopUp_->clear();
  for (const rules::PopUpItem& item : rules::captionTypeItems())
    defaultCaptionTypePopUp_->addItem(tr(item.title), QString::fromLatin1(item.value));
  bindPopUp(defaultCaptionTypePopUp_, DefaultsKeys::QBCaptionsDefaultType);

  populateLyricsFormatPopUp(defaultCaptionsLyricsFormatPopUp_);
  bindPopUp(defaultCaptionsLyricsFormatPopUp_, DefaultsKeys::QBCaptionsLyricsFormat);
  defaultCaptionsLyricsFormatPopUp_->setEnabled(true);

  const QString keywordType = defaults.stringForKey(key(DefaultsKeys::QBExportFCPXKeywordType));
  exportFCPXKeywordTypePopUp_->clear();
  exportFCPXKeywordTypePopUp_->addItems(services_.keywordTypeLabels);
  exportFCPXKeywordTypePopUp_->setCurrentIndex(static_cast<int>(services_.keywordTypeCodes.indexOf(keywordType)));

  // The size must be final before centring. For example, a 400 by 300 window on an available area
  // of 1920 by 1040 at the origin has its centre moved to (959, 519) and its top left corner to
  // (760, 370).
  adjustSize();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = geometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

// Expects a pop-up whose items carry their stored value as item data. A value that matches no item
// makes findData return -1, so the pop-up shows no selection and the default stays as it is until
// the user chooses.
void QBSettingsWC::bindPopUp(QComboBox* popUp, const char* name) {
  const QString stored = key(name);
  const auto show = [this, popUp, stored] {
    popUp->setCurrentIndex(popUp->findData(services_.defaults->objectForKey(stored)));
  };
  show();
  // Storing runs on activated rather than on an index change, so when show moves the selection
  // after an outside change, nothing is written back.
  connect(popUp, &QComboBox::activated, this,
          [this, popUp, stored](int index) { services_.defaults->setObject(stored, popUp->itemData(index)); });
  services_.defaults->observe(stored, popUp, show);
}

void QBSettingsWC::closeWindow() { hide(); }

void QBSettingsWC::changeDefaultLanguage() {
  const int index = defaultLanguagePopUp_->currentIndex();
  // Rejects an empty selection (-1) and a row with a label but no matching code.
  if (index < 0 || index >= services_.languageCodes.size()) return;
  // The rule gets the defaults and the new code, and its result decides whether the profanity box
  // can be used with that language.
  removeProfanitiesButton_->setEnabled(rules::changeDefaultLanguage(*services_.defaults, services_.languageCodes.at(index)));
}

void QBSettingsWC::changeExportFCPXKeywordType() {
  const int index = exportFCPXKeywordTypePopUp_->currentIndex();
  if (index < 0 || index >= services_.keywordTypeCodes.size()) return;
  services_.defaults->setString(key(DefaultsKeys::QBExportFCPXKeywordType), services_.keywordTypeCodes.at(index));
}

void QBSettingsWC::manageAccount() {
  if (services_.showManageAccount) services_.showManageAccount();
}

void QBSettingsWC::closeAccount() {
  // One question at a time. The alert deletes itself when closed, which resets this QPointer to
  // null and lets the question be asked again.
  if (closeAccountAlert_) return;
  const rules::CloseAccountTexts texts = rules::closeAccountTexts(
      services_.providerIds ? services_.providerIds() : QStringList(), services_.appleProviderId);
  auto* alert = new QMessageBox(QMessageBox::Critical, texts.message, texts.message, QMessageBox::NoButton, this);
  alert->setObjectName(QStringLiteral("closeAccountAlert"));
  // Plain text keeps characters such as < in the message from being read as markup.
  alert->setTextFormat(Qt::PlainText);
  alert->setInformativeText(texts.informativeText);
  QPushButton* proceed = alert->addButton(tr("Continue"), QMessageBox::AcceptRole);
  alert->addButton(tr("Cancel"), QMessageBox::RejectRole);
  alert->setDefaultButton(proceed);
  alert->setWindowModality(Qt::WindowModal);
  alert->setAttribute(Qt::WA_DeleteOnClose);
  // open() below returns at once, so the answer arrives here. Any button other than Continue
  // leaves the account alone.
  connect(alert, &QMessageBox::buttonClicked, this, [this, proceed](QAbstractButton* button) {
    if (button == proceed && services_.closeAccount) services_.closeAccount();
  });
  closeAccountAlert_ = alert;
  alert->open();
}

// W is consumed here whether or not it closes the window; other keys get the default handling.
void QBSettingsWC::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_W) {
    // W without Ctrl, or a held-down repeat, is dropped.
    if (rules::closesWindow(event->key(), event->modifiers().testFlag(Qt::ControlModifier), event->isAutoRepeat()))
      closeWindow();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

#include "moc_QBSettingsWC.cpp"
