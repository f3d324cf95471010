#include "app/app_shell.hpp"

#include <string_view>
#include <tuple>
#include <vector>

#include "ai/create_llm_client.hpp"
#include "app/imap_account_setup.hpp"
#include "app/preferences.hpp"
#include "base/error.hpp"
#include "base/text.hpp"
#include "mail/demo/demo_mailbox.hpp"
#include "mail/gmail/gmail_provider.hpp"
#include "mail/imap/imap_mailbox.hpp"

namespace velmora::app {
namespace {

bool isSlot(const CredentialSlot& slot, const CredentialSlot& other) {
  return std::string_view(slot.secret) == other.secret;
}

ai::AiSettings withOverrides(ai::AiSettings settings, const SettingsOverrides& overrides) {
  if (overrides.aiProvider) settings.aiProvider = *overrides.aiProvider;
  if (overrides.openaiBaseUrl) settings.openaiBaseUrl = *overrides.openaiBaseUrl;
  if (overrides.openaiConsent) settings.openaiConsent = *overrides.openaiConsent;
  if (overrides.ollamaBaseUrl) settings.ollamaBaseUrl = *overrides.ollamaBaseUrl;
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
  if (options_.runApiKey) apiKey_ = {std::string(text::trim(*options_.runApiKey)), true};
  imapRecord_ = loadImapAccountRecord(*options_.preferences);
  replaceController(lock);
  // The secret store may be slow to answer (it can ask to be unlocked); the window does not
  // wait for it.
  if (options_.secrets) credentialLoader_ = std::jthread([this] { loadCredentials(); });
}

AppShell::~AppShell() {
  if (credentialLoader_.joinable()) credentialLoader_.join();
  std::shared_ptr<AssistantController> last;
  {
    std::lock_guard lock(mutex_);
    unsubscribeController_();
    last = std::move(controller_);
    ++generation_;
  }
  retirer_.retire(std::move(last));
  retirer_.waitUntilEmpty();
}

std::function<void()> AppShell::subscribe(std::function<void()> listener) {
  std::lock_guard lock(mutex_);
  const int id = nextListenerId_++;
  listeners_.emplace(id, std::move(listener));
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
  // together, its generation and its own state.
  snapshot.controller = controller->getSnapshot();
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
  return isSlot(slot, kApiKeySlot) ? apiKey_.value : accessCode_.value;
}

void AppShell::startOver() {
  std::unique_lock lock(mutex_);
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
  ai::saveAiSettings(*options_.preferences, settings);
  std::unique_lock lock(mutex_);
  if (apiKey) apiKey_ = {std::string(text::trim(*apiKey)), true};
  if (accessCode) accessCode_ = {std::string(text::trim(*accessCode)), true};
  settings_ = settings;
  replaceController(lock);
}

void AppShell::forgetCredential(const CredentialSlot& slot) {
  if (options_.secrets) app::forgetCredential(*options_.secrets, slot);
  std::unique_lock lock(mutex_);
  Credential& credential = isSlot(slot, kApiKeySlot) ? apiKey_ : accessCode_;
  credential = {std::nullopt, true};
  if (selectedCredentialIs(slot)) return replaceController(lock);
  publishAppState(lock);
}

void AppShell::setTheme(const std::string& theme) {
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
  const std::optional<std::string> apiKey = loadCredential(*options_.secrets, kApiKeySlot);
  const std::optional<std::string> accessCode = loadCredential(*options_.secrets, kAccessCodeSlot);
  const std::optional<GoogleSignIn> signIn = loadGoogleSignIn(*options_.secrets);
  const std::optional<std::string> imapPassword =
      loadCredential(*options_.secrets, kImapPasswordSlot);
  std::unique_lock lock(mutex_);
  bool selectedChanged = false;
  if (!signInSettled_) {
    signIn_ = signIn;
    signInSettled_ = true;
    selectedChanged = signIn.has_value();
  }
  if (!imapPassword_.settled) {
    imapPassword_ = {imapPassword, true};
    selectedChanged = selectedChanged || (imapRecord_ && imapPassword);
  }
  for (auto [credential, value, slot] : {std::tuple{&apiKey_, &apiKey, &kApiKeySlot},
                                         std::tuple{&accessCode_, &accessCode, &kAccessCodeSlot}}) {
    if (credential->settled) continue;  // the person saved or removed it meanwhile
    selectedChanged = selectedChanged || (value->has_value() && selectedCredentialIs(*slot));
    *credential = {*value, true};
  }
  if (selectedChanged) return replaceController(lock);
  publishAppState(lock);
}

bool AppShell::selectedCredentialIs(const CredentialSlot& slot) const {
  return (isSlot(slot, kApiKeySlot) && settings_.aiProvider == "openai") ||
         (isSlot(slot, kAccessCodeSlot) && settings_.aiProvider == "managed");
}

GmailConnectionOptions AppShell::gmailConnectionOptions() const {
  return {options_.googleServices, options_.http, options_.signInPlatform, options_.secrets, {}};
}

GoogleSignIn AppShell::connectGmail() {
  {
    std::unique_lock lock(mutex_);
    if (!options_.signInPlatform) throw Error("Gmail sign-in is not set up on this computer yet.");
    if (connecting_) throw Error("A Gmail sign-in is already running.");
    if (activeImapAccount()) {
      throw Error("Disconnect " + imapRecord_->address + " before connecting Gmail.");
    }
    connecting_ = true;
    publishAppState(lock);
  }
  GoogleSignIn signIn;
  try {
    signIn = app::connectGmail(gmailConnectionOptions());
  } catch (...) {
    std::unique_lock lock(mutex_);
    connecting_ = false;
    publishAppState(lock);
    throw;
  }
  std::unique_lock lock(mutex_);
  connecting_ = false;
  signIn_ = signIn;
  signInSettled_ = true;
  replaceController(lock);
  return signIn;
}

std::optional<std::string> AppShell::disconnectGmail() {
  std::optional<GoogleSignIn> signIn;
  {
    std::lock_guard lock(mutex_);
    signIn = signIn_;
  }
  std::optional<std::string> failure;
  if (signIn) failure = app::disconnectGmail(gmailConnectionOptions(), *signIn);
  std::unique_lock lock(mutex_);
  signIn_.reset();
  signInSettled_ = true;
  ++restartCount_;
  replaceController(lock);
  return failure;
}

void AppShell::markSignInRefused(const std::string& refreshToken) {
  std::unique_lock lock(mutex_);
  // A later sign-in replaced the refused one meanwhile, or it is marked already.
  if (!signIn_ || signIn_->refreshToken != refreshToken || signIn_->needsSignIn) return;
  signIn_->needsSignIn = true;
  const GoogleSignIn refused = *signIn_;
  publishAppState(lock);
  if (options_.secrets) storeRefusedSignIn(*options_.secrets, refused);
}

GmailStatus AppShell::gmailStatus() const {
  std::lock_guard lock(mutex_);
  return {signIn_ ? std::optional(signIn_->emailAddress) : std::nullopt, connecting_,
          !options_.googleServices.clientId.empty() && options_.signInPlatform != nullptr,
          signIn_ && signIn_->needsSignIn};
}

void AppShell::connectImap(ImapAccountRecord record, const std::string& password) {
  if (!options_.secrets) {
    throw Error("There is no secret store on this computer, so the password cannot be saved.");
  }
  if (!record.trustedCertificateFile) record.trustedCertificateFile = options_.imapCertificate;
  {
    std::lock_guard lock(mutex_);
    if (signIn_) throw Error("Disconnect Gmail before connecting another account.");
    if (imapConnecting_) throw Error("An account is already being connected.");
    imapConnecting_ = true;
  }
  try {
    storeVerifiedImapAccount(*options_.secrets, *options_.preferences, record, password);
  } catch (...) {
    std::lock_guard lock(mutex_);
    imapConnecting_ = false;
    throw;
  }
  std::unique_lock lock(mutex_);
  imapConnecting_ = false;
  imapRecord_ = std::move(record);
  imapPassword_ = {std::string(text::trim(password)), true};
  ++restartCount_;
  replaceController(lock);
}

void AppShell::disconnectImap() {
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

std::optional<ImapAccountRecord> AppShell::activeImapAccount() const {
  if (signIn_ || !imapRecord_ || !imapPassword_.value) return std::nullopt;
  return imapRecord_;
}

std::optional<std::string> AppShell::connectedAddress() const {
  if (signIn_) return signIn_->emailAddress;
  if (const auto imap = activeImapAccount()) return imap->address;
  return std::nullopt;
}

std::shared_ptr<MailProvider> AppShell::makeMailbox() {
  if (const auto imap = activeImapAccount()) {
    return std::make_shared<ImapMailbox>(imapAccountFor(*imap, *imapPassword_.value));
  }
  if (!signIn_) return std::make_shared<DemoMailbox>(*options_.clock);
  GmailProviderOptions gmail;
  gmail.http = options_.http;
  gmail.tokens = tokenClientFor(
      *signIn_, options_.googleServices, options_.http, options_.clock,
      [this, refreshToken = signIn_->refreshToken] { markSignInRefused(refreshToken); });
  gmail.serviceBaseUrl = options_.googleServices.gmailBaseUrl;
  gmail.retry = options_.gmailRetry;
  gmail.clock = options_.clock;
  return std::make_shared<GmailProvider>(std::move(gmail));
}

void AppShell::replaceController(std::unique_lock<std::mutex>& lock) {
  if (mailboxRestartCount_ != restartCount_ || mailboxSignIn_ != signIn_ ||
      mailboxImap_ != activeImapAccount()) {
    mailbox_ = makeMailbox();
    mailboxRestartCount_ = restartCount_;
    mailboxSignIn_ = signIn_;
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

  if (controller_) {
    unsubscribeController_();
    retirer_.retire(std::move(controller_));
  }
  const std::uint64_t generation = ++generation_;
  unsubscribeController_ =
      next->subscribe([this, generation](const auto&) { notifyIfCurrent(generation); });
  controller_ = next;
  appState_ = std::make_shared<const AppState>(composeAppState());
  lock.unlock();
  next->initialize();
  lock.lock();
  notify(lock);
}

void AppShell::publishAppState(std::unique_lock<std::mutex>& lock) {
  AppState next = composeAppState();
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
  state.mailboxKind = signIn_ ? "gmail" : activeImapAccount() ? "imap" : "demo";
  state.mailboxAccount = connectedAddress();
  state.gmailConnecting = connecting_;
  state.gmailSignInAvailable =
      !options_.googleServices.clientId.empty() && options_.signInPlatform != nullptr;
  if (signIn_ && signIn_->needsSignIn) {
    state.mailboxProblem = refusedSignInSentence(signIn_->emailAddress, "press Connect Gmail");
  }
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
  for (const auto& [id, listener] : listeners_) listeners.push_back(listener);
  lock.unlock();
  for (const auto& listener : listeners) listener();
}

}  // namespace velmora::app
