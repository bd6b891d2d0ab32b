// The in-memory caller's line.
#include "testlib/fake_line.h"

#include <algorithm>
#include <cstring>

namespace testlib {

// Moves bytes between the door and two strings, taking reads from the front of one and appending
// writes to the other.
int FakeLine::read(std::uint8_t* buf, int n) {
  int k = static_cast<int>(std::min<std::size_t>(incoming.size(), n < 0 ? 0 : n));
  std::memcpy(buf, incoming.data(), static_cast<std::size_t>(k));
  incoming.erase(0, static_cast<std::size_t>(k));
  return k;
}

int FakeLine::write(const std::uint8_t* buf, int n) {
  ++writes;
  if (n <= 0) return 0;
  int k = write_room < 0 ? n : std::min(n, write_room);
  // With room for 10, a write of 25 takes 10, and later ones take 0.
  if (write_room > 0) write_room -= k;
  sent.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(k));
  return k;
}

}  // namespace testlib
