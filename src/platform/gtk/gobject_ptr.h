#pragma once

#include <glib-object.h>
#include <glib.h>

#include <memory>

namespace quorl::gtk {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

// Owns one reference to a GObject.
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

template <class T>
GObjectPtr<T> adopt(T* object) {
  return GObjectPtr<T>(object);
}

// Takes an extra reference, for objects the caller does not own yet.
template <class T>
GObjectPtr<T> retain(T* object) {
  return GObjectPtr<T>(static_cast<T*>(g_object_ref(object)));
}

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<char, GFree>;

struct GVariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GStrvFree {
  void operator()(char** strv) const { g_strfreev(strv); }
};
using GStrvPtr = std::unique_ptr<char*, GStrvFree>;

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
