/*
 * Adds a check to OpenSSL's certificate verification through libcurl's TLS-context callback. When
 * libcurl builds the handle's SSL_CTX, onTlsContext keeps the verify mode already set and installs
 * verifyServerCertificate, which OpenSSL calls for each certificate in the chain after its own
 * checks.
 */
#include "net/subject_alt_name.hpp"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace velmora::net {
namespace {

bool namesAHostOrAddress(X509* certificate) {
  auto* names = static_cast<GENERAL_NAMES*>(
      X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr));
  if (names == nullptr) return false;
  bool found = false;
  // Stops at the first DNS or IP entry; email or URI names alone do not count.
  for (int i = 0; i < sk_GENERAL_NAME_num(names) && !found; ++i) {
    const int type = sk_GENERAL_NAME_value(names, i)->type;
    found = type == GEN_DNS || type == GEN_IPADD;
  }
  // The decoded list belongs to this function and is freed whatever was found.
  GENERAL_NAMES_free(names);
  return found;
}

int verifyServerCertificate(int preverified, X509_STORE_CTX* store) {
  // A certificate OpenSSL has already rejected stays rejected.
  if (preverified == 0) return 0;
  // Only the server's own certificate at depth 0 must name a host; the issuing certificates above
  // it pass.
  if (X509_STORE_CTX_get_error_depth(store) != 0) return 1;
  if (namesAHostOrAddress(X509_STORE_CTX_get_current_cert(store))) return 1;
  // Reporting a host name mismatch makes the handshake fail with that reason.
  X509_STORE_CTX_set_error(store, X509_V_ERR_HOSTNAME_MISMATCH);
  return 0;
}

CURLcode onTlsContext(CURL*, void* context, void*) {
  auto* tls = static_cast<SSL_CTX*>(context);
  // Reuses the mode libcurl set; only the callback changes.
  SSL_CTX_set_verify(tls, SSL_CTX_get_verify_mode(tls), verifyServerCertificate);
  return CURLE_OK;
}

}  // namespace

void requireSubjectAltName(CURL* curl) {
  curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, onTlsContext);
}

}  // namespace velmora::net
