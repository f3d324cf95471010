#include "mail/imap/smtp_submission.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/error.hpp"
#include "base/text.hpp"
#include "mail/imap/access_token_login.hpp"
#include "net/curl_handles.hpp"
#include "net/subject_alt_name.hpp"

namespace velmora {
namespace {

constexpr long kConnectTimeoutMs = 30000;
constexpr long kTimeoutMs = 120000;

struct Upload {
  const std::string& bytes;
  std::size_t sent = 0;
};

std::size_t readUpload(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* upload = static_cast<Upload*>(user);
  const std::size_t chunk = std::min(size * count, upload->bytes.size() - upload->sent);
  std::memcpy(buffer, upload->bytes.data() + upload->sent, chunk);
  upload->sent += chunk;
  return chunk;
}

// IPv6 literals go in brackets inside the URL.
std::string urlHost(const std::string& host) {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

std::string failure(const SmtpSettings& settings, CURLcode code, const char* detail) {
  const std::string server = fmt::format("The mail server {}", settings.host);
  switch (code) {
    case CURLE_LOGIN_DENIED:
      return fmt::format(
          "{} refused the log-in for {}; check the user name and the (app) password.", server,
          settings.user);
    case CURLE_PEER_FAILED_VERIFICATION:
      return fmt::format("{} showed a certificate that is not trusted, so Velmora did not send.",
                         server);
    case CURLE_SSL_CACERT_BADFILE:
      return "The certificate to trust for the mail server could not be read.";
    case CURLE_USE_SSL_FAILED:
      return fmt::format("{} does not offer STARTTLS, so Velmora did not log in or send.", server);
    case CURLE_COULDNT_RESOLVE_HOST:
      return fmt::format("The mail server {} could not be found.", settings.host);
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
      return fmt::format("Could not connect to the mail server {} on port {}.", settings.host,
                         settings.port);
    default:
      break;
  }
  // curl reports a refused MAIL FROM or RCPT TO as a send error naming the command.
  if (std::strncmp(detail, "RCPT", 4) == 0) {
    return fmt::format("{} refused a recipient ({}), so nothing was sent.", server, detail);
  }
  if (std::strncmp(detail, "MAIL", 4) == 0) {
    return fmt::format("{} refused the sender address ({}), so nothing was sent.", server, detail);
  }
  return fmt::format("Sending through the mail server {} failed ({}).", settings.host,
                     detail[0] != '\0' ? detail : curl_easy_strerror(code));
}

// What one submission came to: libcurl's code, its detail and the server's last reply code.
struct Attempt {
  CURLcode code = CURLE_OK;
  std::string detail;
  long reply = 0;
};

// One submission on a new connection, logging in with `token` when given, else the password.
Attempt submitOnce(const SmtpSettings& settings, const SmtpEnvelope& envelope,
                   const std::string& message, const std::string* token) {
  // curl_easy_init sets libcurl up on first use (thread-safe since libcurl 7.84).
  net::CurlEasy handle(curl_easy_init());
  if (!handle) throw Error("Sending could not start.");
  CURL* curl = handle.get();
  const bool implicit = settings.tls == SmtpTls::implicit;
  const std::string url =
      fmt::format("{}://{}:{}", implicit ? "smtps" : "smtp", urlHost(settings.host), settings.port);
  net::CurlList recipients;
  for (const std::string& recipient : envelope.recipients) {
    recipients.reset(curl_slist_append(recipients.release(), ("<" + recipient + ">").c_str()));
  }
  const std::string from = "<" + envelope.from + ">";
  Upload upload{message};
  char detail[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, implicit ? "smtps" : "smtp");
  curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  net::requireSubjectAltName(curl);
  if (settings.trustedCertificateFile) {
    curl_easy_setopt(curl, CURLOPT_CAINFO, settings.trustedCertificateFile->c_str());
    curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
  }
  curl_easy_setopt(curl, CURLOPT_USERNAME, settings.user.c_str());
  if (token != nullptr) {
    // libcurl takes OAUTHBEARER where the server lists it, else XOAUTH2. Only these two: where
    // the server offers neither, libcurl would log in with PLAIN and an empty password.
    curl_easy_setopt(curl, CURLOPT_XOAUTH2_BEARER, token->c_str());
    curl_easy_setopt(curl, CURLOPT_LOGIN_OPTIONS, "AUTH=OAUTHBEARER;AUTH=XOAUTH2");
  } else {
    curl_easy_setopt(curl, CURLOPT_PASSWORD, settings.password.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients.get());
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, readUpload);
  curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
  curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, kTimeoutMs);

  Attempt attempt;
  attempt.code = curl_easy_perform(curl);
  attempt.detail = detail;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &attempt.reply);
  return attempt;
}

// Whether a token log-in was refused for its token. libcurl reports every failed log-in alike;
// the server's last reply tells them apart: 535, or the 334 challenge with the JSON error that
// libcurl leaves unanswered for XOAUTH2. Any other failure throws its sentence.
TokenLogIn tokenVerdict(const SmtpSettings& settings, const Attempt& attempt) {
  if (attempt.code == CURLE_OK) return TokenLogIn::accepted;
  if (attempt.code != CURLE_LOGIN_DENIED) {
    throw Error(failure(settings, attempt.code, attempt.detail.c_str()));
  }
  if (attempt.reply == 535 || attempt.reply == 334) return TokenLogIn::refused;
  // 454 and its kin: the server could not reach its identity service. Below 300: the log-in
  // never started, as the server lists no mechanism that takes a token.
  if (attempt.reply >= 400 && attempt.reply < 500) {
    throw Error(tokenCheckUnavailableSentence(settings.host));
  }
  if (attempt.reply < 300) throw Error(tokenLogInNotOfferedSentence(settings.host));
  throw Error(fmt::format("The mail server {} refused the log-in for {} ({}).", settings.host,
                          settings.user, attempt.reply));
}

}  // namespace

void submitMessage(const SmtpSettings& settings, const SmtpEnvelope& envelope,
                   const std::string& message, AccessTokenSource* tokens) {
  if (envelope.recipients.empty()) throw Error("The draft has no recipients, so it was not sent.");
  if (tokens == nullptr) {
    const Attempt attempt = submitOnce(settings, envelope, message, nullptr);
    if (attempt.code != CURLE_OK) {
      throw Error(failure(settings, attempt.code, attempt.detail.c_str()));
    }
    return;
  }
  // A refused log-in comes before MAIL FROM, so trying again cannot send the message twice.
  logInWithAccessToken(*tokens, settings.user, [&](const std::string& token) {
    return tokenVerdict(settings, submitOnce(settings, envelope, message, &token));
  });
}

}  // namespace velmora
