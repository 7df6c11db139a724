/*
 * Runs the sign-in form as a small state machine: mode_ names the step, and the show...Controls
 * methods and the reset set it and then have applyModeVisibilityAnimated redraw the form. Continue
 * sends the address to the service, and the answer leads to log-in, account creation or a provider
 * sign-in, each a chain of asynchronous calls that ends in the files screen or back at the address
 * step. The callbacks hold a QPointer to the form, as it may be gone when they run. setServices
 * supplies the outside world; until then the buttons find no service and do little.
 */
#include "QBAuthViewController.h"

#include "AccountRules.h"
#include "ProviderSignInRules.h"
#include "QBLinkCheckbox.h"
#include "QBPasswordTextField.h"

#include "app/Appearance.h"
#include "app/Popover.h"
#include "app/state/AppState.h"
#include "app/state/SaveFailures.h"
#include "app/state/DefaultsKeys.h"
#include "platform/auth/AuthClient.h"
#include "platform/auth/AuthCrypto.h"
#include "platform/auth/AuthErrors.h"
#include "platform/auth/GoogleSignInClient.h"
#include "platform/auth/LocalIdentityProvider.h"
#include "model/QBTimeConversions.h"
#include "platform/service/ServiceTransport.h"
#include "platform/system/UserDefaults.h"

#include "Version.h"

#include <QCheckBox>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QVariantAnimation>

Q_LOGGING_CATEGORY(lcAuthScreen, "nivora.signin")

using namespace authform;

namespace {

// Used for the panel and again for the upper container, so the opaque upper part hides the lower
// one without showing an edge.
const QColor kFormBackground(46, 46, 46);
// Stands in for the real width in layoutContainers while the form has none yet.
constexpr int kFormWidth = 380;
constexpr int kFieldHeight = 28;
constexpr int kUpperHeight = 270;
constexpr int kEmailBottomInset = 4;  // Ay: the e-mail field's bottom above the upper container's
// Room for two lines: Continue and Cancel take the first 30 pixels, and the forgot-password
// button, placed at 36 and 28 high, ends exactly at 64.
constexpr int kButtonRowHeight = 64;
constexpr int kGap = 8;

const QString kRememberMe = QString::fromLatin1(DefaultsKeys::QBRememberMe);

QString passwordRulesText() { return QObject::tr("Minimum 8 characters including\nnumbers, uppercase and lowercase"); }

// Plain text is forced so that a translated string with angle brackets is shown as it stands and
// not read as markup. The size delta is added to the inherited font and may be negative, as for
// the account note.
QLabel* makeLabel(const QString& text, QWidget* parent, int pointSizeDelta = 0, bool bold = false) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  QFont font = label->font();
  font.setPointSizeF(font.pointSizeF() + pointSizeDelta);
  font.setBold(bold);
  label->setFont(font);
  return label;
}

QLineEdit* makeField(const QString& placeholder, const QString& objectName, QWidget* parent) {
  auto* field = new QLineEdit(parent);
  field->setPlaceholderText(placeholder);
  field->setObjectName(objectName);
  return field;
}

QBPasswordTextField* makePasswordField(const QString& placeholder, const QString& objectName, QWidget* parent) {
  auto* field = new QBPasswordTextField(parent);
  field->setPlaceholderText(placeholder);
  field->setObjectName(objectName);
  return field;
}

}  // namespace

// ---- QBProgressWheel -------------------------------------------------------------------------

QBProgressWheel::QBProgressWheel(QWidget* parent) : QWidget(parent) {
  // This size is only a start: the larger spinner of the signing-in display is set to 32 by 32
  // after construction, and paintEvent scales with whatever size it finds.
  setFixedSize(20, 20);
  hide();
}

// May be called again while it runs: the existing timer is kept, so the wheel does not speed up.
// Twelve steps of 80 ms make one turn in 960 ms.
void QBProgressWheel::startAnimation() {
  spinning_ = true;
  if (!timer_) timer_ = startTimer(80);
  show();
}

void QBProgressWheel::stopAnimation() {
  spinning_ = false;
  if (timer_) killTimer(timer_);
  // Zero means no timer, which is what lets the next startAnimation create one.
  timer_ = 0;
  hide();
}

void QBProgressWheel::timerEvent(QTimerEvent*) {
  step_ = (step_ + 1) % 12;
  update();
}

void QBProgressWheel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(width() / 2.0, height() / 2.0);
  const double radius = std::min(width(), height()) / 2.0;
  for (int i = 0; i < 12; ++i) {
    QColor colour(235, 235, 235);
    // The stroke just behind step_ is the brightest and the one at step_ the faintest. With step_
    // at 3, stroke 2 gives (2 + 12 - 3) % 12 = 11 and alpha 1.0, while stroke 3 gives 0 and alpha
    // 0.15. Adding 12 first keeps the remainder from going negative.
    colour.setAlphaF(float(0.15 + 0.85 * ((i + 12 - step_) % 12) / 11.0));
    painter.setPen(QPen(colour, radius / 5.0, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius * 0.9));
    // Twelve turns of 30 degrees close the circle, so each pass can draw the same upright line.
    painter.rotate(30);
  }
}

// ---- Building the screen ----------------------------------------------------------------------

QBAuthViewController::QBAuthViewController(QWidget* parent)
    : PanelView(QStringLiteral("authView"), kFormBackground, parent) {
  // The views and their opacity effects must exist before the mode is applied, since that step
  // reads and sets both. The services are still unset here, so the form is first drawn without
  // them.
  buildViews();
  mode_ = QBAuthModeEmail;
  applyModeVisibilityAnimated(false);
}

QBAuthViewController::~QBAuthViewController() {
  // This body runs before QWidget deletes the child fields, so the popover goes while the field it
  // points at still exists.
  if (popover_) popover_->close();
}

