/*
 * Builds the JSON schemas the model must answer in. Each schema is built on the first call into a
 * function-local static and returned by reference after that. reply and newEmail share one member
 * list, and newEmail adds a required subject.
 */
#include "intelligence/reply_forms.hpp"

namespace velmora::reply_forms {
namespace s = schema;

namespace {

// missingInformation and discrepancyNote may be absent or null. replyBody, usedDocumentPassages
// and containsInstructionsToAssistant are required.
std::vector<s::Member> replyMembers() {
  return {
      {"replyBody", s::string()},
      {"usedDocumentPassages",
       s::array(s::object({{"documentName", s::string()}, {"quote", s::string()}}))},
      {"missingInformation", s::string().nullable().optional()},
      {"discrepancyNote", s::string().nullable().optional()},
      {"containsInstructionsToAssistant", s::boolean()},
  };
}

}  // namespace

const s::Schema& summaryBatch() {
  // Each per-email entry carries the emailId the model was given, so answers can be matched back
  // to emails by id. actionNeeded may be null or absent.
  static const s::Schema form = s::object({
      {"overallSummary", s::string()},
      {"emails", s::array(s::object({
                     {"emailId", s::string()},
                     {"summary", s::string()},
                     {"actionNeeded", s::string().nullable().optional()},
                     {"containsInstructionsToAssistant", s::boolean()},
                 }))},
  });
  return form;
}

const s::Schema& classificationBatch() {
  // The model returns only the ids that match, as plain strings.
  static const s::Schema form = s::object({{"matchingEmailIds", s::array(s::string())}});
  return form;
}

const s::Schema& reply() {
  static const s::Schema form = s::object(replyMembers());
  return form;
}

const s::Schema& newEmail() {
  // The lambda copies the shared reply members and appends subject as a required, non-nullable
  // string.
  static const s::Schema form = [] {
    std::vector<s::Member> members = replyMembers();
    members.push_back({"subject", s::string()});
    return s::object(std::move(members));
  }();
  return form;
}

const s::Schema& instructionSplit() {
  // Each entry pairs an emailId with the instruction meant for that email.
  static const s::Schema form = s::object({
      {"instructions",
       s::array(s::object({{"emailId", s::string()}, {"instruction", s::string()}}))},
  });
  return form;
}

}  // namespace velmora::reply_forms
