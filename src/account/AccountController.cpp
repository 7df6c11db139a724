/*
 * Keeps the application's state in step with the signed-in user: the auth listener reports a user
 * or none, and the two paths fill or empty AppState and steer the views through AccountHost. A
 * sign-in watches the user's status, and a status value installs the observers of names, custom
 * words, templates and caption areas. Logging out and closing an account are chains of callbacks
 * that remove the presence on the current file before the auth sign-out. Services must be set
 * before the observers are set up. The callbacks of those chains check a QPointer, as the
 * controller may be gone by then.
 */
#include "AccountController.h"

#include "AccountHost.h"

#include "state/AppState.h"
#include "state/SaveFailures.h"
#include "cloud/DatabaseReference.h"
#include "opencaptions/OpenCaptionAreas.h"
#include "model/QBCaptionTemplate.h"
#include "model/QBFile.h"
#include "model/QBOpenCaptionArea.h"
#include "opencaptions/QBOpenCaptionTemplate.h"
#include "platform/auth/WebAuthSession.h"
#include "platform/service/ServiceTransport.h"
#include "platform/system/MainQueue.h"
#include "platform/system/UserDefaults.h"

#include "Version.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QLoggingCategory>
#include <QUuid>
#include <algorithm>

Q_LOGGING_CATEGORY(lcAccount, "nivora.account")

namespace {

// The lowest status with which pending files are enabled: 29 leaves them disabled, 30 enables
// them.
constexpr qint64 kVerifiedStatus = 30;
const QString kRememberMe = QStringLiteral("QBRememberMe");

// The observers go before the handle, since an emptied reference could no longer reach them. An
// invalid reference is only reset, so callers need not check it first.
void dropReference(clouddb::Reference& ref) {
  if (ref.isValid()) ref.removeAllObservers();
  ref = clouddb::Reference();
}

using RefGetter = const clouddb::Reference& (AppState::*)() const;
using RefSetter = void (AppState::*)(clouddb::Reference);

// Drops the observers of the state's reference and gives the state `next` in its place.
clouddb::Reference replaceReference(AppState& ad, RefGetter get, RefSetter set, clouddb::Reference next) {
  // A copy, because the getter gives a const reference and dropReference empties what it is
  // handed. An invalid `next` is stored like any other, which is how the reset at sign-out clears
  // a reference.
  clouddb::Reference old = (ad.*get)();
  dropReference(old);
  (ad.*set)(next);
  // Returned so that the caller can attach its observers to the new reference in the same
  // expression, after the old ones are gone.
  return next;
}

bool isDictionary(const clouddb::Snapshot& s) { return s.value().isObject(); }

QVariantMap dictionaryOf(const clouddb::Snapshot& s) { return s.value().toVariant().toMap(); }

// The account's lists keyed by uuid (templates, areas), kept from a node's child events: an added
// dictionary child is appended unless its uuid is listed, a changed one replaces its uuid's entry,
// a removed one leaves; children that are not dictionaries are ignored.
template <typename Ptr>
struct KeyedList {
  // `get` and `set` pass the whole list by value: an event works on its own copy, and the state
  // changes once, when the finished list is stored.
  std::function<std::vector<Ptr>()> get;
  std::function<void(std::vector<Ptr>)> set;
  // Must give the key of the child that an entry was made from. Events are matched by comparing it
  // with their key, so an entry with another uuid could not be replaced or removed by its own
  // events.
  std::function<QString(const Ptr&)> uuidOf;
  std::function<Ptr(const clouddb::Snapshot&)> make;
  std::function<void(std::vector<Ptr>&, clouddb::EventType)> arrange;  // before the list is stored
  std::function<void(clouddb::EventType, const QString& key)> after;     // after it is stored
};

// Registers one handler for the three child events. Each observer holds its own copy of the
// callbacks, so `list` may go out of scope when this returns, but whatever the callbacks point to
// must outlive the observers.
template <typename Ptr>
void observeKeyedList(const clouddb::Reference& ref, KeyedList<Ptr> list) {
  using clouddb::EventType;
  auto handle = [list](EventType event, const clouddb::Snapshot& s) {
    // A removal is let through whatever its value is, because only its key is needed to find the
    // entry.
    if (event != EventType::ChildRemoved && !isDictionary(s)) return;
    std::vector<Ptr> items = list.get();
    auto it = std::find_if(items.begin(), items.end(), [&](const Ptr& p) { return list.uuidOf(p) == s.key(); });
    if (event == EventType::ChildAdded) {
      // With a and b listed, an added b stops here: the entry already held stays, and nothing is
      // sorted, stored or refreshed.
      if (it != items.end()) return;
      items.push_back(list.make(s));
    } else if (event == EventType::ChildChanged) {
      // A change to a uuid that is not listed adds nothing, yet the list is still arranged and
      // stored and `after` still runs.
      if (it != items.end()) *it = list.make(s);
    } else {
      // Removing an unlisted uuid ends here only when there is no `after`. Caption areas and
      // open-caption templates have one, so their refresh runs even though the list is unchanged.
      if (it == items.end() && !list.after) return;
      if (it != items.end()) items.erase(it);
    }
    if (list.arrange) list.arrange(items, event);
    list.set(std::move(items));
    if (list.after) list.after(event, s.key());
  };
  for (const EventType event : {EventType::ChildAdded, EventType::ChildChanged, EventType::ChildRemoved}) {
    ref.observeEvent(event, [handle, event](const clouddb::Snapshot& s) { handle(event, s); });
  }
}

}  // namespace

