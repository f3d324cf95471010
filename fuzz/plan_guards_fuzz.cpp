// A request and the model's answers to it, through the whole planner: the wording guards,
// validation, the checks against the wording and the repair loop. Input: the request, then
// "%%" lines before the first and the second answer. planRequest never throws, and a rejected
// plan always says why.
#include <algorithm>
#include <cstdlib>

#include "ai/model_call.hpp"
#include "core/planning/planner.hpp"
#include "core/planning/position_reference.hpp"
#include "core/planning/validate_plan.hpp"
#include "fuzz/fuzz_input.hpp"
#include "tests/core/planning/planner_test_support.hpp"

namespace {

// Answers each call with the next scripted reply, the last one again when they run out.
class ScriptedModel final : public velmora::ai::LlmClient {
 public:
  explicit ScriptedModel(std::vector<std::string_view> replies) : replies_(std::move(replies)) {}

  std::string providerName() const override { return "ollama"; }
  std::string dataDestination() const override { return "user-own-server"; }
  velmora::Json generateStructured(const velmora::ai::StructuredRequest&) override {
    const std::string_view reply = replies_[std::min(calls_++, replies_.size() - 1)];
    velmora::Json parsed = velmora::Json::parse(reply, nullptr, false);
    if (parsed.is_discarded()) {
      throw velmora::ai::ModelCallError(velmora::ai::ModelCallError::Cause::UnreadableReply,
                                        "The AI server's reply could not be read.");
    }
    return parsed;
  }
  velmora::ai::ConnectionStatus testConnection() override { return {true, ""}; }

 private:
  std::vector<std::string_view> replies_;
  std::size_t calls_ = 0;
};

void require(bool condition) {
  if (!condition) std::abort();
}

void plan(std::string_view request, const std::vector<std::string_view>& replies,
          const velmora::PlannerContext& context) {
  ScriptedModel model(replies);
  velmora::planRequest(request, model, context);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmora;
  const std::vector<std::string_view> parts = fuzz::splitParts(fuzz::bytesOf(data, size), 3);
  const std::string_view request = parts[0];
  std::vector<std::string_view> replies{parts[1]};
  if (!parts[2].empty()) replies.push_back(parts[2]);

  plan(request, replies, testing_support::emptyContext());
  plan(request, replies, testing_support::richContext());

  // The pieces on their own, as the executor and the session use them.
  parsePositionReference(request, 5);
  parsePositionReference(request, std::nullopt);
  const Json candidate = Json::parse(parts[1], nullptr, false);
  if (!candidate.is_discarded()) {
    const PlanValidationResult result =
        validatePlan(candidate, {.priorEmailProducingStepIds = {"t1-s1", "t3-s1"},
                                 .priorDraftProducingStepIds = {"t3-s2"}});
    require(result.ok || !result.errors.empty());
  }
  return 0;
}
