// The sysop's status area in its first form: nothing is drawn yet; the local
// run clears the area at its end.
#pragma once

namespace sysop {

void setup_status_area();
void clear_status_area();

}  // namespace sysop