AccountController::AccountController(AppState& ad, UserDefaults& defaults, QObject* parent)
    : QObject(parent), ad_(ad), defaults_(defaults) {}

AccountController::~AccountController() = default;

// Call this before setupUserObservers, which looks at auth and host once to choose its path. Empty
// `modifiers` and `today` get working defaults here, so the later calls to them need no check.
void AccountController::setServices(Services services) {
  services_ = std::move(services);
  if (!services_.modifiers) services_.modifiers = [] { return QGuiApplication::queryKeyboardModifiers(); };
  if (!services_.today) services_.today = [] { return QDate::currentDate(); };
  if (services_.auth && services_.database) {
    // The token observer keeps this bare pointer, so the database must live as long as auth can
    // report tokens.
    clouddb::Database* database = services_.database;
    services_.auth->setIdTokenObserver([database](const QByteArray& token) { database->setIdToken(token); });
  }
  if (services_.auth) {
    // The setting is applied at once as well as on each change, so that the stored choice already
    // holds before the user touches it.
    defaults_.observe(kRememberMe, this, [this] { applyRememberMe(); });
    applyRememberMe();
  }
}

void AccountController::applyRememberMe() {
  if (services_.auth) services_.auth->setPersistence(defaults_.boolForKey(kRememberMe));
}

// Without a user the result is an invalid reference. For the uid u1, the child "status" gives
// u1/status under the users node, and an empty child gives u1 itself.
clouddb::Reference AccountController::userReference(const QString& child) const {
  const auto& user = ad_.currentUser();
  if (!user) return clouddb::Reference();
  return ad_.usersMetadataRef().child(child.isEmpty() ? user->uid() : user->uid() + QLatin1Char('/') + child);
}

void AccountController::setupUserObservers() {
  listening_ = true;
  if (!services_.auth || !services_.host) {
    // Without an authentication client nobody signs in: the state is known at once, on the next
    // turn of the main loop as every listener callback.
    MainQueue::post(this, [this] {
      ad_.setHasCheckedAuthOnLaunch(true);
      emit signInStateChanged(false);
    });
    return;
  }
  ad_.setAuthStateListenerHandle(
      services_.auth->addStateDidChangeListener([this](const auth::AuthUserPtr& user) { userReported(user); }));
}

void AccountController::userReported(const auth::AuthUserPtr& user) {
  if (user) signedIn(user);
  else signedOut();
}

