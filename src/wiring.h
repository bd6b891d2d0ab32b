// Where the door's layers are joined: every hook a layer offers to the
// layers above it is filled in here, so no layer has to include one above.
// main installs them all once; a test installs the groups it needs.
#pragma once

namespace wiring {

// Everything the door installs before start_session.
void install_door_hooks();

// The values of the tokens that read the host's files and the message base
// (the session's), and what $IFMEMBER- and the debug copy ask of them.
void install_token_values();
// The callers log of the terminal and display layers: the session's.
void install_callers_log();
// The support layer's fatal road (the session's report) and the host-file
// readers' warnings (shown and logged).
void install_fatal_road();
// The run-time error road: the support layer's runtime_error and the
// platform's faults end in the session's report.
void install_runtime_error_road();
// The file layer's one-line reports: on the console's diagnostic channel
// once the console has started.
void install_file_reports();
// The serial ring's queued output sent before every wait of the clock.
void install_line_flush();
void install_host_file_warnings();
// The question the lower layers' waits ask (support/caller_gone.h): the
// terminal's carrier test, which also ends the session as a lost carrier does.
void install_caller_gone_query();
// What the session asks of the sysop's status area and the display files.
void install_session_hooks();
// The sysop's console keys, status redraw, chat test and chat requests in
// the terminal layer's output and key wait; they act once the status area is
// up.
void install_sysop_hooks();
// What the message base says as it is read and saved (the mail entry's
// reports), its lines without macros and the sysop's "=" check.
void install_msgbase_hooks();
// The More prompt's help file (its "?" answer shows KELMORE).
void install_display_hooks();
// The More prompt's translation (KELXMORE) and the download check of DISP
// requests.
void install_translate_hooks();

}  // namespace wiring