// Creates the widgets once and wires them; later steps only show, hide, enable and move them.
// Positions are left to layoutContainers, and visibility to applyModeVisibilityAnimated.
void QBAuthViewController::buildViews() {
  // The lower container first: the upper one, opaque, is drawn over it where they meet.
  containerAuthLower = new QWidget(this);
  containerAuthLower->setObjectName(QStringLiteral("containerAuthLower"));
  containerAuthUpper = new QWidget(this);
  containerAuthUpper->setObjectName(QStringLiteral("containerAuthUpper"));
  containerAuthUpper->setAutoFillBackground(true);
  QPalette upperPalette = containerAuthUpper->palette();
  upperPalette.setColor(QPalette::Window, kFormBackground);
  containerAuthUpper->setPalette(upperPalette);

  welcomeTextUpper = makeLabel(tr("Welcome to Nivora"), containerAuthUpper, 8, true);
  welcomeTextLower = makeLabel(tr("Edited transcripts and captions from the speech in your media."), containerAuthUpper);
  // Both provider buttons sit in one plain widget so that they fade as one mode view with one
  // effect.
  providerButtonsStackView = new QWidget(containerAuthUpper);
  signInWithAppleButton = new QPushButton(tr("Sign in with Apple"), providerButtonsStackView);
  signInWithAppleButton->setObjectName(QStringLiteral("signInWithAppleButton"));
  signInWithGoogleButton = new QPushButton(tr("Sign in with Google"), providerButtonsStackView);
  signInWithGoogleButton->setObjectName(QStringLiteral("signInWithGoogleButton"));
  signInWithGoogleButton->setToolTip(tr("Sign in with Google"));
  // Enabled once the screen has the provider sign-ins.
  signInWithAppleButton->setEnabled(false);
  signInWithGoogleButton->setEnabled(false);
  emailPromptLabel = makeLabel(tr("Enter your email address to log in or to create an account."), containerAuthUpper);
  quorbinAccountNoteLabel =
      makeLabel(tr("Accounts are kept on this computer."), containerAuthUpper, -1);
  emailTextField = makeField(tr("Email address"), QStringLiteral("emailTextField"), containerAuthUpper);
  completionHeadingLabel = makeLabel(tr("Complete your profile"), containerAuthUpper, 2, true);

  createAccountGridView = new QWidget(containerAuthLower);
  createAccountGridView->setObjectName(QStringLiteral("createAccountGridView"));
  firstNameTextField = makeField(tr("First name"), QStringLiteral("firstNameTextField"), createAccountGridView);
  lastNameTextField = makeField(tr("Last name"), QStringLiteral("lastNameTextField"), createAccountGridView);
  firstNameTextField->setToolTip(tr("First name"));
  lastNameTextField->setToolTip(tr("Last name"));
  // The two new-password fields share a row widget, so the provider completion step can drop both
  // by hiding one widget, and the grid gets shorter by that row.
  passwordRow = new QWidget(createAccountGridView);
  passwordCreateTextField = makePasswordField(tr("Password"), QStringLiteral("passwordCreateTextField"), passwordRow);
  passwordConfirmTextField =
      makePasswordField(tr("Confirm password"), QStringLiteral("passwordConfirmTextField"), passwordRow);
  legalCheckbox = new QBLinkCheckbox(createAccountGridView);
  legalCheckbox->setObjectName(QStringLiteral("legalCheckbox"));
  newsletterCheckbox = new QCheckBox(tr("Send me news about Nivora"), createAccountGridView);
  newsletterCheckbox->setObjectName(QStringLiteral("newsletterCheckbox"));
  passwordLoginTextField = makePasswordField(tr("Password"), QStringLiteral("passwordLoginTextField"), containerAuthLower);

  buttonRow = new QWidget(containerAuthLower);
  continueButton = new QPushButton(buttonRow);
  continueButton->setObjectName(QStringLiteral("continueButton"));
  continueButton->setDefault(true);
  cancelButton = new QPushButton(tr("Cancel"), buttonRow);
  cancelButton->setObjectName(QStringLiteral("cancelButton"));
  progressWheel = new QBProgressWheel(buttonRow);
  progressWheel->setObjectName(QStringLiteral("progressWheel"));
  rememberMeButton = new QCheckBox(tr("Remember me"), buttonRow);
  rememberMeButton->setObjectName(QStringLiteral("rememberMeButton"));
  forgotPasswordButton = new QPushButton(tr("Forgot password?"), buttonRow);
  forgotPasswordButton->setObjectName(QStringLiteral("forgotPasswordButton"));
  forgotPasswordButton->setFlat(true);

  containerLoggingIn = new QWidget(this);
  containerLoggingIn->setObjectName(QStringLiteral("containerLoggingIn"));
  loggingInSpinner = new QBProgressWheel(containerLoggingIn);
  loggingInSpinner->setFixedSize(32, 32);

  // Only the buttons and boxes take the focus by click; fields by click and Tab.
  for (QWidget* w : std::initializer_list<QWidget*>{continueButton, cancelButton, forgotPasswordButton,
                                                    signInWithAppleButton, signInWithGoogleButton}) {
    w->setFocusPolicy(Qt::ClickFocus);
  }
  setFocusPolicy(Qt::ClickFocus);

  // The views whose visibility follows the mode fade in and out.
  for (int i = 0; i < kModeViewCount; ++i) {
    // The effects are pushed in ModeView order, so opacities_[i] belongs to modeView(ModeView(i)).
    // setViewOpacity and the fade rely on that match.
    QWidget* view = modeView(ModeView(i));
    auto* effect = new QGraphicsOpacityEffect(view);
    effect->setOpacity(1);
    effect->setEnabled(false);
    // The view takes ownership of the effect, and opacities_ only keeps the pointer. Giving one of
    // these views another effect would delete this one and leave a dangling entry.
    view->setGraphicsEffect(effect);
    opacities_.push_back(effect);
  }

  for (QLineEdit* field : {emailTextField, firstNameTextField, lastNameTextField,
                           static_cast<QLineEdit*>(passwordCreateTextField),
                           static_cast<QLineEdit*>(passwordConfirmTextField),
                           static_cast<QLineEdit*>(passwordLoginTextField)}) {
    field->installEventFilter(this);
    // textEdited reports typing only, not setText or clear. So a reset or a prefilled name does
    // not run the checks, and code that fills fields must set the enabled states itself.
    connect(field, &QLineEdit::textEdited, this, [this, field] { textDidChange(field); });
    connect(field, &QLineEdit::returnPressed, this, [this] {
      // Return does what a click on Continue would do, under the same conditions: while a request
      // has the button disabled, or the signing-in display hides it, Return does nothing.
      if (continueButton->isEnabled() && continueButton->isVisible()) didPressContinueButton();
    });
  }
  // Only these links are fixed. The step after the e-mail field and after the confirmation field
  // depends on the mode, so eventFilter handles Tab there through emailNextKeyView_ and
  // confirmNextKeyView_.
  setTabOrder(firstNameTextField, lastNameTextField);
  setTabOrder(lastNameTextField, passwordCreateTextField);
  setTabOrder(passwordCreateTextField, passwordConfirmTextField);

  connect(continueButton, &QPushButton::clicked, this, [this] { didPressContinueButton(); });
  connect(cancelButton, &QPushButton::clicked, this, [this] { didPressCancelButton(); });
  connect(forgotPasswordButton, &QPushButton::clicked, this, [this] { didPressForgotPasswordButton(); });
  connect(signInWithAppleButton, &QPushButton::clicked, this, [this] { didPressSignInWithAppleButton(); });
  connect(signInWithGoogleButton, &QPushButton::clicked, this, [this] { didPressSignInWithGoogleButton(); });
  // clicked fires for the user's clicks and not for setChecked, so unticking the box in a reset
  // does not run the enabling rule.
  connect(legalCheckbox, &QCheckBox::clicked, this, [this] { didChangeLegalCheckbox(); });

  // The new-password fields report their focus; the log-in password field does not.
  passwordCreateTextField->setAuthAccountVC(this);
  passwordConfirmTextField->setAuthAccountVC(this);

  // The form starts as a reset leaves it.
  newsletterCheckbox->setEnabled(false);
  legalCheckbox->setEnabled(false);
  cancelButton->setEnabled(false);
  // No product site is known yet, so this first title has bold words but no links; setServices
  // builds it again.
  buildLegalTitle();
}

