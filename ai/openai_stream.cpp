/*
 * Turns a streamed chat answer into an OpenAiReply. feed() hands raw body pieces to the line
 * splitter, and readLine() gathers each event's "data:" lines. A blank line makes dispatch() parse
 * the gathered data, and readChunk() adds the first choice's text to the reply while reporting
 * progress. finish() flushes a last line or event that had no ending, then says whether any event
 * arrived at all.
 */
#include "ai/openai_stream.hpp"

#include "ai/model_json.hpp"

namespace velmora::ai {

void OpenAiStreamReader::restart() {
  lines_ = {};
  data_.clear();
  // sawEvent_ is reset too. Without that, an attempt whose body holds no events would be read as
  // the previous attempt's stream instead of as one JSON body.
  inEvent_ = sawEvent_ = done_ = false;
  reply_ = {};
  tell(ModelProgress::Stage::Reading, 0);
}

void OpenAiStreamReader::feed(std::string_view piece) {
  lines_.feed(piece, [this](std::string_view line) { readLine(line); });
}

std::optional<OpenAiReply> OpenAiStreamReader::finish() {
  if (const std::string rest = lines_.takeRest(); !rest.empty()) readLine(rest);
  dispatch();
  if (!sawEvent_) return std::nullopt;
  return reply_;
}

void OpenAiStreamReader::readLine(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  if (line.empty()) {
    dispatch();
    return;
  }
  // Only data lines count; a line such as "data:x" and one such as "data: x" both give "x".
  if (!line.starts_with("data:")) return;  // comments, event names, ids
  line.remove_prefix(5);
  if (line.starts_with(' ')) line.remove_prefix(1);
  // The data lines of one event are joined with a newline, following the server-sent events
  // format.
  if (inEvent_) data_ += '\n';
  data_.append(line);
  inEvent_ = true;
  sawEvent_ = true;
}

void OpenAiStreamReader::dispatch() {
  if (!inEvent_) return;
  const std::string data = std::move(data_);
  data_.clear();
  inEvent_ = false;
  // After "[DONE]", later events are still taken out of data_ but are ignored.
  if (done_) return;
  if (data == "[DONE]") {
    done_ = true;
    return;
  }
  const Json chunk = parseReplyObject(data);
  if (chunk.is_discarded()) {
    // Parsing goes on after a bad event, so the reply can keep text that arrived before and after
    // it.
    reply_.unreadable = true;
    return;
  }
  readChunk(chunk);
}

void OpenAiStreamReader::readChunk(const Json& chunk) {
  if (const auto error = chunk.find("error"); error != chunk.end() && !error->is_null()) {
    reply_.error = *error;
    return;
  }
  const auto choices = chunk.find("choices");
  if (choices == chunk.end() || !choices->is_array() || choices->empty() ||
      !(*choices)[0].is_object()) {
    // Only the first choice is read; a chunk without one changes nothing.
    return;  // the closing usage event has no choices
  }
  const Json& choice = (*choices)[0];
  if (const std::string reason = textMember(choice, "finish_reason"); !reason.empty()) {
    reply_.finishReason = reason;
  }
  const auto delta = choice.find("delta");
  if (delta == choice.end() || !delta->is_object()) return;
  // Servers name the reasoning differently.
  const std::string thinking =
      textMember(*delta, "reasoning_content") + textMember(*delta, "reasoning");
  if (!thinking.empty()) tell(ModelProgress::Stage::Thinking, ++reply_.thinkingPieces);
  if (const std::string content = textMember(*delta, "content"); !content.empty()) {
    reply_.content += content;
    tell(ModelProgress::Stage::Writing, ++reply_.contentPieces);
  }
  reply_.refusal += textMember(*delta, "refusal");
}

void OpenAiStreamReader::tell(ModelProgress::Stage stage, int tokens) const {
  if (onProgress_) onProgress_({stage, tokens});
}

}  // namespace velmora::ai
