// The sysop's status area: the two rows under the scroll window of the local
// screen, drawn in one of four views (normal, help, conference map, caller
// details).  Local screen only; the caller never sees it.
#pragma once

#include <cstdint>

namespace sysop {

inline constexpr int kViewNormal = 0;
inline constexpr int kViewHelp = 1;
inline constexpr int kViewMap = 2;
inline constexpr int kViewCaller = 3;

// Conferences shown by one page of the conference map.
inline constexpr int kMapWidth = 70;

struct StatusState {
  int status_view = kViewNormal;   // the view drawn last
  std::int16_t map_first = 0;      // first conference of the map
  bool drawing = false;            // re-entry guard: drawing runs the carrier check
  bool area_up = false;            // init_status_area has run: the sysop's keys, redraws and chat take part
};
StatusState& status_state();
void reset_status_for_tests();

// Start-up: scrolls the cursor off the status rows, sets the scroll window,
// draws view 0.  From then on the status area is up.
void init_status_area();
bool status_area_up();
// Draws one view (kViewNormal .. kViewCaller; anything else is view 0).
// Drawing never turns the map's page, so any redraw shows what was shown.
void draw_status(int view);
// PgUp while the conference map is shown: the map's next page, or its first
// past the highest conference. Nothing when the map is not on the screen.
void page_status_map();
// At the end of a local session: both status rows blanked.
void clear_status_area();

}  // namespace sysop