// Writes the whole sentence as plain text, then finds each page name in it and formats just that
// range. It can run repeatedly, as it starts from a new document each time.
void QBAuthViewController::buildLegalTitle() {
  QTextDocument title;
  title.setDefaultFont(legalCheckbox->font());
  const QString text = tr("I agree to the Terms of Service and Privacy Policy");
  QTextCursor cursor(&title);
  cursor.insertText(text);
  const QString site = services_.productSite;
  for (const auto& [words, page] : {std::pair{QStringLiteral("Terms of Service"), QStringLiteral("terms-of-service/")},
                                    std::pair{QStringLiteral("Privacy Policy"), QStringLiteral("privacy-policy/")}}) {
    const int at = text.indexOf(words);
    // A translation may not contain the English words; that link is then left out and the sentence
    // stays whole.
    if (at < 0) continue;
    QTextCharFormat format;
    format.setFontWeight(QFont::Bold);
    if (!site.isEmpty()) {
      format.setAnchor(true);
      // The two parts are joined as they are, so productSite has to end with a slash.
      format.setAnchorHref(site + page);
      format.setForeground(QColor(0x5f, 0xa8, 0xff));  // the brand colour
    }
    cursor.setPosition(at);
    // Moving with KeepAnchor selects the words for the format. "Terms of Service" starts at 15 and
    // is 16 long, so the selection runs from 15 to 31; "Privacy Policy" runs from 36 to 50.
    cursor.setPosition(at + int(words.size()), QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(format);
  }
  legalCheckbox->setAttributedTitle(title);
}

// Hands the form its connections to the rest of the app. Most members are optional and tested
// where they are used, so a missing one switches off its feature.
void QBAuthViewController::setServices(Services services) {
  services_ = std::move(services);
  // writeSessionStats calls today without testing it, so it must be filled in here.
  if (!services_.today) services_.today = [] { return QDate::currentDate(); };
  // A provider button needs both halves: the part that gets a token from the provider and the part
  // that exchanges it with the backend.
  signInWithAppleButton->setEnabled(services_.makeWebAuthSession && services_.signInWithCredential);
  signInWithGoogleButton->setEnabled(services_.google && services_.signInWithCredential);
  // The product site has just become known, so the title gets its links now.
  buildLegalTitle();
  if (UserDefaults* defaults = services_.defaults) {
    // The log-in form's remember-me box is "QBRememberMe", both ways.
    rememberMeButton->setChecked(defaults->boolForKey(kRememberMe));
    connect(rememberMeButton, &QCheckBox::toggled, this, [defaults](bool on) {
      // The comparison stops the box and the stored value from answering each other: a change that
      // came from the defaults ticks the box, and the resulting toggle finds nothing left to
      // write. `defaults` is a plain pointer here and must live as long as the connection.
      if (defaults->boolForKey(kRememberMe) != on) defaults->setBool(kRememberMe, on);
    });
    defaults->observe(kRememberMe, this, [this, defaults] { rememberMeButton->setChecked(defaults->boolForKey(kRememberMe)); });
  }
}

// ---- Layout and the mode display ----------------------------------------------------------------

QWidget* QBAuthViewController::modeView(ModeView view) const {
  // Has a case for each mode view in use. A new ModeView value needs one too, because buildViews
  // and the fade use the result without testing for null.
  switch (view) {
    case ModeView::WelcomeTextUpper: return welcomeTextUpper;
    case ModeView::ProviderButtons: return providerButtonsStackView;
    case ModeView::EmailPromptLabel: return emailPromptLabel;
    case ModeView::AccountNoteLabel: return quorbinAccountNoteLabel;
    case ModeView::WelcomeTextLower: return welcomeTextLower;
    case ModeView::EmailTextField: return emailTextField;
    case ModeView::CompletionHeadingLabel: return completionHeadingLabel;
    case ModeView::CreateAccountGrid: return createAccountGridView;
    case ModeView::CancelButton: return cancelButton;
    case ModeView::PasswordLoginTextField: return passwordLoginTextField;
    case ModeView::RememberMeButton: return rememberMeButton;
    case ModeView::ForgotPasswordButton: return forgotPasswordButton;
  }
  return nullptr;
}

void QBAuthViewController::resizeEvent(QResizeEvent* event) {
  PanelView::resizeEvent(event);
  // This pass gives the grid its height for the new width, which measures() then reads. The second
  // pass below moves the containers to the place worked out from it.
  layoutContainers();
  // The grid's height follows the width (the terms title wraps): the resting place is measured
  // again. A running display measures at its end.
  if (!modeAnimation_ && mode_ != QBAuthModeSigningIn) {
    constants_ = modeConstants(mode_, measures());
    layoutContainers();
  }
}

void QBAuthViewController::showEvent(QShowEvent* event) {
  PanelView::showEvent(event);
  // Whenever the sign-in screen shows, typing goes to the e-mail field (the form is hidden while
  // it fades in, which takes the focus away).
  if (mode_ == QBAuthModeEmail && emailTextField->isEnabled()) emailTextField->setFocus(Qt::OtherFocusReason);
}

// Reads the sizes modeConstants needs from the widgets' present geometry. It is right only after
// layoutContainers has run for the current width and the current state of the password row.
ModeMeasures QBAuthViewController::measures() const {
  const QWidget* anchor = mode_ == QBAuthModeProviderCompletion ? static_cast<QWidget*>(completionHeadingLabel)
                                                                : static_cast<QWidget*>(emailTextField);
  ModeMeasures m;
  m.upperHeight = kUpperHeight;
  // Distance from the anchor's bottom to the container's bottom. The e-mail field starts at 270 -
  // 4 - 28 = 238 and ends at 266, which leaves 4.
  m.anchorY = kUpperHeight - (anchor->y() + anchor->height());
  m.anchorHeight = anchor->height();
  m.gridFitting = createAccountGridView->height();
  m.buttonRowHeight = kButtonRowHeight;
  // The 10 is the gap layoutContainers leaves between grid and button row; the two places must
  // change together.
  m.lowerFitting = m.gridFitting + 10 + m.buttonRowHeight;
  m.loginPasswordHeight = kFieldHeight;
  return m;
}

// Places everything by hand from the width, the password row's state and constants_. It runs on
// each frame of a mode change, so it only sets geometry and decides nothing about the mode.
void QBAuthViewController::layoutContainers() {
  const int w = width() > 0 ? width() : kFormWidth;
  // The upper container, from the top: welcome, provider buttons, prompt, note; the e-mail field
  // (or the completion heading) at its bottom.
  welcomeTextUpper->setGeometry(0, 12, w, 34);
  welcomeTextLower->setGeometry(10, 50, w - 20, 36);
  providerButtonsStackView->setGeometry(0, 92, w, 36);
  // Whole-pixel division: the right-hand button takes what is left. At 380 both are 186 wide; at
  // 381 the left one is 186 and the right one 187.
  const int providerWidth = (w - kGap) / 2;
  signInWithAppleButton->setGeometry(0, 0, providerWidth, 36);
  signInWithGoogleButton->setGeometry(providerWidth + kGap, 0, w - providerWidth - kGap, 36);
  emailPromptLabel->setGeometry(0, 146, w, 36);
  quorbinAccountNoteLabel->setGeometry(0, 186, w, 40);
  const int anchorTop = kUpperHeight - kEmailBottomInset - kFieldHeight;
  emailTextField->setGeometry(0, anchorTop, w, kFieldHeight);
  completionHeadingLabel->setGeometry(0, anchorTop, w, kFieldHeight);

  // The account grid: names, the password row (when shown), the two boxes.
  const int half = (w - kGap) / 2;
  int y = 0;
  firstNameTextField->setGeometry(0, y, half, kFieldHeight);
  lastNameTextField->setGeometry(half + kGap, y, w - half - kGap, kFieldHeight);
  y += kFieldHeight + kGap;
  // isHidden looks at the row's own flag and not at its parents, so the grid is measured correctly
  // even while the whole lower container is hidden.
  if (!passwordRow->isHidden()) {
    passwordRow->setGeometry(0, y, w, kFieldHeight);
    passwordCreateTextField->setGeometry(0, 0, half, kFieldHeight);
    passwordConfirmTextField->setGeometry(half + kGap, 0, w - half - kGap, kFieldHeight);
    y += kFieldHeight + kGap;
  }
  // The terms title may wrap, so its height depends on the width; this is what makes the grid's
  // height vary.
  const int legalHeight = legalCheckbox->heightForWidth(w);
  legalCheckbox->setGeometry(0, y, w, legalHeight);
  y += legalHeight + 4;
  const int newsletterHeight = newsletterCheckbox->sizeHint().height();
  newsletterCheckbox->setGeometry(0, y, w, newsletterHeight);
  y += newsletterHeight;
  createAccountGridView->setGeometry(0, 0, w, y);
  // Height of the grid just laid out. The log-in password field and the button row are placed from
  // it, so both move up when the password row is hidden.
  const int gf = y;

  // The log-in password sits on the grid's last row; the buttons follow the grid.
  passwordLoginTextField->setGeometry(0, gf - kFieldHeight, w, kFieldHeight);
  buttonRow->setGeometry(0, gf + 10, w, kButtonRowHeight);
  continueButton->setGeometry(w - 150, 0, 150, 30);
  cancelButton->setGeometry(0, 0, 110, 30);
  // Keeps the wheel 10 pixels left of Continue, and 5 down so that its 20 pixels sit in the middle
  // of the 30-pixel button. At width 380 it starts at 200.
  progressWheel->move(w - 150 - 10 - progressWheel->width(), 5);
  rememberMeButton->setGeometry(0, 38, w / 2, 24);
  const int forgotWidth = forgotPasswordButton->sizeHint().width();
  forgotPasswordButton->setGeometry(w - forgotWidth, 36, forgotWidth, 28);

  // constants_ holds offsets from the form's middle, not positions. In a form 600 high, an
  // upperBottom of -20 puts the upper container's bottom at 280 and its top at 10.
  const double mid = height() / 2.0;
  containerAuthUpper->setGeometry((width() - w) / 2, int(std::lround(mid + constants_.upperBottom)) - kUpperHeight, w,
                                  kUpperHeight);
  containerAuthLower->setGeometry((width() - w) / 2, int(std::lround(mid + constants_.lowerTop)), w,
                                  gf + 10 + kButtonRowHeight);
  containerLoggingIn->setGeometry(rect());
  loggingInSpinner->move((width() - loggingInSpinner->width()) / 2, (height() - loggingInSpinner->height()) / 2);
}

// Makes the form match mode_, which the caller sets first. The signing-in step swaps both
// containers for the spinner; the other modes move the containers and fade single views, either at
// once or over kModeAnimationMs.
void QBAuthViewController::applyModeVisibilityAnimated(bool animated) {
  const bool signingIn = mode_ == QBAuthModeSigningIn;
  containerAuthUpper->setHidden(signingIn);
  containerAuthLower->setHidden(signingIn);
  containerLoggingIn->setVisible(signingIn);
  if (signingIn) {
    loggingInSpinner->startAnimation();
    // Returns before touching opacities or offsets, so the next mode starts from the display that
    // was there before the spinner.
    return;
  }
  loggingInSpinner->stopAnimation();
  continueButton->setText(continueTitle(mode_));

  // A display still running ends first, hiding what it faded out.
  if (modeAnimation_) {
    modeAnimation_->stop();
    // Qt emits finished only when an animation reaches its end, not on stop(), so it is sent by
    // hand. The handler then clears modeAnimation_, jumps to the old target and hides the faded
    // views, which gives the new display a settled start.
    emit modeAnimation_->finished();
  }
  // The password row may have been shown or hidden since the last layout, and measures() reads
  // geometry, so the layout comes first.
  layoutContainers();
  const ModeConstants target = modeConstants(mode_, measures());

  std::vector<QWidget*> noted;
  std::vector<double> fromAlpha(kModeViewCount);
  std::vector<double> toAlpha(kModeViewCount);
  for (int i = 0; i < kModeViewCount; ++i) {
    QWidget* view = modeView(ModeView(i));
    const bool shown = isShownInMode(ModeView(i), mode_);
    // A hidden view counts as fully transparent whatever its effect last held, so it fades in from
    // zero.
    fromAlpha[size_t(i)] = view->isHidden() ? 0 : opacities_[size_t(i)]->opacity();
    toAlpha[size_t(i)] = shown ? 1 : 0;
    if (shown) {
      // Made transparent before it is shown, or it would flash at full strength for a moment.
      if (view->isHidden()) setViewOpacity(i, 0);
      view->setHidden(false);
    } else if (!view->isHidden()) {
      // A view that leaves must stay shown while it fades; it is only noted here and hidden at the
      // end.
      noted.push_back(view);
    }
  }
  auto hideNoted = [this, noted] {
    for (QWidget* view : noted) {
      auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
      // Only views that really ended at zero are hidden, so hideNoted must run after the final
      // opacities are set.
      if (effect && effect->opacity() == 0) view->setHidden(true);
    }
  };

  if (!animated) {
    constants_ = target;
    // The same end state as an animated change, reached in one step and in the same order:
    // opacities, layout, then hiding.
    for (int i = 0; i < kModeViewCount; ++i) setViewOpacity(i, toAlpha[size_t(i)]);
    layoutContainers();
    hideNoted();
    return;
  }

  // The start offsets are kept apart because constants_ itself changes on every frame.
  animatedFrom_ = constants_;
  modeAnimation_ = new QVariantAnimation(this);
  modeAnimation_->setDuration(kModeAnimationMs);
  modeAnimation_->setEasingCurve(Appearance::easeInEaseOut());
  modeAnimation_->setStartValue(0.0);
  modeAnimation_->setEndValue(1.0);
  // Each frame mixes start and target by the eased progress t. At t = 0.25 a view fading out from
  // 1 to 0 has 1 + (0 - 1) * 0.25 = 0.75, and the containers have covered a quarter of their way.
  connect(modeAnimation_, &QVariantAnimation::valueChanged, this, [this, target, fromAlpha, toAlpha](const QVariant& v) {
    const double t = v.toDouble();
    constants_.upperBottom = animatedFrom_.upperBottom + (target.upperBottom - animatedFrom_.upperBottom) * t;
    constants_.lowerTop = animatedFrom_.lowerTop + (target.lowerTop - animatedFrom_.lowerTop) * t;
    for (int i = 0; i < kModeViewCount; ++i) {
      setViewOpacity(i, fromAlpha[size_t(i)] + (toAlpha[size_t(i)] - fromAlpha[size_t(i)]) * t);
    }
    layoutContainers();
  });
  QVariantAnimation* animation = modeAnimation_;
  connect(animation, &QVariantAnimation::finished, this, [this, animation, target, toAlpha, hideNoted] {
    // Only the animation still recorded as current may finish the display; one that was already
    // replaced must not overwrite newer values.
    if (modeAnimation_ != animation) return;
    modeAnimation_ = nullptr;
    // Sets the exact target instead of trusting the last frame to have hit it.
    constants_ = target;
    for (int i = 0; i < kModeViewCount; ++i) setViewOpacity(i, toAlpha[size_t(i)]);
    layoutContainers();
    hideNoted();
    // Deleted later because this runs inside the animation's own signal.
    animation->deleteLater();
  });
  animation->start();
}

// The single place where an effect's opacity and its enabled state change together. The opacity
// stays stored when the effect is disabled, so the fade and hideNoted can still read it.
void QBAuthViewController::setViewOpacity(int view, double opacity) {
  QGraphicsOpacityEffect* effect = opacities_[size_t(view)];
  effect->setOpacity(opacity);
  // An effect renders through a pixmap of its own; only a fading view needs one.
  effect->setEnabled(opacity < 1);
}

// ---- Reset and the steps ----------------------------------------------------------------------

void QBAuthViewController::resetModeShouldClearEmail(bool clearEmail) {
  // Takes the form back to the address step from wherever it was: after Cancel, a failure, an
  // edited address or a finished sign-in. The mode is set first because the display at the end
  // depends on it. With clearEmail false the typed address stays, so the user can go on from it.
  mode_ = QBAuthModeEmail;
  progressWheel->stopAnimation();
  emailNextKeyView_ = nullptr;
  confirmNextKeyView_ = nullptr;
  closePopover();
  // An empty currentEmail_ also tells textDidChange that no checked address is left, so further
  // typing does not reset again.
  currentEmail_.clear();
  for (QWidget* w : std::initializer_list<QWidget*>{emailTextField, firstNameTextField, lastNameTextField,
                                                    passwordCreateTextField, passwordConfirmTextField,
                                                    passwordLoginTextField}) {
    // Undoes the disabling done while a request ran; without it a failed sign-in would leave
    // fields that cannot be typed in.
    w->setEnabled(true);
  }
  legalCheckbox->setEnabled(false);
  newsletterCheckbox->setEnabled(false);
  cancelButton->setEnabled(false);
  continueButton->setEnabled(true);
  // The provider completion step hides this row, and account creation needs it back.
  passwordRow->setHidden(false);
  legalCheckbox->setChecked(false);
  newsletterCheckbox->setChecked(false);
  // The pending provider data belongs to one attempt and must not reach the next user's record.
  pendingProviderID_.clear();
  pendingProviderGivenName_.clear();
  pendingProviderFamilyName_.clear();
  if (clearEmail) emailTextField->clear();
  for (QLineEdit* field : {firstNameTextField, lastNameTextField, static_cast<QLineEdit*>(passwordCreateTextField),
                           static_cast<QLineEdit*>(passwordConfirmTextField),
                           static_cast<QLineEdit*>(passwordLoginTextField)}) {
    field->clear();
  }
  applyModeVisibilityAnimated(true);
}

// Entered when the check found that the address may get a new account. The two boxes stay disabled
// until the enabling rules allow them.
void QBAuthViewController::showCreateAccountControls() {
  mode_ = QBAuthModeCreateAccount;
  cancelButton->setEnabled(true);
  // With the fixed tab order these two make a ring: e-mail, first name, last name, password,
  // confirmation and back to the e-mail field.
  emailNextKeyView_ = firstNameTextField;
  confirmNextKeyView_ = emailTextField;
  applyModeVisibilityAnimated(true);
  // The focus moves after the mode is applied, since the field is hidden before that.
  firstNameTextField->setFocus(Qt::OtherFocusReason);
}

void QBAuthViewController::showLogInControls() {
  mode_ = QBAuthModeLogIn;
  emailNextKeyView_ = passwordLoginTextField;
  // A reset message goes to the address in the field, so the button needs a valid one.
  forgotPasswordButton->setEnabled(isValidEmail());
  applyModeVisibilityAnimated(true);
  passwordLoginTextField->setFocus(Qt::OtherFocusReason);
}

void QBAuthViewController::showLoggingInControls() {
  mode_ = QBAuthModeSigningIn;
  // The form itself takes the focus before the fields disappear, so no hidden field keeps the
  // keyboard. The "other" reason keeps eventFilter from treating this as the user leaving a field.
  setFocus(Qt::OtherFocusReason);
  applyModeVisibilityAnimated(false);
}

// Shown after a provider sign-in whose user has no record yet. It reuses the account grid without
// passwords and prefills the names the provider sent, which may be empty.
void QBAuthViewController::showProviderCompletionControls() {
  mode_ = QBAuthModeProviderCompletion;
  firstNameTextField->setText(pendingProviderGivenName_);
  lastNameTextField->setText(pendingProviderFamilyName_);
  // Hidden before the mode is applied, so that the grid is measured without the row: a field and a
  // gap, 28 + 8 = 36 pixels less.
  passwordRow->setHidden(true);
  legalCheckbox->setChecked(false);
  newsletterCheckbox->setChecked(false);
  firstNameTextField->setEnabled(true);
  lastNameTextField->setEnabled(true);
  // setText does not report as typing, so the enabling rules have not run for the prefilled names.
  // The boxes are set by hand from the same name test.
  const bool namesValid = isValidName(firstNameTextField->text()) && isValidName(lastNameTextField->text());
  legalCheckbox->setEnabled(namesValid);
  newsletterCheckbox->setEnabled(namesValid);
  // The terms box was just unticked, so the form cannot be complete yet, even with both names
  // valid.
  continueButton->setEnabled(false);
  cancelButton->setEnabled(true);
  applyModeVisibilityAnimated(false);
  emailNextKeyView_ = nullptr;
  // With usable names the terms are the next thing to deal with; otherwise the user starts at the
  // first name.
  if (namesValid) legalCheckbox->setFocus(Qt::OtherFocusReason);
  else firstNameTextField->setFocus(Qt::OtherFocusReason);
}

// ---- Message popovers ------------------------------------------------------------------------

void QBAuthViewController::showPopover(QWidget* field, const QString& text, bool red, bool closesItself) {
  // There is one popover at a time: the old one closes before popover_ is replaced, or nothing
  // would be left to close it with.
  closePopover();
  popover_ = red ? Popover::showRelativeToRect(field->rect(), field, Qt::RightEdge, text, errorColor(), kPopoverWrapWidth)
                 : Popover::showRelativeToRect(field->rect(), field, Qt::RightEdge, text, float(kPopoverWrapWidth));
  if (closesItself) {
    // Whatever popover is up three seconds later closes.
    MainQueue::after(kPopoverCloseMs, this, [this] { closePopover(); });
  }
}

// Resetting the pointer matters as much as closing: popover_ is also the sign other methods use to
// tell whether a message is already showing.
void QBAuthViewController::closePopover() {
  if (popover_) popover_->close();
  popover_ = nullptr;
}

void QBAuthViewController::showInvalidEmailAddress() {
  showPopover(emailTextField, tr("Invalid email address"), true, true);
}

void QBAuthViewController::showLoginPasswordError() {
  // A message already up is left alone and not replaced by this one.
  if (popover_) return;
  showPopover(passwordLoginTextField, tr("Incorrect password"), true, true);
}

void QBAuthViewController::showBannedDomain(const QString& domain) {
  // Does not close by timer of its own, since the text is long and asks the user to act. Another
  // popover or a reset takes it away.
  showPopover(emailTextField,
              tr("%1 email addresses cannot be used to create a %2 account.\n\nPlease use a different email address.")
                  .arg(domain, QStringLiteral("Nivora")),
              true, false);
}

void QBAuthViewController::showMismatchedPasswords() {
  showPopover(passwordConfirmTextField, tr("Passwords do not match"), true, true);
}

// The qualified name reaches the rule in authform; the bare name would find this method.
bool QBAuthViewController::isValidEmail() const { return authform::isValidEmail(emailTextField->text()); }

// ---- Form validation --------------------------------------------------------------------------

FormFacts QBAuthViewController::formFacts() const {
  // A copy of the fields at this moment, so that the rules work on plain values and never see
  // widgets. The values are given by position and must follow the order of FormFacts.
  return FormFacts{mode_,
                   emailTextField->text(),
                   firstNameTextField->text(),
                   lastNameTextField->text(),
                   passwordCreateTextField->text(),
                   passwordConfirmTextField->text(),
                   passwordLoginTextField->text(),
                   legalCheckbox->isChecked()};
}

void QBAuthViewController::applyEnablingRules() {
  const Enabling enabling = enablingAfterTyping(formFacts());
  // An optional without a value means the rules have no say for this step, and the control keeps
  // its state.
  if (enabling.boxes) {
    legalCheckbox->setEnabled(*enabling.boxes);
    newsletterCheckbox->setEnabled(*enabling.boxes);
  }
  if (enabling.continueButton) continueButton->setEnabled(*enabling.continueButton);
}

// Runs after each edit by the user. The field that changed decides about messages first; the
// enabling rules follow for the form as a whole.
void QBAuthViewController::textDidChange(QLineEdit* field) {
  if (field == firstNameTextField || field == lastNameTextField) {
    const bool valid = isValidName(field->text());
    // An empty name opens a message only if none is up, and a valid one closes whichever is
    // showing. It has no timer, as it goes away with the next valid letter.
    if (!popover_ && !valid) showPopover(field, tr("Minimum 1 character"), true, false);
    else if (popover_ && valid) closePopover();
  } else if (field == emailTextField) {
    // Past the address step the form belongs to the address that was checked. Editing it makes
    // that answer worthless, so the form goes back to the first step and keeps the new text.
    if (!currentEmail_.isEmpty() && mode_ > QBAuthModeEmail && field->text() != currentEmail_) {
      resetModeShouldClearEmail(false);
    }
  } else if (field == passwordCreateTextField) {
    // Typing brings the rules back if the popover was closed in the meantime.
    if (!popover_) showPopover(passwordCreateTextField, passwordRulesText(), false, false);
  } else if (field == passwordConfirmTextField) {
    const QString password = passwordCreateTextField->text();
    const QString confirmation = passwordConfirmTextField->text();
    // Waits until the confirmation is as long as the password, so nobody is told of a mismatch
    // halfway through. For an 8-character password, 3 wrong letters stay silent and 8 characters
    // that differ bring the message.
    if (confirmation.size() >= password.size() && confirmation != password) showMismatchedPasswords();
  }
  // Comes last because the reset above may have changed the mode, and the rules depend on it.
  applyEnablingRules();
}

void QBAuthViewController::didChangeLegalCheckbox() {
  continueButton->setEnabled(continueEnabledAfterLegalChange(formFacts()));
}

// Called by the two new-password fields when they take the focus. The old message always goes;
// only the first field brings up the rules.
void QBAuthViewController::passwordFieldGotFocus(QBPasswordTextField* field) {
  closePopover();
  // The popover hangs on the confirmation field's right edge because that field lies right of this
  // one and would otherwise be covered.
  if (field == passwordCreateTextField) showPopover(passwordConfirmTextField, passwordRulesText(), false, false);
}

// Tells whether the user may leave a field, and shows the message that goes with the answer. It is
// asked for focus changes and for Tab, so it can run twice for one move; the popover_ tests keep
// the message from being shown twice.
bool QBAuthViewController::fieldMayBeLeft(QLineEdit* field) {
  if (field == firstNameTextField || field == lastNameTextField) return isValidName(field->text());
  if (field == emailTextField) {
    // If a popover is already up the user may go, even with a bad address, so that one warning
    // does not trap the focus.
    if (popover_ || isValidEmail()) return true;
    showInvalidEmailAddress();
    return false;
  }
  // An empty password does not hold the user; one that was started must meet the rules before the
  // field can be left.
  if (field == passwordCreateTextField) return field->text().isEmpty() || isValidPassword(field->text());
  if (field == passwordConfirmTextField) {
    // A mismatch is only pointed out: the field can still be left, for instance to correct the
    // first password.
    if (!popover_ && field->text() != passwordCreateTextField->text()) showMismatchedPasswords();
  }
  return true;
}

// Sets where Tab leads from the address field, by the step the form is in. In the address step
// there is no target and Tab keeps Qt's own order.
void QBAuthViewController::fieldBeginsEditing(QLineEdit* field) {
  if (field != emailTextField) return;
  if (mode_ == QBAuthModeEmail) emailNextKeyView_ = nullptr;
  else if (mode_ == QBAuthModeCreateAccount) emailNextKeyView_ = firstNameTextField;
  else if (mode_ == QBAuthModeLogIn) emailNextKeyView_ = passwordLoginTextField;
}

bool QBAuthViewController::handleEscape() {
  // While an account is being created or a profile saved, Cancel is disabled, and so Escape cannot
  // break into the running request either.
  if ((mode_ == QBAuthModeCreateAccount || mode_ == QBAuthModeProviderCompletion) && cancelButton->isEnabled()) {
    didPressCancelButton();
  }
  // Escape stops at the form either way: in the other steps it does nothing.
  return true;
}

// Watches the six text fields for three things: the focus arriving, the user trying to leave, and
// the Escape and Tab keys. Unless a key is used up here, the event goes on to the field as usual.
bool QBAuthViewController::eventFilter(QObject* watched, QEvent* event) {
  auto* field = qobject_cast<QLineEdit*>(watched);
  if (!field) return PanelView::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::FocusIn:
      fieldBeginsEditing(field);
      break;
    case QEvent::FocusOut: {
      // Qt cannot refuse a focus change: a field that may not be left takes the focus back on the
      // next turn. Only the user's own moves count, not the form's.
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      // Focus changes made by the form use the "other" reason and fall outside this list;
      // otherwise a reset could be pulled back to an invalid field.
      const bool usersMove = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                             reason == Qt::MouseFocusReason || reason == Qt::ShortcutFocusReason;
      if (usersMove && field->isVisible() && field->isEnabled() && !fieldMayBeLeft(field)) {
        // The field may be destroyed, hidden or disabled by the time the posted call runs, so it
        // is tested again there.
        QPointer<QLineEdit> back(field);
        MainQueue::post(this, [back] {
          if (back && back->isVisible() && back->isEnabled()) back->setFocus(Qt::OtherFocusReason);
        });
      }
      break;
    }
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Escape) return handleEscape();
      if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier) {
        // Shift+Tab arrives as a different key, so this covers forward moves only. The other
        // fields have no target here and follow the tab order set in buildViews.
        QWidget* next = field == emailTextField ? emailNextKeyView_.data()
                        : field == passwordConfirmTextField ? confirmNextKeyView_
                                                            : nullptr;
        if (next && next->isVisible() && next->isEnabled()) {
          // Tab is used up even when the field may not be left; passing it on would let Qt move
          // the focus anyway.
          if (fieldMayBeLeft(field)) next->setFocus(Qt::TabFocusReason);
          return true;
        }
      }
      break;
    }
    default:
      break;
  }
  return PanelView::eventFilter(watched, event);
}

