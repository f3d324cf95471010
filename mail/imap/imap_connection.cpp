/*
 * Talks IMAP to one server over a socket with optional TLS. The constructor connects, reads the
 * greeting, secures the link at once or after STARTTLS, logs in with a password or an access
 * token, and reads the capabilities. command and authenticate each send one tagged command and
 * gather untagged lines until the tagged completion, which completed turns into an ImapReply.
 * Every read goes through buffer_, which receive fills and readLine and readResponse consume under
 * limits on lines, literals and each reply. Once broken_ is set, every later command throws the
 * lost-connection error.
 */
#include "mail/imap/imap_connection.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netdb.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "base/error.hpp"
#include "base/text.hpp"
#include "mail/imap/access_token_login.hpp"
#include "mail/imap/oauth_sasl.hpp"
#include "mail/message/base64.hpp"

namespace velmora {
namespace {

// Set as both the receive and the send timeout of each socket, so a server silent for 30 seconds
// makes the read or write fail, which counts as a lost connection.
constexpr int kTimeoutSeconds = 30;
// What one server may send before Velmora stops listening, so a broken or hostile server cannot
// exhaust memory: a line, a literal (a whole message), and everything answering one command.
constexpr std::size_t kMaxLine = 1 << 20;
constexpr std::size_t kMaxLiteral = 64 << 20;
constexpr std::size_t kMaxReply = 128 << 20;

int connectTo(const ImapSettings& settings) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // A name that does not resolve and a server that takes no connection on any address give
  // different sentences.
  if (::getaddrinfo(settings.host.c_str(), std::to_string(settings.port).c_str(), &hints, &found) !=
      0) {
    throw Error(fmt::format("The mail server {} could not be found.", settings.host));
  }
  int socket = -1;
  // Tries each resolved address in turn, IPv4 or IPv6, and keeps the first socket that connects. A
  // socket that fails is closed before the next try.
  for (addrinfo* candidate = found; candidate != nullptr && socket < 0;
       candidate = candidate->ai_next) {
    socket = ::socket(candidate->ai_family, candidate->ai_socktype, candidate->ai_protocol);
    if (socket < 0) continue;
    const timeval timeout{kTimeoutSeconds, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (::connect(socket, candidate->ai_addr, candidate->ai_addrlen) != 0) {
      ::close(socket);
      socket = -1;
    }
  }
  ::freeaddrinfo(found);
  if (socket < 0) {
    throw Error(fmt::format("Could not connect to the mail server {} on port {}.", settings.host,
                            settings.port));
  }
  return socket;
}

bool isIpAddress(const std::string& host) {
  unsigned char address[16];
  return ::inet_pton(AF_INET, host.c_str(), address) == 1 ||
         ::inet_pton(AF_INET6, host.c_str(), address) == 1;
}

// The byte count of a literal that ends the line ("... {12}"), or -1. Counts too large to
// hold come back as kMaxLiteral + 1.
long long literalLength(const std::string& line) {
  // For a line ending in {12}, the digits between the last '{' and the final '}' give 12. A line
  // ending in {}, in {1a} or in anything but '}' gives -1.
  if (line.empty() || line.back() != '}') return -1;
  const std::size_t open = line.rfind('{');
  if (open == std::string::npos) return -1;
  const std::string digits = line.substr(open + 1, line.size() - open - 2);
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
    return -1;
  // Twelve digits at most keep stoll in range. Longer counts come back as just over the limit, so
  // the caller refuses them.
  if (digits.size() > 12) return static_cast<long long>(kMaxLiteral) + 1;
  return std::stoll(digits);
}

// Whether the server took the token. Any other answer than NO is no reason to renew it.
TokenLogIn tokenVerdict(const ImapReply& reply, const std::string& host) {
  if (reply.ok) return TokenLogIn::accepted;
  // RFC 5530: the server could not check the token just now.
  if (reply.text.starts_with("[UNAVAILABLE]")) throw Error(tokenCheckUnavailableSentence(host));
  if (reply.status != "NO") {
    throw Error(fmt::format("The mail server {} did not understand Velmora's log-in.", host));
  }
  return TokenLogIn::refused;
}

}  // namespace

// Owns the OpenSSL context and session, and frees the session before the context it was made from.
struct ImapConnection::Tls {
  SSL_CTX* context = nullptr;
  SSL* ssl = nullptr;
  ~Tls() {
    if (ssl != nullptr) SSL_free(ssl);
    if (context != nullptr) SSL_CTX_free(context);
  }
};

ImapConnection::ImapConnection(const ImapSettings& settings,
                               std::shared_ptr<AccessTokenSource> tokens)
    : settings_(settings), tokens_(std::move(tokens)), socket_(connectTo(settings)) {
  // The socket is opened in the member initialiser, and a throwing constructor runs no destructor,
  // so each failure below closes the socket here before rethrowing.
  try {
    // With implicit TLS the handshake comes first, and the greeting arrives already encrypted.
    if (settings.tls == ImapTls::implicit) startTls();
    const std::string greeting = readLine();
    if (!greeting.starts_with("* OK")) {
      throw Error(fmt::format("The mail server {} did not greet Velmora as an IMAP server.",
                              settings.host));
    }
    if (settings.tls == ImapTls::startTls) {
      // STARTTLS goes in the clear, and a refusal stops here rather than logging in over the
      // unprotected link.
      if (!command("STARTTLS").ok) {
        throw Error(
            fmt::format("The mail server {} does not offer STARTTLS, so Velmora did not log in.",
                        settings.host));
      }
      // Bytes sent before the handshake are not protected and must not be read as the server's.
      if (!buffer_.empty()) {
        throw Error(
            fmt::format("The mail server {} sent unexpected data before securing the "
                        "connection, so Velmora did not log in.",
                        settings.host));
      }
      startTls();
    }
    login(settings);
  } catch (...) {
    ::close(socket_);
    throw;
  }
}

ImapConnection::~ImapConnection() {
  // A session marked broken gets no TLS shutdown. tls_ is reset before the socket it is bound to
  // is closed.
  if (tls_ && !broken_) SSL_shutdown(tls_->ssl);
  tls_.reset();
  if (socket_ >= 0) ::close(socket_);
}

void ImapConnection::startTls() {
  tls_ = std::make_unique<Tls>();
  tls_->context = SSL_CTX_new(TLS_client_method());
  // Each handshake gets a fresh context that requires TLS 1.2 or later and a verified peer. It
  // trusts either the configured certificate file or the system's default paths.
  SSL_CTX_set_min_proto_version(tls_->context, TLS1_2_VERSION);
  SSL_CTX_set_verify(tls_->context, SSL_VERIFY_PEER, nullptr);
  const bool loaded =
      settings_.trustedCertificateFile
          ? SSL_CTX_load_verify_locations(tls_->context, settings_.trustedCertificateFile->c_str(),
                                          nullptr) == 1
          : SSL_CTX_set_default_verify_paths(tls_->context) == 1;
  if (!loaded) throw Error("The certificate to trust for the mail server could not be read.");
  tls_->ssl = SSL_new(tls_->context);
  // A literal IP address is matched against the certificate's IP entries and not sent as SNI. A
  // host name is sent as SNI and matched as a name.
  if (isIpAddress(settings_.host)) {
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(tls_->ssl), settings_.host.c_str());
  } else {
    SSL_set_tlsext_host_name(tls_->ssl, settings_.host.c_str());
    SSL_set1_host(tls_->ssl, settings_.host.c_str());
    // Only the subject alternative name counts, as in browsers: never the common name.
    SSL_set_hostflags(tls_->ssl, X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
  }
  SSL_set_fd(tls_->ssl, socket_);
  if (SSL_connect(tls_->ssl) != 1) {
    // A failed certificate check gets its own sentence with OpenSSL's reason, and any other
    // failure gets the generic one. Clearing the error queue keeps this failure from showing up in
    // later OpenSSL calls.
    const long verification = SSL_get_verify_result(tls_->ssl);
    ERR_clear_error();
    if (verification != X509_V_OK) {
      throw Error(fmt::format(
          "The mail server {} showed a certificate that is not trusted ({}), so Velmora did not "
          "log in.",
          settings_.host, X509_verify_cert_error_string(verification)));
    }
    throw Error(fmt::format("A secure connection to the mail server {} could not be made.",
                            settings_.host));
  }
}

void ImapConnection::login(const ImapSettings& settings) {
  // Without a token source the user and password go through imapString, so non-ASCII ones are sent
  // as literals, which command delivers step by step.
  if (tokens_) {
    logInWithToken(settings);
  } else if (!command("LOGIN " + imapString(settings.user) + " " + imapString(settings.password))
                  .ok) {
    throw Error(fmt::format(
        "The mail server {} refused the log-in for {}; check the user name and the (app) "
        "password.",
        settings.host, settings.user));
  }
  // Read again after log-in because a server may announce other capabilities once authenticated.
  // hasCapability answers from this newer list.
  readCapabilities();
}

void ImapConnection::logInWithToken(const ImapSettings& settings) {
  // The mechanisms offered before log-in; those seen before STARTTLS do not count.
  readCapabilities();
  const bool bearer = hasCapability("AUTH=OAUTHBEARER");
  if (!bearer && !hasCapability("AUTH=XOAUTH2")) {
    throw Error(tokenLogInNotOfferedSentence(settings.host));
  }
  // OAUTHBEARER is preferred whenever it is offered, even alongside XOAUTH2.
  const OAuthMechanism mechanism = bearer ? OAuthMechanism::oauthBearer : OAuthMechanism::xoauth2;
  // Each attempt is a full AUTHENTICATE exchange, and tokenVerdict turns its reply into accepted
  // or refused or throws.
  logInWithAccessToken(*tokens_, settings.user, [&](const std::string& token) {
    return tokenVerdict(authenticate(mechanismName(mechanism),
                                     oauthFirstMessage(mechanism, settings.user, token,
                                                       settings.host, settings.port),
                                     oauthErrorAcknowledgement(mechanism)),
                        settings.host);
  });
}

void ImapConnection::readCapabilities() {
  const ImapReply reply = command("CAPABILITY");
  // The list is replaced, not extended, and words are upper-cased so a name such as AUTH=XOAUTH2
  // matches a server that writes it in lower case. 13 is the length of the "* CAPABILITY " prefix.
  capabilities_.clear();
  for (const std::string& line : reply.untagged) {
    if (!line.starts_with("* CAPABILITY ")) continue;
    for (const std::string& word : text::split(line.substr(13), " ")) {
      capabilities_.push_back(text::toUpper(word));
    }
  }
}

bool ImapConnection::hasCapability(const std::string& name) const {
  return std::find(capabilities_.begin(), capabilities_.end(), name) != capabilities_.end();
}

void ImapConnection::lost() {
  // Marked before throwing, so every later command fails with the same sentence.
  broken_ = true;
  throw Error(fmt::format("The connection to the mail server {} was lost.", settings_.host));
}

void ImapConnection::write(const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // Sends at most 1 MB per call so the count fits the int that SSL_write takes. A partial write
    // continues from where it stopped, and MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
    const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size() - sent, 1 << 20));
    const long written = tls_ ? SSL_write(tls_->ssl, bytes.data() + sent, chunk)
                              : ::send(socket_, bytes.data() + sent, chunk, MSG_NOSIGNAL);
    if (written <= 0) lost();
    sent += static_cast<std::size_t>(written);
  }
}

