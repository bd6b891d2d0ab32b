// DOS memory blocks: heap blocks here, zero-filled, released by their taker.
#pragma once

#include <cstdint>

namespace support {

// A zero-filled block of at least `size` bytes, rounded up to 16-byte
// paragraphs (the largest sizes take a whole 64 KB block).  Out of memory ends the door
// with the two-line message and exit code 99.
void dos_getmem(void*& p, std::uint16_t size);
// Releases a block from dos_getmem and nulls the pointer; null is left alone.
void release_block(void*& p);
// Largest free block in bytes.  There is no such figure on Linux; a large
// fixed one stands in, so callers' "enough memory?" tests pass.
std::uint32_t largest_free_block();

}  // namespace support
