/*
 * Runs the moldar binary as a child process in a test's own scratch directory. Write, Read and
 * Moldar share that directory, so a file written first is open to the child by its bare name.
 */
#include "cli/batch_test_support.h"

namespace moldar::cli::testing {

void Scratch::Write(const std::string& name, const std::string& bytes) const {
  test_support::WriteFileText(*this / name, bytes);
}

std::string Scratch::Read(const std::string& name) const { return test_support::ReadFileText(*this / name); }

Outcome Scratch::Moldar(const std::vector<std::string>& args, const std::string& input,
                        const std::map<std::string, std::string>& env) const {
  std::vector<std::string> argv = {MOLDAR_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  test_support::ChildOptions options;
  options.input = input;
  options.unset = {"MOLDAR_OWNER"};
  for (const auto& [name, value] : env) options.env.push_back(name + "=" + value);
  options.directory = Path();
  return test_support::RunProgram(argv, options);
}

std::string SequentialFile(const std::vector<std::string>& records) {
  std::string bytes;
  // The count is the record's length in bytes, without the comma or line end: "abc" becomes
  // `3,abc` and CR LF.
  for (const std::string& r : records) bytes += std::to_string(r.size()) + "," + r + "\r\n";
  bytes.push_back('\x1A');
  return bytes;
}

}  // namespace moldar::cli::testing