void ImapConnection::refuse(const std::string& what) {
  // The rest of the offending reply stays unread in the buffer, so the session is marked broken.
  broken_ = true;
  throw Error(fmt::format("The mail server {} sent {}, so Velmora closed the connection.",
                          settings_.host, what));
}

void ImapConnection::noticeUnaskedEnd() {
  // Looks, without waiting, for anything the server sent after the last reply: bytes in buffer_,
  // decrypted bytes held inside OpenSSL, or any poll event, a hang-up or error included.
  if (broken_) return;
  pollfd waiting{socket_, POLLIN, 0};
  const bool spoke = !buffer_.empty() || (tls_ && SSL_pending(tls_->ssl) > 0) ||
                     (::poll(&waiting, 1, 0) > 0 && waiting.revents != 0);
  // Whatever it said, the session is not one to trust with the next command.
  if (spoke) broken_ = true;
}

void ImapConnection::receive() {
  char chunk[16384];
  // Takes whatever is available, up to 16 KB. End of stream, a timeout and an error all count as a
  // lost connection.
  const long got =
      tls_ ? SSL_read(tls_->ssl, chunk, sizeof chunk) : ::recv(socket_, chunk, sizeof chunk, 0);
  if (got <= 0) lost();
  buffer_.append(chunk, static_cast<std::size_t>(got));
}

