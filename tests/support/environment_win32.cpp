#include <windows.h>

#include <vector>

#include "environment.h"

namespace zxcp::test {

namespace {

// Names and values of the tests are ASCII; file names stay in the
// current directory.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

}  // namespace

bool SetEnvironmentValue(const std::string& name, const std::optional<std::string>& value) {
  const std::wstring wideValue = value ? Wide(*value) : std::wstring();
  return SetEnvironmentVariableW(Wide(name).c_str(), value ? wideValue.c_str() : nullptr) != 0;
}

std::optional<std::string> EnvironmentValue(const std::string& name) {
  const std::wstring wideName = Wide(name);
  const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::vector<wchar_t> value(size);
  const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
  std::string narrow;
  for (DWORD i = 0; i < length && i < size; ++i) narrow += static_cast<char>(value[i]);
  return narrow;
}

}  // namespace zxcp::test
