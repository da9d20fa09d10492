#include "environment.h"

namespace zxcp::test {

ScopedEnvironmentVariable::ScopedEnvironmentVariable(std::string name,
                                                     const std::optional<std::string>& value)
    : name_(std::move(name)), previous_(EnvironmentValue(name_)) {
  SetEnvironmentValue(name_, value);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() { SetEnvironmentValue(name_, previous_); }

}  // namespace zxcp::test
