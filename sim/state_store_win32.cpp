#include <windows.h>

#include <string>

#include "state_store.h"

namespace zsim {
namespace {

std::wstring Wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
  return wide;
}

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &narrow[0], length,
                      nullptr, nullptr);
  return narrow;
}

std::string Environment(const wchar_t* name) {
  wchar_t buffer[MAX_PATH * 4];
  const DWORD length = GetEnvironmentVariableW(name, buffer, MAX_PATH * 4);
  if (length == 0 || length >= MAX_PATH * 4) return std::string();
  return Utf8(std::wstring(buffer, length));
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

std::string StateFolder() {
  const std::string chosen = Environment(L"ZORLI_SIM_STATE");
  if (!chosen.empty()) return chosen;
  const std::string base = Environment(L"LOCALAPPDATA");
  if (base.empty()) return std::string();
  return base + "\\Brevant\\Zorli-XCP\\sim";
}

bool MakeFolder(const std::string& path, std::string* error) {
  for (std::size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && !IsSeparator(path[at])) continue;
    const std::string part = path.substr(0, at);
    // Parts that exist or cannot be made (a drive, a root) are judged by
    // the whole path below.
    CreateDirectoryW(Wide(part).c_str(), nullptr);
  }
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    *error = "cannot create the folder " + path;
    return false;
  }
  return true;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  return folder.empty() || IsSeparator(folder.back()) ? folder + name : folder + "\\" + name;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* data, bool* missing) {
  *missing = false;
  const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    *missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    return false;
  }
  data->clear();
  uint8_t buffer[65536];
  bool ok = true;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
      ok = false;
      break;
    }
    if (got == 0) break;
    data->insert(data->end(), buffer, buffer + got);
  }
  CloseHandle(file);
  return ok;
}

bool StoreWholeFile(const std::string& path, const std::vector<uint8_t>& data, std::string* error) {
  const std::string fresh = path + ".new." + std::to_string(GetCurrentProcessId());
  const std::wstring freshWide = Wide(fresh);
  const HANDLE file = CreateFileW(freshWide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = "cannot create " + fresh;
    return false;
  }
  DWORD written = 0;
  const bool ok =
      WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) &&
      written == data.size() && FlushFileBuffers(file);
  CloseHandle(file);
  if (!ok || !MoveFileExW(freshWide.c_str(), Wide(path).c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    *error = "cannot write " + path;
    DeleteFileW(freshWide.c_str());
    return false;
  }
  return true;
}

bool RemoveFile(const std::string& path) {
  return DeleteFileW(Wide(path).c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
}

// At exit Windows ends the other threads before libraries unload; nothing
// is left to stop then.
void StopAtExit(void (*)()) {}

}  // namespace zsim
