/*
 * Runs a throwaway Dovecot on loopback for tests. The constructor makes a temporary directory,
 * picks two distinct free ports, creates a self-signed certificate with openssl, and writes a
 * password file and dovecot.conf. It then files the seed messages straight into the maildir, and
 * only after that starts Dovecot and waits until both ports accept. A failure at any step stops
 * the server and removes everything. uid_ and gid_ (the current user, or nobody under root) own
 * every file and run the server, while the stored, log and session helpers read files, the log or
 * doveadm rather than IMAP.
 */
#include "tests/fakes/dovecot_server.hpp"

#include <fmt/format.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "tests/fakes/child_process.hpp"
#include "tests/fakes/loopback_port.hpp"

namespace velmora::fakes {
namespace {

namespace fs = std::filesystem;

// Runs a program to completion, its output discarded; throws when it fails.
void run(const std::vector<std::string>& arguments) {
  // The child sends its output to /dev/null and execs the program. A failed exec exits with 127,
  // which the parent reports like any other nonzero exit.
  const pid_t child = ::fork();
  if (child == 0) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // Either a death by signal or a nonzero exit status throws. Only the program name goes into the
  // message.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("the test harness could not run " + arguments.front());
  }
}

// What a shell command printed.
std::string outputOf(const std::string& command) {
  // Collects the command's whole standard output in chunks of at most 255 characters. The
  // command's exit status is ignored.
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("the test harness could not run " + command);
  std::string output;
  char chunk[256];
  while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) output += chunk;
  ::pclose(pipe);
  return output;
}

void writeFile(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
  // The stream state is checked after writing, so both a failed open and a failed write throw.
  if (!out) throw std::runtime_error("the test harness could not write " + path.string());
}

std::string userName(uid_t uid) {
  const passwd* entry = ::getpwuid(uid);
  if (entry == nullptr) throw std::runtime_error("the test harness runs as an unknown user");
  return entry->pw_name;
}

// Dovecot's own capabilities after log-in, the special-use folders' included, less SASL-IR.
constexpr const char* kWithoutSaslIr =
    "IMAP4rev1 LOGIN-REFERRALS ID ENABLE IDLE SORT SORT=DISPLAY THREAD=REFERENCES THREAD=REFS "
    "THREAD=ORDEREDSUBJECT MULTIAPPEND URL-PARTIAL CATENATE UNSELECT CHILDREN NAMESPACE UIDPLUS "
    "LIST-EXTENDED I18NLEVEL=1 CONDSTORE QRESYNC ESEARCH ESORT SEARCHRES WITHIN CONTEXT=SEARCH "
    "LIST-STATUS BINARY MOVE SNIPPET=FUZZY PREVIEW=FUZZY PREVIEW STATUS=SIZE SAVEDATE LITERAL+ "
    "NOTIFY SPECIAL-USE";

// The capability setting for the options; empty: Dovecot's own list.
std::string capabilitySetting(const DovecotOptions& options) {
  // Without MOVE, a short fixed list replaces Dovecot's own. That list also lacks SASL-IR and
  // IDLE, so offersSaslIr has no effect in this case.
  if (!options.offersMove) {
    return "imap_capability = IMAP4rev1 LITERAL+ UIDPLUS UNSELECT CHILDREN\n";
  }
  // An empty result writes no imap_capability line, which leaves Dovecot's default advertisement
  // in place.
  if (!options.offersSaslIr) return fmt::format("imap_capability = {}\n", kWithoutSaslIr);
  return "";
}

