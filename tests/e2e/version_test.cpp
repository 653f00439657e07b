// --version as GNU programs give it: the version, the copyright, the licence by its identifier.
#include <gtest/gtest.h>

#include <string>

#include "run_program.h"

namespace vemko::test {
namespace {

TEST(VersionE2E, PrintsTheVersionAndTheLicence) {
  ProgramDir d;
  RunResult r = RunVemko(d.Exe(), {"--version"}, d.path());
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind("vemko " VEMKO_VERSION "\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\nCopyright (C) 2026 the Vemko developers.\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nLicense GPL-2.0-or-later: GNU GPL version 2 or, at your option, any "
                       "later version.\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("NO WARRANTY"), std::string::npos) << r.out;

  // It takes no value, and says so.
  r = RunVemko(d.Exe(), {"--version=2"}, d.path());
  EXPECT_EQ(r.code, 64);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("--version"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vemko::test
