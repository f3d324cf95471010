/*
 * Holds the app's shared state behind mutex_: settings, saved credentials, the mail sign-ins and
 * IMAP account, and the current AssistantController. Each change first updates that state under
 * the lock. It then calls replaceController(), which rebuilds the mailbox only when its inputs
 * changed, always builds a new AI client and controller, retires the old controller and notifies
 * listeners. Smaller changes go through publishAppState(), which notifies only when the composed
 * AppState differs. The secret store and sign-in flows are called without the lock, and
 * loadCredentials() runs on its own thread and leaves alone anything settled meanwhile.
 */
#include "app/app_shell.hpp"

#include <string_view>
#include <tuple>
#include <vector>

#include "ai/create_llm_client.hpp"
#include "app/browser_sign_in.hpp"
#include "app/imap_account_setup.hpp"
#include "app/preferences.hpp"
#include "base/error.hpp"
#include "base/text.hpp"
#include "mail/demo/demo_mailbox.hpp"
#include "mail/gmail/gmail_provider.hpp"
#include "mail/imap/imap_mailbox.hpp"
#include "mail/outlook/microsoft_token_client.hpp"

namespace velmora::app {
namespace {

bool isSlot(const CredentialSlot& slot, const CredentialSlot& other) {
  // Slots are told apart by the text of their secret name, not by object identity.
  return std::string_view(slot.secret) == other.secret;
}

ai::AiSettings withOverrides(ai::AiSettings settings, const SettingsOverrides& overrides) {
  if (overrides.aiProvider) settings.aiProvider = *overrides.aiProvider;
  if (overrides.openaiBaseUrl) settings.openaiBaseUrl = *overrides.openaiBaseUrl;
  if (overrides.openaiConsent) settings.openaiConsent = *overrides.openaiConsent;
  if (overrides.ollamaBaseUrl) settings.ollamaBaseUrl = *overrides.ollamaBaseUrl;
  // The provider chosen after any override above decides which model field is set, so a run that
  // switches to "openai" and names a model sets openaiModel.
  if (overrides.model) {
    (settings.aiProvider == "openai" ? settings.openaiModel : settings.model) = *overrides.model;
  }
  if (overrides.thinking) settings.thinking = *overrides.thinking;
  if (overrides.allowSameTurnDraftAndSend) {
    settings.allowSameTurnDraftAndSend = *overrides.allowSameTurnDraftAndSend;
  }
  return settings;
}

}  // namespace

AppShell::AppShell(AppShellOptions options)
    : options_(std::move(options)),
      settings_(withOverrides(ai::loadAiSettings(*options_.preferences), options_.overrides)) {
  std::unique_lock lock(mutex_);
  // A key given for this run counts as settled, so the loader thread leaves it alone.
  if (options_.runApiKey) apiKey_ = {std::string(text::trim(*options_.runApiKey)), true};
  imapRecord_ = loadImapAccountRecord(*options_.preferences);
  // The first controller is built from what is known before the secret store answers.
  // loadCredentials() rebuilds it when what it finds changes the selection.
  replaceController(lock);
  // The secret store may be slow to answer (it can ask to be unlocked); the window does not
  // wait for it.
  if (options_.secrets) credentialLoader_ = std::jthread([this] { loadCredentials(); });
}

AppShell::~AppShell() {
  // The loader thread is joined first, because it locks mutex_ and may call replaceController on
  // this object.
  if (credentialLoader_.joinable()) credentialLoader_.join();
  std::shared_ptr<AssistantController> last;
  {
    std::lock_guard lock(mutex_);
    // The controller is unsubscribed and the generation is bumped. After that, its events no
    // longer notify, and a notifyIfCurrent call already waiting sees a stale generation.
    unsubscribeController_();
    last = std::move(controller_);
    ++generation_;
  }
  // Retired outside the lock. The destructor then waits until the retirer is empty, so no retired
  // controller is still being handled after the shell is gone.
  retirer_.retire(std::move(last));
  retirer_.waitUntilEmpty();
}

std::function<void()> AppShell::subscribe(std::function<void()> listener) {
  std::lock_guard lock(mutex_);
  const int id = nextListenerId_++;
  listeners_.emplace(id, std::move(listener));
  // The returned function removes the listener. It captures this, so it must be called only while
  // the shell exists.
  return [this, id] {
    std::lock_guard inner(mutex_);
    listeners_.erase(id);
  };
}

ShellSnapshot AppShell::snapshot() const {
  ShellSnapshot snapshot;
  std::shared_ptr<AssistantController> controller;
  {
    std::lock_guard lock(mutex_);
    snapshot.generation = generation_;
    snapshot.app = appState_;
    controller = controller_;
  }
  // Read after the lock: a controller replaced meanwhile still gives a pair that belongs
  // together, its generation and its own state. A closing shell has none left; a notification
  // still on its way reads an empty conversation.
  snapshot.controller =
      controller ? controller->getSnapshot() : std::make_shared<const ControllerState>();
  return snapshot;
}

std::shared_ptr<AssistantController> AppShell::controller() const {
  std::lock_guard lock(mutex_);
  return controller_;
}

std::shared_ptr<MailProvider> AppShell::mailbox() const {
  std::lock_guard lock(mutex_);
  return mailbox_;
}

AppState AppShell::appState() const {
  std::lock_guard lock(mutex_);
  return *appState_;
}

std::optional<std::string> AppShell::savedCredential(const CredentialSlot& slot) const {
  std::lock_guard lock(mutex_);
  // Any slot other than the API key's reads the access code.
  return isSlot(slot, kApiKeySlot) ? apiKey_.value : accessCode_.value;
}

void AppShell::startOver() {
  std::unique_lock lock(mutex_);
  // Bumping restartCount_ makes replaceController build a new mailbox even when the account is
  // unchanged.
  ++restartCount_;
  replaceController(lock);
}

void AppShell::storeCredential(const CredentialSlot& slot, const std::string& value) {
  if (!options_.secrets) {
    throw Error(std::string("There is no secret store on this computer, so the ") + slot.what +
                " cannot be saved.");
  }
  saveCredential(*options_.secrets, slot, value);
}

void AppShell::saveSettings(const ai::AiSettings& settings,
                            const std::optional<std::string>& apiKey,
                            const std::optional<std::string>& accessCode) {
  // The secret store is called without the lock: it may take a while to answer.
  if (apiKey) storeCredential(kApiKeySlot, *apiKey);
  if (accessCode) storeCredential(kAccessCodeSlot, *accessCode);
  // The store calls come first, so a store call that throws leaves the preferences and the shell's
  // state as they were.
  ai::saveAiSettings(*options_.preferences, settings);
  std::unique_lock lock(mutex_);
  // The values are stored trimmed and marked settled, so a loader still running cannot overwrite
  // them.
  if (apiKey) apiKey_ = {std::string(text::trim(*apiKey)), true};
  if (accessCode) accessCode_ = {std::string(text::trim(*accessCode)), true};
  settings_ = settings;
  replaceController(lock);
}

void AppShell::forgetCredential(const CredentialSlot& slot) {
  if (options_.secrets) app::forgetCredential(*options_.secrets, slot);
  std::unique_lock lock(mutex_);
  Credential& credential = isSlot(slot, kApiKeySlot) ? apiKey_ : accessCode_;
  // Marked settled with no value, so a loader still running does not bring the removed credential
  // back.
  credential = {std::nullopt, true};
  // The controller is rebuilt only when the removed credential belongs to the chosen provider;
  // otherwise only the saved flags change.
  if (selectedCredentialIs(slot)) return replaceController(lock);
  publishAppState(lock);
}

void AppShell::setTheme(const std::string& theme) {
  // composeAppState reads the theme from the preferences, so the write must come first for
  // publishAppState to see the change.
  writeChoice(*options_.preferences, themePreference(), theme);
  std::unique_lock lock(mutex_);
  publishAppState(lock);
}

void AppShell::setSidebar(const std::string& sidebar) {
  writeChoice(*options_.preferences, sidebarPreference(), sidebar);
  std::unique_lock lock(mutex_);
  publishAppState(lock);
}

void AppShell::waitUntilRetired() {
  retirer_.waitUntilEmpty();
}

void AppShell::waitForSavedCredentials() {
  if (credentialLoader_.joinable()) credentialLoader_.join();
}

void AppShell::loadCredentials() {
  // Every secret is read before the lock is taken, so a slow store does not block the other
  // methods.
  const std::optional<std::string> apiKey = loadCredential(*options_.secrets, kApiKeySlot);
  const std::optional<std::string> accessCode = loadCredential(*options_.secrets, kAccessCodeSlot);
  const std::optional<GoogleSignIn> googleSignIn = loadGoogleSignIn(*options_.secrets);
  const std::optional<MicrosoftSignIn> microsoftSignIn = loadOutlookSignIn(*options_.secrets);
  const std::optional<std::string> imapPassword =
      loadCredential(*options_.secrets, kImapPasswordSlot);
  std::unique_lock lock(mutex_);
  bool selectedChanged = false;
  for (auto [slot, signIn] :
       {std::pair{&google_, &googleSignIn}, std::pair{&microsoft_, &microsoftSignIn}}) {
    if (slot->settled) continue;  // the person connected or disconnected meanwhile
    slot->signIn = *signIn;
    slot->settled = true;
    // A sign-in found in the store changes the mailbox, so the controller must be rebuilt.
    selectedChanged = selectedChanged || signIn->has_value();
  }
  if (!imapPassword_.settled) {
    imapPassword_ = {imapPassword, true};
    // A password alone changes nothing without an IMAP record to go with it.
    selectedChanged = selectedChanged || (imapRecord_ && imapPassword);
  }
  for (auto [credential, value, slot] : {std::tuple{&apiKey_, &apiKey, &kApiKeySlot},
                                         std::tuple{&accessCode_, &accessCode, &kAccessCodeSlot}}) {
    if (credential->settled) continue;  // the person saved or removed it meanwhile
    // Only a found credential of the selected provider changes the AI client.
    selectedChanged = selectedChanged || (value->has_value() && selectedCredentialIs(*slot));
    *credential = {*value, true};
  }
  // Otherwise only the saved flags may have changed, and publishAppState notifies only if they
  // did.
  if (selectedChanged) return replaceController(lock);
  publishAppState(lock);
}

bool AppShell::selectedCredentialIs(const CredentialSlot& slot) const {
  // Any other provider selects no credential, so both slots answer false.
  return (isSlot(slot, kApiKeySlot) && settings_.aiProvider == "openai") ||
         (isSlot(slot, kAccessCodeSlot) && settings_.aiProvider == "managed");
}

GmailConnectionOptions AppShell::gmailConnectionOptions() const {
  return {options_.googleServices, options_.http, options_.signInPlatform, options_.secrets, {}};
}

StoredSignIn AppShell::connectSignIn(SignInSlot& slot, bool available,
                                     const std::function<StoredSignIn()>& signIn) {
  const std::string mailbox = slot.mailbox;
  {
    std::unique_lock lock(mutex_);
    // The checks and setting connecting happen under one lock, so two connects cannot both start.
    if (!available) throw Error(mailbox + " sign-in is not set up on this computer yet.");
    if (slot.connecting) throw Error("A " + mailbox + " sign-in is already running.");
    // One account at a time: another connected sign-in, or an active IMAP account, refuses the
    // connect.
    if (const auto other = otherAccountThan(slot)) {
      throw Error("Disconnect " + *other + " before connecting " + mailbox + ".");
    }
    slot.connecting = true;
    publishAppState(lock);
  }
  StoredSignIn signedIn;
  try {
    // The sign-in flow runs without the lock, so state reads and notifications go on while it
    // waits.
    signedIn = signIn();
  } catch (...) {
    std::unique_lock lock(mutex_);
    slot.connecting = false;
    publishAppState(lock);
    // On failure, connecting is cleared and published before the error passes on.
    throw;
  }
  std::unique_lock lock(mutex_);
  slot.connecting = false;
  slot.signIn = signedIn;
  // Marked settled so a loader still reading the store cannot overwrite the new sign-in.
  slot.settled = true;
  replaceController(lock);
  return signedIn;
}

std::optional<std::string> AppShell::disconnectSignIn(
    SignInSlot& slot,
    const std::function<std::optional<std::string>(const StoredSignIn&)>& forget) {
  std::optional<StoredSignIn> signIn;
  {
    std::lock_guard lock(mutex_);
    signIn = slot.signIn;
  }
  std::optional<std::string> note;
  // forget runs without the lock. If it throws, the error passes on and the sign-in stays in
  // memory.
  if (signIn) note = forget(*signIn);
  std::unique_lock lock(mutex_);
  slot.signIn.reset();
  slot.settled = true;
  // A new mailbox and controller are built even if the mailbox inputs look the same.
  ++restartCount_;
  replaceController(lock);
  return note;
}

SignInStatus AppShell::statusOf(const SignInSlot& slot, bool available) const {
  std::lock_guard lock(mutex_);
  return {slot.signIn ? std::optional(slot.signIn->emailAddress) : std::nullopt, slot.connecting,
          available && options_.signInPlatform != nullptr, slot.signIn && slot.signIn->needsSignIn};
}

GoogleSignIn AppShell::connectGmail() {
  // gmailStatus() takes mutex_ itself. It is evaluated as an argument before connectSignIn locks,
  // which matters because a std::mutex cannot be locked twice.
  return connectSignIn(google_, gmailStatus().signInAvailable,
                       [this] { return app::connectGmail(gmailConnectionOptions()); });
}

std::optional<std::string> AppShell::disconnectGmail() {
  return disconnectSignIn(google_, [this](const StoredSignIn& signIn) {
    return app::disconnectGmail(gmailConnectionOptions(), signIn);
  });
}

SignInStatus AppShell::gmailStatus() const {
  return statusOf(google_, !options_.googleServices.clientId.empty());
}

MicrosoftSignIn AppShell::connectOutlook() {
  return connectSignIn(microsoft_, outlookStatus().signInAvailable, [this] {
    return app::connectOutlook(
        {options_.microsoftServices, options_.http, options_.signInPlatform, options_.secrets, {}});
  });
}

std::optional<std::string> AppShell::disconnectOutlook() {
  return disconnectSignIn(microsoft_, [this](const StoredSignIn&) {
    // Outlook's disconnect gets only the secret store, not the sign-in record.
    return std::optional(app::disconnectOutlook(options_.secrets.get()));
  });
}

SignInStatus AppShell::outlookStatus() const {
  return statusOf(microsoft_, !options_.microsoftServices.clientId.empty());
}

void AppShell::markSignInRefused(SignInSlot& slot, const std::string& refreshToken) {
  std::unique_lock lock(mutex_);
  // A later sign-in replaced the refused one meanwhile, or it is marked already.
  if (!slot.signIn || slot.signIn->refreshToken != refreshToken || slot.signIn->needsSignIn) return;
  slot.signIn->needsSignIn = true;
  const StoredSignIn refused = *slot.signIn;
  publishAppState(lock);
  // publishAppState leaves the lock released once it notifies, so the store is written from the
  // copy taken under the lock.
  if (options_.secrets) storeRefusedSignIn(*options_.secrets, slot.secret, refused);
}

void AppShell::keepRotatedRefreshToken(const std::string& previous, const std::string& next) {
  std::optional<StoredSignIn> kept;
  {
    std::lock_guard lock(mutex_);
    // The mailbox's own record too, so that the new token alone does not make a new mailbox.
    for (std::optional<StoredSignIn>* signIn : {&microsoft_.signIn, &mailboxOutlook_}) {
      if (*signIn && (*signIn)->refreshToken == previous) (*signIn)->refreshToken = next;
    }
    // The record is written back only when the shell's own sign-in now carries the new token.
    if (microsoft_.signIn && microsoft_.signIn->refreshToken == next) kept = microsoft_.signIn;
  }
  // Not kept, the stored one still works until the sign-in is revoked: nothing to report.
  if (kept && options_.secrets) {
    try {
      options_.secrets->write(kOutlookSignInSecret, Json(*kept).dump());
    } catch (const std::exception&) {
    }
  }
}

void AppShell::connectImap(ImapAccountRecord record, const std::string& password) {
  if (!options_.secrets) {
    throw Error("There is no secret store on this computer, so the password cannot be saved.");
  }
  // A record without its own certificate file gets the run's default one.
  if (!record.trustedCertificateFile) record.trustedCertificateFile = options_.imapCertificate;
  {
    std::lock_guard lock(mutex_);
    // IMAP is refused while a Google or Microsoft sign-in exists. The check and the flag share one
    // lock, as in connectSignIn.
    for (const SignInSlot* slot : {&google_, &microsoft_}) {
      if (slot->signIn) {
        throw Error(std::string("Disconnect ") + slot->mailbox +
                    " before connecting another account.");
      }
    }
    if (imapConnecting_) throw Error("An account is already being connected.");
    imapConnecting_ = true;
  }
  try {
    // Runs without the lock. On failure the flag is cleared, the error passes on, and the record
    // and password stay as they were.
    storeVerifiedImapAccount(*options_.secrets, *options_.preferences, record, password);
  } catch (...) {
    std::lock_guard lock(mutex_);
    imapConnecting_ = false;
    throw;
  }
  std::unique_lock lock(mutex_);
  imapConnecting_ = false;
  imapRecord_ = std::move(record);
  // The password is trimmed like the other credentials and marked settled against the loader.
  imapPassword_ = {std::string(text::trim(password)), true};
  ++restartCount_;
  replaceController(lock);
}

void AppShell::disconnectImap() {
  // The account is removed from the stores first, then from memory. Bumping restartCount_ forces a
  // new mailbox.
  forgetImapAccount(options_.secrets.get(), *options_.preferences);
  std::unique_lock lock(mutex_);
  imapRecord_.reset();
  imapPassword_ = {std::nullopt, true};
  ++restartCount_;
  replaceController(lock);
}

std::optional<ImapAccountRecord> AppShell::imapAccount() const {
  std::lock_guard lock(mutex_);
  return activeImapAccount();
}

std::optional<StoredSignIn> AppShell::activeOutlookSignIn() const {
  // A Google sign-in takes precedence; Outlook counts only without one.
  if (google_.signIn) return std::nullopt;
  return microsoft_.signIn;
}

std::optional<ImapAccountRecord> AppShell::activeImapAccount() const {
  // IMAP counts only with neither sign-in and with both a record and a password. For example, a
  // record whose password the loader has not yet found yields nothing.
  if (google_.signIn || microsoft_.signIn || !imapRecord_ || !imapPassword_.value) {
    return std::nullopt;
  }
  return imapRecord_;
}

std::optional<std::string> AppShell::connectedAddress() const {
  if (google_.signIn) return google_.signIn->emailAddress;
  if (const auto outlook = activeOutlookSignIn()) return outlook->emailAddress;
  if (const auto imap = activeImapAccount()) return imap->address;
  return std::nullopt;
}

std::optional<std::string> AppShell::otherAccountThan(const SignInSlot& slot) const {
  for (const SignInSlot* other : {&google_, &microsoft_}) {
    if (other != &slot && other->signIn) return other->signIn->emailAddress;
  }
  if (const auto imap = activeImapAccount()) return imap->address;
  return std::nullopt;
}

std::shared_ptr<MailProvider> AppShell::makeOutlookMailbox() {
  // Needs microsoft_.signIn to be set; makeMailbox calls this only when activeOutlookSignIn() has
  // a value.
  const MicrosoftSignIn& signIn = *microsoft_.signIn;
  auto tokens = microsoftTokenClientFor(
      signIn, options_.microsoftServices, options_.http, options_.clock,
      [this](const std::string& refreshToken) { markSignInRefused(microsoft_, refreshToken); },
      [this](const std::string& previous, const std::string& next) {
        keepRotatedRefreshToken(previous, next);
      });
  return std::make_shared<ImapMailbox>(outlookAccountFor(signIn, options_.microsoftServices),
                                       std::move(tokens));
}

std::shared_ptr<MailProvider> AppShell::makeMailbox() {
  if (const auto imap = activeImapAccount()) {
    return std::make_shared<ImapMailbox>(imapAccountFor(*imap, *imapPassword_.value));
  }
  if (activeOutlookSignIn()) return makeOutlookMailbox();
  // With no account at all, the demo mailbox is used.
  if (!google_.signIn) return std::make_shared<DemoMailbox>(*options_.clock);
  GmailProviderOptions gmail;
  gmail.http = options_.http;
  gmail.tokens =
      tokenClientFor(*google_.signIn, options_.googleServices, options_.http, options_.clock,
                     [this, refreshToken = google_.signIn->refreshToken] {
                       markSignInRefused(google_, refreshToken);
                     });
  gmail.serviceBaseUrl = options_.googleServices.gmailBaseUrl;
  gmail.retry = options_.gmailRetry;
  gmail.clock = options_.clock;
  return std::make_shared<GmailProvider>(std::move(gmail));
}

void AppShell::replaceController(std::unique_lock<std::mutex>& lock) {
  // The mailbox is rebuilt only when the restart count or an account differs from what it was
  // built from. For example, saving AI settings keeps the same mailbox while the client and
  // controller are new.
  if (mailboxRestartCount_ != restartCount_ || mailboxSignIn_ != google_.signIn ||
      mailboxOutlook_ != activeOutlookSignIn() || mailboxImap_ != activeImapAccount()) {
    mailbox_ = makeMailbox();
    mailboxRestartCount_ = restartCount_;
    mailboxSignIn_ = google_.signIn;
    mailboxOutlook_ = activeOutlookSignIn();
    mailboxImap_ = activeImapAccount();
  }
  client_ = ai::createLlmClient(
      settings_, options_.http, settings_.aiProvider == "openai" ? apiKey_.value : std::nullopt,
      settings_.aiProvider == "managed" ? accessCode_.value : std::nullopt);
  AssistantControllerOptions controllerOptions;
  controllerOptions.llm = client_;
  controllerOptions.mailProvider = mailbox_;
  controllerOptions.timeZone = options_.timeZone;
  controllerOptions.allowSameTurnDraftAndSend = settings_.allowSameTurnDraftAndSend;
  controllerOptions.warmUpModel = options_.warmUpModel;
  controllerOptions.clock = options_.clock;
  // Changes to the connected account are logged with its address; the demo mailbox is not a
  // real one and logs nothing.
  if (const std::optional<std::string> address = connectedAddress()) {
    controllerOptions.recordAudit = [preferences = options_.preferences,
                                     account = *address](const ActivityEntry& entry) {
      ActivityLog(*preferences).append(entry, account);
    };
  }
  auto next = std::make_shared<AssistantController>(std::move(controllerOptions));

  // The old controller is unsubscribed before it is retired, so its late events cannot notify.
  if (controller_) {
    unsubscribeController_();
    retirer_.retire(std::move(controller_));
  }
  // Each controller gets its own generation, which notifyIfCurrent compares against the current
  // one.
  const std::uint64_t generation = ++generation_;
  unsubscribeController_ =
      next->subscribe([this, generation](const auto&) { notifyIfCurrent(generation); });
  controller_ = next;
  appState_ = std::make_shared<const AppState>(composeAppState());
  // initialize runs without the lock. Events it reports would reach notifyIfCurrent, which takes
  // mutex_.
  lock.unlock();
  next->initialize();
  lock.lock();
  // The lock is taken back only for notify, which releases it again. Callers therefore get the
  // lock released when this returns.
  notify(lock);
}

void AppShell::publishAppState(std::unique_lock<std::mutex>& lock) {
  AppState next = composeAppState();
  // Equal state notifies nobody and leaves the caller's lock held. A change ends with the lock
  // released by notify, and unique_lock handles both cases.
  if (appState_ && *appState_ == next) return;
  appState_ = std::make_shared<const AppState>(std::move(next));
  notify(lock);
}

AppState AppShell::composeAppState() const {
  AppState state;
  state.theme = readChoice(*options_.preferences, themePreference());
  state.sidebar = readChoice(*options_.preferences, sidebarPreference());
  state.restartCount = restartCount_;
  state.settings = settings_;
  state.apiKeySaved = apiKey_.value.has_value();
  state.accessCodeSaved = accessCode_.value.has_value();
  state.secretStoreAvailable = options_.secrets != nullptr;
  const std::optional<StoredSignIn> outlook = activeOutlookSignIn();
  // This follows the same precedence as makeMailbox. activeImapAccount() yields nothing while
  // either sign-in exists, so checking it first there does not change the order.
  state.mailboxKind = google_.signIn        ? "gmail"
                      : outlook             ? "outlook"
                      : activeImapAccount() ? "imap"
                                            : "demo";
  state.mailboxAccount = connectedAddress();
  state.gmailConnecting = google_.connecting;
  state.gmailSignInAvailable =
      !options_.googleServices.clientId.empty() && options_.signInPlatform != nullptr;
  state.outlookConnecting = microsoft_.connecting;
  state.outlookSignInAvailable =
      !options_.microsoftServices.clientId.empty() && options_.signInPlatform != nullptr;
  if (google_.signIn && google_.signIn->needsSignIn) {
    state.mailboxProblem =
        refusedSignInSentence(google_.signIn->emailAddress, "press Connect Gmail");
  } else if (outlook && outlook->needsSignIn) {
    state.mailboxProblem =
        outlookSignInAgainSentence(outlook->emailAddress, "press Connect Outlook");
  }
  // client_ is always set here, because the constructor calls replaceController before any
  // publishAppState.
  state.dataDestination = client_->dataDestination();
  return state;
}

void AppShell::notifyIfCurrent(std::uint64_t generation) {
  std::unique_lock lock(mutex_);
  if (generation != generation_) return;  // a replaced controller's late event
  notify(lock);
}

void AppShell::notify(std::unique_lock<std::mutex>& lock) {
  std::vector<std::function<void()>> listeners;
  // Listeners are copied under the lock and called after it is released. A listener may therefore
  // call snapshot() or its unsubscribe function, and one removed meanwhile may still be called
  // this once.
  for (const auto& [id, listener] : listeners_) listeners.push_back(listener);
  lock.unlock();
  for (const auto& listener : listeners) listener();
}

}  // namespace velmora::app
