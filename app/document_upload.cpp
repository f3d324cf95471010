/*
 * Decodes the files of an add_documents command. Each entry's name and base64 text are checked,
 * the size is bounded before decoding, and OpenSSL decodes the bytes.
 */
#include "app/document_upload.hpp"

#include <openssl/evp.h>

#include <fmt/format.h>

#include "app/app_commands.hpp"
#include "app/command_args.hpp"

namespace velmora::app {

std::optional<std::string> decodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  // Every 4 characters give at most 3 bytes, so 8 characters reserve 6.
  std::string bytes(text.size() / 4 * 3, '\0');
  // EVP_DecodeBlock takes an int length; the upload cap keeps texts far below it.
  const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                      reinterpret_cast<const unsigned char*>(text.data()),
                                      static_cast<int>(text.size()));
  if (written < 0) return std::nullopt;
  // It decodes padding as zero bytes; they are not part of the data.
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  // For 8 characters ending in "==", the call reports 6 bytes and the two padding bytes are
  // dropped, leaving 4.
  bytes.resize(static_cast<std::size_t>(written) - padding);
  return bytes;
}

std::vector<UploadedFile> decodeUploads(const Json& arguments) {
  const auto files = arguments.find("files");
  if (files == arguments.end()) throw args::ArgumentError("files is missing");
  if (!files->is_array()) throw args::ArgumentError("files must be a list of files");
  std::vector<UploadedFile> uploads;
  for (const Json& file : *files) {
    if (!file.is_object()) throw args::ArgumentError("each file must be an object");
    std::string name = args::string(file, "name");
    if (name.empty()) throw args::ArgumentError("a file has no name");
    const std::string data = args::string(file, "dataBase64");
    // Estimating from the text length rejects an oversized upload before it is decoded. The + 2
    // allows for the up to two padding bytes that the estimate counts.
    if (data.size() / 4 * 3 > kMaxDocumentBytes + 2) {
      throw args::ArgumentError(fmt::format("could not read {}: it is larger than 50 MB", name));
    }
    std::optional<std::string> bytes = decodeBase64(data);
    if (!bytes) throw args::ArgumentError(fmt::format("could not read {}: it is not base64", name));
    uploads.push_back({std::move(name), std::move(*bytes)});
  }
  return uploads;
}

}  // namespace velmora::app
