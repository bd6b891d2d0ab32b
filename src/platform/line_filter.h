// A line that translates the bytes of another line on their way in and out
// (the telnet protocol, the caller's character set), so the serial driver
// above sees plain CP437 bytes whatever the line speaks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/line.h"

namespace platform {

class FilterLine : public Line {
 public:
  explicit FilterLine(std::unique_ptr<Line> inner) : inner_(std::move(inner)) {}
  ~FilterLine() override { FilterLine::close(); }

  // Hands out decoded bytes; reads the line below only when none are left.
  int read(std::uint8_t* buf, int n) override;
  // Takes a byte only once its whole translation has been handed below or
  // kept here (at most one byte's worth is ever kept); 0 while bytes kept
  // from before cannot go.
  int write(const std::uint8_t* buf, int n) override;
  bool flush() override;
  int output_queued() override;
  int kernel_slack() const override { return inner_->kernel_slack(); }

  bool carrier() override { return !ready_.empty() || inner_->carrier(); }
  bool alive_recently() override { return inner_->alive_recently(); }
  bool broken() const override { return ready_.empty() && inner_->broken(); }
  bool cts() override { return inner_->cts(); }
  bool has_modem() const override { return inner_->has_modem(); }
  void set_dtr(bool high) override { inner_->set_dtr(high); }
  void set_rts(bool high) override { inner_->set_rts(high); }
  void discard_input() override;
  // Bytes kept here stay: they are the rest of one character or escape, and
  // cutting them would garble what follows.
  void discard_output() override { inner_->discard_output(); }
  int wait_fd() const override { return inner_->wait_fd(); }
  int room_fd() const override { return inner_->room_fd(); }
  void close() override;
  std::string name() const override { return inner_->name(); }
  bool is_socket() const override { return inner_->is_socket(); }
  int screen_rows() const override { return inner_->screen_rows(); }
  int screen_cols() const override { return inner_->screen_cols(); }
  bool speaks_telnet() const override { return inner_->speaks_telnet(); }

  Line& inner() { return *inner_; }

 protected:
  // Raw bytes from below become the bytes the door reads, appended to out.
  virtual void decode(const std::uint8_t* raw, int n, std::string& out) = 0;
  // One byte of the door's output in the form the line speaks.
  virtual void encode(std::uint8_t b, std::string& out) = 0;
  // The line below has ended: what a decoder still holds (half a character).
  virtual void at_end(std::string& out) { (void)out; }
  // Bytes of the filter's own (protocol answers), sent ahead of later output.
  void send_own(const std::string& bytes);
  // Decodes what the line below already holds, without handing it out yet.
  void read_ahead();

 private:
  std::unique_ptr<Line> inner_;
  std::string ready_;   // decoded, not yet read
  std::string kept_;    // encoded, not yet taken below
  std::string scratch_;
  std::vector<std::size_t> starts_;
  bool closed_ = false;
  bool ended_ = false;
};

}  // namespace platform