// Password log-ins, and with an introspection endpoint token log-ins through the OAuth 2.0
// password database. The token's owner is an address: both it and the log-in name are cut to
// the part before the @, the name the mail folder has.
std::string logInSettings(const DovecotOptions& options, const std::string& root) {
  // The passwd-file database serves PLAIN and LOGIN from a plaintext password file in the root
  // directory. Doubled braces are literal braces for fmt.
  const std::string passwords = fmt::format(R"(passdb {{
  driver = passwd-file
  mechanisms = plain login
  args = scheme=PLAIN username_format=%u {root}/passwd
}}
)",
                                            fmt::arg("root", root));
  // Without an introspection endpoint, only the plain mechanism is offered.
  if (options.introspectionUrl.empty()) return "auth_mechanisms = plain\n" + passwords;
  // The token database reads its settings from oauth2.conf, which writeConfiguration writes only
  // when introspectionUrl is set. The configured token mechanisms are offered next to plain.
  return fmt::format(R"(auth_mechanisms = plain {mechanisms}
auth_username_format = %Ln
{passwords}passdb {{
  driver = oauth2
  mechanisms = {mechanisms}
  args = {root}/oauth2.conf
}}
)",
                     fmt::arg("mechanisms", options.tokenMechanisms),
                     fmt::arg("passwords", passwords), fmt::arg("root", root));
}

std::string groupName(gid_t gid) {
  const group* entry = ::getgrgid(gid);
  if (entry == nullptr) throw std::runtime_error("the test harness runs in an unknown group");
  return entry->gr_name;
}

}  // namespace

DovecotServer::DovecotServer(const std::vector<SeedMessage>& messages, DovecotOptions options) {
  // Dovecot gets the effective user and group, except under root, where nobody's ids replace them.
  uid_ = ::geteuid();
  gid_ = ::getegid();
  if (uid_ == 0) {
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) throw std::runtime_error("Dovecot needs the user nobody under root");
    uid_ = nobody->pw_uid;
    gid_ = nobody->pw_gid;
  }
  // Under root the directory must be reachable by "nobody", which a private TMPDIR may not be.
  const fs::path temporary = ::geteuid() == 0 ? fs::path("/tmp") : fs::temp_directory_path();
  // mkdtemp overwrites the XXXXXX in place, so afterwards pattern holds the created directory's
  // name.
  std::string pattern = (temporary / "velmora-dovecot-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary directory");
  directory_ = pattern;
  try {
    ::chmod(directory_.c_str(), 0755);
    port_ = freeLoopbackPort();
    // Two free-port lookups can return the same port before either one is bound, so this retries
    // until the STARTTLS port differs from the implicit-TLS port.
    do {
      startTlsPort_ = freeLoopbackPort();
    } while (startTlsPort_ == port_);
    for (const char* sub : {"run", "state", "home"}) fs::create_directories(directory_ / sub);
    run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-days", "2", "-subj", "/CN=localhost", "-addext",
         "subjectAltName=IP:127.0.0.1,DNS:localhost", "-keyout", (directory_ / "key.pem").string(),
         "-out", certificatePath().string()});
    // Writes one passwd-file line: the user, then the password with its PLAIN scheme prefix, then
    // empty remaining fields.
    writeFile(directory_ / "passwd", fmt::format("{}:{{PLAIN}}{}::::::\n", kUser, kPassword));
    writeConfiguration(options);
    // Seeding happens before start, and start then hands the whole tree to uid_ and gid_ in one
    // pass.
    for (const SeedMessage& message : messages) seed(message);
    start();
  } catch (...) {
    // The destructor does not run when the constructor throws, so this call stops whatever was
    // started and removes the directory before rethrowing.
    stop();
    throw;
  }
}

DovecotServer::~DovecotServer() {
  stop();
}

void DovecotServer::stop() {
  stopChild(pid_);
  // Removal errors are swallowed, so a leftover file does not make teardown throw.
  std::error_code ignored;
  fs::remove_all(directory_, ignored);
}

