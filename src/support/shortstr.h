// ShortStr<N>: a byte string of at most N (<= 255) characters that cuts on
// assignment, so a routine's result capacity is part of its type.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace support {

template <std::size_t N>
class ShortStr {
  static_assert(N >= 1 && N <= 255, "ShortStr capacity is 1 to 255");

 public:
  static constexpr std::size_t capacity = N;

  ShortStr() { data_[0] = 0; }
  ShortStr(std::string_view s) { assign(s); }          // NOLINT: cuts like Pascal assignment
  ShortStr(const char* s) { assign(std::string_view(s ? s : "")); }  // NOLINT
  ShortStr(const std::string& s) { assign(std::string_view(s)); }    // NOLINT
  template <std::size_t M>
  ShortStr(const ShortStr<M>& o) { assign(o.view()); }  // NOLINT

  ShortStr& operator=(std::string_view s) { assign(s); return *this; }
  ShortStr& operator=(const char* s) { assign(std::string_view(s ? s : "")); return *this; }
  ShortStr& operator=(const std::string& s) { assign(std::string_view(s)); return *this; }
  template <std::size_t M>
  ShortStr& operator=(const ShortStr<M>& o) { assign(o.view()); return *this; }

  void assign(std::string_view s) {
    // s may point into our own buffer (s = s.substr(...)), so move, not copy.
    len_ = static_cast<std::uint8_t>(std::min(s.size(), N));
    if (len_) std::memmove(data_, s.data(), len_);
    data_[len_] = 0;
  }

  ShortStr& operator+=(std::string_view s) {
    std::size_t add = std::min(s.size(), N - len_);
    if (add) std::memmove(data_ + len_, s.data(), add);
    len_ = static_cast<std::uint8_t>(len_ + add);
    data_[len_] = 0;
    return *this;
  }
  ShortStr& operator+=(char c) {
    if (len_ < N) { data_[len_++] = c; data_[len_] = 0; }
    return *this;
  }

  std::size_t size() const { return len_; }
  std::size_t length() const { return len_; }
  bool empty() const { return len_ == 0; }
  bool full() const { return len_ == N; }
  void clear() { len_ = 0; data_[0] = 0; }
  // Shortens to n characters (no effect when already shorter).
  void truncate(std::size_t n) { if (n < len_) { len_ = static_cast<std::uint8_t>(n); data_[len_] = 0; } }

  char& operator[](std::size_t i) { return data_[i]; }
  char operator[](std::size_t i) const { return data_[i]; }
  // 1-based access as the door's algorithms count; 0 for a position past the end.
  char at1(std::size_t pos) const { return (pos >= 1 && pos <= len_) ? data_[pos - 1] : '\0'; }
  char back() const { return len_ ? data_[len_ - 1] : '\0'; }

  const char* c_str() const { return data_; }
  const char* data() const { return data_; }
  char* data() { return data_; }
  std::string_view view() const { return std::string_view(data_, len_); }
  std::string str() const { return std::string(data_, len_); }
  operator std::string_view() const { return view(); }  // NOLINT

  template <std::size_t M>
  bool operator==(const ShortStr<M>& o) const { return view() == o.view(); }
  bool operator==(std::string_view o) const { return view() == o; }
  bool operator==(const char* o) const { return view() == std::string_view(o); }

 private:
  std::uint8_t len_ = 0;
  char data_[N + 1];
};

using Str255 = ShortStr<255>;

// Concatenation into a full-capacity string; assign the result to a narrower
// ShortStr to cut it as the receiving variable demands.
inline Str255 cat(std::initializer_list<std::string_view> parts) {
  Str255 r;
  for (auto p : parts) r += p;
  return r;
}

}  // namespace support