// Needs the host, which is there because setupUserObservers adds the listener only when it has
// one. While a provider sign-in is pending, the account button, the move to the files and the
// session statistics are held back.
void AccountController::signedIn(const auth::AuthUserPtr& user) {
  AccountHost& host = *services_.host;
  ad_.setCurrentUser(user);
  if (!ad_.providerSignInPending()) host.setAccountButtonShown(true);
  if (ad_.isConnected()) host.userOnlineAdd();
  host.loadFiles();
  // Shift held alone as the sign-in is reported logs the user straight out again. The return comes
  // before the launch flag is set and the status is observed, so at launch the signedOut that
  // follows still counts as the first report.
  if (accountrules::isShiftAlone(services_.modifiers())) {
    logOut();
    return;
  }
  // The first report of a user waits for one read of the status before a view is chosen. The
  // pending flag set here also holds back the statistics further down; launchStatusRead clears it
  // and logs them itself.
  if (!ad_.hasCheckedAuthOnLaunch()) {
    ad_.setHasCheckedAuthOnLaunch(true);
    ad_.setProviderSignInPending(true);
    const QString uid = user->uid();
    userReference(QStringLiteral("status"))
        .readOnce([this](const clouddb::Snapshot& s) { launchStatusRead(&s, nullptr); },
                  [this, uid](const clouddb::Error& e) {
                    qCWarning(lcAccount).noquote()
                        << QStringLiteral("Launch: status read cancelled for uid %1: %2").arg(uid, e.message);
                    launchStatusRead(nullptr, &e);
                  });
  } else if (ad_.currentMode() == QBViewingModeLogIn && !ad_.providerSignInPending()) {
    host.transitionToFiles();
  }
  if (!ad_.providerSignInPending()) logSessionStatsIfNeeded();

  // The former status observer is dropped before the new one is attached, so that a repeated
  // sign-in report does not leave two. Unlike the single read at launch, this observer stays and
  // leads through statusChanged to all the other user observers.
  clouddb::Reference old = ad_.userStatusRef();
  dropReference(old);
  clouddb::Reference status = userReference(QStringLiteral("status"));
  status.observeEvent(clouddb::EventType::Value, [this](const clouddb::Snapshot& s) { statusChanged(s); });
  ad_.setUserStatusRef(status);
  emit signInStateChanged(true);
}

// One of the two arguments is set. A failed read is treated like an existing record, so an error
// at launch leads to the files and not to the profile completion; only a successful read that
// finds nothing resumes the completion.
void AccountController::launchStatusRead(const clouddb::Snapshot* snapshot, const clouddb::Error* error) {
  AccountHost& host = *services_.host;
  if (error || (snapshot && snapshot->exists())) {
    ad_.setProviderSignInPending(false);
    host.transitionToFiles();
    logSessionStatsIfNeeded();
    return;
  }
  // Signed in without a user record: the profile completion of the provider sign-in resumes.
  const auto& user = ad_.currentUser();
  ad_.setProviderSignInPending(true);
  // The user may have gone between the request and its answer, in which case the provider id is
  // left empty.
  host.setPendingProvider(user ? accountrules::completionProviderId(user->providerIds()) : QString(), QString(),
                          QString());
  host.transitionToLogIn();
  host.setAccountButtonShown(false);
  host.bringMainWindowToFront();
  host.showProviderCompletionControls();
}

void AccountController::statusChanged(const clouddb::Snapshot& snapshot) {
  // A missing status changes nothing: the user record is not there yet, and the observer reports
  // again when a value is written.
  if (!snapshot.exists()) return;
  AccountHost& host = *services_.host;
  ad_.setUserStatus(snapshot.intValue());
  // Runs for each status value that exists, so a change from 20 to 30 builds the observers anew.
  // This does not double them, because replaceReference removes the earlier ones first.
  installUserObservers();
  if (ad_.userStatus() < kVerifiedStatus) {
    host.setPendingFilesEnabled(false);
  } else {
    host.setPendingFilesEnabled(true);
    const auto& dropped = ad_.droppedFilesBeforeLaunch();
    if (dropped && !dropped->isEmpty()) {
      // The list is copied and the state's own cleared before the files are handed over, so that
      // the next status value does not add the same files again.
      const QList<QUrl> urls = *dropped;
      ad_.setDroppedFilesBeforeLaunch(std::nullopt);
      host.addPendingFiles(urls);
    }
  }
  host.refreshPendingView();
}

void AccountController::customWordsRefresh() {
  AccountHost& host = *services_.host;
  if (!host.viewAccountWords()) return;
  const QBViewingMode mode = ad_.currentMode();
  host.refreshCustomWordsDisplay(mode == QBViewingModeTranscript || mode == QBViewingModeCaptions);
}

