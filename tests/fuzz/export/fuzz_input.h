// The fuzzer's input read as a stream of small decisions, and the caller
// buffers handed to the exports.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zxcp::fuzz {

// Reads the input front to back. Past its end every read gives zeros, so
// that any input, however short, decodes to a complete call sequence.
class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool Empty() const { return at_ >= size_; }
  std::size_t Offset() const { return at_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  bool Flag() { return (Byte() & 1) != 0; }
  uint16_t U16() {
    const uint16_t low = Byte();
    return static_cast<uint16_t>(low | (Byte() << 8));
  }
  uint32_t U32() {
    const uint32_t low = U16();
    return low | (static_cast<uint32_t>(U16()) << 16);
  }
  // One of `count` (at most 256) choices.
  std::size_t Pick(std::size_t count) { return Byte() % count; }
  template <typename T, std::size_t N>
  T PickFrom(const std::array<T, N>& table) {
    return table[Pick(N)];
  }
  // A 16-bit length: mostly around the sizes of packets and frames, now
  // and then any value.
  uint16_t Length16() {
    const uint8_t choice = Byte();
    return choice < kSmallChoices ? static_cast<uint16_t>(choice % kSmallLengths) : U16();
  }
  void Fill(uint8_t* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) out[i] = Byte();
  }
  // The next `count` bytes, fewer at the end.
  std::vector<uint8_t> Take(std::size_t count) {
    std::vector<uint8_t> taken;
    while (taken.size() < count && !Empty()) taken.push_back(Byte());
    return taken;
  }
  // The bytes read since `offset`, in hexadecimal.
  std::string HexSince(std::size_t offset) const {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = offset; i < at_ && i < size_; ++i) {
      text += kDigits[data_[i] >> 4];
      text += kDigits[data_[i] & 0xF];
      text += ' ';
    }
    return text;
  }

 private:
  static constexpr uint8_t kSmallChoices = 0xC0;
  static constexpr uint8_t kSmallLengths = 72;

  const uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// A caller's buffer of exactly the length passed with it, on the heap, so
// that AddressSanitizer reports any byte read or written past it; or a null
// pointer, which may come with any length.
class Region {
 public:
  static Region Null(std::size_t claimedLength) { return Region(claimedLength, false); }
  static Region Sized(std::size_t length) { return Region(length, true); }

  uint8_t* Data() const { return bytes_.get(); }
  std::size_t Length() const { return length_; }
  uint8_t Length8() const { return static_cast<uint8_t>(length_); }
  uint16_t Length16() const { return static_cast<uint16_t>(length_); }

 private:
  // Bytes a call should not find the caller's buffer zeroed with.
  static constexpr uint8_t kFill = 0xAA;

  Region(std::size_t length, bool allocate) : length_(length) {
    if (!allocate) return;
    // A zero-length array still has an address of its own.
    bytes_ = std::make_unique<uint8_t[]>(length);
    for (std::size_t i = 0; i < length; ++i) bytes_[i] = kFill;
  }

  std::unique_ptr<uint8_t[]> bytes_;
  std::size_t length_;
};

}  // namespace zxcp::fuzz
