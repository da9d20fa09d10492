#include "background.h"

#include "steps.h"

namespace zxcp::fuzz {

Background::~Background() {
  if (thread_.joinable()) thread_.join();
}

void Background::Start(Session& s) {
  Join(s);
  bytes_ = s.In().Take(s.In().Byte());
  in_ = std::make_unique<FuzzInput>(bytes_.data(), bytes_.size());
  session_ = std::make_unique<Session>(s, *in_);
  thread_ = std::thread([this] { RunStep(*session_); });
}

void Background::Join(Session& s) {
  if (!thread_.joinable()) return;
  thread_.join();
  s.Merge(*session_);
  session_.reset();
  in_.reset();
}

}  // namespace zxcp::fuzz
