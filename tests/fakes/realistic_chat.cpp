/*
 * Plays a chat model server for the Ollama and OpenAI-compatible APIs with believable timing.
 * answer parses the request, fits its prompt to a context window and claims a scripted reply;
 * serve then waits its turn at slot_ and runs load, read and write in that order, each a wait on
 * the connection scaled by clock_, stopping as soon as the client leaves. Every request, answered,
 * refused or cancelled, ends as one ServedChat in served_, guarded by a mutex because connection
 * threads record concurrently.
 */
#include "tests/fakes/realistic_chat.hpp"

#include "base/utf8.hpp"

#include <algorithm>
#include <utility>
#include <variant>

#include "tests/fakes/raw_reply.hpp"

namespace velmora::fakes {
namespace {

using Clock = std::chrono::steady_clock;

double milliseconds(std::chrono::duration<double> span) {
  return span.count() * 1000;
}

std::string joined(const std::vector<std::string>& pieces) {
  std::string text;
  for (const std::string& piece : pieces) text += piece;
  return text;
}

HttpHeaders streamHeaders(ChatApi api) {
  if (api == ChatApi::ollama) return {{"Content-Type", "application/x-ndjson"}};
  return {{"Content-Type", "text/event-stream"}, {"Cache-Control", "no-cache"}};
}

}  // namespace

struct RealisticChat::Job {
  ChatApi api;
  ChatCall call;
  PromptWindow window;
  int contextTokens = 0;
  std::string content;
  std::string thinking;
  bool closeMidReply = false;
  bool stallMidReply = false;
  AnswerPlan plan;
  ChatCounts counts;
  ServedChat record;
  Clock::time_point arrived;

