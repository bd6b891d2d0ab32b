// A shared library the program loads only when a feature first needs it (the
// console's ncursesw, the telnet line's libtelnet), so that a call that does
// without the feature maps none of it.  The calls are taken by name: all of
// them, or the library is not used.
#pragma once

#include <string>

namespace platform {

class LoadedLibrary {
 public:
  // Loads it now (dlopen by its soname; loading it again only counts).
  explicit LoadedLibrary(const char* soname);
  // Unloads it unless release() kept it.
  ~LoadedLibrary();
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  // A call or variable by name into `slot`; one not there leaves it null and
  // the library incomplete.
  template <class Slot>
  void take(Slot& slot, const char* name) {
    slot = reinterpret_cast<Slot>(symbol(name));
  }
  // Loaded, and every name taken was there.
  bool complete() const { return handle_ && missing_.empty(); }
  // Why it is not complete: the loader's reason, or the first name missing.
  std::string why() const;
  // Keeps the library loaded for the rest of the run.
  void release() { handle_ = nullptr; }

 private:
  void* symbol(const char* name);

  void* handle_ = nullptr;
  std::string error_;
  std::string missing_;
};

}  // namespace platform
