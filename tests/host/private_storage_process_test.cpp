// What the programs keep on disk, after real runs: velmora-cli writing settings and a CSV export,
// the desktop program's self-test making the encrypted cache. Only the person may read it.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "process.hpp"
#include "temp_dir.hpp"

namespace velmora::host {
namespace {

namespace fs = std::filesystem;
using test_support::runProcess;
using test_support::TempDir;

constexpr const char* kThemeCommand = R"({"op":"set_theme","theme":"dark"})";

// Every file and folder under `root`, by relative path, with its permission bits in octal.
std::map<std::string, std::string> modesUnder(const fs::path& root) {
  std::map<std::string, std::string> modes;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    struct stat status {};
    ::lstat(entry.path().c_str(), &status);
    char octal[8];
    std::snprintf(octal, sizeof octal, "%04o", status.st_mode & 07777);
    modes[fs::relative(entry.path(), root).string()] = octal;
  }
  return modes;
}

void makeFolder(const fs::path& folder, fs::perms mode) {
  fs::create_directories(folder);
  fs::permissions(folder, mode);
}

void makeFile(const fs::path& file, const std::string& content, fs::perms mode) {
  test_support::writeFile(file, content);
  fs::permissions(file, mode);
}

// The umask most systems give a person, which lets others read what is made without a mode.
class UsualUmask {
 public:
  UsualUmask() : previous_(::umask(022)) {}
  ~UsualUmask() { ::umask(previous_); }

 private:
  mode_t previous_;
};

// A profile made by an earlier version: the person's own folders, and Velmora's folders and
// files, all readable by others.
void leaveAnOpenProfile(const fs::path& home) {
  constexpr fs::perms kOpenFolder = fs::perms(0755);
  constexpr fs::perms kOpenFile = fs::perms(0644);
  makeFolder(home / ".config", kOpenFolder);
  makeFolder(home / ".local", kOpenFolder);
  makeFolder(home / ".local/share", kOpenFolder);
  makeFolder(home / ".config/com.tessaly.desktop", kOpenFolder);
  makeFolder(home / ".local/share/com.tessaly.desktop", kOpenFolder);
  makeFile(home / ".config/com.tessaly.desktop/preferences.json", R"({"tessaly.theme.v1":"light"})",
           kOpenFile);
  makeFile(home / ".local/share/com.tessaly.desktop/mail-cache.db", "", kOpenFile);
  makeFile(home / "activity.csv", "an older export", kOpenFile);
}

TEST(PrivateStorage, WhatTheProgramsKeepIsForThePersonAlone) {
  const UsualUmask umask;
  for (const bool upgraded : {false, true}) {
    SCOPED_TRACE(upgraded ? "a profile an earlier version left open" : "a new profile");
    const TempDir root;
    const fs::path home = root.path() / "home";
    makeFolder(home, fs::perms(0755));
    if (upgraded) leaveAnOpenProfile(home);
    const std::map<std::string, std::optional<std::string>> environment = {
        {"HOME", home.string()},
        {"XDG_CONFIG_HOME", std::nullopt},
        {"XDG_DATA_HOME", std::nullopt}};

    const auto chat = runProcess({"sh", "-c", R"(printf '%s\n' "$1" | "$0" chat --jsonl)",
                                  VELMORA_CLI_PROGRAM, kThemeCommand},
                                 environment);
    ASSERT_EQ(chat.exitStatus, 0) << chat.err;
    const auto csv = runProcess(
        {VELMORA_CLI_PROGRAM, "activity", "--csv", (home / "activity.csv").string()}, environment);
    ASSERT_EQ(csv.exitStatus, 0) << csv.err;
    auto selfTest = environment;
    selfTest["TESSALY_SELFTEST"] = "1";
    const auto cache = runProcess({VELMORA_PROGRAM}, selfTest);
    ASSERT_EQ(cache.exitStatus, 0) << cache.out << cache.err;

    EXPECT_NE(test_support::readFile(home / ".config/com.tessaly.desktop/preferences.json")
                  .find(R"("tessaly.theme.v1": "dark")"),
              std::string::npos);
    // Folders the programs make are 0700; the person's own stay as they made them.
    const std::string parents = upgraded ? "0755" : "0700";
    const std::map<std::string, std::string> expected = {
        {".config", parents},
        {".config/com.tessaly.desktop", "0700"},
        {".config/com.tessaly.desktop/preferences.json", "0600"},
        {".config/com.tessaly.desktop/preferences.json.lock", "0600"},
        {".local", parents},
        {".local/share", parents},
        {".local/share/com.tessaly.desktop", "0700"},
        {".local/share/com.tessaly.desktop/mail-cache.db", "0600"},
        {"activity.csv", "0600"},
    };
    EXPECT_EQ(modesUnder(home), expected);
  }
}

// A user id the user database does not know, so no home can be looked up for it.
uid_t unknownUserId() {
  uid_t id = 54321;
  while (::getpwuid(id) != nullptr) ++id;
  return id;
}

TEST(PrivateStorage, WithoutAHomeFolderSettingsAreRefusedNotKeptInASharedFolder) {
  const std::string mapUser = "--map-user=" + std::to_string(unknownUserId());
  if (runProcess({"unshare", "--user", mapUser, "true"}).exitStatus != 0) {
    GTEST_SKIP() << "user namespaces are not available to run as an unknown user";
  }
  const TempDir shared;
  const std::map<std::string, std::optional<std::string>> environment = {
      {"HOME", std::nullopt},
      {"XDG_CONFIG_HOME", std::nullopt},
      {"TMPDIR", shared.path().string()}};
  const std::vector<std::vector<std::string>> commands = {
      {"activity"}, {"imap", "status"}, {"gmail", "status"}, {"chat", "--jsonl"}};
  for (const std::vector<std::string>& command : commands) {
    std::vector<std::string> argv = {"unshare", "--user", mapUser, VELMORA_CLI_PROGRAM};
    argv.insert(argv.end(), command.begin(), command.end());
    const auto run = runProcess(argv, environment);
    EXPECT_EQ(run.exitStatus, 1) << command.front();
    EXPECT_EQ(run.err,
              "velmora-cli: Velmora cannot find your home folder to keep its settings in; set HOME "
              "or XDG_CONFIG_HOME.\n")
        << command.front();
  }
  EXPECT_TRUE(fs::is_empty(shared.path()));
}

}  // namespace
}  // namespace velmora::host
