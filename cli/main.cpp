// velmora-cli chat: the assistant in a terminal, for people or (with --jsonl) for scripts.
#include <iostream>
#include <string>
#include <vector>

#include "ai/ollama_client.hpp"
#include "cli/chat_app.hpp"
#include "cli/chat_options.hpp"
#include "cli/command_table.hpp"
#include "cli/human_front_end.hpp"
#include "cli/jsonl_front_end.hpp"
#include "cli/option_defaults.hpp"

namespace {

int runChat(const velmora::cli::ChatOptions& options) {
  using namespace velmora::cli;
  if (velmora::ai::isInsecureRemoteUrl(options.ollamaUrl)) {
    std::cerr << "Note: " << options.ollamaUrl
              << " is plain http to another machine; email text would travel unencrypted.\n";
  }
  const auto controller = makeChatController(options);
  const CommandTable commands(*controller);
  controller->initialize();
  if (options.jsonl) {
    JsonlFrontEnd(*controller, commands, std::cout).run(std::cin);
  } else {
    HumanFrontEnd(*controller, commands, std::cin, std::cout, options.timeZone).run();
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velmora::cli;
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args.front() != "chat") {
    std::cerr << chatUsage();
    return 2;
  }
  const ParsedChatOptions parsed =
      parseChatOptions({args.begin() + 1, args.end()}, readOptionDefaults());
  if (parsed.helpRequested) {
    std::cout << chatUsage();
    return 0;
  }
  if (!parsed.options) {
    std::cerr << "velmora-cli: " << parsed.error << "\n" << chatUsage();
    return 2;
  }
  try {
    return runChat(*parsed.options);
  } catch (const std::exception& error) {
    std::cerr << "velmora-cli: " << error.what() << "\n";
    return 1;
  }
}
