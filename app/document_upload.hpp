#pragma once

#include <string>
#include <vector>

#include "base/json.hpp"
#include "core/conversation/assistant_controller.hpp"

namespace velmora::app {

// The files of an add_documents command, {"files": [{"name", "dataBase64"}]}, decoded. Throws
// args::ArgumentError naming the file that is malformed or larger than 50 MB.
std::vector<UploadedFile> decodeUploads(const Json& arguments);

// Standard base64 with padding; nothing for text that is not.
std::optional<std::string> decodeBase64(std::string_view text);

}  // namespace velmora::app
