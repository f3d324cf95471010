/*
 * Serves the page's own scheme from the built-in asset table. A request whose address lies outside
 * the page origin, or whose path names no asset, fails as not found; any other request gets the
 * asset's bytes in memory with fixed security and caching headers. registerPageScheme installs
 * servePageFile as the handler and marks the scheme secure and CORS-enabled.
 */
#include "host/desktop/asset_scheme.hpp"

#include <optional>
#include <string>

#include "assets/asset_table.hpp"
#include "host/desktop/page_address.hpp"

namespace velmora::host::desktop {
namespace {

// Every failure, a foreign address or an unknown path alike, ends with the same not-found error.
void refuse(WebKitURISchemeRequest* request) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found.");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void servePageFile(WebKitURISchemeRequest* request, gpointer) {
  const std::string address = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::optional<assets::Asset> asset;
  if (isPageAddress(address) && path != nullptr) asset = assets::findAsset(path);
  if (!asset) return refuse(request);

  const std::string contentType(asset->contentType);
  const gsize size = asset->bytes.size();
  // The bytes move to the heap so the GBytes owns them without a copy; the free function deletes
  // the string when the last reference to body goes, which may be after this function returns.
  auto* bytes = new std::string(std::move(asset->bytes));
  GBytes* body = g_bytes_new_with_free_func(
      bytes->data(), size, [](gpointer data) { delete static_cast<std::string*>(data); }, bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_content_type(response, contentType.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", assets::kContentSecurityPolicy);
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Referrer-Policy", "no-referrer");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  soup_message_headers_append(headers, "Content-Type", contentType.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  // Each object made here drops its own reference once the request is finished.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

}  // namespace

void registerPageScheme(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, kPageScheme, servePageFile, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
}

}  // namespace velmora::host::desktop
