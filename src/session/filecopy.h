// Copying and moving files with the DOS file layer (the scheduled event's
// batch file is moved with these).
#pragma once

#include <string_view>

namespace session {

// Copies source to destination (each cut to 65 characters).  A source that
// cannot be opened, or a destination that cannot be created, stops silently;
// a full disk deletes the partial destination and says "Sorry, no disk space
// for " + the destination.  True when the whole file was copied.
bool copy_file(std::string_view source, std::string_view destination);

// Renames; when that fails, copies and deletes the source (only after a whole
// copy).  A renamed file gets the current date and time: its first byte is
// read and written back in place.  True when the destination holds the file.
bool move_file(std::string_view source, std::string_view destination);

}  // namespace session
