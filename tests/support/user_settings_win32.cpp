#include <windows.h>

#include "tests/support/user_settings.h"

namespace zxcp::test {

namespace {
constexpr const wchar_t* kKey = L"Software\\Brevant\\Zorli-XCP";
}

struct ScopedUserSettings::State {};

ScopedUserSettings::ScopedUserSettings(std::optional<uint32_t> canUseMaxDlc,
                                       std::optional<uint32_t> canFdUseMaxDlc)
    : state_(std::make_unique<State>()) {
  RegDeleteKeyW(HKEY_CURRENT_USER, kKey);
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return;
  }
  const auto put = [&](const wchar_t* name, std::optional<uint32_t> value) {
    if (!value) return;
    const DWORD number = *value;
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
  };
  put(L"CAN_UseMaxDLC", canUseMaxDlc);
  put(L"CANFD_UseMaxDLC", canFdUseMaxDlc);
  RegCloseKey(key);
}

ScopedUserSettings::~ScopedUserSettings() { RegDeleteKeyW(HKEY_CURRENT_USER, kKey); }

}  // namespace zxcp::test