// Each list is emptied before its new observers are attached, so that entries gathered through the
// previous reference do not outlast it; the child events then fill the list again. The observers
// keep pointers to the state and the host, which must both outlive them.
void AccountController::installUserObservers() {
  using clouddb::EventType;
  using clouddb::Snapshot;
  AccountHost& host = *services_.host;
  auto replace = [this](RefGetter get, RefSetter set, const QString& child) {
    return replaceReference(ad_, get, set, userReference(child));
  };
  AppState* state = &ad_;
  // Makes the handler for one text setter. The handler outlives this method, so it captures plain
  // pointers by value and no reference to a local. A missing value leaves the last text in place.
  auto text = [state, &host](void (AppState::*set)(QString)) {
    AccountHost* h = &host;
    return [state, h, set](const Snapshot& s) {
      if (!s.exists()) return;
      (state->*set)(s.stringValue());
      h->refreshAccountButton();
    };
  };

  // 1-3: the names and address on the account button.
  replace(&AppState::userFirstNameRef, &AppState::setUserFirstNameRef, QStringLiteral("first_name"))
      .observeEvent(EventType::Value, text(&AppState::setUserFirstName));
  replace(&AppState::userLastNameRef, &AppState::setUserLastNameRef, QStringLiteral("last_name"))
      .observeEvent(EventType::Value, text(&AppState::setUserLastName));
  replace(&AppState::userEmailAddressRef, &AppState::setUserEmailAddressRef, QStringLiteral("email"))
      .observeEvent(EventType::Value, text(&AppState::setUserEmailAddress));

  // 4-5: the account's custom words.
  clouddb::Reference words =
      replace(&AppState::userCustomWordsRef, &AppState::setUserCustomWordsRef, QStringLiteral("custom_words"));
  ad_.setUserCustomWords({});
  host.refreshCustomWordsDisplay(false);
  // The map is keyed by the child's key, so a word reported a second time replaces its own entry.
  // The map is stored before customWordsRefresh runs, so the display is refreshed from the new
  // words.
  words.observeEvent(EventType::ChildAdded, [this](const Snapshot& s) {
    if (!s.exists()) return;
    QMap<QString, QString> all = ad_.userCustomWords();
    all.insert(s.key(), s.stringValue());
    ad_.setUserCustomWords(all);
    customWordsRefresh();
  });
  words.observeEvent(EventType::ChildRemoved, [this](const Snapshot& s) {
    QMap<QString, QString> all = ad_.userCustomWords();
    all.remove(s.key());
    ad_.setUserCustomWords(all);
    customWordsRefresh();
  });

  // 6-8: closed-caption templates, sorted by name (a removal keeps the order).
  ad_.setCaptionTemplatesUser({});
  // There is no `after` here, so a change reaches the display only through the state's setter.
  // Sorting follows additions and changes, since either can bring a name that belongs elsewhere in
  // the list.
  observeKeyedList<QBCaptionTemplatePtr>(
      replace(&AppState::userCaptionTemplatesRef, &AppState::setUserCaptionTemplatesRef,
              QStringLiteral("caption_templates_closed")),
      {[state] { return state->captionTemplatesUser(); },
       [state](std::vector<QBCaptionTemplatePtr> list) { state->setCaptionTemplatesUser(std::move(list)); },
       [](const QBCaptionTemplatePtr& t) { return t->uuid(); },
       [](const Snapshot& s) { return std::make_shared<QBCaptionTemplate>(s.key(), dictionaryOf(s)); },
       [](std::vector<QBCaptionTemplatePtr>& list, EventType event) {
         if (event != EventType::ChildRemoved) sortCaptionTemplatesByName(list);
       },
       {}});

  // 9-11: saved caption areas.
  ad_.setCaptionAreasUser({});
  observeKeyedList<QBOpenCaptionAreaPtr>(
      replace(&AppState::userCaptionAreasRef, &AppState::setUserCaptionAreasRef, QStringLiteral("caption_areas")),
      {[state] { return state->captionAreasUser(); },
       [state](std::vector<QBOpenCaptionAreaPtr> list) { state->setCaptionAreasUser(std::move(list)); },
       [](const QBOpenCaptionAreaPtr& a) { return a->presetUUID(); },
       [](const Snapshot& s) { return openCaptionArea::areaFromUserDictionary(dictionaryOf(s), s.key()); },
       {},
       [h = &host](EventType, const QString&) { h->sortCaptionAreasUserAndRefreshStrip(); }});

  // 12-14: saved open-caption templates.
  ad_.setOpenCaptionTemplatesUser({});
  observeKeyedList<QBOpenCaptionTemplatePtr>(
      replace(&AppState::userOpenCaptionTemplatesRef, &AppState::setUserOpenCaptionTemplatesRef,
              QStringLiteral("caption_templates_open")),
      {[state] { return state->openCaptionTemplatesUser(); },
       [state](std::vector<QBOpenCaptionTemplatePtr> list) { state->setOpenCaptionTemplatesUser(std::move(list)); },
       [](const QBOpenCaptionTemplatePtr& t) { return t->uuid(); },
       [](const Snapshot& s) { return QBOpenCaptionTemplate::templateFromUserDictionary(s.value().toVariant(), s.key()); },
       {},
       [h = &host](EventType event, const QString& key) {
         // A changed template keeps its uuid, so the thumbnail cached under that key is discarded
         // before the refresh can show it again.
         if (event == EventType::ChildChanged) h->invalidateCachedThumbnail(key);
         h->sortOpenCaptionTemplatesUserAndRefresh();
       }});
}

