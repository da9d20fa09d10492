// Test support: loads and unloads the product library at run time, so that
// its static initialisation and termination run inside a test.
#pragma once

#include <string>

namespace zxcp::test {

class LoadedLibrary {
 public:
  explicit LoadedLibrary(const std::string& path);
  ~LoadedLibrary();  // unloads, if still loaded
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  bool Loaded() const { return handle_ != nullptr; }
  // The export `name`, or null.
  void* Find(const char* name) const;
  template <typename Function>
  Function Get(const char* name) const {
    return reinterpret_cast<Function>(Find(name));
  }
  void Unload();

 private:
  void* handle_ = nullptr;
};

}  // namespace zxcp::test
