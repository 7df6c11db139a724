#include "AccountController.h"

#include "app/state/AppState.h"
#include "platform/system/MainQueue.h"
#include "platform/system/UserDefaults.h"

#include <QPointer>

AccountController::AccountController(AppState& ad, UserDefaults& defaults, QObject* parent)
    : QObject(parent), ad_(ad), defaults_(defaults) {}

void AccountController::setupUserObservers() {
  listening_ = true;
  // Until sign-in is connected the state is known at once, on the next turn of the main loop as
  // every listener callback: nobody is signed in.
  MainQueue::post(this, [this] {
    ad_.setHasCheckedAuthOnLaunch(true);
    emit signInStateChanged(false);
  });
}

void AccountController::resetUserDataAndTerminateApp(bool terminate) {
  ad_.setCaptionTemplatesUser({});
  ad_.setCaptionAreasUser({});
  ad_.setOpenCaptionTemplatesUser({});
  if (terminate) emit terminationConfirmed();
}

void AccountController::deleteUserDataFromPrefs() {
  defaults_.removeObject(QStringLiteral("QBUserEmail"));
  defaults_.removeObject(QStringLiteral("QBUserID"));
  defaults_.removeObject(QStringLiteral("QBUserName"));
}

void AccountController::closeAccount() {}
void AccountController::showManageAccount() {}
