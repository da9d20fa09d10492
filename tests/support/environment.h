// Test support: an environment variable of the process set (or removed)
// for the duration of a scope, and restored afterwards. Windows: the
// process's environment block, where the library reads it.
#pragma once

#include <optional>
#include <string>

namespace zxcp::test {

class ScopedEnvironmentVariable {
 public:
  // A missing `value` removes the variable.
  ScopedEnvironmentVariable(std::string name, const std::optional<std::string>& value);
  ~ScopedEnvironmentVariable();
  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

 private:
  const std::string name_;
  std::optional<std::string> previous_;
};

// Sets or removes a variable; false if the system refused.
bool SetEnvironmentValue(const std::string& name, const std::optional<std::string>& value);
std::optional<std::string> EnvironmentValue(const std::string& name);

}  // namespace zxcp::test
