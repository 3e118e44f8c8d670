/*
 * Matches names against patterns without recursion, by returning to the last '*' on a mismatch.
 * WildcardMatch tries the pattern as written first and only then, for a name without a dot, with
 * its ".*" or "." ending cut off.
 */
#include "wildcard.h"

namespace moldar::sys {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Length of the UTF-8 character that starts at s[i] (1 for a stray byte).
size_t CharLength(std::string_view s, size_t i) {
  auto b = static_cast<unsigned char>(s[i]);
  size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
  // Counts only continuation bytes really present, so a cut-off character never runs past the end
  // or into the next one.
  size_t len = 1;
  while (len < n && i + len < s.size() && (static_cast<unsigned char>(s[i + len]) & 0xC0) == 0x80) ++len;
  return len;
}

bool Glob(std::string_view p, std::string_view s) {
  size_t pi = 0, si = 0;
  // The pattern position after the last '*' and the name position that star has reached. With
  // "*ab" on "aab", b fails against the second a, so star_s moves from 0 to 1 and the retry
  // matches.
  size_t star_p = std::string_view::npos, star_s = 0;
  while (si < s.size()) {
    if (pi < p.size() && p[pi] == '*') {
      star_p = ++pi;
      star_s = si;
    } else if (pi < p.size() && p[pi] == '?') {
      ++pi;
      si += CharLength(s, si);
    } else if (pi < p.size() && Lower(p[pi]) == Lower(s[si])) {
      ++pi;
      ++si;
    } else if (star_p != std::string_view::npos) {
      // Let the last '*' take one more character and try again.
      star_s += CharLength(s, star_s);
      si = star_s;
      pi = star_p;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  if (Glob(pattern, name)) return true;
  bool no_dot = name.find('.') == std::string_view::npos;
  if (!no_dot) return false;
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*")
    return Glob(pattern.substr(0, pattern.size() - 2), name);
  if (pattern.size() >= 1 && pattern.back() == '.' && (pattern.size() < 2 || pattern[pattern.size() - 2] != '.'))
    return Glob(pattern.substr(0, pattern.size() - 1), name);
  return false;
}

bool HasWildcards(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }

}  // namespace moldar::sys
