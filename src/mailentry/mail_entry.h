// The mail entry: one comment to the sysop in the main conference.
#pragma once

namespace mailentry {

void mail_entry();

}  // namespace mailentry
