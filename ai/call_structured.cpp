/*
 * Runs a schema-constrained model call in a bounded retry loop: each invalid reply and a summary
 * of its schema problems are appended to the conversation, so the next attempt can correct itself.
 */
#include "ai/call_structured.hpp"

#include "base/error.hpp"

namespace velmora::ai {
namespace {

std::string summarize(const std::vector<schema::Problem>& problems) {
  std::string summary;
  for (const schema::Problem& problem : problems) {
    if (!summary.empty()) summary += "; ";
    summary += schema::describe(problem, "output");
  }
  return summary;
}

}  // namespace

Json callStructured(LlmClient& llm, std::vector<ChatMessage> messages, const schema::Schema& schema,
                    int attempts) {
  StructuredRequest request{std::move(messages), schema::toJsonSchemaDocument(schema)};
  std::string summary;
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    const Json reply = llm.generateStructured(request);
    schema::CheckResult checked = schema::check(schema, reply);
    if (checked.ok()) return std::move(checked.value);
    summary = summarize(checked.problems);
    // Appending to the request's own messages means each retry sees every earlier bad reply and
    // its complaint, not only the last one.
    request.messages.push_back({"assistant", reply.dump()});
    request.messages.push_back(
        {"user", "That output was invalid (" + summary + "). Return corrected JSON only."});
  }
  throw Error("The AI did not return valid output: " + summary);
}

}  // namespace velmora::ai