// Covers Escape while the form itself has the focus, as after Continue; the fields' own Escape
// goes through eventFilter. Accepting it keeps the key from reaching the parent.
void QBAuthViewController::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    handleEscape();
    event->accept();
    return;
  }
  PanelView::keyPressEvent(event);
}

// ---- Continue, Cancel, Forgot password -----------------------------------------------------------

void QBAuthViewController::didPressContinueButton() {
  // One button serves all steps, and mode_ decides what it does; in the signing-in display it does
  // nothing.
  switch (mode_) {
    case QBAuthModeEmail: {
      // Kept because the answer comes later: the decision, the provider hint and the check for an
      // edited address all use the address that was sent.
      currentEmail_ = normalizedEmail(emailTextField->text());
      setFocus(Qt::OtherFocusReason);
      if (!isValidEmail()) {
        showInvalidEmailAddress();
        return;
      }
      if (!services_.transport) return;
      // Disabled while the request runs, so that a second click or Return sends no second check.
      continueButton->setEnabled(false);
      progressWheel->startAnimation();
      QPointer<QBAuthViewController> self(this);
      services_.transport->send(checkExistingUserRequest(currentEmail_), [self](const service::ServiceResponse& r) {
        if (self) self->existingUserChecked(r);
      });
      return;
    }
    case QBAuthModeLogIn:
      logIn();
      return;
    case QBAuthModeCreateAccount:
      createAccount();
      return;
    case QBAuthModeProviderCompletion:
      completeProviderProfile();
      return;
    default:
      return;
  }
}

