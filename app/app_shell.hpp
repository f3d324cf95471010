#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "ai/ai_settings.hpp"
#include "ai/llm_client.hpp"
#include "app/app_state.hpp"
#include "app/controller_retirer.hpp"
#include "app/gmail_connection.hpp"
#include "app/imap_account_record.hpp"
#include "app/outlook_connection.hpp"
#include "app/secret_access.hpp"
#include "base/preference_store.hpp"
#include "base/time.hpp"
#include "core/conversation/assistant_controller.hpp"
#include "core/execution/activity_log.hpp"
#include "mail/gmail/google_services.hpp"
#include "mail/gmail/google_sign_in.hpp"
#include "mail/model/mail_provider.hpp"
#include "mail/outlook/microsoft_services.hpp"
#include "net/fetch_with_retry.hpp"
#include "net/http_client.hpp"

namespace velmora::app {

// Values given on the command line for one run: they replace the stored settings at start
// without being stored.
struct SettingsOverrides {
  std::optional<std::string> aiProvider;
  std::optional<std::string> openaiBaseUrl;
  std::optional<bool> openaiConsent;
  std::optional<std::string> ollamaBaseUrl;
  std::optional<std::string> model;  // the model of the back end in use
  std::optional<std::string> thinking;
  std::optional<bool> allowSameTurnDraftAndSend;
};

struct AppShellOptions {
  std::shared_ptr<PreferenceStore> preferences;  // settings, theme, sidebar
  std::shared_ptr<SecretAccess> secrets;         // none: this machine has no secret store
  std::shared_ptr<net::HttpClient> http;         // the model clients' request path
  std::shared_ptr<const time::Clock> clock = std::make_shared<time::SystemClock>();
  std::optional<std::string> timeZone;  // IANA name; the system's zone when absent
  SettingsOverrides overrides;
  // An OpenAI key for this run only (from the environment); used instead of the stored one
  // and never stored.
  std::optional<std::string> runApiKey;
  bool warmUpModel = true;
  // Gmail and Outlook: where Google and Microsoft are reached, and the computer's side of their
  // sign-ins (none: connecting is not offered). A stored sign-in makes the mailbox the account's.
  GoogleServices googleServices;
  MicrosoftServices microsoftServices;
  std::shared_ptr<SignInPlatform> signInPlatform;
  // Retries of Gmail requests; tests shorten the waits.
  net::RetryOptions gmailRetry;
  // A PEM certificate to trust, instead of the system's authorities, for an IMAP account
  // connected in this run that names none (a self-signed server).
  std::optional<std::string> imapCertificate;
};

// A sign-in's part of the app state (Gmail's, Outlook's), for the sidebar and the terminal.
struct SignInStatus {
  std::optional<std::string> account;  // the connected address
  bool connecting = false;
  bool signInAvailable = false;  // this build or configuration has the service's client id
  bool needsSignIn = false;      // the service refused the sign-in; only connecting again helps
};

// The application state behind every front end: settings, saved credentials, the mailbox and
// the controller with its lifecycle. A new controller (and so an empty conversation) comes
// with "Start over", new settings and a change of the selected back end's credential; the
// replaced one declines its waiting cards and unwinds on a thread of its own, and whatever it
// still reports is dropped.
//
// Threads: every member may be called from any thread. Listeners run on the thread that made
// the change (a controller's worker, a command's caller, the credential loader) and must be
// quick; they read what changed through snapshot().
class AppShell {
 public:
  explicit AppShell(AppShellOptions options);
  ~AppShell();
  AppShell(const AppShell&) = delete;
  AppShell& operator=(const AppShell&) = delete;

  // Returns a function that removes the listener.
  std::function<void()> subscribe(std::function<void()> listener);
  ShellSnapshot snapshot() const;
  std::shared_ptr<AssistantController> controller() const;
  std::shared_ptr<MailProvider> mailbox() const;
  AppState appState() const;
  // The saved key or code, for the settings dialog's commands to use; never sent to a page.
  std::optional<std::string> savedCredential(const CredentialSlot& slot) const;
  std::shared_ptr<net::HttpClient> http() const { return options_.http; }

  // A fresh mailbox (the account's again when one is connected) and an empty conversation.
  void startOver();
  // Stores a newly typed key, then a newly typed code, then the settings, and starts a new
  // conversation with them. Throws velmora::Error when a secret cannot be stored; nothing of
  // the settings is written then.
  void saveSettings(const ai::AiSettings& settings, const std::optional<std::string>& apiKey,
                    const std::optional<std::string>& accessCode);
  void forgetCredential(const CredentialSlot& slot);
  // Throw velmora::Error for a value the preference does not take.
  void setTheme(const std::string& theme);
  void setSidebar(const std::string& sidebar);

  // Blocks until every replaced controller has unwound.
  void waitUntilRetired();
  // Blocks until the saved credentials and the stored sign-in have been read at start.
  void waitForSavedCredentials();

  // Runs the whole Google sign-in (blocking, up to five minutes for the browser) and, when it
  // succeeds, makes the account the mailbox with a new conversation. Throws velmora::Error with
  // the sentence for the person; the mailbox stays as it was then.
  GoogleSignIn connectGmail();
  // Revokes and forgets the sign-in; a fresh demo mailbox and a new conversation follow. Forgets
  // it also when Google could not be told, and then returns the sentence that says so.
  std::optional<std::string> disconnectGmail();
  SignInStatus gmailStatus() const;

