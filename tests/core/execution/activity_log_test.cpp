/*
 * Tests the activity log kept as one JSON value in a file-backed preference store: the
 * thousand-entry cap, appends from two processes at once, damaged values and files, a leftover
 * temporary file, and CSV export. Multi-process cases start the ACTIVITY_APPENDER helper with
 * posix_spawn, wait for its exit code, then read the file back through a fresh store. Each test
 * works in its own temporary directory named from the run's random seed and the test name, removed
 * before and after the test.
 */
#include "core/execution/activity_log.hpp"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/file_preference_store.hpp"

// Passed to posix_spawn so the helper runs with this test's environment.
extern char** environ;

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Starts activity-appender adding `count` entries tagged `tag` to the log in `file`.
pid_t startAppender(const fs::path& file, int count, const std::string& tag) {
  const std::string countText = std::to_string(count);
  // argv[0] is the helper path and the list must end with nullptr; the const_cast only matches
  // posix_spawn's parameter type.
  const char* argv[] = {ACTIVITY_APPENDER, file.c_str(), countText.c_str(), tag.c_str(), nullptr};
  pid_t pid = 0;
  if (::posix_spawn(&pid, ACTIVITY_APPENDER, nullptr, nullptr, const_cast<char* const*>(argv),
                    environ) != 0) {
    // Returns -1 so exitStatusOf reports -1 and the caller's assertion fails instead of waiting.
    ADD_FAILURE() << "could not start " << ACTIVITY_APPENDER;
    return -1;
  }
  return pid;
}

