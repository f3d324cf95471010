/*
 * Implements the placeholder client, whose generation always throws its stored reason as an Error.
 */
#include "ai/unconfigured_client.hpp"

#include "base/error.hpp"

namespace velmora::ai {

UnconfiguredClient::UnconfiguredClient(std::string reason, std::string dataDestination)
    : reason_(std::move(reason)), dataDestination_(std::move(dataDestination)) {}

Json UnconfiguredClient::generateStructured(const StructuredRequest&) {
  throw Error(reason_);
}

}  // namespace velmora::ai
