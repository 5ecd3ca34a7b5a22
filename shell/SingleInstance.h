#pragma once

namespace tavrin {

// Takes the computer-wide lock that marks a running copy of the program. False when another
// running copy holds it. The lock goes with the process, so a crashed copy never blocks the next
// start. TAVRIN_LOCK_FILE names another lock file (tests run copies side by side).
bool AcquireSingleInstanceLock();

}  // namespace tavrin
