/*
 * Builds the chat controller over a new demo mailbox and an Ollama client on a curl HTTP client,
 * taking the address, model, thinking level, time zone and same-turn setting from the options.
 */
#include "cli/chat_app.hpp"

#include "ai/ollama_client.hpp"
#include "mail/demo_mailbox.hpp"
#include "net/curl_http_client.hpp"

namespace velmora::cli {

std::unique_ptr<AssistantController> makeChatController(const ChatOptions& options) {
  ai::OllamaOptions ollama;
  ollama.baseUrl = options.ollamaUrl;
  ollama.model = options.model;
  // The reasoning setting is derived from both the model name and the thinking level, not from the
  // level alone.
  ollama.thinking = ai::ollamaReasoningEffort(options.model, options.thinking);
  // One clock is shared by the demo mailbox and the controller so their dates agree;
  // controller.clock keeps it alive for the mailbox's reference.
  auto clock = std::make_shared<time::SystemClock>();
  AssistantControllerOptions controller;
  controller.llm = std::make_shared<ai::OllamaClient>(std::make_shared<net::CurlHttpClient>(),
                                                      std::move(ollama));
  controller.mailProvider = std::make_shared<DemoMailbox>(*clock);
  controller.timeZone = options.timeZone;
  controller.allowSameTurnDraftAndSend = options.allowSameTurnDraftAndSend;
  controller.warmUpModel = true;
  controller.clock = clock;
  return std::make_unique<AssistantController>(std::move(controller));
}

}  // namespace velmora::cli
