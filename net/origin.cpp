/*
 * Reduces an address to its origin with libcurl's URL parser, so two addresses can be compared as
 * plain strings. The parsed handle is owned by a unique_ptr whose deleter calls curl_url_cleanup,
 * and each piece read out is copied into a std::string before curl_free releases it.
 */
#include "net/origin.hpp"

#include <curl/curl.h>

#include <memory>

#include "base/text.hpp"

namespace velmora::net {
namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

std::string part(CURLU* url, CURLUPart which, unsigned int flags = 0) {
  char* value = nullptr;
  // Any failure, including a part the address lacks, becomes an empty string, which originOf
  // treats as unreadable.
  if (curl_url_get(url, which, &value, flags) != CURLUE_OK || value == nullptr) return "";
  std::string copy(value);
  curl_free(value);
  return copy;
}

}  // namespace

std::string originOf(std::string_view url) {
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed) return "";
  const std::string address(url);
  if (curl_url_set(parsed.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) return "";
  const std::string scheme = text::toLower(part(parsed.get(), CURLUPART_SCHEME));
  const std::string host = text::toLower(part(parsed.get(), CURLUPART_HOST));
  const std::string port = part(parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  // Other schemes such as ftp, or an address without host or port, give an empty origin.
  if ((scheme != "http" && scheme != "https") || host.empty() || port.empty()) return "";
  return scheme + "://" + host + ":" + port;
}

}  // namespace velmora::net