void DovecotServer::writeConfiguration(const DovecotOptions& options) const {
  const std::string root = directory_.string();
  // oauth2.conf posts each token to the endpoint and takes the username attribute, lowercased and
  // cut at the @, as the log-in name. A token counts only when its active attribute is true.
  if (!options.introspectionUrl.empty()) {
    writeFile(directory_ / "oauth2.conf",
              fmt::format("introspection_mode = post\nintrospection_url = {}\n"
                          "username_attribute = username\nusername_format = %Ln\n"
                          "active_attribute = active\nactive_value = true\n",
                          options.introspectionUrl));
  }
  // imap-login listens on startTlsPort_ for plain IMAP, where clients must use STARTTLS, and on
  // port_ for implicit TLS. The empty chroot settings turn chrooting off for imap-login and anvil.
  writeFile(
      directory_ / "dovecot.conf",
      fmt::format(R"(base_dir = {root}/run
state_dir = {root}/state
log_path = {root}/dovecot.log
protocols = imap
listen = 127.0.0.1
ssl = required
ssl_cert = <{root}/cert.pem
ssl_key = <{root}/key.pem
default_internal_user = {user}
default_internal_group = {group}
default_login_user = {user}
{capabilities}{logIn}userdb {{
  driver = static
  args = uid={uid} gid={gid} home={root}/home/%u
}}
mail_location = maildir:~/Maildir
namespace inbox {{
  inbox = yes
  separator = .
  mailbox Trash {{
    auto = create
    special_use = \Trash
  }}
  mailbox Archive {{
    auto = create
    special_use = \Archive
  }}
  mailbox Drafts {{
    auto = create
    special_use = \Drafts
  }}
  mailbox Sent {{
    auto = create
    special_use = \Sent
  }}
}}
service imap-login {{
  chroot =
  inet_listener imap {{
    address = 127.0.0.1
    port = {startTlsPort}
  }}
  inet_listener imaps {{
    address = 127.0.0.1
    port = {port}
    ssl = yes
  }}
}}
service anvil {{
  chroot =
}}
)",
                  fmt::arg("root", root), fmt::arg("user", userName(uid_)),
                  fmt::arg("group", groupName(gid_)), fmt::arg("uid", uid_), fmt::arg("gid", gid_),
                  fmt::arg("port", port_), fmt::arg("startTlsPort", startTlsPort_),
                  fmt::arg("capabilities", capabilitySetting(options)),
                  fmt::arg("logIn", logInSettings(options, root))));
}

fs::path DovecotServer::folderPath(const std::string& folder) const {
  const fs::path maildir = directory_ / "home" / kUser / "Maildir";
  // INBOX is the maildir's root, and any other folder is a dot-prefixed subdirectory, so
  // "Work.Reports" is stored in .Work.Reports.
  return folder == "INBOX" ? maildir : maildir / ("." + folder);
}

void DovecotServer::seed(const SeedMessage& message) {
  const fs::path folder = folderPath(message.folder);
  // Example: receivedAt 1000 on the third seed, flagged and seen, gives
  // cur/1000.M3P1.velmora:2,FS. The maildir info flags after ":2," stay in alphabetical order, and
  // seeded_ keeps names unique when messages share a time.
  for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(folder / sub);
  std::string flags;
  if (message.flagged) flags += 'F';
  if (message.seen) flags += 'S';
  const fs::path file =
      folder / "cur" / fmt::format("{}.M{}P1.velmora:2,{}", message.receivedAt, ++seeded_, flags);
  writeFile(file, message.rfc822);
  // Dovecot takes a maildir message's internal date from the file's modification time.
  const utimbuf times{static_cast<time_t>(message.receivedAt),
                      static_cast<time_t>(message.receivedAt)};
  ::utime(file.c_str(), &times);
  // A folder made here while Dovecot runs must be Dovecot's too, its "tmp" and "new" included.
  std::vector<fs::path> paths{folder / "tmp", folder / "new"};
  // Walks from the file up to, but not including, the temporary directory, so every folder level
  // created here changes owner too.
  for (fs::path path = file; path != directory_; path = path.parent_path()) paths.push_back(path);
  for (const fs::path& path : paths) {
    // A failed chown throws only under root. As an ordinary user, uid_ is already the owner of
    // what this process creates.
    if (::chown(path.c_str(), uid_, gid_) != 0 && ::geteuid() == 0) {
      throw std::runtime_error("the test harness could not hand over " + path.string());
    }
  }
}

