// The door's settings from the environment: one table of every variable the
// door reads (name, what it is when unset, what it does), read once at start
// into one value that the rest of the door reads through `setting`.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace support {

enum class Setting : std::size_t {
  kelcomm, combase, comirq, keldrives, kelconsole, keltelnet, kelcharset, kelhost,
  pcb, ovcrt, pcb_g, nocd, no16550, extuser, confinfo, keldebug, capfile,
  keltrns, kelprn, qprefix, tagline, novia, notear, echoflag, retry_count,
  comspec, shell, nosave,
  count_
};
constexpr std::size_t kSettingCount = static_cast<std::size_t>(Setting::count_);

struct SettingInfo {
  Setting id;
  std::string_view name;
  std::string_view fallback;  // what the door takes when it is unset ("" : off, none)
  std::string_view meaning;
};

// In the order of `Setting`; vardelo(1)'s ENVIRONMENT section names each one.
inline constexpr std::array<SettingInfo, kSettingCount> kSettings{{
    {Setting::kelcomm, "KELCOMM", "", "the caller's line: a device path, stdio or fd:N; unset, the device of PCBOARD.DAT's COM port"},
    {Setting::combase, "COMBASE", "", "the I/O base of the COM port, instead of the port's usual one"},
    {Setting::comirq, "COMIRQ", "", "the interrupt of the COM port, instead of the port's usual one"},
    {Setting::keldrives, "KELDRIVES", "", "the DOS drive letters as LETTER=DIRECTORY pairs separated by semicolons"},
    {Setting::kelconsole, "KELCONSOLE", "", "none: no local console"},
    {Setting::keltelnet, "KELTELNET", "auto", "off, on or auto: whether the door speaks telnet on its line"},
    {Setting::kelcharset, "KELCHARSET", "cp437", "cp437, utf8 or auto: the caller's character set"},
    {Setting::kelhost, "KELHOST", "pcboard", "pcboard or wwiv: the host whose units PCBOARD.SYS holds"},
    {Setting::pcb, "PCB", "", "the host's switches: /BIO writes the console through, /NOSUBS keeps a comment's macros"},
    {Setting::ovcrt, "OVCRT", "", "any value: the console writes through, as with /BIO"},
    {Setting::pcb_g, "PCB-G", "", "set: the host does the logoff itself"},
    {Setting::nocd, "NOCD", "", "set: the carrier is never lost"},
    {Setting::no16550, "NO16550", "", "ON: the UART has no FIFO"},
    {Setting::extuser, "EXTUSER", "EXTUSER", "the extended user file"},
    {Setting::confinfo, "CONFINFO", "CONFINFO", "the conference table"},
    {Setting::keldebug, "KELDEBUG", "", "ON: all output is copied to the debug file"},
    {Setting::capfile, "CAPFILE", "", "the debug file's name; unset, DEBUGnode.OUT"},
    {Setting::keltrns, "KELTRNS", "", "ON: every displayed text is echoed in braces"},
    {Setting::kelprn, "KELPRN", "", "the printer file; unset, /dev/lp(n-1) for printer port n"},
    {Setting::qprefix, "QPREFIX", ">", "the line editor's quotation prefix (at most 8 characters)"},
    {Setting::tagline, "TAGLINE", "", "a line added to every saved comment"},
    {Setting::novia, "NOVIA", "", "ON: saved comments have no via line and no tear line"},
    {Setting::notear, "NOTEAR", "", "ON: saved comments have no tear line"},
    {Setting::echoflag, "ECHOFLAG", "", "ON: the marker file ECHOFLAG is made when an echoed message is saved"},
    {Setting::retry_count, "RETRY_COUNT", "5", "attempts for opens and reads of shared files"},
    {Setting::comspec, "COMSPEC", "/bin/sh", "the command interpreter for external programs and the sysop's shell"},
    {Setting::shell, "SHELL", "/bin/sh", "the sysop's shell when COMSPEC is unset"},
    {Setting::nosave, "NOSAVE", "", "set: the user record is not saved before an external program"},
}};

// One value of every setting: each set or not.
class Settings {
 public:
  const std::optional<std::string>& get(Setting s) const;
  void set(Setting s, std::optional<std::string> value);

 private:
  std::array<std::optional<std::string>, kSettingCount> values_;
};

// The table's entry of a name ("PCB-G"), or nothing for a name it lacks.
const SettingInfo* find_setting(std::string_view name);

// Reads every setting of the table from the process environment into the
// door's value (the door's start, once).
void read_settings_from_environment();
// Replaces the door's value (tests, and a tool that sets up a system for itself).
void install_settings(Settings value);
// Changes one setting of the door's value.
void change_setting(Setting s, std::optional<std::string> value);

// The one accessor: the door's value of a setting, or nothing when unset.
const std::optional<std::string>& setting(Setting s);
// The value, "" when unset.
std::string setting_text(Setting s);
// True when the value, upper-cased, is "ON".
bool setting_on(Setting s);

}  // namespace support
