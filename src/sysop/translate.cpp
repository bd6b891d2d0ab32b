// Command translation: the file lookup, line parsing and the three kinds of
// replacement (plain, DISP-, EXEC-).
#include "sysop/translate.h"

#include <string>

#include "display/display_file.h"
#include "hostfiles/door_record.h"
#include "hostfiles/readbas.h"
#include "hostfiles/users.h"
#include "session/access.h"
#include "session/external.h"
#include "support/session_state.h"
#include "support/files.h"
#include "support/strings.h"
#include "terminal/debug_file.h"
#include "terminal/input.h"
#include "terminal/more.h"

namespace sysop {

namespace {

// Translation files use ";" for comments; the reader keeps the comment
// character per open file, so no later read of another file is affected.
constexpr char kTranslateComment = ';';
constexpr std::string_view kDisp = "DISP-";
constexpr std::string_view kExec = "EXEC-";

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Whole names: a cut one would translate by another file.
std::string choose_file(std::string_view name) {
  std::string_view lang = support::trimmed_right(hostfiles::door_record().language.view());
  const std::string with_lang = std::string(name) + std::string(lang);
  if (!lang.empty() && support::file_exists(with_lang)) return with_lang;
  const std::string plain(name);
  if (support::file_exists(plain)) return plain;
  return {};
}

// The first line that matches the word for this caller.
std::optional<Translation> find_translation(std::string_view file, std::string_view word) {
  if (!hostfiles::readbas_open(file, kTranslateComment)) return std::nullopt;
  std::optional<Translation> found;
  const int security = hostfiles::current_user().security;
  for (;;) {
    support::Str255 line = hostfiles::readbas_line(kTranslateLine + 1);
    if (line == hostfiles::kReadbasEof) break;
    auto t = parse_translation_line(line.view());
    if (t && security >= t->level && t->from.view() == word) {
      found = t;
      break;
    }
  }
  hostfiles::readbas_close();
  return found;
}

void disp_replacement(std::string_view replacement) {
  support::Str255 rest = replacement.substr(kDisp.size());
  auto file = terminal::next_word(rest);
  display::disp_request(file.view());
  if (terminal::more_state().line_count >= terminal::kLinesStopped) terminal::more_pause();
  terminal::cmd_word() = support::trimmed_left(rest.view());
}

// The caller's rest of the line is passed as quoted words, never as shell
// text: only the sysop's own command is interpreted.
void exec_replacement(std::string_view replacement) {
  std::string joined = std::string(replacement) + " " + std::string(terminal::cmd_line().view());
  if (joined.size() > kTranslateLine) joined.resize(kTranslateLine);
  std::string_view j = joined;
  std::string_view sysop_part = j.substr(kExec.size(), replacement.size() - kExec.size());
  std::string_view caller_part = j.size() > replacement.size() + 1 ? j.substr(replacement.size() + 1) : "";
  std::string command(sysop_part), caller(caller_part);
  terminal::cmd_line() = "/";
  session::run_external(command, caller);
  // A command the program left in $DOOR.CMD is the next one, not hidden behind "/".
  terminal::cmd_word() = terminal::cmd_line().empty() ? "/" : "";
}

}  // namespace

std::optional<Translation> parse_translation_line(std::string_view raw) {
  support::Str255 line = support::trimmed_left(raw);
  auto semi = line.view().find(kTranslateComment);
  if (semi != std::string_view::npos) line = support::trimmed_right(line.view().substr(0, semi));
  if (line.empty()) return std::nullopt;
  auto level = terminal::next_word(line);
  auto from = terminal::next_word(line);
  if (level.empty() || from.empty()) return std::nullopt;
  Translation t;
  t.level = session::level_value(level.view());
  t.from = from;
  t.replacement = support::trimmed_left(line.view());
  return t;
}

void translate_command(std::string_view name) {
  terminal::take_word();
  support::Str255 word = terminal::cmd_word();
  std::string file;
  if (!word.empty() && !name.empty()) file = choose_file(name);
  if (!file.empty()) {
    if (auto t = find_translation(file, word.view())) {
      if (support::session_state().debug_copy) {
        terminal::debug_write("[xlat: from=" + word.str() + " to=" + t->replacement.str() + " " +
                              terminal::cmd_line().str() + "]\r\n");
      }
      terminal::cmd_word() = t->replacement.view();
      std::string_view r = t->replacement.view();
      if (starts_with(r, kDisp)) disp_replacement(r);
      else if (starts_with(r, kExec)) exec_replacement(r);
    }
  }
  terminal::push_back_word();
}

void read_and_translate(std::string_view name) {
  terminal::read_command_line(0);
  translate_command(name);
}

}  // namespace sysop