void AccountController::signedOut() {
  AccountHost& host = *services_.host;
  // Read before the launch flag is set further down; read afterwards it would be false each time,
  // and the log-in animation would not run.
  const bool firstReport = !ad_.hasCheckedAuthOnLaunch();
  const QBViewingMode mode = ad_.currentMode();
  QString informative;
  if (mode != QBViewingModeLogIn) {
    // Noted before the edit is cancelled, because the text of the alert depends on whether an edit
    // was open.
    const bool editing = ad_.isEditing();
    if (editing) host.editWordsCancel();
    informative = accountrules::loggedOutInformativeText(editing);
  }
  host.bringMainWindowToFront();
  // Must come before the user, the files and the current file are cleared: it walks the state's
  // files to stop their syncing and observers, and looks up the current file to remove the
  // presence there. With those already empty, the observers would stay attached.
  resetUserDataAndTerminateApp(false);
  host.resetAccountButton();
  ad_.setCurrentUser(nullptr);
  ad_.setFiles({});
  host.clearFilesList();
  ad_.setCurrentFile(nullptr);
  ad_.setSyncedTranscripts({});
  host.hideOpenFileControls();
  // Only the observers go, here and for the transcripts; the state keeps both references, unlike
  // those that the reset replaces with empty ones.
  if (ad_.filesMetadataRef().isValid()) ad_.filesMetadataRef().removeAllObservers();
  ad_.setHasCheckedAuthOnLaunch(true);
  ad_.setFilesPending({});
  host.clearPendingFiles();
  host.refreshPendingView();
  ad_.setHasLoggedSessionStats(false);
  if (ad_.transcriptsMetadataRef().isValid()) ad_.transcriptsMetadataRef().removeAllObservers();
  ad_.setUserEmailAddress(QString());
  ad_.setUserFirstName(QString());
  ad_.setUserLastName(QString());
  ad_.setUserStatus(0);
  host.refreshAccountButton();
  if (firstReport) host.animateLogIn();
  if (mode != QBViewingModeLogIn) {
    host.transitionToLogIn();
    host.showLoggedOutAlert(informative);
  }
  emit signInStateChanged(false);
}

// Detaches all that follows the user's data, then removes the presence, first on the current file
// if there is one and then for the user. That second part runs through callbacks, so it may still
// be under way when this returns. `terminate` is passed on to the host and decides whether
// terminationConfirmed is emitted.
void AccountController::resetUserDataAndTerminateApp(bool terminate) {
  // With no host there is no presence to remove, so the lists are emptied and the confirmation is
  // given at once.
  if (!services_.host) {
    ad_.setCaptionTemplatesUser({});
    ad_.setCaptionAreasUser({});
    ad_.setOpenCaptionTemplatesUser({});
    if (terminate) emit terminationConfirmed();
    return;
  }
  AccountHost& host = *services_.host;
  for (const QBFilePtr& file : ad_.files()) {
    if (const auto& ref = file->fileMetadataRef(); ref && ref->isValid()) {
      ref->keepSynced(false);
      ref->removeAllObservers();
    }
    if (const auto& ref = file->updatedMetadataRef(); ref && ref->isValid()) ref->removeAllObservers();
  }
  auto drop = [this](RefGetter get, RefSetter set) { replaceReference(ad_, get, set, clouddb::Reference()); };
  drop(&AppState::userCustomWordsRef, &AppState::setUserCustomWordsRef);
  drop(&AppState::userCaptionTemplatesRef, &AppState::setUserCaptionTemplatesRef);
  ad_.setCaptionTemplatesUser({});
  drop(&AppState::userCaptionAreasRef, &AppState::setUserCaptionAreasRef);
  ad_.setCaptionAreasUser({});
  drop(&AppState::userOpenCaptionTemplatesRef, &AppState::setUserOpenCaptionTemplatesRef);
  ad_.setOpenCaptionTemplatesUser({});
  drop(&AppState::userEmailAddressRef, &AppState::setUserEmailAddressRef);
  // Syncing is ended through the reference while the state still has it; the next line replaces it
  // with an empty one.
  if (ad_.userFilesMetadataRef().isValid()) ad_.userFilesMetadataRef().keepSynced(false);
  drop(&AppState::userFilesMetadataRef, &AppState::setUserFilesMetadataRef);
  drop(&AppState::userFirstNameRef, &AppState::setUserFirstNameRef);
  drop(&AppState::userLastNameRef, &AppState::setUserLastNameRef);
  drop(&AppState::userStatusRef, &AppState::setUserStatusRef);
  host.evictAllSyncedTranscripts();

  QPointer<AccountController> self(this);
  // The tail of the chain, shared by the cases with and without a current file. The signal comes
  // last, after the host has answered, so that whoever quits on it does not cut the removal short.
  // The controller is checked again at each step because it may be destroyed while the host works.
  auto removeUser = [self, terminate] {
    if (!self) return;
    self->services_.host->userOnlineRemoveAndTerminateApp(terminate, [self, terminate] {
      if (!self) return;
      self->dropTokenIfSignedOut();
      if (terminate) emit self->terminationConfirmed();
    });
  };
  const QBFilePtr& file = ad_.currentFile();
  if (!file) {
    removeUser();
    return;
  }
  if (const auto& ref = file->customWordsRef(); ref && ref->isValid()) ref->removeAllObservers();
  host.currentFileUserOnlineRemove(removeUser);
}

