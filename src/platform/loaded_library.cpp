// Shared libraries loaded on demand (dlopen).
#include "platform/loaded_library.h"

#include <dlfcn.h>

namespace platform {

// Opens the library at construction, looks names up with dlsym and remembers what failed first, so
// a caller can take every name and check once afterwards.
LoadedLibrary::LoadedLibrary(const char* soname) {
  handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* e = dlerror();
    error_ = e ? e : "unknown error";
  }
}

// After release() the handle is null, so nothing is unloaded here.
LoadedLibrary::~LoadedLibrary() {
  if (handle_) dlclose(handle_);
}

void* LoadedLibrary::symbol(const char* name) {
  if (!handle_) return nullptr;
  void* a = dlsym(handle_, name);
  if (!a && missing_.empty()) missing_ = name;
  return a;
}

std::string LoadedLibrary::why() const {
  if (!error_.empty()) return error_;
  if (!missing_.empty()) return "no " + missing_ + " in it";
  return {};
}

}  // namespace platform