  // The same with the Microsoft sign-in: the mailbox is then the Outlook account over IMAP and
  // SMTP with its access tokens.
  MicrosoftSignIn connectOutlook();
  // Forgets the sign-in (Microsoft cannot be asked to revoke it) and returns the note that says so
  // and where to remove Velmora's access; nothing when no Outlook account was connected.
  std::optional<std::string> disconnectOutlook();
  SignInStatus outlookStatus() const;

  // Logs in to the account's IMAP server first; only when that succeeds stores the password in
  // the secret store and the record in the preferences, then makes the account the mailbox with
  // a new conversation. Throws velmora::Error with the sentence for the person; nothing is stored
  // then and the mailbox stays as it was.
  void connectImap(ImapAccountRecord record, const std::string& password);
  // Forgets the record and the password; a fresh demo mailbox and a new conversation follow.
  void disconnectImap();
  // The connected account, without its password.
  std::optional<ImapAccountRecord> imapAccount() const;
  // The activity log of changes to the connected mailbox.
  ActivityLog activityLog() const { return ActivityLog(*options_.preferences); }
  const time::Clock& clock() const { return *options_.clock; }

 private:
  struct Credential {
    std::optional<std::string> value;
    bool settled = false;  // read from the store, or set by the person since
  };
  // A service's sign-in as the shell holds it.
  struct SignInSlot {
    const char* secret;   // its name in the secret store
    const char* mailbox;  // "Gmail", "Outlook"
    std::optional<StoredSignIn> signIn;
    bool settled = false;  // read from the store, or changed by the person since
    bool connecting = false;
  };

  void loadCredentials();
  GmailConnectionOptions gmailConnectionOptions() const;
  // Runs a sign-in into the slot: one at a time, and only while no other account is connected.
  StoredSignIn connectSignIn(SignInSlot& slot, bool available,
                             const std::function<StoredSignIn()>& signIn);
  // Forgets the slot's sign-in after `forget` (given the sign-in) told the service what it can.
  std::optional<std::string> disconnectSignIn(
      SignInSlot& slot,
      const std::function<std::optional<std::string>(const StoredSignIn&)>& forget);
  SignInStatus statusOf(const SignInSlot& slot, bool available) const;
  // The service refused the refresh token of the mailbox's sign-in: kept, marked and shown.
  void markSignInRefused(SignInSlot& slot, const std::string& refreshToken);
  // Microsoft gave a new refresh token in place of `previous`: the sign-in keeps the new one.
  void keepRotatedRefreshToken(const std::string& previous, const std::string& next);
  std::shared_ptr<MailProvider> makeMailbox();
  std::shared_ptr<MailProvider> makeOutlookMailbox();
  // The account the mailbox is for, one at a time: a Gmail sign-in, else an Outlook sign-in, else
  // an IMAP account stored with its password.
  std::optional<StoredSignIn> activeOutlookSignIn() const;
  std::optional<ImapAccountRecord> activeImapAccount() const;
  std::optional<std::string> connectedAddress() const;
  // The address of a connected account other than the slot's own.
  std::optional<std::string> otherAccountThan(const SignInSlot& slot) const;
  void storeCredential(const CredentialSlot& slot, const std::string& value);
  // Both run with mutex_ held by the caller's lock, and release it to notify.
  void replaceController(std::unique_lock<std::mutex>& lock);
  void publishAppState(std::unique_lock<std::mutex>& lock);
  AppState composeAppState() const;
  bool selectedCredentialIs(const CredentialSlot& slot) const;
  void notifyIfCurrent(std::uint64_t generation);
  void notify(std::unique_lock<std::mutex>& lock);

  AppShellOptions options_;

  mutable std::mutex mutex_;
  ai::AiSettings settings_;
  int restartCount_ = 0;
  int mailboxRestartCount_ = -1;  // the restart the mailbox was made for
  Credential apiKey_;
  Credential accessCode_;
  SignInSlot google_{kGoogleSignInSecret, "Gmail"};
  SignInSlot microsoft_{kOutlookSignInSecret, "Outlook"};
  std::optional<GoogleSignIn> mailboxSignIn_;      // the Google sign-in the mailbox was made for
  std::optional<MicrosoftSignIn> mailboxOutlook_;  // the Microsoft sign-in it was made for
  std::optional<ImapAccountRecord> imapRecord_;
  Credential imapPassword_;
  bool imapConnecting_ = false;
  std::optional<ImapAccountRecord> mailboxImap_;  // the IMAP account the mailbox was made for
  std::shared_ptr<MailProvider> mailbox_;
  std::shared_ptr<ai::LlmClient> client_;
  std::shared_ptr<AssistantController> controller_;
  std::function<void()> unsubscribeController_;
  std::uint64_t generation_ = 0;
  std::shared_ptr<const AppState> appState_;
  std::map<int, std::function<void()>> listeners_;
  int nextListenerId_ = 1;

  ControllerRetirer retirer_;
  std::jthread credentialLoader_;
};

}  // namespace velmora::app