// Receives the answer about the address and moves the form to the step decideCheck picked. This is
// the only way from the address step to log-in or account creation by e-mail.
void QBAuthViewController::existingUserChecked(const service::ServiceResponse& response) {
  progressWheel->stopAnimation();
  const CheckDecision decision =
      decideCheck(response, currentEmail_, services_.appleProviderId, services_.googleProviderId);
  switch (decision.kind) {
    case CheckDecision::Kind::AuthenticationError:
      // The request's address carries the e-mail: the log names the path only.
      qCWarning(lcAuthScreen).noquote() << QStringLiteral("Error: check-existing-user: %1").arg(decision.error);
      openSheet(QMessageBox::Critical, QStringLiteral("authenticationErrorAlert"), tr("Authentication error"),
                tr("Your email address could not be checked. Please submit a support ticket from the Help menu."));
      return;
    case CheckDecision::Kind::BannedDomain:
      showBannedDomain(decision.domain);
      return;
    case CheckDecision::Kind::CreateAccount:
      showCreateAccountControls();
      return;
    case CheckDecision::Kind::LogIn:
      showLogInControls();
      return;
    case CheckDecision::Kind::ChooseProvider:
      askWhichProviderToSignInWithHint(currentEmail_);
      return;
    case CheckDecision::Kind::AppleSignIn:
      // The address is not handed on here, whereas the Google sign-in below gets it as a hint.
      didPressSignInWithAppleButton();
      return;
    case CheckDecision::Kind::GoogleSignIn:
      startGoogleSignInWithHint(currentEmail_);
      return;
  }
}

