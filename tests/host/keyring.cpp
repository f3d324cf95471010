/*
 * Reaches the session's Secret Service directly through libsecret's synchronous calls, to set up
 * and inspect keyring state beside the host's own store. Each public function opens its own
 * service reference with service(), builds the two-attribute table with attributes() when items
 * are involved, resolves a collection alias with collectionFor() when needed, and drops every GLib
 * reference before returning. libsecret errors become std::runtime_error through fail(), which
 * takes ownership of the GError.
 */
#include "keyring.hpp"

#include <libsecret/secret.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace velmora::host::test_support {
namespace {

// Frees the GError it is given, so callers must not use it afterwards; a null error still throws,
// with the text no error.
[[noreturn]] void fail(const char* what, GError* error) {
  const std::string message = error != nullptr ? error->message : "no error";
  if (error != nullptr) g_error_free(error);
  throw std::runtime_error(std::string(what) + ": " + message);
}

SecretService* service() {
  GError* error = nullptr;
  // Opens a session, which carries secret values, and loads the collection proxies; the caller
  // owns the returned reference and must unref it.
  SecretService* found =
      secret_service_get_sync(static_cast<SecretServiceFlags>(SECRET_SERVICE_OPEN_SESSION |
                                                              SECRET_SERVICE_LOAD_COLLECTIONS),
                              nullptr, &error);
  if (found == nullptr) fail("no Secret Service", error);
  return found;
}

GHashTable* attributes(const std::string& name) {
  // The table was created without destroy functions and its account value points into name's
  // buffer, so each caller releases the table while name is still alive.
  GHashTable* table = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(table, const_cast<char*>("service"),
                      const_cast<char*>("com.tessaly.desktop"));
  g_hash_table_insert(table, const_cast<char*>("account"), const_cast<char*>(name.c_str()));
  return table;
}

SecretCollection* collectionFor(SecretService* secrets, const std::string& alias) {
  GError* error = nullptr;
  SecretCollection* collection = secret_collection_for_alias_sync(
      secrets, alias.c_str(), SECRET_COLLECTION_NONE, nullptr, &error);
  // An alias with no collection yields null, and fail throws with the alias in the message.
  if (collection == nullptr) fail(("no collection for " + alias).c_str(), error);
  return collection;
}

}  // namespace

void requireTestSession() {
  // The variable names the session's directory; when it is unset, the test was started outside the
  // wrapper.
  const char* session = std::getenv("VELMORA_TEST_SESSION");
  if (session == nullptr) {
    GTEST_FAIL() << "run this test through tests/host/with-keyring (ctest does), so that it "
                    "never touches your own keyring";
  }
  // Each case changes the keyring (locks it, adds items): it needs a session of its own.
  const std::string claim = std::string(session) + "/claimed";
  // O_CREAT with O_EXCL makes the claim atomic: the first case in a session creates the file, and
  // any later case in that session finds it and fails.
  const int fd = ::open(claim.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) {
    GTEST_FAIL() << "each case needs a fresh session: run it through ctest, or pass one case "
                    "with --gtest_filter";
  }
  ::close(fd);
}

std::vector<RawItem> itemsNamed(const std::string& name) {
  SecretService* secrets = service();
  GHashTable* table = attributes(name);
  GError* error = nullptr;
  // SEARCH_ALL returns every match instead of only the first, and LOAD_SECRETS fetches the values
  // in the same call.
  GList* found = secret_service_search_sync(
      secrets, nullptr, table,
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr,
      &error);
  g_hash_table_unref(table);
  // The table is released before the error check, so a failed search does not leak it.
  if (error != nullptr) fail("search failed", error);
  std::vector<RawItem> out;
  for (GList* entry = found; entry != nullptr; entry = entry->next) {
    auto* item = static_cast<SecretItem*>(entry->data);
    RawItem raw;
    raw.path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(item));
    // The collection path is the item path up to its last slash, for example /c/x/5 gives /c/x.
    raw.collection = raw.path.substr(0, raw.path.rfind('/'));
    gchar* label = secret_item_get_label(item);
    raw.label = label != nullptr ? label : "";
    g_free(label);
    // Without a loaded value, raw.value stays empty, so here it looks the same as an empty stored
    // value.
    if (SecretValue* value = secret_item_get_secret(item)) {
      gsize length = 0;
      const gchar* bytes = secret_value_get(value, &length);
      // Assigning with the explicit length keeps embedded NUL bytes, which the tests compare byte
      // for byte.
      raw.value.assign(bytes, length);
      secret_value_unref(value);
    }
    out.push_back(raw);
    // Each list entry holds a reference the caller owns; it is dropped per item, and the list
    // itself is freed after the loop.
    g_object_unref(item);
  }
  g_list_free(found);
  g_object_unref(secrets);
  return out;
}

void addRawItem(const std::string& alias, const std::string& name, const std::string& bytes) {
  SecretService* secrets = service();
  SecretCollection* collection = collectionFor(secrets, alias);
  GHashTable* table = attributes(name);
  SecretValue* value =
      secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), "text/plain");
  GError* error = nullptr;
  // CREATE_NONE adds the item beside any item with the same attributes instead of replacing it.
  SecretItem* item = secret_item_create_sync(collection, nullptr, table, "test item", value,
                                             SECRET_ITEM_CREATE_NONE, nullptr, &error);
  secret_value_unref(value);
  g_hash_table_unref(table);
  g_object_unref(collection);
  g_object_unref(secrets);
  // References are dropped before the null check because fail throws and would otherwise leak
  // them.
  if (item == nullptr) fail("could not create the item", error);
  g_object_unref(item);
}

std::string collectionOfAlias(const std::string& alias) {
  SecretService* secrets = service();
  SecretCollection* collection = collectionFor(secrets, alias);
  std::string path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection));
  g_object_unref(collection);
  g_object_unref(secrets);
  return path;
}

void lockCollection(const std::string& alias) {
  SecretService* secrets = service();
  SecretCollection* collection = collectionFor(secrets, alias);
  // A list node on the stack is enough for the one-object list the lock call takes.
  GList objects{collection, nullptr, nullptr};
  GError* error = nullptr;
  secret_service_lock_sync(secrets, &objects, nullptr, nullptr, &error);
  g_object_unref(collection);
  g_object_unref(secrets);
  // As above, the references are released before a possible throw.
  if (error != nullptr) fail("could not lock", error);
}

bool collectionLocked(const std::string& alias) {
  SecretService* secrets = service();
  SecretCollection* collection = collectionFor(secrets, alias);
  const bool locked = secret_collection_get_locked(collection);
  g_object_unref(collection);
  g_object_unref(secrets);
  return locked;
}

}  // namespace velmora::host::test_support
