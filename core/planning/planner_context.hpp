#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// What the conversation knows when a request is planned. The session fills these records from
// its memory; the planner only reads them.
namespace velmora {

// An email list remembered from an earlier turn.
struct PreviousResult {
  std::string stepId;  // the list key "t<turn>-<stepId>"
  std::string description;
  std::int64_t count = 0;
  bool notShownYet = false;  // a counted list whose emails were never shown
  std::optional<std::string> pendingDraftInstruction;  // of a reply draft the user discarded
};

// A batch of reply drafts the user reviewed in an earlier turn.
struct PreviousDraftBatch {
  std::string stepId;
  std::string description;
  std::int64_t count = 0;
};

// The emails of a reply draft the user discarded and is still working on.
struct RespondingTo {
  std::string stepId;
  std::string description;  // for example "emails 1, 3"
  std::vector<std::int64_t> positions;
};

// The part of a list the last turn summarized.
struct JustSummarized {
  std::string stepId;
  std::string description;
};

// The question asked last turn; the next message answers it.
struct PendingClarification {
  std::string originalRequest;
  std::string question;
};

struct PlannerContext {
  std::string nowIso;                                          // ISO 8601 UTC with milliseconds
  std::optional<std::string> timeZone;                         // IANA name; UTC when absent
  std::optional<std::vector<std::string>> existingLabelNames;  // absent: could not be listed
  std::optional<std::map<std::string, std::int64_t>> existingLabelSizes;  // messages per label
  std::vector<std::string> uploadedDocumentNames;                         // in the order added
  std::vector<PreviousResult> previousResults;                            // oldest first
  std::vector<PreviousDraftBatch> previousDraftBatches;                   // oldest first
  std::vector<std::string> recentUserRequests;  // up to 4 earlier messages, oldest first
  std::optional<RespondingTo> respondingTo;
  std::optional<JustSummarized> justSummarized;
  std::optional<PendingClarification> pendingClarification;
  bool allowSameTurnDraftAndSend = false;
};

// The most recent list whose emails were shown, or null.
const PreviousResult* latestShownList(const PlannerContext& context);
// Every list whose emails were shown, oldest first.
std::vector<const PreviousResult*> shownLists(const PlannerContext& context);
// The known size of a label, or nothing.
std::optional<std::int64_t> labelSize(const PlannerContext& context, const std::string& label);

}  // namespace velmora