void AccountController::dropTokenIfSignedOut() {
  // The signed-out user's token served to remove their presence; a new sign-in has its own.
  if (services_.database && services_.auth && !services_.auth->currentUser()) services_.database->setIdToken({});
}

// QBRememberMe is left alone, so the choice of how long a sign-in lasts survives a log-out.
void AccountController::deleteUserDataFromPrefs() {
  defaults_.removeObject(QStringLiteral("QBUserEmail"));
  defaults_.removeObject(QStringLiteral("QBUserID"));
  defaults_.removeObject(QStringLiteral("QBUserName"));
}

// The order is: finish the edit, ask about pending files, remove the presence on the current file,
// sign out. With 0 pending files no question is asked. If the user declines, the chain ends there
// and the sign-in stays, though the edit has already been finished.
void AccountController::logOut() {
  if (!services_.host) return;
  AccountHost& host = *services_.host;
  host.finishEditingIfNecessary();
  QPointer<AccountController> self(this);
  auto proceed = [self] {
    if (!self) return;
    self->services_.host->currentFileUserOnlineRemove([self] {
      if (self) self->logOutFinish();
    });
  };
  const qsizetype pending = static_cast<qsizetype>(ad_.filesPending().size());
  if (pending == 0) {
    proceed();
    return;
  }
  host.confirmLogOut(accountrules::logOutConfirmationMessage(pending), accountrules::logOutConfirmationInformativeText(),
                     [proceed](bool logOut) {
                       if (logOut) proceed();
                     });
}

void AccountController::logOutFinish() {
  if (!services_.host || !services_.auth) return;
  services_.host->googleSignOut();
  if (!services_.auth->signOut()) return;  // the user stays signed in; nothing changes
  deleteUserDataFromPrefs();
  services_.host->deleteFirebaseCache();
  services_.host->transitionToLogIn();
  // Lets the next sign-in, of this user or another, write its own statistics.
  ad_.setHasLoggedSessionStats(false);
}

void AccountController::logSessionStatsIfNeeded() {
  // Called from several places in the sign-in, so the flag keeps the record to one per sign-in.
  if (ad_.hasLoggedSessionStats() || !ad_.currentUser() || !services_.host) return;
  const QString uid = ad_.currentUser()->uid();
  const auto& os = ad_.versionOS();
  const QString osKey = accountrules::osVersionKey(os.majorVersion, os.minorVersion, os.patchVersion);
  const clouddb::Value record = accountrules::sessionStatsRecord(
      ad_.appVersionString(), QString::fromLatin1(nivora::kBuildVersion), services_.today());
  const clouddb::Completion logged = savefailures::loggedCompletion(QStringLiteral("The session statistics"));
  // The same record goes to two places, so it can be found by system version or by user. For the
  // key K, the user U and the system S these are os_version/K/U/S in the statistics and
  // U/os_version/K/S under the users.
  ad_.statsMetadataRef().child(QStringLiteral("os_version/%1/%2/%3").arg(osKey, uid, ad_.systemID())).setValue(record, logged);
  ad_.usersMetadataRef().child(QStringLiteral("%1/os_version/%2/%3").arg(uid, osKey, ad_.systemID())).setValue(record, logged);
  services_.host->setCrashReporterUser(uid);
  // Set as soon as the writes are issued, without waiting for their answer; a failure goes to the
  // completion given with them.
  ad_.setHasLoggedSessionStats(true);
}