std::string ImapConnection::readLine() {
  std::size_t from = 0;  // where a line end not yet looked for may start
  while (true) {
    const std::size_t end = buffer_.find("\r\n", from);
    if (end != std::string::npos) {
      // A line end found past 1 MB is refused too, even when the whole line arrived in one read.
      if (end > kMaxLine) refuse("a line longer than 1 MB");
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 2);
      return line;
    }
    if (buffer_.size() > kMaxLine) refuse("a line longer than 1 MB");
    // Backs up one byte, so a CR at the end of the buffer still pairs with an LF in the next chunk
    // without rescanning the whole buffer.
    from = buffer_.empty() ? 0 : buffer_.size() - 1;
    receive();
  }
}

std::string ImapConnection::readResponse(std::size_t& budget) {
  // Joins a line with the literals it announces. After a line ending in {5} it waits for five
  // bytes and appends CRLF, those bytes and the next line, repeating while that line also ends in
  // a literal. budget is shared by every response to one command and shrinks by each one's size.
  std::string response = readLine();
  for (long long length = literalLength(response); length >= 0; length = literalLength(response)) {
    if (length > static_cast<long long>(kMaxLiteral)) refuse("a literal larger than 64 MB");
    // Checked before waiting for the bytes, so a literal announced over budget is refused without
    // receiving it.
    if (response.size() + static_cast<std::size_t>(length) > budget) {
      refuse("more than 128 MB in answer to one command");
    }
    while (buffer_.size() < static_cast<std::size_t>(length)) receive();
    response += "\r\n" + buffer_.substr(0, static_cast<std::size_t>(length));
    buffer_.erase(0, static_cast<std::size_t>(length));
    response += readLine();
  }
  if (response.size() > budget) refuse("more than 128 MB in answer to one command");
  budget -= response.size();
  return response;
}