  // The client is gone: the request ends here.
  bool cancel() {
    record.cancelled = true;
    return false;
  }
};

// Absent numCtx or numPredict become JSON null.
Json toJson(const ServedChat& served) {
  return {{"path", served.path},
          {"status", served.status},
          {"streamed", served.streamed},
          {"numCtx", served.numCtx ? Json(*served.numCtx) : Json()},
          {"numPredict", served.numPredict ? Json(*served.numPredict) : Json()},
          {"userText", served.userText},
          {"promptTokens", served.promptTokens},
          {"windowTokens", served.windowTokens},
          {"cachedTokens", served.cachedTokens},
          {"readTokens", served.readTokens},
          {"reloaded", served.reloaded},
          {"answerTokens", served.answerTokens},
          {"doneReason", served.doneReason},
          {"cut", served.cut},
          {"cancelled", served.cancelled},
          {"simulatedMilliseconds", served.simulatedMilliseconds},
          {"realMilliseconds", served.realMilliseconds},
          {"waitedMilliseconds", served.waitedMilliseconds}};
}

RealisticChat::RealisticChat(RealisticOptions options, ReplySource& replies)
    : options_(options), replies_(replies), clock_(options.timeScale) {}

bool RealisticChat::answer(HttpConnection& connection, const HttpRequest& request, ChatApi api) {
  Job job{.api = api, .arrived = Clock::now()};
  job.record.path = request.path;
  ReceivedRequest received =
      receivedRequest(request.method, request.path, request.body, request.header("Authorization"));
  auto call = readChatCall(received.json, api);
  if (const auto* error = std::get_if<std::string>(&call)) {
    // Recorded without claiming, so a malformed request uses up no scripted reply.
    replies_.recordRequest(std::move(received), false);
    return reject(connection, job.record, 400, chatError(api, *error));
  }
  job.call = std::move(std::get<ChatCall>(call));
  job.contextTokens = contextFor(job.call, api);
  job.window = fitToWindow(renderPrompt(job.call.messages), job.contextTokens);
  job.record.numCtx = job.call.numCtx;
  job.record.numPredict = job.call.maxTokens;
  job.record.userText = std::string(utf8::firstCodePoints(lastUserMessage(received.json), 80));
  job.record.promptTokens = job.window.promptTokens;
  // llama.cpp's server refuses a prompt longer than its context instead of cutting it.
  if (api == ChatApi::openAi && job.window.cut) {
    replies_.recordRequest(std::move(received), false);
    return reject(connection, job.record, 400,
                  openAiContextExceeded(job.window.promptTokens, job.contextTokens));
  }
  job.record.windowTokens = job.window.windowTokens;
  job.record.cut = job.window.cut;
  // A model that lost the start of its instructions answers with an empty object.
  const auto reply = replies_.recordRequest(std::move(received), !job.window.cut);
  if (job.window.cut) {
    job.content = "{}";
  } else if (!reply) {
    return reject(connection, job.record, 500,
                  Json{{"error", "the fake model server has no scripted reply left"}});
  } else if (reply->rawBody || reply->status != 200) {
    job.record.status = reply->status;
    record(job.record);
    return sendRawReply(connection, *reply,
                        reply->rawBody.value_or(scriptedChatBody(*reply, api, job.call.model)));
  } else {
    job.content = reply->content ? contentText(*reply->content) : "";
    job.thinking = reply->thinking.value_or("");
    job.closeMidReply = reply->closeMidReply;
    job.stallMidReply = reply->stallMidReply;
  }
  return serve(connection, job);
}

bool RealisticChat::serve(HttpConnection& connection, Job& job) {
  ServingSlot::Place place(slot_);
  // waitTurn gets stillWanted to check the client while queued; when it yields false the request
  // is only recorded as cancelled.
  const bool holdsSlot = place.waitTurn([&connection] { return connection.stillWanted(); });
  const auto started = Clock::now();
  job.record.waitedMilliseconds = milliseconds(started - job.arrived);
  // Short-circuits, so a cancelled load skips read and write.
  const bool keepConnection =
      holdsSlot ? load(connection, job) && read(connection, job) && write(connection, job)
                : job.cancel();
  if (holdsSlot) model_.keepFor(clock_.now(), job.call.keepAlive);
  job.record.realMilliseconds = milliseconds(Clock::now() - started);
  // Example: load 2000 ms, read 3 s and write 1.5 s give 6500 simulated ms, while realMilliseconds
  // holds the scaled wall time.
  job.record.simulatedMilliseconds =
      milliseconds(job.counts.load + job.counts.read + job.counts.write);
  job.record.answerTokens = job.counts.answerTokens;
  record(job.record);
  return keepConnection;
}

bool RealisticChat::load(HttpConnection& connection, Job& job) {
  if (!model_.needsLoad(job.contextTokens, clock_.now())) return true;
  model_.unload();
  job.record.reloaded = true;
  const SimulatedTime loadTime = std::chrono::milliseconds(options_.loadMilliseconds);
  const auto start = Clock::now();
  // The simulated load time becomes a real deadline through clock_.realAfter; on a hang-up only
  // the simulated time spent counts and the model stays unloaded.
  if (!connection.waitUntil(clock_.realAfter(start, loadTime))) {
    job.counts.load = clock_.simulated(Clock::now() - start);
    return job.cancel();
  }
  job.counts.load = loadTime;
  model_.load(job.contextTokens);
  return true;
}

bool RealisticChat::read(HttpConnection& connection, Job& job) {
  const int cached = model_.cachedTokens(job.window);
  const int unread = job.window.windowTokens - cached;
  const double speed = options_.readTokensPerSecond;
  const auto start = Clock::now();
  const bool finished =
      connection.waitUntil(clock_.realAfter(start, SimulatedTime(unread / speed)));
  // Example: 300 unread tokens at 100 per second wait 3 simulated seconds; a hang-up after 1.2 s
  // counts 120, never more than unread. The remembered prefix is (cached + read) times
  // kBytesPerToken bytes, capped at the text's length.
  const int read =
      finished ? unread
               : std::min(unread,
                          static_cast<int>(clock_.simulated(Clock::now() - start).count() * speed));
  // What was read stays cached, as far as it got.
  model_.remember(job.window.text.substr(
      0, std::min(job.window.text.size(), (cached + read) * kBytesPerToken)));
  job.counts.promptTokens = job.window.windowTokens;
  job.counts.cachedTokens = job.record.cachedTokens = cached;
  job.counts.read = SimulatedTime(read / speed);
  job.record.readTokens = read;
  return finished || job.cancel();
}

bool RealisticChat::write(HttpConnection& connection, Job& job) {
  job.plan = planAnswer(job.thinking, job.content, job.call.maxTokens);
  // ignoreStream answers a streaming request with one whole body.
  job.record.streamed = job.call.stream && !options_.ignoreStream;
  return job.record.streamed ? stream(connection, job) : writeWhole(connection, job);
}

bool RealisticChat::stream(HttpConnection& connection, Job& job) {
  std::vector<std::pair<const std::string*, bool>> pieces;  // the text, whether it is thinking
  for (const std::string& piece : job.plan.thinking) pieces.emplace_back(&piece, true);
  for (const std::string& piece : job.plan.content) pieces.emplace_back(&piece, false);
  const bool breaksOff = job.closeMidReply || job.stallMidReply;
  // Example: 7 pieces with a scripted break send the first 3.
  const std::size_t sending = breaksOff ? pieces.size() / 2 : pieces.size();
  const double speed = options_.writeTokensPerSecond;
  // Nothing, not even the head, leaves before the first token.
  std::string pending = connection.head(200, streamHeaders(job.api), std::nullopt);
  const auto start = Clock::now();
  for (std::size_t i = 0; i < sending; ++i) {
    // Deadlines count from start, so piece i is due at (i + 1) / speed simulated seconds however
    // long earlier writes took; at 20 tokens per second the third is due at 0.15 s.
    if (!connection.waitUntil(clock_.realAfter(start, SimulatedTime((i + 1) / speed)))) {
      return job.cancel();
    }
    const auto& [piece, thinking] = pieces[i];
    pending += chunk(job.api == ChatApi::ollama
                         ? ollamaPieceLine(job.call.model, *piece, thinking)
                         : openAiPieceEvent(job.call.model, *piece, thinking, i == 0));
    job.counts.answerTokens = static_cast<int>(i + 1);
    job.counts.write = SimulatedTime((i + 1) / speed);
    if (!connection.write(pending)) return job.cancel();
    pending.clear();
  }
  if (breaksOff) {
    // A stalled reply ends when the client gives up waiting.
    breakOff(connection, pending, job.stallMidReply);
    // A close returns false without marking cancellation: the server ended it, not the client.
    return job.stallMidReply ? job.cancel() : false;
  }
  job.counts.doneReason = job.record.doneReason = job.plan.doneReason;
  if (job.api == ChatApi::ollama) {
    // Ollama's last line carries no text, only counts and the done reason.
    pending += chunk(ollamaFinal(job.call.model, "", "", job.counts).dump() + "\n");
  } else {
    pending += chunk(openAiFinishEvent(job.call.model, job.plan.doneReason));
    if (job.call.includeUsage) pending += chunk(openAiUsageEvent(job.call.model, job.counts));
    pending += chunk(kOpenAiDoneEvent);
  }
  // All closing pieces and the chunked terminator leave in one write.
  return connection.write(pending + std::string(kLastChunk)) || job.cancel();
}

// Silent until the whole answer is written, as a server asked not to stream is.
bool RealisticChat::writeWhole(HttpConnection& connection, Job& job) {
  const double speed = options_.writeTokensPerSecond;
  const int tokens = job.plan.tokens();
  const auto start = Clock::now();
  if (!connection.waitUntil(clock_.realAfter(start, SimulatedTime(tokens / speed)))) {
    // A hang-up during the silent wait counts only the tokens the elapsed time would have
    // produced, at most the whole answer.
    job.counts.answerTokens =
        std::min(tokens, static_cast<int>(clock_.simulated(Clock::now() - start).count() * speed));
    job.counts.write = SimulatedTime(job.counts.answerTokens / speed);
    return job.cancel();
  }
  job.counts.answerTokens = tokens;
  job.counts.write = SimulatedTime(tokens / speed);
  job.counts.doneReason = job.plan.doneReason;
  const std::string content = joined(job.plan.content);
  const std::string thinking = joined(job.plan.thinking);
  const std::string body =
      (job.api == ChatApi::ollama ? ollamaFinal(job.call.model, content, thinking, job.counts)
                                  : openAiCompletion(job.call.model, content, thinking, job.counts))
          .dump();
  const std::string head =
      connection.head(200, {{"Content-Type", "application/json; charset=utf-8"}}, body.size());
  if (job.closeMidReply || job.stallMidReply) {
    // Half the body bytes under a head declaring the whole length.
    breakOff(connection, head + body.substr(0, body.size() / 2), job.stallMidReply);
    return job.stallMidReply ? job.cancel() : false;
  }
  job.record.doneReason = job.plan.doneReason;
  return connection.write(head + body) || job.cancel();
}

// Sets the status on its own copy of the record; respond's result decides whether the connection
// stays.
bool RealisticChat::reject(HttpConnection& connection, ServedChat served, int status,
                           const Json& body) {
  served.status = status;
  record(std::move(served));
  return connection.respond(status, "application/json; charset=utf-8", body.dump());
}

// Ollama serves the window the request asks for, never more than the model's own; the
// OpenAI-compatible API has no say, so the server's default holds.
int RealisticChat::contextFor(const ChatCall& call, ChatApi api) const {
  // Example: numCtx 8192 on a 4096-token model gives 4096; an OpenAI request always gets
  // defaultContext, capped the same way.
  const int asked = api == ChatApi::ollama ? call.numCtx.value_or(options_.defaultContext)
                                           : options_.defaultContext;
  return std::min(asked, options_.modelContextLength);
}

// Connection threads record concurrently, hence the lock; served returns a copy so callers need
// not hold it.
void RealisticChat::record(ServedChat served) {
  std::lock_guard lock(mutex_);
  served_.push_back(std::move(served));
}

std::vector<ServedChat> RealisticChat::served() const {
  std::lock_guard lock(mutex_);
  return served_;
}

}  // namespace velmora::fakes
