/*
 * Reads the fake model server's speeds and limits from a script's JSON. A "cpu" or "gpu" preset is
 * picked first, and each other member then overrides one field. The result is range-checked before
 * it is returned. Numeric members are found by name in a table of setters, so a newly settable
 * number needs one entry there; ignoreStream is handled on its own because it is a boolean. Any
 * unknown key, wrong type, bad preset or out-of-range value throws std::invalid_argument naming
 * the member.
 */
#include "tests/fakes/realistic_options.hpp"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>

namespace velmora::fakes {
namespace {

// Clamps to ±1e9 before the cast so the result always fits in an int; the cast then truncates
// toward zero, so 2500.9 becomes 2500 and 5e12 becomes 1000000000.
int wholeNumber(double value) {
  return static_cast<int>(std::clamp(value, -1e9, 1e9));
}

using NumberSetter = void (*)(RealisticOptions&, double);

// The numeric members a script may set.
const std::pair<const char*, NumberSetter> kNumbers[] = {
    {"readTokensPerSecond", [](RealisticOptions& o, double v) { o.readTokensPerSecond = v; }},
    {"writeTokensPerSecond", [](RealisticOptions& o, double v) { o.writeTokensPerSecond = v; }},
    {"defaultContext", [](RealisticOptions& o, double v) { o.defaultContext = wholeNumber(v); }},
    {"modelContextLength",
     [](RealisticOptions& o, double v) { o.modelContextLength = wholeNumber(v); }},
    {"loadMilliseconds",
     [](RealisticOptions& o, double v) { o.loadMilliseconds = wholeNumber(v); }},
    {"timeScale", [](RealisticOptions& o, double v) { o.timeScale = v; }},
};

void requireInRange(bool holds, const std::string& what) {
  if (!holds) throw std::invalid_argument("The realistic option \"" + what + "\" is out of range.");
}

}  // namespace

RealisticOptions RealisticOptions::cpu() {
  // Designated initializers leave defaultContext, modelContextLength, timeScale and ignoreStream
  // at the struct's defaults; only the two speeds and the load time change.
  return {.readTokensPerSecond = 25, .writeTokensPerSecond = 8, .loadMilliseconds = 10000};
}

RealisticOptions RealisticOptions::gpu() {
  // These are the member defaults, so gpu() equals a default-constructed RealisticOptions.
  return {.readTokensPerSecond = 1500, .writeTokensPerSecond = 60, .loadMilliseconds = 2000};
}

void checkRealisticOptions(const RealisticOptions& options) {
  requireInRange(options.readTokensPerSecond > 0, "readTokensPerSecond");
  requireInRange(options.writeTokensPerSecond > 0, "writeTokensPerSecond");
  requireInRange(options.defaultContext > 0, "defaultContext");
  requireInRange(options.modelContextLength > 0, "modelContextLength");
  // Zero is allowed here and means no load wait; every other number must be strictly positive, and
  // timeScale must be because each wait is divided by it.
  requireInRange(options.loadMilliseconds >= 0, "loadMilliseconds");
  requireInRange(options.timeScale > 0, "timeScale");
}

RealisticOptions realisticOptionsFromJson(const Json& options) {
  if (!options.is_object()) throw std::invalid_argument("The realistic options must be an object.");
  // A missing preset means "gpu"; a non-string preset such as 5 fails both comparisons and is
  // quoted in the error through dump().
  const Json preset = options.contains("preset") ? options["preset"] : Json("gpu");
  if (preset != "cpu" && preset != "gpu") {
    throw std::invalid_argument("The realistic preset " + preset.dump() + " is not cpu or gpu.");
  }
  // The preset is applied before the loop, so members override it wherever "preset" appears in the
  // object.
  RealisticOptions read = preset == "cpu" ? RealisticOptions::cpu() : RealisticOptions::gpu();
  for (const auto& [key, value] : options.items()) {
    if (key == "preset") continue;
    if (key == "ignoreStream") {
      if (!value.is_boolean()) {
        throw std::invalid_argument("The realistic option \"ignoreStream\" must be true or false.");
      }
      read.ignoreStream = value.get<bool>();
      continue;
    }
    const auto* number = std::find_if(std::begin(kNumbers), std::end(kNumbers),
                                      [&key](const auto& entry) { return key == entry.first; });
    if (number == std::end(kNumbers)) {
      throw std::invalid_argument("The realistic option \"" + key + "\" is not known.");
    }
    if (!value.is_number()) {
      throw std::invalid_argument("The realistic option \"" + key + "\" must be a number.");
    }
    // Integers and fractions are both read as double; the integer fields then pass through
    // wholeNumber.
    number->second(read, value.get<double>());
  }
  // Checked only after every override, so {"preset": "cpu", "timeScale": 0} throws for timeScale.
  checkRealisticOptions(read);
  return read;
}

std::optional<RealisticOptions> realisticOptionsFromScript(const Json& script) {
  // A missing "realistic" member or a non-object script gives nullopt, but a present, invalid
  // member still throws.
  if (!script.is_object() || !script.contains("realistic")) return std::nullopt;
  return realisticOptionsFromJson(script["realistic"]);
}

}  // namespace velmora::fakes
