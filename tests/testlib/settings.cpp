// Setting the door's settings by name, for tests.
#include "testlib/settings.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/dos_names.h"
#include "support/settings.h"

namespace testlib {

namespace {

// A misspelt name aborts the whole test program, so no test goes on with a setting it never
// changed.
support::Setting id_of(std::string_view name) {
  const support::SettingInfo* info = support::find_setting(name);
  if (!info) {
    std::fprintf(stderr, "no setting %.*s in the settings table\n", static_cast<int>(name.size()), name.data());
    std::abort();
  }
  return info->id;
}

}  // namespace

void set_setting(std::string_view name, std::string value) { support::change_setting(id_of(name), std::move(value)); }

void unset_setting(std::string_view name) { support::change_setting(id_of(name), std::nullopt); }

// Reads keldrives at the time of the call, so a test that changes that setting calls this
// afterwards.
void reset_dos_names() { platform::dos_names_reset(support::setting(support::Setting::keldrives)); }

}  // namespace testlib
