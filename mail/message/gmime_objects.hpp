#pragma once

#include <gmime/gmime.h>

#include <string>

namespace velmora {

// Owns one GObject reference.
template <typename T>
struct Owned {
  T* object = nullptr;
  explicit Owned(T* owned) : object(owned) {}
  ~Owned() {
    if (object != nullptr) g_object_unref(object);
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
};

// GMime's one-time set-up; every use of GMime calls it first (it is cheap after the first).
void ensureGmimeReady();

// The message in these bytes (the caller owns the reference), or null when GMime finds none.
GMimeMessage* parseMimeMessage(const std::string& bytes);

}  // namespace velmora
