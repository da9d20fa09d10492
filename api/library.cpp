// The library's lifetime: the registry is created by static initialisation
// when the library is loaded and destroyed by static termination when it is
// unloaded. Loading never fails: without memory the registry stays null and
// every export answers 0x500.
#include <atomic>
#include <memory>

#include "boundary.h"

namespace zxcp {

namespace {

class LibraryLifetime {
 public:
  LibraryLifetime() {
    try {
      registry_ = std::make_unique<clsXCPManager>();
      published_.store(registry_.get(), std::memory_order_release);
    } catch (...) {
      // Not the boundary's policy: an exception out of a static initialiser
      // would end the process at load. The pointer stays null and every
      // export answers 0x500; loading goes on.
    }
  }
  ~LibraryLifetime() {
    registry_.reset();  // closes every channel, then stops the poll timer
    published_.store(nullptr, std::memory_order_release);
  }
  LibraryLifetime(const LibraryLifetime&) = delete;
  LibraryLifetime& operator=(const LibraryLifetime&) = delete;

  clsXCPManager* Get() const { return published_.load(std::memory_order_acquire); }

 private:
  std::unique_ptr<clsXCPManager> registry_;
  std::atomic<clsXCPManager*> published_{nullptr};
};

const LibraryLifetime gLibrary;

}  // namespace

clsXCPManager* TheRegistry() { return gLibrary.Get(); }

}  // namespace zxcp
