// Test support: the two per-user frame-length settings, written for the
// duration of a scope (Windows: the registry key under HKEY_CURRENT_USER;
// Linux: a config file under a temporary XDG_CONFIG_HOME). An empty value
// is left out. On destruction the previous state comes back (Windows: the
// key is removed; the test prefix has none of its own).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace zxcp::test {

class ScopedUserSettings {
 public:
  ScopedUserSettings(std::optional<uint32_t> canUseMaxDlc, std::optional<uint32_t> canFdUseMaxDlc);
  ~ScopedUserSettings();
  ScopedUserSettings(const ScopedUserSettings&) = delete;
  ScopedUserSettings& operator=(const ScopedUserSettings&) = delete;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zxcp::test
