// The damaged-file tests' driver: a reader of the door run on every damaged
// form of one of its files (the others whole), expecting no crash, no hang,
// no broken promise of the reader, and, when it takes the fatal road, one of
// the reports the door gives for that file.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "testlib/cuts.h"
#include "testlib/door_run.h"

namespace testlib {

struct DamagedFileCase {
  std::string file;                 // its name, for the failure messages
  std::vector<std::string> pieces;  // every file the reader takes, whole
  std::size_t damaged = 0;          // the one damaged here
  std::vector<std::size_t> boundaries;
  std::function<void(const std::vector<std::string>&)> read;
  std::vector<std::string> reports;  // the fatal reports allowed ("" for none)
};

// Runs every damaged form; fatal reports not in `reports` fail the test and
// are listed.  Returns how many forms took the fatal road.
inline int run_damaged(const DamagedFileCase& c) {
  failures_return(true);
  int fatal = 0;
  std::set<std::string> unexpected;
  for (const Damaged& d : damaged_forms(c.pieces[c.damaged], c.boundaries)) {
    std::vector<std::string> pieces = c.pieces;
    pieces[c.damaged] = d.bytes;
    const Outcome out = run_door([&] { c.read(pieces); });
    EXPECT_NE(out, Outcome::failed) << c.file << " " << d.what << ": " << run_failure();
    EXPECT_NE(out, Outcome::exited) << c.file << " " << d.what;
    if (out != Outcome::fatal) continue;
    ++fatal;
    const std::string err = get_file("$door.err");
    bool known = false;
    for (const std::string& r : c.reports) known = known || (!r.empty() && err.find(r) != std::string::npos);
    if (!known) unexpected.insert(d.what + ": " + err);
  }
  failures_return(false);
  if (std::getenv("VARDELO_DAMAGED_COUNTS")) std::fprintf(stderr, "%s: %d fatal\n", c.file.c_str(), fatal);
  for (const std::string& u : unexpected) ADD_FAILURE() << c.file << " " << u;
  return fatal;
}

}  // namespace testlib
