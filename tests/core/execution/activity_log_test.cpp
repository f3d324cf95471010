#include "core/execution/activity_log.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/file_preference_store.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;

class ActivityLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory =
        fs::temp_directory_path() /
        ("velmora-activity-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(directory);
    fs::create_directories(directory);
  }
  void TearDown() override { fs::remove_all(directory); }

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
    for (int i = 0; i < 1000; ++i) {
      ActivityEntry stored = entry("s" + std::to_string(i));
      stored.mailbox = "me@example.com";
      full.push_back(stored);
    }
    store.set(ActivityLog::kStorageKey, full.dump());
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

TEST_F(ActivityLogTest, DamagedStoredValuesReadAsAnEmptyOrFilteredLog) {
  FilePreferenceStore store(directory / "preferences.json");
  ActivityLog log(store);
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
  ASSERT_EQ(pclose(pipe), 0);
  const Json rows = Json::parse(output);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1], (Json{"2026-12-15T09:30:00.000Z", "me@example.com", "Archived", "1", "2",
                           "'=SUM(A1:A2) | Quotes \"here\", and, commas | Line\nbreak | -minus",
                           "Empty label \"Clients, 2026\""}));
}

}  // namespace
}  // namespace velmora
