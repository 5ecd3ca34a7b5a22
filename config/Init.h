#pragma once
// Start-up of the configuration: paths, the main configuration file and the instrument data.

namespace tavrin {

void InitFiles();       // program directory, file paths, first-run user-data directory
void InitCheckFiles();  // the suite's reference files must exist; ends the program if not
void InitINI();         // KALVORAN.INI
void InitData();        // the instrument data files

}  // namespace tavrin
