// The look at the base after a save in doubt: record 0's low number, the
// index entry of the number, the header it names.
#include "msgbase/save_check.h"

#include <cstdlib>
#include <string>

#include "msgbase/format.h"
#include "support/files.h"

namespace msgbase {

namespace {

// `count` bytes at `pos` of the file; false when they are not all there.
bool read_at(int handle, std::int64_t pos, void* buf, int count) {
  if (pos < 0 || pos > 0x7FFFFFFF) return false;
  support::file_seek(handle, static_cast<std::int32_t>(pos), support::kSeekStart);
  if (support::file_position() != pos) return false;
  return support::file_read(handle, buf, count) == count;
}

// An open that is not there counts as unreadable; only a file that reads and
// lacks the message says it is not in.
class Opened {
 public:
  explicit Opened(std::string_view name) : handle_(support::file_open_once(name, support::kModeRead)) {}
  ~Opened() {
    if (handle_ >= 0) support::file_close(handle_);
  }
  Opened(const Opened&) = delete;
  Opened& operator=(const Opened&) = delete;
  int handle() const { return handle_; }
  // The file's length, -1 when it cannot be told.
  std::int64_t size() const {
    support::file_seek(handle_, 0, support::kSeekEnd);
    return support::file_position();
  }

 private:
  int handle_;
};

}  // namespace

SaveCheck check_saved(std::string_view msg_file_name, std::int32_t number) {
  Opened msgs(msg_file_name);
  Opened index(std::string(msg_file_name) + ".NDX");
  if (msgs.handle() < 0 || index.handle() < 0) return SaveCheck::kUnreadable;
  MsgBaseHeader base;
  if (!read_at(msgs.handle(), 0, base.bytes.data(), static_cast<int>(kBlockSize))) return SaveCheck::kUnreadable;
  const std::int64_t position = std::int64_t{number} - base.low();
  const std::int64_t index_size = index.size();
  const std::int64_t msgs_size = msgs.size();
  if (index_size < 0 || msgs_size < 0) return SaveCheck::kUnreadable;
  if (number < 1 || position < 0 || (position + 1) * 4 > index_size) return SaveCheck::kNotIn;
  std::uint8_t entry[4];
  if (!read_at(index.handle(), position * 4, entry, 4)) return SaveCheck::kUnreadable;
  const std::int64_t e = mbf4_get(entry);
  if (e <= 0 || e * std::int64_t{kBlockSize} > msgs_size) return SaveCheck::kNotIn;
  MsgHeader h;
  if (!read_at(msgs.handle(), (e - 1) * std::int64_t{kBlockSize}, h.bytes.data(), static_cast<int>(kBlockSize)))
    return SaveCheck::kUnreadable;
  return h.number() == number && !h.killed() ? SaveCheck::kIn : SaveCheck::kNotIn;
}

}  // namespace msgbase