std::vector<fs::path> DovecotServer::storedFiles(const std::string& folder) const {
  std::vector<fs::path> files;
  for (const char* sub : {"cur", "new"}) {
    std::error_code missing;
    // A missing folder or subdirectory only sets the error code and contributes no files, so
    // nothing throws.
    for (const auto& entry : fs::directory_iterator(folderPath(folder) / sub, missing)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
  }
  return files;
}

std::size_t DovecotServer::storedCount(const std::string& folder) const {
  return storedFiles(folder).size();
}

std::vector<std::string> DovecotServer::storedMessages(const std::string& folder) const {
  std::vector<std::string> messages;
  for (const fs::path& file : storedFiles(folder)) {
    std::ifstream in(file, std::ios::binary);
    // Each file is read whole, in whatever order directory_iterator yields, which is unspecified.
    messages.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return messages;
}

std::vector<std::string> DovecotServer::loginMechanisms() const {
  std::vector<std::string> mechanisms;
  std::ifstream log(directory_ / "dovecot.log");
  for (std::string line; std::getline(log, line);) {
    // Only successful imap-login lines count. The mechanism is the text after ", method=" up to
    // the next comma, or to the line's end when no comma follows, since npos minus from still
    // reaches the end.
    const std::size_t method = line.find(", method=");
    if (line.find("imap-login: Info: Login: ") == std::string::npos ||
        method == std::string::npos) {
      continue;
    }
    // 9 is the length of ", method=".
    const std::size_t from = method + 9;
    mechanisms.push_back(line.substr(from, line.find(',', from) - from));
  }
  return mechanisms;
}

void DovecotServer::endSessions() const {
  const std::string configuration = (directory_ / "dovecot.conf").string();
  // run throws if doveadm kick fails, so a failed kick skips the wait below.
  run({"doveadm", "-c", configuration, "kick", kUser});
  // The sessions end a moment after the kick; a command sent meanwhile might still be served.
  const std::string who = fmt::format("doveadm -c '{}' who {} 2>/dev/null", configuration, kUser);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // A line starting with the user name and a space after a line break means a session is still
  // listed. The loop polls every 20 ms for up to 10 seconds.
  while (outputOf(who).find(std::string("\n") + kUser + " ") != std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("Dovecot did not end the sessions within 10 seconds");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void DovecotServer::start() {
  std::vector<fs::path> paths{directory_};
  // Every file made before start, including the configuration, certificate and key, goes to uid_
  // and gid_, because Dovecot runs as them.
  for (const auto& entry : fs::recursive_directory_iterator(directory_)) paths.push_back(entry);
  for (const fs::path& path : paths) {
    if (::chown(path.c_str(), uid_, gid_) != 0 && ::geteuid() == 0) {
      throw std::runtime_error("the test harness could not hand over its files");
    }
  }
  const std::string configuration = (directory_ / "dovecot.conf").string();
  pid_ = ::fork();
  if (pid_ == 0) {
    // A fake's blocked stop signals would otherwise keep Dovecot from stopping.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Under root, the child drops supplementary groups first, then the group, then the user.
    // setgid needs root, so it must come before setuid. Exit 126 marks a failed change.
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(gid_) != 0 || ::setuid(uid_) != 0)) {
      ::_exit(126);
    }
    // Ends with whoever started it, even when that is killed (set after the change of user,
    // which clears it), and only then: in a group of its own, a Ctrl-C at the terminal reaches
    // the starter alone, which stops it in order.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::setpgid(0, 0);
    // Standard output goes to /dev/null. -F keeps dovecot in the foreground, so pid_ is the server
    // process itself.
    std::freopen("/dev/null", "w", stdout);
    ::execlp("dovecot", "dovecot", "-F", "-c", configuration.c_str(), nullptr);
    ::_exit(127);
  }
  // start returns only once both ports accept connections, or throws from the wait.
  waitUntilListening();
}

void DovecotServer::waitUntilListening() const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!acceptsOnLoopback(port_) || !acceptsOnLoopback(startTlsPort_)) {
    int status = 0;
    // If the child can already be reaped, Dovecot exited during start-up, and its log holds the
    // reason.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      throw std::runtime_error("Dovecot stopped at start; see " +
                               (directory_ / "dovecot.log").string());
    }
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("Dovecot did not listen within 10 seconds");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace velmora::fakes
