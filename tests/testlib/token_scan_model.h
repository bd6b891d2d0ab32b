// The token expansion as first written (the table scanned once per token
// name, restarting after each hit): the model the door's expansion must match
// for every text, with every side effect in the same order.
#pragma once

#include <string_view>

#include "support/placeholders.h"
#include "support/shortstr.h"

namespace testlib {

support::Str255 expand_by_table_scan(std::string_view text, bool removal, const support::Placeholders& ph = {});

}  // namespace testlib
