/*
 * Runs a program directly or a command line through the shell, waits for it to end and returns its
 * output and exit state. The direct way forks and passes the three standard streams through files
 * in the scratch folder, so large output cannot block the child on a full pipe. The shell way
 * reads a pipe until it closes. Both translate the wait status with setStatus.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>

#include "support/files.h"

namespace ql::test {
namespace {

// A child killed by signal 11 gives 128 + 11 = 139, as a shell would report it.
void setStatus(ProgramRun& r, int status) {
  r.exited = WIFEXITED(status);
  r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& env, const std::string& scratchDir, const std::string& input) {
  const std::string in = scratchDir + "/.stdin", out = scratchDir + "/.stdout", err = scratchDir + "/.stderr";
  std::ofstream(in, std::ios::binary) << input;
  // execve takes pointers to writable text, so the environment is copied. The pointers stay valid
  // because envText does not change afterwards.
  std::vector<std::string> envText = env;
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  ProgramRun r;
  const pid_t pid = ::fork();
  if (pid < 0) return r;
  if (pid == 0) {
    ::dup2(::open(in.c_str(), O_RDONLY), 0);
    ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
    ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  // This records that the fork worked. A program that could not be executed still counts as
  // started and ends with 127.
  r.started = true;
  int status = 0;
  ::waitpid(pid, &status, 0);
  setStatus(r, status);
  r.out = slurp(out);
  r.err = slurp(err);
  return r;
}

ProgramRun runCommand(const std::string& command) {
  ProgramRun r;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return r;
  r.started = true;
  std::array<char, 4096> buf{};
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  setStatus(r, ::pclose(p));
  return r;
}

}  // namespace ql::test
