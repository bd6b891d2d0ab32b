// The door's readers of outside input, each as the door uses it, with the
// promises it keeps checked (testlib::fail when one is broken).  Run inside
// run_door; the fuzzers and the damaged-file tests share them.
#pragma once

#include <cstdint>
#include <string_view>

namespace testlib {

// PCBOARD.SYS read and written back: the write-back holds exactly the bytes
// read, with only the conference fields refreshed.
void load_door_record(std::string_view sys);
// PCBOARD.DAT read, its colours and limits used.
void load_system_config(std::string_view dat);
// USERS record `number` loaded, the sysop found through PCBNDX.S with his
// EXTUSER record, the caller's record written back: only its 400 bytes change.
void load_users(std::uint16_t number, std::string_view users, std::string_view pcbndx, std::string_view extuser);
// CONFINFO opened (missing when empty, unless `empty_confinfo`: built from
// CNAMES and EXTUSER), conference 0 loaded as the mail entry does, then every
// other record.
void load_conferences(std::string_view cnames, std::string_view confinfo, std::string_view extuser,
                      bool empty_confinfo = false);
// A base pair walked both ways, the message at the reading position
// captured, a comment saved: the saved message whole and indexed.
void load_message_base(std::string_view msgs, std::string_view ndx);
// The node status file with this node's record written (node 3): only that
// record changes, blanks added up to it.
void load_node_file(std::string_view nodes);
// A display file shown to a remote caller who answers with `keys`.
void show_display_text(std::string_view text, std::string_view keys);
// Bytes through the console's ANSI interpreter; the cursor stays on screen.
void console_bytes(std::string_view bytes, bool direct_video);
// Bytes from the sysop's terminal through the key decoder, whole, one key at
// a time, and as the console reads them.
void terminal_keys(std::string_view bytes);
// The comment to the sysop typed as `keys` with the line or visual editor.
void write_comment(std::string_view keys, bool visual);
// KELXENTR applied to the words typed as `keys`.
void translate_words(std::string_view file, std::string_view keys);
// The access list FSEC asked about a few files, a password typed as `keys`.
void check_access(std::string_view list, std::string_view keys);

}  // namespace testlib
