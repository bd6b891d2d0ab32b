// DOS names to host paths: drive letters from KELDRIVES, "." and "..",
// and a case-insensitive walk over what exists.
#include "platform/dos_names.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "platform/fs.h"

namespace platform {

namespace {

// A directory's listing as last read, with the stamp the directory had then:
// a name is matched against it again as long as the directory has not changed.
// A settled listing is the directory's whole truth while the stamp holds; an
// unsettled one (the directory changed within the stamp's own tick) is read
// again before it says a name is missing.
struct Listing {
  std::string stamp;
  bool settled = false;
  std::vector<std::string> names;
};

struct NamesState {
  bool loaded = false;
  std::optional<std::string> keldrives;  // as given at the last reset
  std::string start_dir;
  std::vector<std::pair<char, std::string>> drives;  // upper-case letter -> absolute dir
  std::vector<std::string> bad_items;                 // KELDRIVES items not LETTER=DIRECTORY
  std::map<std::string, Listing> listings;            // directories read in this run, sorted
};

NamesState g_names;

// ASCII letters only, whatever the locale; other bytes, such as those of a UTF-8 accented letter,
// must match exactly.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

// Empty pieces are dropped, so "/a//b/" gives "a" and "b", and "/" gives nothing. Appends to out
// without clearing it.
void split_into(std::string_view s, std::vector<std::string>& out) {
  std::size_t i = 0;
  while (i <= s.size()) {
    std::size_t j = s.find('/', i);
    if (j == std::string_view::npos) j = s.size();
    if (j > i) out.emplace_back(s.substr(i, j - i));
    i = j + 1;
  }
}

std::string join(const std::vector<std::string>& parts, std::size_t n) {
  // No components means the root, the one result that ends in a slash.
  if (n == 0) return "/";
  std::string r;
  for (std::size_t i = 0; i < n; ++i) {
    r += '/';
    r += parts[i];
  }
  return r;
}

// Lexically clean absolute host path (no "." / "..", no trailing slash).
std::string clean_absolute(std::string_view p) {
  std::vector<std::string> in, out;
  split_into(p, in);
  for (auto& c : in) {
    if (c == ".") continue;
    if (c == "..") {
      // ".." at the root is dropped.
      if (!out.empty()) out.pop_back();
      continue;
    }
    out.push_back(c);
  }
  return join(out, out.size());
}

void load() {
  if (g_names.loaded) return;
  g_names.loaded = true;
  g_names.start_dir = clean_absolute(fs_current_dir());
  g_names.drives.clear();
  if (!g_names.keldrives) return;
  std::string_view s = *g_names.keldrives;
  while (!s.empty()) {
    std::size_t semi = s.find(';');
    std::string_view item = s.substr(0, semi);
    s = semi == std::string_view::npos ? std::string_view() : s.substr(semi + 1);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    char letter = item.empty() ? 0 : upper(item[0]);
    if (item.size() < 3 || item[1] != '=' || letter < 'A' || letter > 'Z') {
      if (!item.empty()) g_names.bad_items.emplace_back(item);
      continue;
    }
    std::string_view dir = item.substr(2);
    std::string abs = dir.front() == '/' ? std::string(dir) : g_names.start_dir + "/" + std::string(dir);
    abs = clean_absolute(abs);
    auto it = std::find_if(g_names.drives.begin(), g_names.drives.end(),
                           [&](const auto& d) { return d.first == letter; });
    if (it != g_names.drives.end()) it->second = abs;
    else g_names.drives.emplace_back(letter, abs);
  }
}

const std::string* drive_dir(char letter) {
  letter = upper(letter);
  for (const auto& d : g_names.drives)
    if (d.first == letter) return &d.second;
  return nullptr;
}

// Both paths must be clean. The character after the prefix must be a slash, so "/srv/pcb2" is not
// inside "/srv/pcb".
bool is_inside(const std::string& path, const std::string& dir) {
  if (dir == "/") return true;
  return path.size() >= dir.size() && path.compare(0, dir.size(), dir) == 0 &&
         (path.size() == dir.size() || path[dir.size()] == '/');
}

// The mapping holding the current directory (longest match), if any.
const std::pair<char, std::string>* current_drive(const std::string& cwd) {
  const std::pair<char, std::string>* best = nullptr;
  for (const auto& d : g_names.drives)
    if (is_inside(cwd, d.second) && (!best || d.second.size() > best->second.size())) best = &d;
  return best;
}

// The components split_into would give, counted without making them.
std::size_t depth(std::string_view abs) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < abs.size(); ++i)
    if (abs[i] != '/' && (i == 0 || abs[i - 1] == '/')) ++n;
  return n;
}

}  // namespace

namespace {

std::map<std::string, Listing>& listings() { return g_names.listings; }

// The listing of `dir`, read again when its stamp changed or `fresh` asks;
// `known` is a stamp just taken, if the caller has one.
const Listing* listing_of(const std::string& dir, bool fresh, std::optional<DirStamp> known = std::nullopt) {
  std::optional<DirStamp> stamp = known ? std::move(known) : fs_dir_stamp(dir);
  auto& m = listings();
  auto it = m.find(dir);
  if (!fresh && stamp && it != m.end() && it->second.stamp == stamp->id) return &it->second;
  std::optional<std::vector<std::string>> entries = fs_list_dir(dir);
  if (!entries) {
    if (it != m.end()) m.erase(it);
    return nullptr;
  }
  std::sort(entries->begin(), entries->end());
  Listing& l = m[dir];
  l.stamp = stamp ? stamp->id : std::string();
  l.settled = stamp && stamp->settled;
  l.names = std::move(*entries);
  return &l;
}

// The name as written if the listing has it, else the first in another case.
const std::string* match_in(const std::vector<std::string>& names, const std::string& part) {
  auto exact = std::lower_bound(names.begin(), names.end(), part);
  if (exact != names.end() && *exact == part) return &*exact;
  auto it = std::find_if(names.begin(), names.end(), [&](const std::string& e) { return same_name(e, part); });
  return it == names.end() ? nullptr : &*it;
}

}  // namespace

