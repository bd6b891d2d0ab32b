// The base lock every node of the host respects: the "LOCKED" field of the
// base header, with the waits and the take-over of a lock held too long.  Our
// own nodes also hold an fcntl lock on the field's bytes from the test of the
// field until it is released, so two of them never both take the base.
#pragma once

namespace msgbase {

// Takes the base and gives the new message its number (the new high number in
// the base header copy and in the header); the header record the message goes
// to is left in msg_reader().header_record.  False, with nothing changed on
// disk and no lock held, when the message file cannot take `records_needed`
// more records, the index has no room for the number, or the number would
// leave the positive 32-bit range (a damaged low or high number).
bool lock_base(unsigned records_needed = 1);
// Frees the field and reopens the message file (which drops the fcntl lock).
void unlock_base();

// The lock field's bytes in the message file.
inline constexpr long kLockOffset = 16;
inline constexpr long kLockLength = 6;

}  // namespace msgbase
