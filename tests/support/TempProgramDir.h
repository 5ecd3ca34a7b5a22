#pragma once
// A temporary copy of the demo program directory (or an empty directory), removed afterwards.

#include <filesystem>
#include <string>
#include <vector>

namespace tavrin::test {

class TempProgramDir {
 public:
  // copyDemo: start from a copy of the bundled demo instrument.
  explicit TempProgramDir(bool copyDemo = true);
  ~TempProgramDir();
  TempProgramDir(const TempProgramDir&) = delete;
  TempProgramDir& operator=(const TempProgramDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  void Write(const std::string& name, const std::string& content) const;
  std::string Read(const std::string& name) const;
  void Remove(const std::string& name) const;

  // Points the program at this directory and runs InitFiles, as start-up does (needs the
  // configuration library: tavrin_testsupport_config).
  void UseAsProgramDirectory() const;
  // Sets only the paths of the shell's own files (log, error log, help) to this directory.
  void SetPaths() const;

 private:
  std::filesystem::path path_;
};

// Resets every program-wide table and flag to its state at program start.
void ResetProgramState();

// Runs the real tavrin executable with arguments and environment additions; returns the exit
// code and what it wrote to standard output and standard error.
struct ProcessResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};
ProcessResult RunTavrin(const std::vector<std::string>& args,
                        const std::vector<std::string>& env = {}, int timeoutSeconds = 60);

// Starts a process in the background (output discarded) with extra environment; returns its
// process id. The caller kills and reaps it.
int SpawnProcess(const std::vector<std::string>& args, const std::vector<std::string>& env);
// Waits up to seconds for a file to appear (a spawned program's sign that start-up is over).
bool WaitForFile(const std::string& path, int seconds);
// Sends the signal to a spawned process and waits up to seconds for it to end. Answers the pid
// with its wait status in status, or 0 after killing and reaping a process that did not end.
int SignalAndWait(int pid, int signal, int& status, int seconds);

}  // namespace tavrin::test
