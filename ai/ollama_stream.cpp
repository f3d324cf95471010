/*
 * Assembles one Ollama chat answer from its body as it arrives. LineSplitter cuts the pieces into
 * lines, each line is parsed as a JSON object and merged into reply_ by readChunk, and progress is
 * told for each thinking or content piece. The first line that is not a JSON object sets
 * unreadable_; later lines are then ignored, and finish tries the whole body as one object.
 */
#include "ai/ollama_stream.hpp"

#include "ai/model_json.hpp"
#include "base/text.hpp"

namespace velmora::ai {
namespace {

std::optional<long long> countOf(const Json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_number_integer()) return std::nullopt;
  return found->get<long long>();
}

bool isTrue(const Json& object, const char* name) {
  const auto found = object.find(name);
  return found != object.end() && found->is_boolean() && found->get<bool>();
}

}  // namespace

void OllamaStreamReader::restart() {
  lines_ = {};
  reply_ = {};
  unreadable_ = false;
  // The Reading stage with a count of zero marks the start of an attempt.
  tell(ModelProgress::Stage::Reading, 0);
}

void OllamaStreamReader::feed(std::string_view piece) {
  lines_.feed(piece, [this](std::string_view line) { readLine(line); });
}

std::optional<OllamaReply> OllamaStreamReader::finish(const std::string& body) {
  // The last line may lack a line break, so it is read only here.
  readLine(lines_.takeRest());
  if (!unreadable_) return reply_;
  // One JSON object spread over several lines.
  const Json whole = parseReplyObject(body);
  if (whole.is_discarded()) return std::nullopt;
  // Chunks read before the unreadable line are dropped so that they are not counted twice.
  reply_ = {};
  readChunk(whole);
  return reply_;
}

void OllamaStreamReader::readLine(std::string_view line) {
  line = text::trim(line);
  if (line.empty() || unreadable_) return;
  const Json chunk = parseReplyObject(line);
  if (chunk.is_discarded()) {
    unreadable_ = true;
    return;
  }
  readChunk(chunk);
}

void OllamaStreamReader::readChunk(const Json& chunk) {
  if (chunk.contains("error")) {
    const Json& error = chunk["error"];
    reply_.error = error.is_string() ? error.get<std::string>() : error.dump();
  }
  if (const auto message = chunk.find("message"); message != chunk.end() && message->is_object()) {
    if (const std::string thinking = textMember(*message, "thinking"); !thinking.empty()) {
      // The count told is the running number of pieces of that stage.
      tell(ModelProgress::Stage::Thinking, ++reply_.thinkingPieces);
    }
    if (const std::string content = textMember(*message, "content"); !content.empty()) {
      reply_.content += content;
      tell(ModelProgress::Stage::Writing, ++reply_.contentPieces);
    }
  }
  if (isTrue(chunk, "done")) {
    if (const std::string reason = textMember(chunk, "done_reason"); !reason.empty()) {
      reply_.doneReason = reason;
    }
    // These counts are set only from the done chunk, and a count missing there becomes none.
    reply_.promptEvalCount = countOf(chunk, "prompt_eval_count");
    reply_.evalCount = countOf(chunk, "eval_count");
  }
}

void OllamaStreamReader::tell(ModelProgress::Stage stage, int tokens) const {
  if (onProgress_) onProgress_({stage, tokens});
}

}  // namespace velmora::ai
