/*
 * Answers a custom URI scheme from the embedded assets. For each request WebKit calls answer,
 * which cuts the path out of the URI, looks the asset up by name and returns its bytes as an
 * in-memory stream with their headers, or a not-found error. Registration keeps only a pointer to
 * the AssetScheme, so it must outlive the scheme's use by the context.
 */
#include "platform/gtk/web/asset_scheme.h"

#include <libsoup/soup.h>

#include <memory>

#include "assets/asset_service.h"
#include "platform/gtk/glib/gobject_ptr.h"
#include "platform/gtk/glib/media_type.h"

namespace quorl::gtk {
namespace {

std::string_view pathOf(const char* uri) {
  std::string_view rest(uri ? uri : "");
  const auto scheme = rest.find("://");
  if (scheme == std::string_view::npos) return {};
  rest.remove_prefix(scheme + 3);
  const auto path = rest.find_first_of("/?#");
  return path == std::string_view::npos ? std::string_view{} : rest.substr(path);
}

void answer(WebKitURISchemeRequest* request, gpointer data) {
  const auto& service = *static_cast<AssetScheme*>(data);
  const auto name = assetNameOf(pathOf(webkit_uri_scheme_request_get_uri(request)));
  auto served =
      lookupAsset(name, *service.assets, service.policy,
                  [](std::span<const std::uint8_t> bytes) { return sniffMediaType(bytes); });
  if (!served) {
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found"));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  // Read before the move below, which leaves the string's contents unspecified.
  const auto size = served->bytes.size();
  // The GBytes takes over the decoded text, so it is not copied again.
  auto text = std::make_unique<std::string>(std::move(served->bytes));
  // Taken from the string in its final place on the heap, as a short string keeps its characters
  // inside the object. It must precede release, after which `text` is null.
  const auto* bytes = text->data();
  GBytesPtr raw(g_bytes_new_with_free_func(
      bytes, size,
      [](gpointer owned) { std::unique_ptr<std::string>(static_cast<std::string*>(owned)); },
      text.release()));
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(raw.get()));
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), served->mediaType.c_str());
  // Once headers are set the content type must be among them too, or the page sees none.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", served->mediaType.c_str());
  if (served->policy) {
    soup_message_headers_replace(headers, "Content-Security-Policy", served->policy->c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void registerAssetScheme(WebKitWebContext* context, const char* scheme, AssetScheme& service) {
  webkit_web_context_register_uri_scheme(context, scheme, answer, &service, nullptr);
  auto* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
}

}  // namespace quorl::gtk