void AccountController::closeAccount() {
  if (!services_.host || !ad_.currentUser()) return;
  const QStringList providers = ad_.currentUser()->providerIds();
  // An account without Apple as a provider, or a setup that cannot make a web session, goes
  // straight to the closing. Otherwise a web authorization comes first, to get the code that the
  // revocation needs.
  if (!providers.contains(services_.settings.appleProviderId) || !services_.makeWebAuthSession) {
    closeAccountFinish();
    return;
  }
  // A new random value for each attempt. The callback has to bring it back, so an answer that
  // belongs to an earlier attempt is ignored.
  closeAccountAppleWebState_ = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  const QUrl url = accountrules::appleWebAuthorizeURL(services_.settings, closeAccountAppleWebState_, std::nullopt, false);
  appleWebAuthSession_ = services_.makeWebAuthSession();
  QPointer<AccountController> self(this);
  appleWebAuthSession_->start(url, services_.settings.callbackScheme, false,
                              [self](const auth::WebAuthSession::Result& result) {
                                if (!self) return;
                                // Dropped on the next turn: the session is still running this call.
                                MainQueue::post(self, [self, result] {
                                  if (!self) return;
                                  self->appleWebAuthSession_.reset();
                                  self->closeAccountAfterWebSession(result.callbackUrl, result.errorCode,
                                                                    result.errorText);
                                });
                              });
}

void AccountController::closeAccountAfterWebSession(const QUrl& callback, int errorCode, const QString& errorText) {
  if (errorCode == 1) return;  // the user cancelled the sheet
  if (errorCode != 0) {
    closeAccountFailedWithText(errorText);
    return;
  }
  const QMap<QString, QString> fields = accountrules::queryFieldsOfURL(callback);
  // With S as the stored state, a callback with state=S and code=abc goes on to revoke with abc,
  // and one with state=S alone closes the account without revocation. With state=T, or no state,
  // it stops here and the account stays open.
  if (!fields.contains(QStringLiteral("state")) || fields.value(QStringLiteral("state")) != closeAccountAppleWebState_) {
    qCWarning(lcAccount) << "close account: Apple web callback state mismatch, ignoring";
    return;
  }
  if (fields.contains(QStringLiteral("error"))) {
    const QString error = fields.value(QStringLiteral("error"));
    // Cancelling on the web page is treated like cancelling the sheet: no alert, and the account
    // stays open.
    if (error == QLatin1String("user_cancelled_authorize")) return;
    closeAccountFailedWithText(error);
    return;
  }
  const QString code = fields.value(QStringLiteral("code"));
  if (code.isEmpty()) {
    qCInfo(lcAccount)
        << "close account: Apple web authorization completed without an authorization code, continuing without revocation";
    closeAccountFinish();
    return;
  }
  revokeAppleGrant(code);
}

void AccountController::closeAccountFailedWithText(const QString& text) {
  qCWarning(lcAccount).noquote() << QStringLiteral("close account: Sign in with Apple web error %1").arg(text);
  services_.host->showSettingsAlert(QStringLiteral("Sign in with Apple error"), text);
}