int exitStatusOf(pid_t pid) {
  int status = 0;
  // Gives -1 for a bad pid, a failed wait or a child ended by a signal; otherwise the exit code,
  // so 0 means the helper finished.
  if (pid <= 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> stepIdsIn(const fs::path& file) {
  FilePreferenceStore store(file);
  std::vector<std::string> ids;
  // A fresh store per call reads whatever the file holds now.
  for (const ActivityEntry& entry : ActivityLog(store).load()) ids.push_back(entry.stepId);
  return ids;
}

// Rounds of the two-writer test: a few here, all 100 in its own ctest entry (labelled long), for
// which a sanitizer build needs minutes.
int writerRounds() {
  const char* rounds = std::getenv("VELMORA_WRITER_ROUNDS");
  // Unset means 2 rounds; a non-numeric value makes atoi return 0, so no rounds run.
  return rounds != nullptr ? std::atoi(rounds) : 2;
}

std::vector<std::string> taggedIds(const std::string& tag, int count) {
  std::vector<std::string> ids;
  // taggedIds("a", 3) gives a-0, a-1, a-2, the same format the helper writes.
  for (int i = 0; i < count; ++i) ids.push_back(tag + "-" + std::to_string(i));
  return ids;
}

class ActivityLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory =
        fs::temp_directory_path() /
        ("velmora-activity-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears anything left under the same name before the test starts.
    fs::remove_all(directory);
    fs::create_directories(directory);
  }
  void TearDown() override { fs::remove_all(directory); }

  // The mailbox is left unset; append supplies it.
  static ActivityEntry entry(std::string stepId, std::vector<std::string> subjects = {"Hello"}) {
    return {.occurredAt = "2026-12-15T09:30:00.000Z",
            .stepId = std::move(stepId),
            .action = "archive_emails",
            .provider = "gmail",
            .emailSubjects = std::move(subjects),
            .succeededCount = 1};
  }

  fs::path directory;
};

TEST_F(ActivityLogTest, KeepsTheNewestThousandEntriesAcrossRestarts) {
  const fs::path file = directory / "preferences.json";
  {
    FilePreferenceStore store(file);
    store.set("tessaly.settings.v1", R"({"provider":"ollama"})");
    Json full = Json::array();
    // Seeds exactly 1000 stored entries s0 to s999; appending s1000 must drop s0, so after
    // reopening the front is s1 and the back s1000.
    for (int i = 0; i < 1000; ++i) {
      ActivityEntry stored = entry("s" + std::to_string(i));
      stored.mailbox = "me@example.com";
      full.push_back(stored);
    }
    store.set(ActivityLog::kStorageKey, full.dump());
    // The inner scope closes the store, so the checks below read the file, not memory.
    ActivityLog(store).append(entry("s1000"), "me@example.com");
  }
  FilePreferenceStore reopened(file);
  const auto entries = ActivityLog(reopened).load();
  ASSERT_EQ(entries.size(), 1000u);
  EXPECT_EQ(entries.front().stepId, "s1");
  EXPECT_EQ(entries.back().stepId, "s1000");
  EXPECT_EQ(entries.back().mailbox, "me@example.com");
  EXPECT_EQ(reopened.get("tessaly.settings.v1"), R"({"provider":"ollama"})");
}

// Two writers at once, each with its own store kept open: every entry of both stays, in each
// writer's order.
TEST_F(ActivityLogTest, TwoProcessesAppendingAtOnceKeepEveryEntry) {
  constexpr int kEach = 60;
  const int rounds = writerRounds();
  for (int round = 0; round < rounds; ++round) {
    // Each round gets its own subdirectory, so rounds never share a log.
    const fs::path file = directory / std::to_string(round) / "preferences.json";
    const pid_t first = startAppender(file, kEach, "a");
    // Both helpers start before either is waited on, so they write concurrently.
    const pid_t second = startAppender(file, kEach, "b");
    ASSERT_EQ(exitStatusOf(first), 0);
    ASSERT_EQ(exitStatusOf(second), 0);
    const std::vector<std::string> ids = stepIdsIn(file);
    // 2 × 60 = 120; an update lost when the two writers interleave would show as fewer.
    ASSERT_EQ(ids.size(), 2u * kEach) << "round " << round;
    for (const std::string tag : {"a", "b"}) {
      std::vector<std::string> own;
      std::copy_if(ids.begin(), ids.end(), std::back_inserter(own),
                   [&tag](const std::string& id) { return id.starts_with(tag + "-"); });
      EXPECT_EQ(own, taggedIds(tag, kEach)) << "round " << round;
    }
  }
}

// The window stays open while velmora-cli adds to the log: the window reads those entries, and
// its own later changes (another key, another entry) keep them.
TEST_F(ActivityLogTest, AStoreKeptOpenKeepsWhatAnotherProcessWrote) {
  const fs::path file = directory / "preferences.json";
  FilePreferenceStore window(file);
  ActivityLog(window).append(entry("w-0"), "me@example.com");
  ASSERT_EQ(exitStatusOf(startAppender(file, 5, "cli")), 0);
  // 1 own entry plus 5 from the helper makes 6, which the open store can only see by reading the
  // file again.
  EXPECT_EQ(ActivityLog(window).load().size(), 6u);
  window.set("tessaly.theme.v1", "dark");
  ActivityLog(window).append(entry("w-1"), "me@example.com");

  std::vector<std::string> expected = {"w-0"};
  for (const std::string& id : taggedIds("cli", 5)) expected.push_back(id);
  expected.push_back("w-1");
  // Expected order is w-0, cli-0 to cli-4, w-1: the later set and append must not write back a
  // stale copy that drops the helper's entries.
  EXPECT_EQ(stepIdsIn(file), expected);
  EXPECT_EQ(FilePreferenceStore(file).get("tessaly.theme.v1"), "dark");
}

TEST_F(ActivityLogTest, DamagedStoredValuesReadAsAnEmptyOrFilteredLog) {
  FilePreferenceStore store(directory / "preferences.json");
  ActivityLog log(store);
  // Text that is not JSON and a lone object both read as empty; in the mixed array of four items,
  // two are kept.
  const std::vector<std::pair<std::string, std::size_t>> cases = {
      {"not json", 0},
      {R"({"occurredAt":"x"})", 0},
      {R"([{"occurredAt":"t","action":"undo","mailbox":"m","emailSubjects":[]},
          {"occurredAt":1,"action":"undo","mailbox":"m","emailSubjects":[]},
          {"occurredAt":"t","action":"undo","mailbox":"m","emailSubjects":["a"],"succeededCount":"x"},
          7])",
       2},
  };
  for (const auto& [stored, count] : cases) {
    store.set(ActivityLog::kStorageKey, stored);
    EXPECT_EQ(log.load().size(), count) << stored;
  }
  // The log now holds 3: the 2 readable entries left by the last case plus the new one.
  log.append(entry("s1"), "me@example.com");  // a corrupt value is replaced by a new log
  EXPECT_EQ(log.load().size(), 3u);
  log.clear();
  EXPECT_TRUE(log.load().empty());
}

