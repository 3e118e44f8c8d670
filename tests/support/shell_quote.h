// One way for tests and benchmarks to put a word into a shell command line.
#pragma once

#include <string>

namespace moldar::test_support {

// `s` in single quotes, each quote inside written '\'' : the shell takes it
// as one word whatever it holds.
inline std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

}  // namespace moldar::test_support
