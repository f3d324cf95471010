/*
 * Writes the text to a fresh temporary file and runs the user's editor on it through sh, waiting
 * for it to exit. The file is read back only when the editor exits with status 0. It is removed
 * afterwards whether editing worked or not.
 */
#include "cli/text_editor.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

extern char** environ;

namespace velmora::cli {
namespace {

// The file name travels as "$1", so nothing in it is read by the shell.
constexpr const char* kEditCommand = "${VISUAL:-${EDITOR:-vi}} \"$1\"";

bool runEditor(const std::string& path) {
  // The second "sh" becomes $0, so the path lands in $1, where the command expects it.
  const char* argv[] = {"sh", "-c", kEditCommand, "sh", path.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
    return false;
  }
  int status = 0;
  // Retried when a signal interrupts the wait, so the editor's exit status is still collected.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::optional<std::string> editInEditor(const std::string& text) {
  std::string path = (std::filesystem::temp_directory_path() / "velmora-draft-XXXXXX.txt").string();
  // Replaces the six Xs while keeping the 4-character ".txt" suffix, and creates the file itself.
  const int descriptor = mkstemps(path.data(), 4);
  if (descriptor < 0) return std::nullopt;
  const bool written =
      ::write(descriptor, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(descriptor);
  std::optional<std::string> edited;
  if (written && runEditor(path)) {
    std::ifstream file(path, std::ios::binary);
    edited = std::string(std::istreambuf_iterator<char>(file), {});
  }
  std::filesystem::remove(path);
  return edited;
}

}  // namespace velmora::cli
