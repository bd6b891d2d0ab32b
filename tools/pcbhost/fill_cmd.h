// `pcbhost fill DIR COUNT [options]`: a conference's base grown by COUNT short
// messages at once, to try the door (and measure it) on a big base.
#pragma once

namespace pcbhost {

// argv[first] is COUNT, then --conf N, --from NAME, --to NAME, --private.
// Returns an exit code: 0 done, 1 the base could not take them, 2 bad usage.
int cmd_fill(const char* dir, int argc, char** argv, int first);

}  // namespace pcbhost
