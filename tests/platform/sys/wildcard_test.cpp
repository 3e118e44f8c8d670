/*
 * Checks wildcard matching through a table of patterns and names, a pattern built to provoke
 * backtracking, and the separate test for whether a string holds wildcards at all.
 */
#include "platform/sys/wildcard.h"

#include <gtest/gtest.h>

namespace moldar::sys {
namespace {

TEST(Wildcard, Table) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  // The rows fix several special rules. Case is ignored, and "*.*" matches README although it has
  // no dot, while "*.*.*" does not match a.b. "DATA.*" matches a bare data, and "*." matches names
  // without a dot. A "?" takes one character, not one byte: the two bytes c3 a9 match a single
  // "?".
  const Case cases[] = {
      {"*.*", "data.dat", true},
      {"*.*", "README", true},
      {"*.*", "a.b.c", true},
      {"*", "anything.at.all", true},
      {"*.DAT", "data.dat", true},
      {"*.dat", "DATA.DAT", true},
      {"*.DAT", "data.datx", false},
      {"*.DAT", "datadat", false},
      {"CUST*", "customer.dat", true},
      {"CUST*", "acustomer", false},
      {"?.txt", "a.txt", true},
      {"?.txt", "ab.txt", false},
      {"??", "\xc3\xa9t", true},
      {"?", "\xc3\xa9", true},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"DATA.*", "data", true},
      {"DATA.*", "data.old", true},
      {"DATA.*", "database", false},
      {"*.", "README", true},
      {"*.", "read.me", false},
      {"", "", true},
      {"", "x", false},
      {"*", "", true},
      {"*a", "banana", true},
      {"*.*.*", "a.b", false},
      {"[a]", "[a]", true},
      {"*x*", "\xe2\x82\xacx", true},
      {"\xc3\xa9*", "\xc3\xa9t\xc3\xa9", true},
  };
  for (const Case& c : cases) EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
}

TEST(Wildcard, BacktrackingStaysFast) {
  // A pattern that would take exponential time with naive recursion.
  std::string name(200, 'a');
  // The name holds no b, so every way of sharing out the a's among the stars fails.
  EXPECT_FALSE(WildcardMatch("*a*a*a*a*a*a*a*a*a*a*b", name));
}

TEST(Wildcard, HasWildcards) {
  EXPECT_TRUE(HasWildcards("*.dat"));
  EXPECT_TRUE(HasWildcards("a?c"));
  EXPECT_FALSE(HasWildcards("/home/ann/data.dat"));
}

}  // namespace
}  // namespace moldar::sys
