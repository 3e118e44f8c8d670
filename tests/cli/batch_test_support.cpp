#include "cli/batch_test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

extern char** environ;

namespace moldar::cli::testing {

void Scratch::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(*this / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Scratch::Read(const std::string& name) const {
  std::ifstream in(*this / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Outcome Scratch::Moldar(const std::vector<std::string>& args, const std::string& input,
                        const std::map<std::string, std::string>& env) const {
  static int serial = 0;
  const std::string stem = *this / (".run" + std::to_string(++serial));
  Write(stem.substr(Path().size() + 1) + ".in", input);
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.starts_with("MOLDAR_OWNER=")) continue;
    environment.push_back(entry);
  }
  for (const auto& [name, value] : env) environment.push_back(name + "=" + value);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(Path().c_str()) != 0) ::_exit(126);
    const int in = ::open((stem + ".in").c_str(), O_RDONLY);
    const int out = ::open((stem + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open((stem + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    std::vector<char*> argv;
    std::string program = MOLDAR_BINARY;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  Outcome run;
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  const std::string out_name = stem.substr(Path().size() + 1) + ".out";
  const std::string err_name = stem.substr(Path().size() + 1) + ".err";
  run.out = Read(out_name);
  run.err = Read(err_name);
  for (const char* suffix : {".in", ".out", ".err"}) std::filesystem::remove(stem + suffix);
  return run;
}

std::string SequentialFile(const std::vector<std::string>& records) {
  std::string bytes;
  for (const std::string& r : records) bytes += std::to_string(r.size()) + "," + r + "\r\n";
  bytes.push_back('\x1A');
  return bytes;
}

}  // namespace moldar::cli::testing
