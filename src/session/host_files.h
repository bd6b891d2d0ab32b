// The host's files as the session reads and writes them: in the system
// directory it was started with, with what the caller and the sysop see or
// the log keeps when one is missing, incomplete or names no caller.
#pragma once

#include "hostfiles/conferences.h"

namespace session {

// PCBOARD.SYS read; no caller logged in is the fatal "Not Logged In ..."
// (for the door modes "-", "N" and "R" after deleting $DOOR.BAT).  Sets
// local_caller and the caller's graphics.  The record is taken in the form
// KELHOST names, with the door's start (settled at the first reading) for a
// logon time it lacks.
void load_host_record();
// One line in the callers log, once a call, when the record had to be corrected.
void log_host_corrections();
// PCBOARD.SYS written back (after a logoff with the caller fields blank); an
// image that was not read whole is left alone and the log says so.
void save_host_record(bool after_logoff = false);
// PCBOARD.DAT read, with a warning for a version the door was not tested
// with and one for each damaged line; its default colour becomes the output's.
void load_system_config();
// The caller's USERS record loaded; a caller found neither under the host's
// number nor in the user index is fatal.
void load_caller();
// The time used accounted in the host record, then the caller's record saved.
void save_caller();
// What the caller sees while CONFINFO is awaited (a star before each wait,
// no waiting once the call is over) and what the log keeps when the door
// builds it.
hostfiles::ConferenceTableEvents conference_table_events();
// The command an external program left in $DOOR.CMD becomes the command line.
void take_door_command();

}  // namespace session
