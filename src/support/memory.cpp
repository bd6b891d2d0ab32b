// Memory blocks on the heap.
#include "support/memory.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace support {

namespace {
constexpr std::uint32_t kLargestFree = 0xFFFF0u;  // what a DOS with 1 MB would call "all of it"
}

void dos_getmem(void*& p, std::uint16_t size) {
  std::uint16_t paras = static_cast<std::uint16_t>((size + 15u) / 16u);
  std::size_t bytes = static_cast<std::size_t>(paras) * 16u;
  if (bytes == 0) bytes = 16;  // a zero request still yields a block of its own
  p = std::calloc(1, bytes);
  if (!p) {
    std::printf("\r\ndos_getmem: Can't allocate %u bytes.\r\nLargest available block is %u bytes.",
                static_cast<unsigned>(size), static_cast<unsigned>(kLargestFree));
    std::fflush(stdout);
    std::exit(99);
  }
}

void release_block(void*& p) {
  if (!p) return;
  std::free(p);
  p = nullptr;
}

std::uint32_t largest_free_block() { return kLargestFree; }

}  // namespace support
