// Gmail's answers as GmailProvider reads them: a messages.list page, a message (metadata and
// full, with its MIME parts), the label list, one label, a thread and the token endpoint's
// reply, in that order between "%%" lines. A part that starts with "HTTP <status>" line is
// answered with that status. Reading fails only with velmora::Error.
#include <algorithm>
#include <charconv>

#include "base/error.hpp"
#include "fuzz/fuzz_input.hpp"
#include "mail/gmail/gmail_message.hpp"
#include "mail/gmail/gmail_provider.hpp"
#include "mail/gmail/google_token_client.hpp"

namespace {

enum Part { kList, kMessage, kLabels, kLabel, kThread, kToken, kPartCount };

constexpr std::string_view kGmail = "https://gmail.invalid/gmail/v1/users/me";
constexpr std::string_view kTokenUrl = "https://oauth.invalid/token";

// Answers every request from the parts, by what the address asks for; nothing leaves the
// process.
class ScriptedGmail final : public velmora::net::HttpClient {
 public:
  explicit ScriptedGmail(std::vector<std::string_view> parts) : parts_(std::move(parts)) {}

  velmora::net::HttpResponse send(const velmora::net::HttpRequest& request) override {
    return answer(parts_[partFor(request.url)]);
  }

 private:
  static Part partFor(std::string_view url) {
    if (url.starts_with(kTokenUrl)) return kToken;
    url.remove_prefix(std::min(url.size(), kGmail.size()));
    url = url.substr(0, url.find('?'));
    if (url.starts_with("/messages/")) return kMessage;
    if (url.starts_with("/messages")) return kList;
    if (url.starts_with("/labels/")) return kLabel;
    if (url.starts_with("/threads/")) return kThread;
    return kLabels;
  }

  static velmora::net::HttpResponse answer(std::string_view part) {
    velmora::net::HttpResponse response{.status = 200, .statusText = "OK"};
    int status = 0;
    if (part.starts_with("HTTP ") && part.size() >= 8 &&
        std::from_chars(part.data() + 5, part.data() + 8, status).ec == std::errc()) {
      response.status = status;
      part.remove_prefix(std::min(part.size(), part.find('\n') + 1));
    }
    response.body = std::string(part);
    return response;
  }

  std::vector<std::string_view> parts_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmora;
  const std::vector<std::string_view> parts =
      fuzz::splitParts(fuzz::bytesOf(data, size), kPartCount);

  // GmailApi hands on only what parsed.
  const Json message = Json::parse(parts[kMessage], nullptr, false);
  if (!message.is_discarded()) {
    gmailSummary(message);
    gmailContent("m1", message);
  }

  const auto http = std::make_shared<ScriptedGmail>(parts);
  const net::RetryOptions once{.maxAttempts = 1, .sleep = [](std::chrono::milliseconds) {}};
  GmailProvider gmail({.http = http,
                       .tokens = std::make_shared<GoogleTokenClient>(
                           GoogleTokenClientOptions{.clientId = "client",
                                                    .refreshToken = "refresh",
                                                    .tokenUrl = std::string(kTokenUrl),
                                                    .http = http}),
                       .serviceBaseUrl = "https://gmail.invalid",
                       .retry = once});
  const std::vector<std::function<void()>> reads = {
      [&] { gmail.searchEmails({.limit = 20}); },
      [&] { gmail.searchEmails({.needsReply = true, .limit = 5}); },
      [&] { gmail.countEmails({.isUnread = true}); },
      [&] { gmail.readEmailContent("m1"); },
      [&] { gmail.listLabelNames(); },
      [&] { gmail.listLabelSizes(); },
  };
  for (const auto& read : reads) {
    try {
      read();
    } catch (const Error&) {
    }
  }
  return 0;
}