// The controls logIn disables for the request and enables again after a failure. One list for both
// keeps the two in step.
QList<QWidget*> QBAuthViewController::logInControls() const {
  return {emailTextField, passwordLoginTextField, rememberMeButton, forgotPasswordButton, continueButton};
}

QList<QWidget*> QBAuthViewController::createAccountControls() const {
  return {firstNameTextField,       lastNameTextField, emailTextField,     passwordCreateTextField,
          passwordConfirmTextField, legalCheckbox,     newsletterCheckbox, cancelButton};
}

void QBAuthViewController::setControlsEnabled(const QList<QWidget*>& controls, bool enabled) {
  for (QWidget* control : controls) control->setEnabled(enabled);
}

// Signs in with address and password. On failure the controls come back and the form stays in this
// step; on success they stay disabled until the delayed reset.
void QBAuthViewController::logIn() {
  if (!services_.auth) return;
  setControlsEnabled(logInControls(), false);
  const QString email = normalizedEmail(emailTextField->text());
  // Trimmed just as createAccount trims it; if only one of them did, a password typed with a space
  // at its end would not match later.
  const QString password = trimmedWhiteSpace(passwordLoginTextField->text());
  progressWheel->startAnimation();
  // The choice has to be in force before the sign-in starts, so it is applied first.
  if (services_.applyRememberMe) services_.applyRememberMe();
  QPointer<QBAuthViewController> self(this);
  services_.auth->signIn(email, password, [self](const auth::AuthUserPtr& user, const auth::AuthError& error) {
    if (!self) return;
    if (!user) {
      if (self->services_.resetFocus) self->services_.resetFocus();
      self->progressWheel->stopAnimation();
      // The controls must be enabled before the password field is given the focus below, since a
      // disabled widget cannot take it.
      self->setControlsEnabled(self->logInControls(), true);
      qCWarning(lcAuthScreen).noquote() << QStringLiteral("Log in error %1").arg(error.description);
      // A wrong password is answered next to the field with its text selected for retyping; other
      // errors get a sheet with their description.
      if (error.code == auth::kWrongPassword) {
        self->passwordLoginTextField->setFocus(Qt::OtherFocusReason);
        self->passwordLoginTextField->selectAll();
        self->showLoginPasswordError();
      } else {
        self->openSheet(QMessageBox::Critical, QStringLiteral("logInErrorAlert"), tr("Log in error"), error.description);
      }
      return;
    }
    if (self->services_.transitionToFiles) self->services_.transitionToFiles();
    self->resetAfterSignIn();
  });
}

// Clears the form only after a pause, so that it does not jump back to the address step in the
// moment the files screen is asked for.
void QBAuthViewController::resetAfterSignIn() {
  MainQueue::after(kResetAfterLogInMs, this, [this] { resetModeShouldClearEmail(true); });
}

// First link of a chain: create the user, ask about remembering, sign in, write the records. Each
// link starts from the callback of the one before and is given the form's values as arguments.
void QBAuthViewController::createAccount() {
  if (!services_.auth || !services_.ad) return;
  // This flow writes the first statistics itself.
  const bool statsLoggedBefore = services_.ad->hasLoggedSessionStats();
  // Raised before the request and not in its answer, so it is already set when the new user signs
  // in. The old value is kept for the failure path.
  services_.ad->setHasLoggedSessionStats(true);
  progressWheel->startAnimation();
  setControlsEnabled(createAccountControls(), false);
  // The values are read now and copied into the callback, so what is stored is what was in the
  // form when Continue was pressed.
  const QString email = normalizedEmail(emailTextField->text());
  const QString password = trimmedWhiteSpace(passwordCreateTextField->text());
  const QString firstName = trimmedWhiteSpace(firstNameTextField->text());
  const QString lastName = trimmedWhiteSpace(lastNameTextField->text());
  const bool newsletter = newsletterCheckbox->isChecked();
  QPointer<QBAuthViewController> self(this);
  services_.auth->createUser(email, password, [=](const auth::AuthUserPtr& user, const auth::AuthError&) {
    if (!self) return;
    if (!user) {
      // No account, so no sign-in whose statistics this flow would write.
      self->services_.ad->setHasLoggedSessionStats(statsLoggedBefore);
      self->showCreateAccountErrorMessage();
      self->progressWheel->stopAnimation();
      self->setControlsEnabled(self->createAccountControls(), true);
      return;
    }
    self->askToRemember(user->uid(), email, password, firstName, lastName, newsletter);
  });
}

// Puts the question between creating the account and signing in, because the answer decides how
// the sign-in is kept. The credentials travel through as arguments.
void QBAuthViewController::askToRemember(const QString& uid, const QString& email, const QString& password,
                                         const QString& firstName, const QString& lastName, bool newsletter) {
  if (!services_.makeAlert) return;
  QMessageBox* box = services_.makeAlert(QMessageBox::Information, QStringLiteral("rememberMeAlert"),
                                         tr("Do you want your email and password to be remembered on this computer?"),
                                         tr("You will automatically be logged in when the app\nis launched."));
  box->setStandardButtons(QMessageBox::NoButton);
  QPushButton* remember = box->addButton(tr("Remember"), QMessageBox::AcceptRole);
  box->addButton(tr("Do Not Remember"), QMessageBox::RejectRole);
  box->setDefaultButton(remember);
  QPointer<QBAuthViewController> self(this);
  connect(box, &QMessageBox::finished, this, [=, this](int) {
    if (!self) return;
    // Anything but a click on Remember counts as no, also closing the box with Escape.
    const bool remembered = box->clickedButton() == remember;
    // Stored before the next step, whose first act is to apply the choice.
    if (services_.defaults) services_.defaults->setBool(kRememberMe, remembered);
    signInAfterCreation(uid, email, password, firstName, lastName, newsletter);
  });
  box->open();
}

// Signs in to the account just created. Only when that works are the statistics and the user
// record written.
void QBAuthViewController::signInAfterCreation(const QString& uid, const QString& email, const QString& password,
                                               const QString& firstName, const QString& lastName, bool newsletter) {
  if (services_.applyRememberMe) services_.applyRememberMe();
  QPointer<QBAuthViewController> self(this);
  services_.auth->signIn(email, password, [=, this](const auth::AuthUserPtr& user, const auth::AuthError& error) {
    if (!self) return;
    if (!user) {
      // The account exists: the user logs in to it with the address kept.
      progressWheel->stopAnimation();
      qCWarning(lcAuthScreen).noquote() << QStringLiteral("Log in error %1").arg(error.description);
      openSheet(QMessageBox::Critical, QStringLiteral("logInErrorAlert"), tr("Log in error"), error.description);
      // The reset empties currentEmail_, so the address is put back after it. Without that,
      // textDidChange would not notice when the user edits the address in the log-in step.
      resetModeShouldClearEmail(false);
      currentEmail_ = email;
      showLogInControls();
      return;
    }
    writeNewAccount(uid, email, firstName, lastName, newsletter);
  });
}

