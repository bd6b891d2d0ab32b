// DOS path and file-name routines.
#include "support/paths.h"

#include <string>

#include "support/strings.h"

namespace support {

namespace {

// Joining, splitting and wildcard matching of DOS names. Splitting rests on name_start, which
// scans back to the last slash, backslash or colon: dir_of_path takes what lies before that index,
// base_name and file_name_only what lies after it. ShortStr results are cut on return, while
// in_dir hands back a std::string so that a host path stays whole. wildcard_match prepares both
// strings and leaves the comparison to match_from, which relies on the blank added to the name.
bool is_sep(char c) { return c == '\\' || c == '/'; }

// Index just past the last directory or drive separator (0 when none).
std::size_t name_start(std::string_view p) {
  std::size_t i = p.size();
  while (i > 0 && !is_sep(p[i - 1]) && p[i - 1] != ':') --i;
  return i;
}

}  // namespace

ShortStr<50> path_join(std::string_view dir, std::string_view name) {
  std::string s(dir);
  // An empty dir gets the backslash too, so the name X alone becomes \X.
  if (s.empty() || s.back() != '\\') s += '\\';
  s += name;
  return upcased(s);
}

std::string in_dir(std::string_view dir, std::string_view name) {
  if (dir.find('/') == std::string_view::npos) {
    // path_join's form, uncut: a DOS directory on a mapped drive may be long.
    std::string s(dir);
    if (s.empty() || s.back() != '\\') s += '\\';
    s += name;
    upcase_bytes(s.data(), s.size());
    return s;
  }
  std::string s(dir);
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  if (s != "/") s += '/';
  s += name;
  return s;
}

ShortStr<50> path_concat(std::string_view a, std::string_view b, std::string_view c) {
  std::string s(a);
  s += b;
  s += c;
  return upcased(s);
}

std::string dir_of_path(std::string_view path) {
  std::string_view d = path.substr(0, name_start(path));
  if (!d.empty() && is_sep(d.back())) d.remove_suffix(1);
  return std::string(d);
}

ShortStr<50> base_name(std::string_view path) {
  std::string_view n = path.substr(name_start(path));
  // Only the part after the directory is searched, so a dot in a directory name does no harm;
  // A.B.C gives A.B.
  std::size_t dot = n.rfind('.');
  if (dot != std::string_view::npos) n = n.substr(0, dot);
  return n;
}

ShortStr<50> file_name_only(std::string_view file) {
  const ShortStr<50> f = file;
  std::string copy(f.view());
  for (char& c : copy)
    if (c == '/') c = '\\';
  bool qualified = copy.size() <= 2 || copy[1] == ':' || copy[0] == '\\';
  // The first character must be at or above 'A', which a backslash is but a digit is not: 1:\X
  // comes back unchanged.
  if (qualified && !copy.empty() && static_cast<unsigned char>(copy[0]) >= 'A')
    return std::string_view(copy).substr(name_start(copy));
  return f;
}

namespace {

// pattern and name are 0-based here; `name` ends with its end blank.
bool match_from(std::string_view pat, std::size_t p, std::string_view name, std::size_t n) {
  // The name must not be empty, or this subtraction would wrap; the added blank guarantees that.
  const std::size_t end = name.size() - 1;   // position of the end blank
  while (true) {
    if (p >= pat.size()) return n == end;
    char nc = n < name.size() ? name[n] : '\0';
    if (n < name.size() && pat[p] == nc) {
      ++p;
      ++n;
    } else if (pat[p] == '*' && p + 1 == pat.size()) {
      return true;   // a final "*" also matches nothing at the name's end ("F*" matches F)
    } else if (n >= end) {
      // This comes before the "?" case, so "?" needs a real character: F? does not match F.
      return false;
    } else if (pat[p] == '?') {
      ++p;
      ++n;
    } else if (pat[p] == '*') {
      // Starting at n lets an inner "*" cover nothing; each later start is tried until the rest of
      // the pattern fits.
      for (std::size_t j = n; j < end; ++j)
        if (match_from(pat, p + 1, name, j)) return true;
      return false;
    } else {
      return false;
    }
  }
}

}  // namespace

bool wildcard_match(std::string_view pattern, std::string_view name) {
  const ShortStr<13> pat = pattern;
  const ShortStr<13> given = name;
  if (pat.view().starts_with('*')) {
    if (pat == "*.*") return true;
    if (pat == "*.") {
      std::size_t dot = given.view().find('.');
      // A dot at index 9 or later does not count as starting an extension here.
      if (dot == std::string_view::npos || dot + 1 > 9) return true;
    }
  }
  std::string n(given.view().substr(0, 12));
  if (n.empty() || n.back() != ' ') n += ' ';
  upcase_bytes(n.data(), n.size());
  return match_from(pat.view(), 0, n, 0);
}

}  // namespace support
