/*
 * Tests defaultPreferenceFile's choice of folder. An absolute XDG_CONFIG_HOME is used as it is.
 * Otherwise HOME/.config is used, and if HOME is unset or empty, the account's home from the user
 * database. The app's folder and preferences.json are added after it. ScopedVariable sets or
 * unsets one environment variable and restores the earlier state when it goes out of scope.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "base/file_preference_store.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Sets or removes one environment variable for a scope, then puts it back.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
    // Records the value, or its absence, before changing it, so the destructor can restore it.
    if (const char* previous = std::getenv(name)) previous_ = previous;
    apply(value);
  }
  ~ScopedVariable() { apply(previous_); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  // Nullopt unsets the variable rather than setting it to an empty string; the overwrite flag 1
  // replaces any value already present.
  void apply(const std::optional<std::string>& value) const {
    if (value) {
      ::setenv(name_, value->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

  const char* name_;
  std::optional<std::string> previous_;
};

// Without $HOME the home comes from the user database, never from a shared folder such as the
// temporary one.
TEST(DefaultPreferenceFile, FollowsXdgConfigHomeElseTheHomeFolder) {
  // The expected fallback home is read from the user database, the same source the code under test
  // must use.
  const passwd* user = ::getpwuid(::getuid());
  ASSERT_NE(user, nullptr);
  const fs::path accountHome = user->pw_dir;
  struct Case {
    std::optional<std::string> xdgConfigHome;
    std::optional<std::string> home;
    fs::path folder;
  };
  // A relative XDG_CONFIG_HOME is ignored, and empty values behave as unset.
  const Case cases[] = {
      {"/elsewhere/config", "/home/ana", "/elsewhere/config"},
      {"relative/config", "/home/ana", "/home/ana/.config"},
      {std::nullopt, "/home/ana", "/home/ana/.config"},
      {std::nullopt, std::nullopt, accountHome / ".config"},
      {"", "", accountHome / ".config"},
  };
  for (const Case& c : cases) {
    // Declared inside the loop, so both variables are restored at the end of each case, HOME first
    // since destruction runs in reverse order.
    const ScopedVariable xdg("XDG_CONFIG_HOME", c.xdgConfigHome);
    const ScopedVariable home("HOME", c.home);
    EXPECT_EQ(defaultPreferenceFile(), c.folder / "com.tessaly.desktop" / "preferences.json")
        << c.xdgConfigHome.value_or("(unset)") << " " << c.home.value_or("(unset)");
  }
}

}  // namespace
}  // namespace velmora
