#pragma once
// Program-wide state and its reset to the state at program start (tests start from it).
//
// Each library resets the state it owns, next to that state. The settings, paths and tables
// below the shell and the shell's own state are reset directly; the libraries above register
// their reset the first time their state is used, so the shell never needs to know them and
// state that was never used is still in its starting state.

namespace tavrin {

// Returns true, so an accessor can register once through a static initialisation.
bool RegisterStateReset(void (*reset)());

// The shell's state: run flags, the log queue and disk log (the log window stays attached).
void ShellCoreResetState();

// Everything: settings, paths and tables, the shell, then every registered library.
void ResetProgramState();

}  // namespace tavrin
