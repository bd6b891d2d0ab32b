// The settings value of the door and its one read of the environment.
#include "support/settings.h"

#include "platform/environment.h"

namespace support {

namespace {

// A row missing from the table is caught too: the array's last entry is then zero-filled, so its
// id is 0 at index 27 and the build stops.
constexpr bool table_in_order() {
  for (std::size_t i = 0; i < kSettingCount; ++i)
    if (static_cast<std::size_t>(kSettings[i].id) != i) return false;
  return true;
}
static_assert(table_in_order(), "kSettings must follow the order of Setting");

Settings g_settings;

std::size_t index_of(Setting s) { return static_cast<std::size_t>(s); }

}  // namespace

const std::optional<std::string>& Settings::get(Setting s) const { return values_[index_of(s)]; }

void Settings::set(Setting s, std::optional<std::string> value) { values_[index_of(s)] = std::move(value); }

const SettingInfo* find_setting(std::string_view name) {
  for (const auto& info : kSettings)
    if (info.name == name) return &info;
  return nullptr;
}

// Fills a fresh value and then swaps it in whole, so a variable now unset also clears what was
// held before. The table's fallback is not applied here: with RETRY_COUNT unset the setting stays
// empty, not "5".
void read_settings_from_environment() {
  Settings fresh;
  for (const auto& info : kSettings) fresh.set(info.id, platform::environment_value(std::string(info.name).c_str()));
  g_settings = std::move(fresh);
}

void install_settings(Settings value) { g_settings = std::move(value); }

void change_setting(Setting s, std::optional<std::string> value) { g_settings.set(s, std::move(value)); }

// The reference points into the door's value, so a later change_setting shows through it.
const std::optional<std::string>& setting(Setting s) { return g_settings.get(s); }

std::string setting_text(Setting s) {
  const auto& v = g_settings.get(s);
  return v ? *v : std::string();
}

// The length must be exactly 2 and nothing is trimmed: "On" counts, "ON " and "1" do not.
bool setting_on(Setting s) {
  const auto& v = g_settings.get(s);
  if (!v || v->size() != 2) return false;
  return ((*v)[0] == 'O' || (*v)[0] == 'o') && ((*v)[1] == 'N' || (*v)[1] == 'n');
}

}  // namespace support
