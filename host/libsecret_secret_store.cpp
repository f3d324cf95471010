/*
 * Stores each named secret as one Secret Service item through libsecret, identified by the two
 * attributes service and account. Every operation opens a session, searches all collections for
 * the name's items and accepts at most one match. read then loads and checks the value, write
 * updates the match or creates an item in the default collection, and remove deletes the match.
 * Failures become SecretStoreFailure, whose text tells an unreachable or locked store apart from
 * any other failure. All calls are synchronous and may block on the user's unlock prompt.
 */
#include "host/libsecret_secret_store.hpp"

#include <libsecret/secret.h>

#include <memory>
#include <vector>

#include "base/utf8.hpp"
#include "host/app_identity.hpp"

namespace velmora::host {
namespace {

const SecretSchema* velmoraSchema() {
  // Items are matched by their attributes alone, not by the schema name; the entry with a null
  // name ends the attribute list.
  static const SecretSchema schema = {
      "com.tessaly.desktop.Secret",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
  };
  return &schema;
}

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct HashTableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct SecretValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};

using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
template <typename T>
using ObjectPtr = std::unique_ptr<T, GObjectUnref>;
using ValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

std::string noAccess(const std::string& text) {
  return "Couldn't access platform secure storage: " + text;
}

// The store's description of a libsecret or D-Bus failure.
[[noreturn]] void fail(GError* raw) {
  const ErrorPtr error(raw);
  const std::string message = error ? error->message : "unknown error";
  // I/O and D-Bus failures and a locked collection mean the store could not be reached, so they
  // get the access text; everything else is reported as a storage failure.
  const bool unreachable =
      error && (error->domain == G_IO_ERROR || error->domain == G_DBUS_ERROR ||
                (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED));
  if (unreachable) throw SecretStoreFailure(noAccess(message));
  throw SecretStoreFailure("Platform secure storage failure: " + message);
}

ObjectPtr<SecretService> connect() {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (service == nullptr) {
    const ErrorPtr owned(error);
    // When no service is returned the error may be absent too, in which case a fixed text is used.
    throw SecretStoreFailure(noAccess(owned ? owned->message : "no Secret Service"));
  }
  return ObjectPtr<SecretService>(service);
}

std::unique_ptr<GHashTable, HashTableUnref> attributesFor(const std::string& name) {
  // The table is created without free functions, so it only borrows its keys and values; name must
  // outlive it.
  std::unique_ptr<GHashTable, HashTableUnref> attributes(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(attributes.get(), const_cast<char*>("service"),
                      const_cast<char*>(kAppIdentifier));
  g_hash_table_insert(attributes.get(), const_cast<char*>("account"),
                      const_cast<char*>(name.c_str()));
  return attributes;
}

// Every item with the name's attributes in any collection; locked ones are offered to the
// user for unlocking first.
std::vector<ObjectPtr<SecretItem>> findItems(SecretService* service, const std::string& name,
                                             bool loadSecrets) {
  const auto attributes = attributesFor(name);
  int flags = SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK;
  if (loadSecrets) flags |= SECRET_SEARCH_LOAD_SECRETS;
  GError* error = nullptr;
  GList* found = secret_service_search_sync(service, velmoraSchema(), attributes.get(),
                                            static_cast<SecretSearchFlags>(flags), nullptr, &error);
  if (error != nullptr) fail(error);
  std::vector<ObjectPtr<SecretItem>> items;
  for (GList* entry = found; entry != nullptr; entry = entry->next) {
    // Each list element carries a reference that the ObjectPtr now owns; only the list itself is
    // freed below.
    items.emplace_back(static_cast<SecretItem*>(entry->data));
  }
  g_list_free(found);
  return items;
}

// "Entry is matched by 2 credentials: [<item>, <item>]", naming the items by their D-Bus paths.
[[noreturn]] void ambiguous(const std::vector<ObjectPtr<SecretItem>>& items) {
  std::string list;
  for (const auto& item : items) {
    if (!list.empty()) list += ", ";
    list += g_dbus_proxy_get_object_path(G_DBUS_PROXY(item.get()));
  }
  throw SecretStoreFailure("Entry is matched by " + std::to_string(items.size()) +
                           " credentials: [" + list + "]");
}

// The single item of the name, or nullptr when there is none.
SecretItem* single(const std::vector<ObjectPtr<SecretItem>>& items) {
  // For example, two matching items throw "Entry is matched by 2 credentials: [...]" instead of
  // picking one, in read, write and remove alike.
  if (items.size() > 1) ambiguous(items);
  return items.empty() ? nullptr : items.front().get();
}

void requireUnlocked(SecretItem* item) {
  if (secret_item_get_locked(item)) {
    throw SecretStoreFailure(noAccess("the collection holding the entry is locked"));
  }
}

ValuePtr textValue(const std::string& value) {
  return ValuePtr(secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain"));
}

// The default collection, unlocked; created (which asks the user) when there is none.
ObjectPtr<SecretCollection> defaultCollection(SecretService* service) {
  GError* error = nullptr;
  SecretCollection* collection = secret_collection_for_alias_sync(
      service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
  if (error != nullptr) fail(error);
  if (collection == nullptr) {
    collection =
        secret_collection_create_sync(service, "Default keyring", SECRET_COLLECTION_DEFAULT,
                                      SECRET_COLLECTION_CREATE_NONE, nullptr, &error);
    if (error != nullptr) fail(error);
    if (collection == nullptr) throw SecretStoreFailure(noAccess("there is no default collection"));
  }
  ObjectPtr<SecretCollection> owned(collection);
  if (secret_collection_get_locked(collection)) {
    // A one-element list built on the stack, because the call takes a GList. The collection's
    // reference is held by owned, not by the list.
    GList objects{collection, nullptr, nullptr};
    secret_service_unlock_sync(service, &objects, nullptr, nullptr, &error);
    if (error != nullptr) fail(error);
    // The state is checked again after the unlock call, and a collection that is still locked is
    // refused.
    if (secret_collection_get_locked(collection)) {
      throw SecretStoreFailure(noAccess("the default collection is locked"));
    }
  }
  return owned;
}

}  // namespace

std::optional<std::string> LibsecretSecretStore::read(const std::string& name) {
  const auto service = connect();
  const auto items = findItems(service.get(), name, true);
  SecretItem* item = single(items);
  if (item == nullptr) return std::nullopt;
  requireUnlocked(item);
  ValuePtr value(secret_item_get_secret(item));
  // The search asked for values, but an item can still come without one. It is then loaded
  // explicitly, and a second miss counts as a failure.
  if (!value) {
    GError* error = nullptr;
    if (!secret_item_load_secret_sync(item, nullptr, &error)) fail(error);
    value.reset(secret_item_get_secret(item));
    if (!value) throw SecretStoreFailure("Platform secure storage failure: the entry has no value");
  }
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  std::string text(bytes, length);
  // Values are returned as text, so bytes that are not valid UTF-8 are refused rather than passed
  // on.
  if (!utf8::isValid(text)) throw SecretStoreFailure("Data is not UTF-8 encoded");
  return text;
}

void LibsecretSecretStore::write(const std::string& name, const std::string& value) {
  const auto service = connect();
  const auto items = findItems(service.get(), name, false);
  GError* error = nullptr;
  // An existing item is updated in place, keeping its collection and label.
  if (SecretItem* item = single(items)) {
    requireUnlocked(item);
    if (!secret_item_set_secret_sync(item, textValue(value).get(), nullptr, &error)) fail(error);
    return;
  }
  const auto collection = defaultCollection(service.get());
  const auto attributes = attributesFor(name);
  const std::string label = std::string("Velmora: ") + name;
  SecretItem* created =
      secret_item_create_sync(collection.get(), velmoraSchema(), attributes.get(), label.c_str(),
                              textValue(value).get(), SECRET_ITEM_CREATE_REPLACE, nullptr, &error);
  if (created == nullptr) fail(error);
  g_object_unref(created);
}

void LibsecretSecretStore::remove(const std::string& name) {
  const auto service = connect();
  const auto items = findItems(service.get(), name, false);
  SecretItem* item = single(items);
  // Removing a name with no item is not an error.
  if (item == nullptr) return;
  GError* error = nullptr;
  if (!secret_item_delete_sync(item, nullptr, &error)) fail(error);
}

}  // namespace velmora::host