TEST_F(ActivityLogTest, ADamagedPreferenceFileIsKeptAsideNotOverwritten) {
  const fs::path file = directory / "preferences.json";
  std::ofstream(file) << "{ this is not json";
  FilePreferenceStore store(file);
  EXPECT_FALSE(store.get("tessaly.settings.v1"));
  // After this read and write, exactly one file prefixed preferences.json.damaged- must hold the
  // original bytes, and the new key must be saved.
  store.set("tessaly.theme.v1", "dark");
  int asideFiles = 0;
  for (const auto& item : fs::directory_iterator(directory)) {
    if (item.path().filename().string().starts_with("preferences.json.damaged-")) {
      std::ifstream aside(item.path());
      std::stringstream text;
      text << aside.rdbuf();
      EXPECT_EQ(text.str(), "{ this is not json");
      ++asideFiles;
    }
  }
  EXPECT_EQ(asideFiles, 1);
  EXPECT_EQ(FilePreferenceStore(file).get("tessaly.theme.v1"), "dark");
}

TEST_F(ActivityLogTest, AWriteCutShortLeavesNoTemporaryFileAfterTheNextStart) {
  const fs::path file = directory / "preferences.json";
  std::ofstream(file) << R"({"tessaly.theme.v1": "dark"})";
  // A truncated temporary file beside a good main file, as an interrupted write leaves behind.
  std::ofstream(directory / "preferences.json.tmp") << R"({"tessaly.theme.v1": "li)";
  const FilePreferenceStore store(file);
  EXPECT_EQ(store.get("tessaly.theme.v1"), "dark");
  EXPECT_FALSE(fs::exists(directory / "preferences.json.tmp"));
}

TEST_F(ActivityLogTest, CsvCellsSurviveAStandardReader) {
  ActivityEntry tricky =
      entry("s1", {"=SUM(A1:A2)", "", "Quotes \"here\", and, commas", "Line\nbreak", "-minus"});
  tricky.note = "Empty label \"Clients, 2026\"";
  tricky.mailbox = "me@example.com";
  tricky.failedCount = 2;
  const std::string csv = activityCsv({tricky});
  EXPECT_TRUE(csv.starts_with("When,Mailbox,Action,Changed,Failed,Emails,Note\r\n"));
  EXPECT_TRUE(csv.ends_with("\r\n"));
  EXPECT_EQ(activityCsv({}), "When,Mailbox,Action,Changed,Failed,Emails,Note\r\n");

  const fs::path csvFile = directory / "log.csv";
  std::ofstream(csvFile, std::ios::binary) << csv;
  // A standard CSV parser reads the file back and prints its rows as JSON.
  const std::string command =
      "python3 -c \"import csv,json,sys; print(json.dumps(list(csv.reader(open(sys.argv[1], "
      "newline='')))))\" " +
      csvFile.string();
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  while (const std::size_t read = fread(buffer, 1, sizeof buffer, pipe))
    output.append(buffer, read);
  // pclose returns 0 only if python3 ran and exited cleanly.
  ASSERT_EQ(pclose(pipe), 0);
  const Json rows = Json::parse(output);
  ASSERT_EQ(rows.size(), 2u);
  // Subjects join with " | " and the empty one is dropped; only the cell starting with "=" gains
  // an apostrophe, so "-minus" mid-cell stays as is; archive_emails shows as "Archived" and the
  // counts as text.
  EXPECT_EQ(rows[1], (Json{"2026-12-15T09:30:00.000Z", "me@example.com", "Archived", "1", "2",
                           "'=SUM(A1:A2) | Quotes \"here\", and, commas | Line\nbreak | -minus",
                           "Empty label \"Clients, 2026\""}));
}

}  // namespace
}  // namespace velmora