// Revocation does not decide whether the account closes: a missing token, a missing transport, a
// refusal and a success all lead to closeAccountFinish. Failures are only logged.
void AccountController::revokeAppleGrant(const QString& code) {
  QPointer<AccountController> self(this);
  services_.auth->getIdToken([self, code](const QByteArray& token, const auth::AuthError& error) {
    if (!self) return;
    if (!error.isNone() || token.isEmpty() || !self->services_.transport) {
      qCWarning(lcAccount).noquote()
          << QStringLiteral("close account: ID token unavailable for Apple revocation, continuing: %1").arg(error.description);
      self->closeAccountFinish();
      return;
    }
    service::ServiceRequest request;
    request.method = QByteArrayLiteral("POST");
    request.path = QStringLiteral("apple-revoke");
    request.headers = {{QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token},
                       {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};
    request.body = QJsonDocument(QJsonObject{{QStringLiteral("code"), code}}).toJson(QJsonDocument::Compact);
    self->services_.transport->send(request, [self](const service::ServiceResponse& response) {
      if (!self) return;
      // Only 204 counts as success. An answer with status 200 is logged as a failure, and the
      // closing still goes on.
      if (!response.answered() || response.status != 204) {
        // At most 512 bytes of the body: it is the service's text, not ours to copy whole into the log.
        qCWarning(lcAccount).noquote() << QStringLiteral("close account: Apple token revocation failed (status %1), continuing: %2 %3")
                                              .arg(response.status)
                                              .arg(response.error, QString::fromUtf8(response.body.left(512)));
      }
      self->closeAccountFinish();
    });
  });
}

// The deletion mark is written while the user is still signed in, because userReference needs the
// uid. Only when the write succeeds does the log-out follow; if it fails, the user stays signed
// in, sees an alert and can try again.
void AccountController::closeAccountFinish() {
  if (!services_.host || !ad_.currentUser()) return;
  QPointer<AccountController> self(this);
  userReference(QStringLiteral("awaiting_deletion"))
      .setValue(clouddb::Value(true), [self](const clouddb::Error& error, const clouddb::Reference&) {
        if (!self) return;
        AccountHost& host = *self->services_.host;
        if (error) {
          qCWarning(lcAccount).noquote() << QStringLiteral("close account: awaiting_deletion write failed: %1").arg(error.message);
          host.showSettingsAlert(QStringLiteral("Your account could not be closed"),
                                 QStringLiteral("Please check your internet connection and try again."));
          return;
        }
        host.currentFileUserOnlineRemove([self] {
          if (!self) return;
          // This calls logOutFinish and not logOut, whose question about pending files could be
          // declined, leaving a user signed in to an account already marked for deletion.
          self->logOutFinish();
          self->services_.host->closeSettingsWindow();
          MainQueue::after(500, self, [self] {
            if (!self) return;
            self->services_.host->showAccountClosedAlert(
                QStringLiteral("Your %1 account has been closed").arg(QStringLiteral("Nivora")),
                QStringLiteral("Your account and its data will be deleted within 24 hours."));
          });
        });
      });
}

void AccountController::showManageAccount() { openAccountSitePath(QStringLiteral("account")); }

// Opens a page of the account site with the user already signed in there: the ID token is
// exchanged for a custom token, which goes into the page's address. Each step that fails ends in
// the fallback.
void AccountController::openAccountSitePath(const QString& path) {
  if (!services_.host || !services_.auth || !ad_.currentUser()) return;
  const QString page = accountrules::accountSitePage(services_.settings.accountSiteBase, path);
  const bool passwordUser = ad_.currentUser()->providerIds().contains(QStringLiteral("password"));
  QPointer<AccountController> self(this);
  // The page and the kind of user are worked out beforehand and captured by value, so the fallback
  // does not depend on a user who may have signed out before the answers arrive. A user with a
  // password gets the plain page, others an alert.
  auto fallback = [self, page, passwordUser] {
    if (!self) return;
    if (passwordUser) {
      self->services_.host->openUrl(page);
    } else {
      self->services_.host->showAccountPageAlert(QStringLiteral("Your account page could not be opened"),
                                                 QStringLiteral("Please check your internet connection and try again."));
    }
  };
  if (services_.settings.accountSiteBase.isEmpty() || !services_.accountSiteTransport) {
    qCWarning(lcAccount).noquote() << QStringLiteral("account site: no account site is set; cannot open %1").arg(path);
    fallback();
    return;
  }
  services_.auth->getIdToken([self, path, page, fallback](const QByteArray& token, const auth::AuthError& error) {
    if (!self) return;
    if (!error.isNone() || token.isEmpty()) {
      qCWarning(lcAccount).noquote()
          << QStringLiteral("account site: ID token unavailable for %1: %2").arg(path, error.description);
      fallback();
      return;
    }
    service::ServiceRequest request;
    request.method = QByteArrayLiteral("POST");
    request.path = QStringLiteral("app-custom-token");
    request.headers = {{QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token}};
    self->services_.accountSiteTransport->send(request, [self, path, page, fallback](const service::ServiceResponse& r) {
      if (!self) return;
      // The response decides by whether it yields a token: without one, whatever the status, the
      // fallback runs.
      if (const auto customToken = accountrules::customTokenFromResponse(r)) {
        self->services_.host->openUrl(accountrules::signedInAccountSitePage(page, *customToken));
        return;
      }
      qCWarning(lcAccount).noquote()
          << QStringLiteral("account site: custom token request failed for %1 (status %2): %3").arg(path).arg(r.status).arg(r.error);
      fallback();
    });
  });
}

#include "moc_AccountController.cpp"