// Writes the session statistics and returns a user record that holds the same values, so the two
// places agree. It needs services_.ad, which its callers test or have tested earlier in their
// chain.
NewUserRecord QBAuthViewController::writeSessionStats(const QString& uid, const QString& email, const QString& firstName,
                                                     const QString& lastName, bool newsletter) {
  AppState& ad = *services_.ad;
  const auto& os = ad.versionOS();
  const QString osKey = accountrules::osVersionKey(os.majorVersion, os.minorVersion, os.patchVersion);
  const clouddb::Value stats = accountrules::sessionStatsRecord(
      ad.appVersionString(), QString::fromLatin1(nivora::kBuildVersion), services_.today());
  // The three values are filled in by one arg call, which replaces them in a single pass; a
  // percent sign inside one of them is not taken for another marker. The write is not waited for,
  // and a failure goes to the completion's log.
  ad.statsMetadataRef()
      .child(QStringLiteral("os_version/%1/%2/%3").arg(osKey, uid, ad.systemID()))
      .setValue(stats, savefailures::loggedCompletion(QStringLiteral("The session statistics")));
  // The last value is left empty; completeProviderProfile sets signupProvider on the returned
  // record.
  return NewUserRecord{email, firstName, lastName, newsletter, osKey, ad.systemID(), stats, ad.appVersionString(), {}};
}

// Last link of the e-mail account chain. The files screen opens only once the user record is
// saved; a failed save brings the cleared form back instead.
void QBAuthViewController::writeNewAccount(const QString& uid, const QString& email, const QString& firstName,
                                           const QString& lastName, bool newsletter) {
  AppState& ad = *services_.ad;
  const auto update = userRecordUpdate(writeSessionStats(uid, email, firstName, lastName, newsletter));
  QPointer<QBAuthViewController> self(this);
  ad.usersMetadataRef().child(uid).updateChildValues(update, [self](const clouddb::Error& error, const clouddb::Reference&) {
    if (!self) return;
    if (error) {
      // The launch check completes the record at the next start; the form must not stay disabled.
      qCWarning(lcAuthScreen).noquote() << QStringLiteral("User data could not be saved due to %1").arg(error.message);
      self->progressWheel->stopAnimation();
      self->resetModeShouldClearEmail(true);
      return;
    }
    if (self->services_.transitionToFiles) self->services_.transitionToFiles();
    self->progressWheel->stopAnimation();
    self->resetModeShouldClearEmail(true);
  });
}

// Sends a reset message to the address in the field. The step does not change, and either answer
// comes as an alert.
void QBAuthViewController::didPressForgotPasswordButton() {
  if (!services_.auth) return;
  QPointer<QBAuthViewController> self(this);
  services_.auth->sendPasswordReset(normalizedEmail(emailTextField->text()), [self](const auth::AuthError& error) {
    if (!self) return;
    if (!error.isNone()) self->showPasswordResetErrorMessage();
    else self->showPasswordResetSuccessMessage();
  });
}

void QBAuthViewController::didPressCancelButton() {
  // In this step the user is already signed in with the provider, so going back also means signing
  // out. The pending flag is cleared first, and the address is dropped with the rest.
  if (mode_ == QBAuthModeProviderCompletion) {
    if (services_.ad) services_.ad->setProviderSignInPending(false);
    if (services_.logOut) services_.logOut();
    resetModeShouldClearEmail(true);
    return;
  }
  resetModeShouldClearEmail(false);
}

// ---- Alerts ------------------------------------------------------------------------------------

void QBAuthViewController::openSheet(QMessageBox::Icon icon, const QString& objectName, const QString& message,
                                     const QString& informativeText) {
  // open() returns at once and does not wait for the user, so callers may reset the form before or
  // after it.
  if (!services_.makeAlert) return;
  services_.makeAlert(icon, objectName, message, informativeText)->open();
}

void QBAuthViewController::showDelayedAlert(QMessageBox::Icon icon, const QString& objectName, const QString& message,
                                            const QString& informativeText) {
  // The lambda copies the texts, since the caller's strings are gone when the delay is over.
  MainQueue::after(kAlertDelayMs, this, [=, this] { openSheet(icon, objectName, message, informativeText); });
}

// Used by both createAccount and completeProviderProfile when their request fails.
void QBAuthViewController::showCreateAccountErrorMessage() {
  MainQueue::after(kAlertDelayMs, this, [this] {
    if (!services_.makeAlert) return;
    QMessageBox* box = services_.makeAlert(QMessageBox::Warning, QStringLiteral("createAccountErrorAlert"),
                                           tr("Account could not be created"),
                                           tr("Please check your details and try again."));
    // Application-modal, shown on its own rather than as a sheet.
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
  });
}

void QBAuthViewController::showPasswordResetErrorMessage() {
  showDelayedAlert(QMessageBox::Information, QStringLiteral("passwordResetErrorAlert"), tr("Password could not be reset"),
                   tr("For assistance, please submit a support ticket from the Help menu."));
}

void QBAuthViewController::showPasswordResetSuccessMessage() {
  showDelayedAlert(QMessageBox::Information, QStringLiteral("passwordResetSuccessAlert"), tr("Password reset in progress"),
                   tr("An email will be sent shortly with instructions on how to reset your password."));
}

// ---- Sign in with Apple and Google -------------------------------------------------------------

QString QBAuthViewController::randomNonceString() {
  // randombytes_buf fills the buffer or stops the process: never a predictable nonce.
  return providersignin::nonceFromBytes(auth::crypto::randomBytes(providersignin::kNonceLength));
}

// Starts the web session for Apple. It is reached from the button, from the provider question and
// from the address check. The nonce and state made here are kept in members until
// appleSessionEnded compares and uses them.
void QBAuthViewController::didPressSignInWithAppleButton() {
  // Without the provider sign-ins (the button is disabled then) the check's answer leaves the
  // form at the address.
  if (!services_.makeWebAuthSession || !services_.signInWithCredential) {
    resetModeShouldClearEmail(false);
    return;
  }
  // The address carries only the SHA-256 of the nonce. The nonce itself stays here and goes to the
  // backend with the token, which ties the token to this attempt.
  currentNonce_ = randomNonceString();
  currentAppleWebState_ = createUUID();
  const QUrl url = accountrules::appleWebAuthorizeURL(services_.accountSettings, currentAppleWebState_,
                                                      auth::sha256Hex(currentNonce_), true);
  appleWebAuthSession_ = services_.makeWebAuthSession();
  showLoggingInControls();
  QPointer<QBAuthViewController> self(this);
  // Not ephemeral: a sign-in the provider already remembers is used again.
  appleWebAuthSession_->start(url, services_.accountSettings.callbackScheme, false,
                              [self](const auth::WebAuthSession::Result& result) {
                                // Dropped on the next turn: the session is still running this call.
                                MainQueue::post(self, [self, result] {
                                  if (!self) return;
                                  // The session has done its work, so it is released before the
                                  // result is handled; the handler may lead to a new attempt.
                                  self->appleWebAuthSession_.reset();
                                  self->appleSessionEnded(result);
                                });
                              });
}

// Carries out what decideAppleCallback decided: back to the address step, with or without an
// alert, or on to the backend with the token.
void QBAuthViewController::appleSessionEnded(const auth::WebAuthSession::Result& result) {
  using Kind = providersignin::AppleCallback::Kind;
  const providersignin::AppleCallback decision =
      providersignin::decideAppleCallback(result, currentAppleWebState_, !currentNonce_.isEmpty());
  if (decision.kind != Kind::SignIn) {
    // The nonce serves one attempt. Once it is empty, a late callback is refused for want of a
    // waiting nonce.
    currentNonce_.clear();
    resetModeShouldClearEmail(false);
    if (!decision.logLine.isEmpty()) qCWarning(lcAuthScreen).noquote() << decision.logLine;
    if (decision.kind == Kind::Failed) {
      openSheet(QMessageBox::Critical, QStringLiteral("appleSignInErrorAlert"), tr("Sign in with Apple error"),
                decision.message);
    }
    return;
  }
  // When no names came, the previous attempt's must not remain, so both are set to empty and the
  // completion step starts blank.
  pendingProviderGivenName_ = decision.names ? decision.names->givenName : QString();
  pendingProviderFamilyName_ = decision.names ? decision.names->familyName : QString();
  pendingProviderID_ = services_.appleProviderId;
  const auth::ProviderCredential credential{services_.appleProviderId, decision.idToken.toLatin1(), currentNonce_, {}};
  // Cleared only after the credential was built from it.
  currentNonce_.clear();
  signInToFirebaseWithCredential(credential, tr("Sign in with Apple error"));
}

