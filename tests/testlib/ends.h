// The end of the process as a return, for harnesses that run the door's
// code many times in one process (the damaged-file tests, the fuzzers): the
// fatal road, the run-time error road and every exit come back here.
#pragma once

#include <functional>

namespace testlib {

enum class Ending { returned, fatal, exited, failed };

// Runs `body`; an exit code of 99 is the fatal road, any other exit is
// `exited`.  The report state is cleared first, so a road taken by an
// earlier run does not cut the next report short.
Ending run_to_end(const std::function<void()>& body);

}  // namespace testlib
