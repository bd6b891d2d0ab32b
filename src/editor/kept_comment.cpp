// The kept comment's file: a short heading, then the lines as typed, CR LF.
#include "editor/kept_comment.h"

#include <cstdio>

#include "hostfiles/conferences.h"
#include "msgbase/format.h"
#include "msgbase/reader.h"
#include "platform/fs.h"
#include "session/log.h"
#include "support/files.h"
#include "support/session_state.h"

namespace editor {

namespace {

// Strips blanks, control characters and NULs from the end only. The unsigned cast matters: with a
// signed char, accented and line-drawing bytes above 127 would compare as negative and be stripped
// as well.
std::string trimmed(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return std::string(s);
}

std::string kept_text(const msgbase::Draft& comment, std::string_view why) {
  const msgbase::MsgHeader& h = comment.header;
  const msgbase::MsgLines& lines = comment.lines;
  std::string t;
  auto line = [&t](std::string_view s) {
    t += s;
    t += "\r\n";
  };
  line("Comment not in the message base: " + std::string(why));
  line("Conference: " + trimmed(hostfiles::current_conference().name()));
  line("Written: " + trimmed(h.field(msgbase::MsgHeader::kDate, msgbase::MsgHeader::kDateWidth)) + " " +
       trimmed(h.field(msgbase::MsgHeader::kTime, msgbase::MsgHeader::kTimeWidth)));
  line("From: " + trimmed(h.from()));
  line("To: " + trimmed(h.to()));
  line("Subject: " + trimmed(h.subject()));
  // Only the letter E in the header's echo byte counts as yes; a blank or other value reads as no.
  line(h.u8(msgbase::MsgHeader::kEcho) == 'E' ? "Echo: yes" : "Echo: no");
  line("");
  // Message lines are numbered from 1. The second bound keeps the loop inside the line array even
  // if the count is larger.
  for (int i = 1; i <= lines.count && i <= msgbase::kMaxLines; ++i) line(lines.line[i].view());
  return t;
}

// The first free name in the door's directory, made and open (its name and
// the path it was made under); -1 when every name is taken or the directory
// refuses.
int create_kept_file(std::string& name, std::string& path) {
  const std::string& dir = support::session_state().home_dir;
  for (int n = 1; n <= kMaxKeptFiles; ++n) {
    char base[16];
    std::snprintf(base, sizeof base, "KEPT%04d.MSG", n);
    name = base;
    path = dir.empty() ? name : dir + "/" + name;
    int h = support::file_create_new(path);
    if (h >= 0) return h;
    // Only a name already in use moves on to the next number. Another error would not go away with
    // a different name, so the search ends there.
    if (support::last_dos_error() != platform::kDosFileExists) return -1;
  }
  return -1;
}

}  // namespace

std::string keep_comment(const msgbase::Draft& comment, std::string_view why) {
  const std::string text = kept_text(comment, why);
  std::string name, path;
  int h = create_kept_file(name, path);
  bool ok = h >= 0;
  if (ok) {
    support::file_write(h, text.data(), static_cast<int>(text.size()));
    // The write counts only when no failure was recorded and the sync succeeded. Otherwise the
    // file is closed and then deleted by its full path, so a cut-off comment does not stay behind
    // or use up a number.
    ok = !support::write_failed() && support::file_sync(h);
    support::file_close(h);
    if (!ok) support::file_delete(path);
  }
  if (!ok) {
    session::show_and_log("The comment could not be kept in a file", true);
    return {};
  }
  session::show_and_log("Comment kept in " + name, true);
  return name;
}

}  // namespace editor
