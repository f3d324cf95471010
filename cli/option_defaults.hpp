#pragma once

#include <optional>
#include <string>

#include "base/preference_store.hpp"
#include "cli/cli_options.hpp"

namespace velmora::cli {

// The Ollama address saved by the desktop program's settings, when there is one.
std::optional<std::string> storedOllamaUrl(const PreferenceStore& store);

// Ollama's own OLLAMA_HOST convention: "host", "host:port" or a full URL; the scheme defaults
// to http and the port to 11434.
std::string ollamaUrlFromHost(const std::string& host);

// The operating system's zone as an IANA name ("UTC" when it cannot be told).
std::string systemTimeZone();

bool isKnownTimeZone(const std::string& name);

// Reads the stored settings, OLLAMA_HOST and the system zone.
OptionDefaults readOptionDefaults();

}  // namespace velmora::cli