ImapReply ImapConnection::command(const std::string& text) {
  if (broken_) lost();
  // Tags run v1, v2 and so on per connection, so each completion is matched to its own command.
  const std::string tag = fmt::format("v{}", ++tag_);
  std::string rest = tag + " " + text + "\r\n";
  ImapReply reply;
  std::size_t budget = kMaxReply;
  // Each literal waits for the server's go-ahead before its bytes.
  for (std::size_t marker = rest.find("}\r\n"); marker != std::string::npos;
       marker = rest.find("}\r\n")) {
    const long long length = literalLength(rest.substr(0, marker + 1));
    // A '}' before CRLF that does not close a valid count ends the stepping, and the rest goes out
    // in one write.
    if (length < 0) break;
    write(rest.substr(0, marker + 3));
    rest.erase(0, marker + 3);
    // Untagged responses may come at any time (RFC 3501, section 7), before the go-ahead too.
    std::string answer = readResponse(budget);
    while (answer.starts_with("* ")) {
      reply.untagged.push_back(std::move(answer));
      answer = readResponse(budget);
    }
    // A tagged answer before the go-ahead ends the command, and the rest of it is never sent.
    if (answer.starts_with(tag + " ")) return completed(std::move(reply), tag, answer);
    // Neither untagged nor a go-ahead: the line becomes the reply's text, and the command stops
    // without sending the rest.
    if (!answer.starts_with("+")) {
      reply.text = answer;
      return reply;
    }
    // After the go-ahead only the literal's bytes are written. The text after them continues from
    // the next marker, or with the final write.
    write(rest.substr(0, static_cast<std::size_t>(length)));
    rest.erase(0, static_cast<std::size_t>(length));
  }
  write(rest);
  while (true) {
    std::string response = readResponse(budget);
    if (response.starts_with(tag + " ")) return completed(std::move(reply), tag, response);
    reply.untagged.push_back(std::move(response));
  }
}

