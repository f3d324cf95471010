#pragma once

#include <string>
#include <vector>

// Direct access to the test session's Secret Service, for setting up situations the host's own
// store never makes (a second item of the same name, a value that is not text, a locked
// collection) and for looking at what it wrote. Only for tests run by with-keyring.
namespace velmora::host::test_support {

// Fails the test unless it runs inside a throwaway session of with-keyring.
void requireTestSession();

struct RawItem {
  std::string path;        // the item's D-Bus object path
  std::string collection;  // its collection's object path
  std::string label;
  std::string value;
};

// Every item with service = com.tessaly.desktop and account = name, in any collection.
std::vector<RawItem> itemsNamed(const std::string& name);
// Creates an item with those attributes and these bytes in the collection of the alias
// ("default" or "session"), beside any item already there.
void addRawItem(const std::string& alias, const std::string& name, const std::string& bytes);
// The object path the alias points to.
std::string collectionOfAlias(const std::string& alias);
// Locks the collection of the alias, as "Lock keyring" in the desktop's keyring tool does.
void lockCollection(const std::string& alias);
bool collectionLocked(const std::string& alias);

}  // namespace velmora::host::test_support
