// The translating line: decoded input waiting to be read, encoded output
// waiting for room below.
#include "platform/line_filter.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {
// Protocol answers a hostile peer can make us owe; beyond this they are
// dropped rather than held without end.
constexpr std::size_t kKeptLimit = 65536;
}  // namespace

int FilterLine::read(std::uint8_t* buf, int n) {
  if (n <= 0) return 0;
  if (ready_.empty()) read_ahead();
  int k = static_cast<int>(std::min<std::size_t>(ready_.size(), static_cast<std::size_t>(n)));
  std::memcpy(buf, ready_.data(), static_cast<std::size_t>(k));
  ready_.erase(0, static_cast<std::size_t>(k));
  return k;
}

void FilterLine::read_ahead() {
  std::uint8_t raw[4096];
  // Bytes that decode to nothing (protocol commands) do not end the read
  // while the line below still has more.
  while (ready_.empty() && !closed_) {
    int r = inner_->read(raw, static_cast<int>(sizeof raw));
    if (r > 0) decode(raw, r, ready_);
    if (r <= 0) {
      if (inner_->broken() && !ended_) {
        ended_ = true;
        at_end(ready_);
      }
      break;
    }
    if (r < static_cast<int>(sizeof raw)) break;
  }
}

bool FilterLine::flush() {
  while (!kept_.empty() && !closed_) {
    int w = inner_->write(reinterpret_cast<const std::uint8_t*>(kept_.data()),
                          static_cast<int>(kept_.size()));
    if (w <= 0) break;
    kept_.erase(0, static_cast<std::size_t>(w));
  }
  return kept_.empty() && inner_->flush();
}

int FilterLine::write(const std::uint8_t* buf, int n) {
  if (n <= 0 || closed_ || !flush()) return 0;
  scratch_.clear();
  starts_.clear();
  for (int i = 0; i < n; ++i) {
    starts_.push_back(scratch_.size());
    encode(buf[i], scratch_);
  }
  int w = inner_->write(reinterpret_cast<const std::uint8_t*>(scratch_.data()),
                        static_cast<int>(scratch_.size()));
  if (w <= 0) return 0;
  auto done = static_cast<std::size_t>(w);
  // The bytes whose translation began below are taken; the rest of the last
  // of them is kept for the next flush.
  auto taken = static_cast<int>(std::lower_bound(starts_.begin(), starts_.end(), done) - starts_.begin());
  std::size_t end = taken < n ? starts_[static_cast<std::size_t>(taken)] : scratch_.size();
  kept_.append(scratch_, done, end - done);
  return taken;
}

int FilterLine::output_queued() {
  int below = inner_->output_queued();
  if (kept_.empty()) return below;
  return (below < 0 ? 0 : below) + static_cast<int>(kept_.size());
}

void FilterLine::discard_input() {
  ready_.clear();
  inner_->discard_input();
}

void FilterLine::send_own(const std::string& bytes) {
  if (kept_.size() + bytes.size() > kKeptLimit) return;
  kept_ += bytes;
  flush();
}

void FilterLine::close() {
  if (closed_) return;
  flush();  // one try: the driver has drained what it could already
  closed_ = true;
  inner_->close();
}

}  // namespace platform
