// Display files: the sysop's text files with their graphics, language and
// security variants, the $NOMACS$ switch, help topics, numbered listings and
// the result file an external program leaves.
#pragma once

#include <functional>
#include <string_view>

#include "support/shortstr.h"

namespace display {

// Line treatments chosen by the caller of show_display_file.
inline constexpr int kKindOrdinary = 1;  // macros unless $NOMACS$, emit, new_line
inline constexpr int kKindLogoff = 2;    // ";" in column 1 becomes a blank, display_macros
inline constexpr int kKindNumbered = 3;  // "NNN: " + line, no macros
inline constexpr int kKindHelp = 4;      // help topics
inline constexpr int kKindResult = 5;    // transfer list: file names alone, word by word

inline constexpr std::size_t kMaxLine = 250;     // a longer line is pushed out in pieces
inline constexpr std::size_t kMaxTopicPath = 40;

// Shows a display file of the given kind; nothing when the name is empty, no
// variant exists, or output is stopped.
void show_display_file(std::string_view name, int kind);
void show_file(std::string_view name);   // kind 1
void show_help(std::string_view name);   // kind 4
// $DOOR.RES after an external program: beep, show it (kind 5), delete it.
void show_transfer_list();
// A "DISP-" request of a translation file: shown when it exists and passes the
// download-security check, else "Rejected DISP request: " + name.
void disp_request(std::string_view name);

// The first existing variant of a base name (graphics "G", language suffix,
// security form); empty when none exists.
// Names are held whole: a cut one would show another file.
std::string resolve_display_file(std::string_view base);
// The security form of a candidate: the first three characters of its name
// part replaced by the security digits; empty when the candidate gets none
// (name part too short, or its third character not past "9").
std::string security_form(std::string_view candidate, bool added_g, std::string_view security_digits);

// Services of other layers.  Empty ones: every file passes the download check.
struct DisplayHooks {
  std::function<bool(std::string_view path)> download_allowed;
};
DisplayHooks& display_hooks();
void reset_display_for_tests();

}  // namespace display