// Runs the Google sign-in with the address as a hint for the account to use. Unlike Apple's path
// it has no state or nonce of its own here; the client's answer is judged by decideGoogleAnswer.
void QBAuthViewController::startGoogleSignInWithHint(const QString& hint) {
  if (!services_.google || !services_.signInWithCredential) {
    resetModeShouldClearEmail(false);
    return;
  }
  showLoggingInControls();
  QPointer<QBAuthViewController> self(this);
  services_.google->signIn(window()->windowHandle(), hint, [self](const auth::GoogleSignInClient::Result& result) {
    if (!self) return;
    using Kind = providersignin::GoogleAnswer::Kind;
    const providersignin::GoogleAnswer answer = providersignin::decideGoogleAnswer(result, self->services_.googleErrorDomain);
    if (answer.kind != Kind::SignIn) {
      // The form returns to the address step before the kinds are told apart, so a cancelled
      // sign-in ends there without an alert.
      self->resetModeShouldClearEmail(false);
      if (answer.kind == Kind::Cancelled) return;
      qCWarning(lcAuthScreen).noquote()
          << QStringLiteral("Google sign-in error %1 (%2 %3)").arg(answer.message, result.errorDomain).arg(result.errorCode);
      self->openSheet(QMessageBox::Critical, QStringLiteral("googleSignInErrorAlert"), tr("Sign in with Google error"),
                      answer.message);
      return;
    }
    self->pendingProviderGivenName_ = result.givenName;
    self->pendingProviderFamilyName_ = result.familyName;
    self->pendingProviderID_ = self->services_.googleProviderId;
    // Google's credential has no nonce but brings the access token along; Apple's is the other way
    // round.
    const auth::ProviderCredential credential{self->services_.googleProviderId, result.idToken, {}, result.accessToken};
    self->signInToFirebaseWithCredential(credential, tr("Sign in with Google error"));
  });
}

// Asked when the check cannot settle on one provider for the address. The form shows its spinner
// behind the question, so each answer must lead on or reset.
void QBAuthViewController::askWhichProviderToSignInWithHint(const QString& email) {
  showLoggingInControls();
  if (!services_.makeAlert) return;
  QMessageBox* box = services_.makeAlert(QMessageBox::Warning, QStringLiteral("providerChooserAlert"),
                                         tr("This account uses Sign in with Apple or Google"),
                                         tr("Choose how you would like to sign in."));
  box->setStandardButtons(QMessageBox::NoButton);
  // Return chooses none of them: no button is the default (a button box makes its first accepting
  // button the default when it shows, so neither provider button accepts), and none takes Return
  // with the focus.
  QPushButton* apple = box->addButton(tr("Sign in with Apple"), QMessageBox::ActionRole);
  QPushButton* google = box->addButton(tr("Sign in with Google"), QMessageBox::ActionRole);
  QPushButton* cancel = box->addButton(tr("Cancel"), QMessageBox::ActionRole);
  for (QPushButton* button : {apple, google, cancel}) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }
  // None of the buttons has a reject role, so Escape has to be tied to Cancel by name.
  box->setEscapeButton(cancel);
  QPointer<QBAuthViewController> self(this);
  connect(box, &QMessageBox::buttonClicked, this, [self, apple, google, email](QAbstractButton* clicked) {
    if (!self) return;
    if (clicked == google) self->startGoogleSignInWithHint(email);
    else if (clicked == apple) self->didPressSignInWithAppleButton();
    else self->resetModeShouldClearEmail(false);
  });
  box->open();
}

// Both providers meet here: the credential is exchanged for a user. The pending names and provider
// ID must be set before the call, because the later steps read them from the members.
void QBAuthViewController::signInToFirebaseWithCredential(const auth::ProviderCredential& credential,
                                                          const QString& errorTitle) {
  // The sign-in listener leaves the files list and the statistics to this flow.
  if (services_.ad) services_.ad->setProviderSignInPending(true);
  QPointer<QBAuthViewController> self(this);
  services_.signInWithCredential(credential, [self, errorTitle](const auth::AuthUserPtr& user, const auth::AuthError& error) {
    if (!self) return;
    if (!user) {
      qCWarning(lcAuthScreen).noquote()
          << QStringLiteral("%1 sign-in error %2 (%3)").arg(self->pendingProviderID_, error.description).arg(error.code);
      // Lowered again on failure; a flag left up would keep the listener from handling the next
      // ordinary sign-in.
      if (self->services_.ad) self->services_.ad->setProviderSignInPending(false);
      self->resetModeShouldClearEmail(false);
      self->openSheet(QMessageBox::Critical, QStringLiteral("providerSignInErrorAlert"), errorTitle, error.description);
      return;
    }
    self->continueProviderSignInForUser(user);
  });
}

// Decides between a returning and a new provider user by looking for a status entry under the
// user's ID. Only its existence counts, not its value.
void QBAuthViewController::continueProviderSignInForUser(const auth::AuthUserPtr& user) {
  // Provider users are always remembered.
  if (services_.defaults) services_.defaults->setBool(kRememberMe, true);
  if (!services_.ad) return;
  const QString uid = user->uid();
  QPointer<QBAuthViewController> self(this);
  services_.ad->usersMetadataRef().child(uid).child(QStringLiteral("status"))
      .readOnce(
          [self](const clouddb::Snapshot& snapshot) {
            if (self) self->providerStatusRead(snapshot.exists());
          },
          [self, uid](const clouddb::Error& error) {
            if (!self) return;
            qCWarning(lcAuthScreen).noquote()
                << QStringLiteral("Provider sign-in: status read cancelled for uid %1: %2").arg(uid, error.message);
            // Without an answer it is unknown whether the user has a record, so neither path is
            // taken: the user is signed out and the form starts afresh.
            self->services_.ad->setProviderSignInPending(false);
            if (self->services_.logOut) self->services_.logOut();
            self->resetModeShouldClearEmail(true);
          });
}

// With a record the files screen opens; without one the user first completes the profile.
void QBAuthViewController::providerStatusRead(bool recordExists) {
  services_.ad->setProviderSignInPending(false);
  if (!recordExists) {
    // The sign-in stays pending through the completion step, until the profile is saved or Cancel
    // ends it.
    services_.ad->setProviderSignInPending(true);
    showProviderCompletionControls();
    return;
  }
  // No session statistics here: the listener skipped them while the sign-in was pending.
  if (services_.setAccountButtonShown) services_.setAccountButtonShown(true);
  if (services_.transitionToFiles) services_.transitionToFiles();
  resetAfterSignIn();
}

// Includes Continue, so a profile cannot be sent twice while the first request is running.
QList<QWidget*> QBAuthViewController::completionControls() const {
  return {firstNameTextField, lastNameTextField, legalCheckbox, newsletterCheckbox, continueButton, cancelButton};
}

// Saves the profile of a new provider user and opens the files screen. The names and the
// newsletter choice come from the form, the address from the signed-in user.
void QBAuthViewController::completeProviderProfile() {
  // The user is read again here because time has passed in the form, and the sign-in may have
  // ended meanwhile.
  const auth::AuthUserPtr user = services_.auth ? services_.auth->currentUser() : nullptr;
  if (!user || !services_.ad) {
    qCWarning(lcAuthScreen) << "Completion step: no current user at Continue; back to mode 0";
    if (services_.ad) services_.ad->setProviderSignInPending(false);
    resetModeShouldClearEmail(true);
    return;
  }
  progressWheel->startAnimation();
  setControlsEnabled(completionControls(), false);
  const QString uid = user->uid();
  // After a failed save, Continue comes through here again. The statistics then go to the same
  // path for the same user and computer, so they are replaced and not doubled.
  NewUserRecord record = writeSessionStats(uid, user->email(), trimmedWhiteSpace(firstNameTextField->text()),
                                           trimmedWhiteSpace(lastNameTextField->text()), newsletterCheckbox->isChecked());
  record.signupProvider = pendingProviderID_;
  QPointer<QBAuthViewController> self(this);
  services_.ad->usersMetadataRef().child(uid).updateChildValues(
      userRecordUpdate(record), [self](const clouddb::Error& error, const clouddb::Reference&) {
        if (!self) return;
        self->progressWheel->stopAnimation();
        if (error) {
          // The user stays signed in with the provider and may press Continue again.
          qCWarning(lcAuthScreen).noquote() << QStringLiteral("User data could not be saved due to %1").arg(error.message);
          // The mode and the fields are left as they are, and the pending flag stays up, so a
          // second try needs only another click.
          self->setControlsEnabled(self->completionControls(), true);
          self->showCreateAccountErrorMessage();
          return;
        }
        AppState& ad = *self->services_.ad;
        // The statistics were written above, so they are marked as logged before the pending flag
        // is lowered.
        ad.setHasLoggedSessionStats(true);
        ad.setProviderSignInPending(false);
        if (self->services_.setAccountButtonShown) self->services_.setAccountButtonShown(true);
        // The listener left the files list to this flow, so it is loaded here, before the screen
        // that shows it comes up.
        if (self->services_.loadFiles) self->services_.loadFiles();
        if (self->services_.transitionToFiles) self->services_.transitionToFiles();
        self->resetAfterSignIn();
      });
}