void dos_names_reset(std::optional<std::string> keldrives) {
  g_names = NamesState{};
  g_names.keldrives = std::move(keldrives);
  load();
}

std::string keldrives_text() {
  load();
  if (!g_names.keldrives) return "KELDRIVES is not set";
  std::string t = "KELDRIVES=" + *g_names.keldrives;
  for (const auto& bad : g_names.bad_items) t += ", \"" + bad + "\" is not LETTER=DIRECTORY";
  return t;
}

std::string root_of_current_drive() {
  load();
  // The current directory is read on each call, unlike the remembered start_dir used as the
  // fallback.
  const auto* d = current_drive(clean_absolute(fs_current_dir()));
  return d ? d->second : g_names.start_dir;
}

DosPath dos_path(std::string_view name) {
  load();
  if (name.empty()) return DosPath{std::string(), kDosPathNotFound, "empty name"};
  std::string n(name);
  bool host_path = n.front() == '/';
  std::replace(n.begin(), n.end(), '\\', '/');
  std::string_view rest = n;

  // The base directory and the floor ".." cannot climb above.
  std::string base;
  std::string floor;
  bool drive = false;
  if (host_path) {
    base = floor = "/";
  } else if (rest.size() >= 2 && rest[1] == ':' && upper(rest[0]) >= 'A' && upper(rest[0]) <= 'Z') {
    drive = true;
    const std::string* dir = drive_dir(rest[0]);
    if (!dir)
      return DosPath{std::string(), kDosPathNotFound,
                     std::string("drive ") + upper(rest[0]) + ": is not mapped", true};
    rest.remove_prefix(2);
    floor = *dir;
    base = *dir;
    if (rest.empty() || rest.front() != '/') {
      // "C:NAME": relative to the current directory when it lies on that drive.
      std::string cwd = clean_absolute(fs_current_dir());
      if (is_inside(cwd, *dir)) base = cwd;
    }
  } else if (rest.front() == '/') {
    base = floor = root_of_current_drive();
  } else {
    base = clean_absolute(fs_current_dir());
    const auto* d = current_drive(base);
    floor = d ? d->second : "/";
  }

  std::vector<std::string> parts;
  parts.reserve(16);
  split_into(base, parts);
  std::size_t min_depth = depth(floor);
  // The name's own components, straight onto the base's.
  for (std::size_t i = 0; i <= rest.size();) {
    std::size_t j = rest.find('/', i);
    if (j == std::string_view::npos) j = rest.size();
    const std::string_view c = rest.substr(i, j - i);
    i = j + 1;
    if (c.empty() || c == ".") continue;
    if (c == "..") {
      if (parts.size() > min_depth) parts.pop_back();
      continue;
    }
    parts.emplace_back(c);
  }

  std::string literal = join(parts, parts.size());
  if (fs_exists(literal)) return DosPath{literal, 0, {}, drive, true, true};

  // The deepest directory on the way that exists as written (most often the
  // last one: a file that is not there, or a name in another case), then each
  // component below it matched against the listings.
  std::size_t from = parts.size() - 1;
  std::optional<DirStamp> stamp;
  while (!(stamp = fs_dir_stamp(join(parts, from))) && from > 0) --from;
  std::string cur = from == 0 ? std::string() : join(parts, from);
  // For a report: the path as far as it was matched, the rest as written.
  auto so_far = [&](std::size_t i) {
    std::string p = cur;
    for (std::size_t k = i; k < parts.size(); ++k) p += "/" + parts[k];
    return p;
  };
  bool found = true;
  for (std::size_t i = from; i < parts.size(); ++i) {
    bool last = i + 1 == parts.size();
    const std::string dir = cur.empty() ? "/" : cur;
    const Listing* listing = listing_of(dir, false, std::move(stamp));
    stamp.reset();
    const std::string* match = listing ? match_in(listing->names, parts[i]) : nullptr;
    // An unsettled listing may miss a name made within the stamp's tick, or
    // hold one removed since: it is read again before it is believed.
    if (listing && !listing->settled && (!match || !fs_exists(cur + "/" + *match))) {
      listing = listing_of(dir, true);
      match = listing ? match_in(listing->names, parts[i]) : nullptr;
    }
    if (!listing) {
      std::string why = fs_is_dir(dir)  ? "cannot read the directory " + dir
                        : fs_exists(dir) ? dir + " is not a directory"
                                         : "no directory " + dir;
      return DosPath{so_far(i), kDosPathNotFound, why, drive};
    }
    if (match) {
      cur += "/" + *match;
    } else if (!last) {
      return DosPath{so_far(i), kDosPathNotFound, "no directory " + cur + "/" + parts[i], drive};
    } else {
      cur += "/" + parts[i];
      found = false;
    }
  }
  return DosPath{cur.empty() ? std::string("/") : cur, 0, {}, drive, found};
}

}  // namespace platform
