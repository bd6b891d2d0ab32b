// The sample system: PCBOARD.DAT, users and their index, the conference
// configuration, display and help files and the door's configuration file.
#include "sample_system.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "cfg_notes.h"
#include "hostfiles/conferences.h"
#include "hostfiles/extuser.h"
#include "hostfiles/readbas.h"
#include "layout.h"
#include "platform/dos_names.h"
#include "sample_msgbase.h"
#include "support/files.h"
#include "support/settings.h"

namespace pcbhost {

namespace fs = std::filesystem;
namespace L = layout;

namespace {

std::string dos_text(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) {
    out += l;
    out += "\r\n";
  }
  return out;
}

}  // namespace

bool write_file(const std::string& path, std::string_view text, std::string& err) {
  std::error_code ec;
  fs::path p(path);
  if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
  if (ec) {
    err = "cannot create " + p.parent_path().string() + ": " + ec.message();
    return false;
  }
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(text.data(), static_cast<std::streamsize>(text.size()));
  f.close();
  if (!f) {
    err = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

std::vector<std::string> pcboard_dat_lines(int node) {
  // Every line gets a value of its kind; the ones the door reads carry the
  // sample system's settings, the rest what a quiet single-purpose board uses.
  std::map<int, std::string> v = {
      {1, "*** PCBoard Version 14.5 data file ***"},
      {2, "SYSOP"},
      {3, "SECRET"},             // sysop password (local logins)
      {4, "0"},                  // sysop shown by real name
      {5, "-1"},                 // graphics in a local run
      {6, "110"},                // sysop level
      {28, std::string(L::kUserIndexDir.dos)},
      {29, std::string(L::kUsers.dos)},
      {30, std::string(L::kCallersLog.dos)},
      {31, std::string(L::kConfConfig.dos)},
      {32, "C:\\MAIN\\PWRD"},
      {33, std::string(L::kGenDir.dos)},  // help files
      {34, "C:\\GEN\\"},
      {35, "C:\\GEN\\CHAT\\"},
      {36, "C:\\MAIN\\PCBTEXT"},
      {37, "C:\\MAIN\\CMD.LST"},
      {38, "C:\\GEN\\WELCOME"},
      {39, "C:\\GEN\\NEWUSER"},
      {40, "C:\\GEN\\CLOSED"},
      {41, std::string(L::kNodeStatus.dos)},
      {42, "C:\\GEN\\WARNING"},
      {43, "C:\\GEN\\EXPIRED"},
      {44, "C:\\GEN\\NEWS"},
      {45, "C:\\GEN\\INTRO"},
      {46, "C:\\GEN\\NOANSI"},
      {47, std::string(L::kLogoffScreen.dos)},
      {48, "C:\\GEN\\BLT.LST"},
      {49, "C:\\GEN\\SCRIPT.LST"},
      {50, "C:\\GEN\\DOORS.LST"},
      {51, "C:\\GEN\\DIR.LST"},
      {52, "COM1"},              // port line: port 1
      {53, "38400"},             // opening speed
      {54, "ATZ"},               // modem initialisation
      {55, "0"},
      {56, "ATH1M0"},            // takes the line off hook
      {57, "-1"},                // ignore CTS: a pseudo-terminal has no modem lines
      {58, "0"},
      {59, "-1"},
      {60, "0"},
      {61, "0"},                 // off hook after a call
      {71, "0"},                 // line input accepts every character
      {78, "0"},                 // exit to DOS after each call
      {81, "-1"},                // subscription mode
      {82, "0"},                 // ESC in auto-enter input
      {84, "-1"},                // warn on unknown addressee
      {89, "10"},                // keyboard time-out, minutes
      {90, "-1"},                // multi-node
      {91, std::to_string(node < 1 ? 1 : node)},
      {92, "20"},                // attempts while a message file is busy
      {93, "10"},                // chat poll, seconds
      {94, "Vardelo Sample BBS"},
      {95, "0"},
      {96, ".ZIP"},
      {97, "Hello @FIRST@, the sysop is here."},
      {98, "Please hold on a moment."},
      {99, "Thanks for calling!"},
      {107, "XX" + std::string(38, ' ')},  // conferences 0 and 1 public
      {108, "0"},
      {109, "99"},               // longest message, lines
      {110, "37;40"},            // default colour
      {111, "0"},                // default intensity
      {112, "0"},                // no scheduled event
      {113, "04:00"},
      {114, "5"},
      {115, "0"},
      {116, "0"},
      {117, "23:59"},
      {118, "00:00"},
      {119, "0"},                // no printer
  };
  for (int n = 100; n <= 106; ++n) v.emplace(n, "");  // sysop macro keys 4-10: empty
  for (int n = 7; n <= 27; ++n) v.emplace(n, "100");  // sysop function levels
  std::vector<std::string> lines;
  lines.reserve(kPcboardDatLines);
  for (int n = 1; n <= kPcboardDatLines; ++n) {
    auto it = v.find(n);
    lines.push_back(it != v.end() ? it->second : "0");
  }
  return lines;
}

std::vector<std::string> conference_config_lines() {
  std::vector<std::string> out;
  for (const L::SampleConference& c : L::kConferences) {
    std::string msgs(c.msgs.dos);
    std::string dir = msgs.substr(0, msgs.rfind('\\') + 1);  // "C:\MAIN\"
    // The 33 lines of a block, in order.
    const std::string block[33] = {
        std::string(c.name),                 // 1 name
        c.is_public ? "-1" : "0",            // 2 public conference
        "0",                                 // 3 join password asked
        "0",                                 // 4 path pair B
        "0",                                 // 5 private messages: ask
        c.number == 1 ? "1" : "0",           // 6 echo: ask in Support
        c.number == 2 ? "10" : "0",          // 7 added security
        "0",                                 // 8 added minutes
        "0",                                 // 9 maximum private messages
        msgs,                                // 10 message file
        "0",                                 // 11 user menu
        "0",                                 // 12 sysop menu
        dir + "NEWS",                        // 13 news file
        "0",                                 // 14
        dir + "UPLOAD\\",                    // 15 upload path A1
        dir + "UPLOAD.LST",                  // 16 A2
        "0",                                 // 17
        dir + "PRIVUP\\",                    // 18 B1
        dir + "PRIVUP.LST",                  // 19 B2
        "0",                                 // 20
        dir + "CNFMENU",                     // 21
        dir + "CNFHELP",                     // 22
        "0",                                 // 23
        dir + "BLTMENU",                     // 24
        dir + "BLT.LST",                     // 25 bulletin list
        "0", "0", "0", "0",                  // 26-29
        dir + "SCRMENU",                     // 30
        dir + "SCR.LST",                     // 31
        "0",                                 // 32
        dir + "DLPATH.LST",                  // 33 download paths
    };
    out.insert(out.end(), std::begin(block), std::end(block));
  }
  return out;
}

const std::vector<SampleUser>& sample_users() {
  // Conferences 0 and 1 for everybody, 2 (Sysops) for the sysop only.
  static const std::vector<SampleUser> users = {
      {"SYSOP", "Harbour Town, NW", "SECRET", 110, true, 0, 23, "000000", 0, 412, "260301",
       "The sysop", 0, 0x07},
      {"NORA NOVAK", "Lakeside, ON", "FIRSTCALL", 20, false, 0, 23, "000000", 0, 2, "260220",
       "New caller", 1, 0x03},
      {"ERIK STRAND", "Fjordby, NO", "VISUAL", 30, true, kEditorNoQuestion | kEditorVisual, 24,
       "000000", 0, 188, "260228", "Expert, visual editor", 2, 0x03},
      {"LENA BERG", "Old Mill, SE", "LAPSED", 40, false, 0, 23, "200101", 10, 57, "191230",
       "Subscription ran out", 1, 0x03},
      {"PETER SHORT", "Small Hill, UK", "TINY", 20, false, kEditorNoQuestion, 4, "000000", 0, 9,
       "260115", "Page length 4", 0, 0x03},
  };
  return users;
}

bool ensure_node_dir(const std::string& dir, int node, std::string& path, std::string& err) {
  std::string rel = L::node_system_rel(node);
  path = L::host_path(dir, rel);
  if (rel.empty()) return true;
  std::string dat = L::host_path(path, L::kPcboardDat);
  if (fs::exists(dat)) return true;
  return write_file(dat, dos_text(pcboard_dat_lines(node)), err);
}

namespace {

const char* const kWelcomeGraphics =
    "@X1F                                                                               \r\n"
    "@X1F                           W E L C O M E                                       \r\n"
    "@X1F                                                                               \r\n"
    "@X07\r\n"
    "@X0FThis is @X0E@BOARDNAME@@X0F.\r\n"
    "@X0BHello, @X0E@USER@@X0B, calling from @X0A@CITY@@X0B.\r\n"
    "@X07This is call number @X0F@NUMTIMESON@@X07; your last call was on @LASTDATEON@.\r\n"
    "@X07Security level @X0F@SECURITY@@X07, @X0F@TIMELEFT@@X07 minutes left today.\r\n"
    "@X07\r\n"
    "@X0CThe sysop reads every comment.  @X07Leave one after the pause.\r\n"
    "@X07\r\n";

const char* const kWelcomePlain =
    "Welcome to @BOARDNAME@\r\n"
    "\r\n"
    "Hello, @USER@, calling from @CITY@.\r\n"
    "This is call number @NUMTIMESON@; your last call was on @LASTDATEON@.\r\n"
    "Security level @SECURITY@, @TIMELEFT@ minutes left today.\r\n"
    "\r\n"
    "The sysop reads every comment.  Leave one after the pause.\r\n";

const char* const kLogoffGraphics =
    "@X0E@FIRST@@X07, thanks for calling @X0B@BOARDNAME@@X07.\r\n"
    "@X07You were on for @X0F@TIMEUSED@@X07 minutes.\r\n";

const char* const kLogoffPlain =
    "@FIRST@, thanks for calling @BOARDNAME@.\r\n"
    "You were on for @TIMEUSED@ minutes.\r\n";

}  // namespace

std::string use_sample_drive(const std::string& dir_in) {
  std::string dir = fs::absolute(dir_in).lexically_normal().string();
  support::change_setting(support::Setting::keldrives, L::keldrives(dir));
  platform::dos_names_reset(support::setting(support::Setting::keldrives));
  return dir;
}

bool build_conference_table(const std::string& dir_in, std::string& err) {
  // The door's own build, reading the configuration by its DOS name.
  std::string dir = use_sample_drive(dir_in);
  if (!hostfiles::readbas_open(L::kConfConfig.dos)) {
    err = "cannot read " + L::host_path(dir, L::kConfConfig);
    return false;
  }
  std::string public_confs = pcboard_dat_lines(1)[106];
  std::vector<std::uint8_t> table;
  hostfiles::build_conference_records(table, public_confs, kConfInfoMaxRecords);
  hostfiles::readbas_close();
  if (support::file_put_whole(L::kConfInfo.dos, table.data(), table.size()) != support::PutResult::kDone) {
    err = "cannot write " + L::host_path(dir, L::kConfInfo);
    return false;
  }
  return true;
}

bool init_sample_system(const std::string& dir_in, std::string& err, bool with_confinfo) {
  std::string dir = fs::absolute(dir_in).lexically_normal().string();
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    err = "cannot create " + dir + ": " + ec.message();
    return false;
  }
  auto put = [&](const L::Place& p, std::string_view text) {
    return write_file(L::host_path(dir, p), text, err);
  };
  if (!put(L::kPcboardDat, dos_text(pcboard_dat_lines(1)))) return false;
  if (!put(L::kConfConfig, dos_text(conference_config_lines()))) return false;

  // USERS and the PCBNDX index, one file per initial letter (all 26 exist).
  std::string users;
  std::map<char, std::string> index;
  for (char c = 'A'; c <= 'Z'; ++c) index[c];
  const auto& list = sample_users();
  for (std::size_t i = 0; i < list.size(); ++i) {
    auto rec_no = static_cast<std::uint16_t>(i + 1);
    UserRecord r = make_user_record(list[i], rec_no);
    users.append(reinterpret_cast<const char*>(r.bytes.data()), r.size);
    index[list[i].name[0]] += hostfiles::pcbndx_record(rec_no, list[i].name);
  }
  if (!put(L::kUsers, users)) return false;
  for (const auto& [letter, bytes] : index) {
    std::string name = L::host_path(L::host_path(dir, L::kUserIndexDir.rel), "PCBNDX.");
    name += letter;
    if (!write_file(name, bytes, err)) return false;
  }

  if (!put(L::kOpeningScreenG, kWelcomeGraphics) || !put(L::kOpeningScreen, kWelcomePlain) ||
      !put(L::kLogoffScreenG, kLogoffGraphics) || !put(L::kLogoffScreen, kLogoffPlain) ||
      !put(L::kHelpMore, kHelpMore) || !put(L::kHelpEntry, kHelpEntry) ||
      !put(L::kHelpVisual, kHelpVisual) || !put(L::kChatScreen, kChatScreen) ||
      !put(L::kRequestScreen, kRequestScreen) || !put(L::kDumpScreen, kDumpScreen))
    return false;

  // The door's configuration: interrupt driver, the opening screen, a comment.
  if (!put(L::kDoorConfig, dos_text({"I", std::string(L::kOpeningScreen.dos), "M"}))) return false;
  // The door reads only the three lines, so what they mean stands beside them.
  if (!write_file(L::host_path(dir, L::kDoorConfig) + ".txt", kDoorConfigNotes, err)) return false;

  // An empty callers log for node 1, so a report can tell what the door added.
  if (!write_file(L::host_path(dir, L::callers_log_rel(1)), "", err)) return false;

  // Every conference's message base with a few messages.
  if (!write_sample_message_bases(dir, err)) return false;

  // The conference table as the door's first run leaves it, so a call starts
  // at once; without it the door waits ten seconds for another node first.
  // That run also creates EXTUSER (header only), which later calls expect.
  if (with_confinfo) {
    std::string ext(hostfiles::ext_record_size(hostfiles::kDefaultExtCount), '\0');
    ext[0] = static_cast<char>(hostfiles::kDefaultExtCount & 0xFF);
    ext[1] = static_cast<char>(hostfiles::kDefaultExtCount >> 8);
    if (!put(L::kExtUser, ext) || !build_conference_table(dir, err)) return false;
  }
  return true;
}

}  // namespace pcbhost
