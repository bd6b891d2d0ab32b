// Heap strings of exact size: a block of length + 1 bytes holding the length
// byte and the characters, or null.  The owner keeps the pointer.
#pragma once

#include <cstdint>
#include <string_view>

namespace support {

using HeapStr = std::uint8_t*;

// Releases p, then stores s (cut to 255) in a new block.  Warns through
// file_error_output first when the largest free block is under length + 100;
// a heap that cannot give the block is run-time error 203.
void savestr(HeapStr& p, std::string_view s);
// Releases the block (when there is one) and nulls the pointer.
void free_str(HeapStr& p);
// p's string followed by s (cut to 128), stored again with savestr.  A null p
// counts as the empty string.
void append_str(HeapStr& p, std::string_view s);
// The text of a heap string; "" for null.
std::string_view heap_view(const std::uint8_t* p);

}  // namespace support