ImapReply ImapConnection::authenticate(const std::string& mechanism,
                                       const std::string& firstMessage,
                                       const std::string& acknowledgement) {
  if (broken_) lost();
  const std::string tag = fmt::format("v{}", ++tag_);
  const std::string first = base64::encode(firstMessage);
  // With SASL-IR the first message rides on the command line. Without it, the first message
  // answers the first go-ahead.
  const bool inlined = hasCapability("SASL-IR");
  // Inline, "=" stands for an empty first message (RFC 4959).
  write(tag + " AUTHENTICATE " + mechanism + (inlined ? " " + (first.empty() ? "=" : first) : "") +
        "\r\n");
  // What each go-ahead gets in turn: the first message (unless it went inline), the
  // acknowledgement of an error, then "*", which cancels an exchange the server keeps going.
  std::vector<std::string> answers{base64::encode(acknowledgement), "*"};
  if (!inlined) answers.insert(answers.begin(), first);
  ImapReply reply;
  std::size_t budget = kMaxReply;
  std::size_t answered = 0;
  while (true) {
    std::string response = readResponse(budget);
    if (response.starts_with(tag + " ")) return completed(std::move(reply), tag, response);
    // Untagged lines during the exchange are kept and do not use up an answer.
    if (!response.starts_with("+")) {
      reply.untagged.push_back(std::move(response));
      continue;
    }
    // A server still challenging after the last answer, "*" included, is refused.
    if (answered == answers.size()) refuse("more challenges than a log-in has answers for");
    write(answers[answered++] + "\r\n");
  }
}

ImapReply ImapConnection::completed(ImapReply reply, const std::string& tag,
                                    const std::string& response) {
  // For "v3 NO [AUTHENTICATIONFAILED] bad" the status is NO and the text is
  // "[AUTHENTICATIONFAILED] bad". A status with nothing after it leaves the text empty, and a
  // tagged BYE marks the session lost and throws.
  const std::string completion = response.substr(tag.size() + 1);
  const std::size_t space = completion.find(' ');
  reply.status = completion.substr(0, space);
  reply.text = space == std::string::npos ? "" : completion.substr(space + 1);
  reply.ok = reply.status == "OK";
  if (reply.status == "BYE") lost();
  return reply;
}

std::string imapString(const std::string& text) {
  // Printable ASCII, the empty string included, is quoted with quotes and backslashes escaped, so
  // a"b becomes "a\"b". Anything else becomes a literal, for example "{4}", CRLF, then the four
  // bytes, which command sends only after the server's go-ahead.
  const bool plain =
      std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= 0x20 && c < 0x7f; });
  if (!plain) return fmt::format("{{{}}}\r\n{}", text.size(), text);
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace velmora
