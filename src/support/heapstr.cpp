// Heap strings of exact size.
#include "support/heapstr.h"

#include <cstring>
#include <new>

#include "support/errout.h"
#include "support/memory.h"
#include "support/runtime.h"
#include "support/shortstr.h"

namespace support {

void free_str(HeapStr& p) {
  if (!p) return;
  delete[] p;
  p = nullptr;
}

void savestr(HeapStr& p, std::string_view s) {
  // s may be the text of p itself (append_str passes a copy, others may not).
  const Str255 text = s;
  free_str(p);
  if (largest_free_block() < text.size() + 100)
    file_error_output(cat({"out of heap, savestr: [", text.view(), "]"}).view());
  auto* block = new (std::nothrow) std::uint8_t[text.size() + 1];
  if (!block) runtime_error(kRuntimeHeapOverflow, "out of heap in savestr");
  block[0] = static_cast<std::uint8_t>(text.size());
  std::memcpy(block + 1, text.data(), text.size());
  p = block;
}

void append_str(HeapStr& p, std::string_view s) {
  Str255 joined = heap_view(p);
  joined += ShortStr<128>(s).view();
  savestr(p, joined.view());
}

std::string_view heap_view(const std::uint8_t* p) {
  if (!p) return std::string_view("", 0);   // a view with a real address: safe for memmove
  return std::string_view(reinterpret_cast<const char*>(p + 1), p[0]);
}

}  // namespace support
