// activity-appender FILE COUNT TAG: appends COUNT activity entries (step ids TAG-0, TAG-1, ...)
// to the log in the preferences FILE through one store kept open throughout, as a window or a
// velmora-cli run beside another one does.
#include <string>

#include "base/file_preference_store.hpp"
#include "core/execution/activity_log.hpp"

int main(int argc, char** argv) {
  using namespace velmora;
  if (argc != 4) return 2;
  FilePreferenceStore store(argv[1]);
  ActivityLog log(store);
  const int count = std::stoi(argv[2]);
  for (int i = 0; i < count; ++i) {
    log.append({.occurredAt = "2026-12-15T09:30:00.000Z",
                .stepId = std::string(argv[3]) + "-" + std::to_string(i),
                .action = "archive_emails",
                .provider = "gmail",
                .emailSubjects = {"Hello"},
                .succeededCount = 1},
               "me@example.com");
  }
  return 0;
}
