#pragma once

#include <glib-object.h>
#include <glib.h>

#include <memory>

namespace quorl::gtk {

// Owns what `Release` (the library's unref or free function for it) gives back.
template <auto Release>
struct Releaser {
  template <class T>
  void operator()(T* owned) const {
    Release(owned);
  }
};
template <class T, auto Release>
using Owned = std::unique_ptr<T, Releaser<Release>>;

// Owns one reference to a GObject.
template <class T>
using GObjectPtr = Owned<T, g_object_unref>;

template <class T>
GObjectPtr<T> adopt(T* object) {
  return GObjectPtr<T>(object);
}

// Takes an extra reference, for objects the caller does not own yet.
template <class T>
GObjectPtr<T> retain(T* object) {
  return GObjectPtr<T>(static_cast<T*>(g_object_ref(object)));
}

using GCharPtr = Owned<char, g_free>;
using GStrvPtr = Owned<char*, g_strfreev>;
using GErrorPtr = Owned<GError, g_error_free>;
using GVariantPtr = Owned<GVariant, g_variant_unref>;
using GBytesPtr = Owned<GBytes, g_bytes_unref>;
using GChecksumPtr = Owned<GChecksum, g_checksum_free>;
using GSourcePtr = Owned<GSource, g_source_unref>;
using GMainContextPtr = Owned<GMainContext, g_main_context_unref>;
using GMainLoopPtr = Owned<GMainLoop, g_main_loop_unref>;

// Collects a GError* out-parameter into an owning pointer: `call(..., out(error))`.
class ErrorOut {
 public:
  explicit ErrorOut(GErrorPtr& owner) : owner_(owner) {}
  ~ErrorOut() { owner_.reset(raw_); }
  operator GError**() { return &raw_; }

 private:
  GErrorPtr& owner_;
  GError* raw_ = nullptr;
};

inline ErrorOut out(GErrorPtr& owner) { return ErrorOut(owner); }

}  // namespace quorl::gtk
