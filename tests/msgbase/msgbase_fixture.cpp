// Temporary directories for the message base tests.
#include "msgbase_fixture.h"

#include <stdlib.h>

namespace msgbase::testing {

std::string MsgBaseTest::mkdtemp_or_die(char* tmpl) {
  char* d = mkdtemp(tmpl);
  if (!d) std::abort();
  return d;
}

}  // namespace msgbase::testing
