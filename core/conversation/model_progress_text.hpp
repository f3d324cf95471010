#pragma once

#include <chrono>
#include <string>

#include "ai/llm_client.hpp"

namespace velmora {

// The working line's second part while a model call runs: "Your AI is reading the request
// (14 s)", "Your AI is thinking (9 s)", "Your AI is writing the answer (57 tokens)".
std::string modelProgressText(const ai::ModelProgress& progress, std::chrono::seconds inStage);

}  // namespace velmora
