// Installs the build into a temporary prefix and runs the program through its link in bin/.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "file_bytes.h"
#include "other_user.h"
#include "pty_session.h"
#include "run_program.h"

namespace vemko::test {
namespace {

namespace fs = std::filesystem;

class InstallE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    prefix_ = MakeTempDir();
    elsewhere_ = MakeTempDir();
    Install();
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(prefix_, ec);
    fs::remove_all(elsewhere_, ec);
  }

  static fs::path MakeTempDir() {
    char tmpl[] = "/tmp/vemko-install-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
    return fs::canonical(tmpl);
  }

  void Install() {
    RunResult r = RunVemko(VEMKO_CMAKE_COMMAND, {"--install", VEMKO_BIN_DIR, "--prefix", prefix_},
                           elsewhere_);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
  }

  fs::path Lib() const { return prefix_ / "lib/vemko"; }
  std::string Bin() const { return prefix_ / "bin/vemko"; }

  fs::path prefix_, elsewhere_;
};

TEST_F(InstallE2E, ProgramSettingsAndHelpSitTogetherWithALinkInBin) {
  EXPECT_TRUE(fs::is_regular_file(Lib() / "vemko"));
  EXPECT_EQ(ReadBytes(Lib() / "vemko"), ReadBytes(fs::path(VEMKO_BIN_DIR) / "vemko"));
  EXPECT_EQ(ReadBytes(Lib() / "vemko.cfg"),
            ReadBytes(fs::path(VEMKO_SOURCE_DIR) / "data/vemko.cfg"));
  // The help file is installed when the build made one.
  fs::path builtHelp = fs::path(VEMKO_BIN_DIR) / "vemkoeng.hlp";
  EXPECT_EQ(fs::exists(Lib() / "vemkoeng.hlp"), fs::exists(builtHelp));
  if (fs::exists(builtHelp)) {
    EXPECT_EQ(ReadBytes(Lib() / "vemkoeng.hlp"), ReadBytes(builtHelp));
  }

  ASSERT_TRUE(fs::is_symlink(Bin()));
  EXPECT_TRUE(fs::read_symlink(Bin()).is_relative()) << "the prefix should stay movable";
  EXPECT_EQ(fs::canonical(Bin()), Lib() / "vemko");

  EXPECT_EQ(ReadBytes(prefix_ / "share/man/man1/vemko.1"),
            ReadBytes(fs::path(VEMKO_SOURCE_DIR) / "docs/vemko.1"));
  EXPECT_EQ(ReadBytes(prefix_ / "share/bash-completion/completions/vemko"),
            ReadBytes(fs::path(VEMKO_SOURCE_DIR) / "data/vemko.bash-completion"));
}

TEST_F(InstallE2E, LinkedProgramReadsTheSettingsBesideItself) {
  // Run from a directory with no program files: the same output as the build's own copy.
  ProgramDir reference;
  RunResult expected =
      RunVemko(reference.Exe(), {"--port=sim", "--quiet", "-PI"}, reference.path());
  RunResult r = RunVemko(Bin(), {"--port=sim", "--quiet", "-PI"}, elsewhere_);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.code, expected.code);
  EXPECT_EQ(r.out, expected.out);
  EXPECT_NE(r.out.find("Program parameters :\n-PI  \n"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");

  // Without the installed settings file it is the one in lib/vemko that is missed, even with
  // a settings file in the current directory.
  fs::copy_file(Lib() / "vemko.cfg", fs::path(elsewhere_) / "vemko.cfg");
  fs::remove(Lib() / "vemko.cfg");
  r = RunVemko("/usr/bin/env",
               {"XDG_CONFIG_HOME=" + (elsewhere_ / "config").string(), Bin(), "--port=sim", "-PI"},
               elsewhere_);
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("vemko: error 2: cannot open '" + (Lib() / "vemko.cfg").string() +
                            "': No such file or directory (nor ",
                        0),
            0u)
      << r.err;
}

TEST_F(InstallE2E, ReinstallKeepsTheUsersSettings) {
  std::string mine("\x00\x10\x00\x02\x78\x02\x00\x01\x00\x01\x00\x00\x00\x00\x00", 15);
  WriteBytes(Lib() / "vemko.cfg", mine);
  Install();
  EXPECT_EQ(ReadBytes(Lib() / "vemko.cfg"), mine);
  EXPECT_EQ(fs::canonical(Bin()), Lib() / "vemko");
  EXPECT_EQ(RunVemko(Bin(), {"--port=sim", "+"}, elsewhere_).code, 0);
}

// A system-wide install: root owns the prefix, and another user runs the program there with a
// home of their own.
class SharedInstallE2E : public InstallE2E {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to install for another user";
    InstallE2E::SetUp();
    home_ = MakeTempDir();
    ASSERT_EQ(chmod(prefix_.c_str(), 0755), 0);
    ASSERT_EQ(chown(home_.c_str(), kNobody, kNobody), 0);
  }
  void TearDown() override {
    std::error_code ec;
    if (!home_.empty()) fs::remove_all(home_, ec);
    InstallE2E::TearDown();
  }

  // The command line that runs the installed program as the other user, in their home.
  std::vector<std::string> AsUser(const std::vector<std::string>& args) const {
    return AsNobody(home_.string(), Bin(), args);
  }

  fs::path home_;
};

TEST_F(SharedInstallE2E, AnotherUserRunsBothFacesAndKeepsSettingsAtHome) {
  std::string shipped = ReadBytes(Lib() / "vemko.cfg");
  RunBothFacesAsNobody(Bin(), home_);
  if (HasFatalFailure()) return;

  // The choice went to the user's own file; the shared copy is every user's defaults still.
  fs::path mine = home_ / ".config/vemko/vemko.cfg";
  ASSERT_TRUE(fs::exists(mine));
  std::string want = shipped;
  want[2] = 0;  // monochrome
  EXPECT_EQ(ReadBytes(mine), want);
  EXPECT_EQ(ReadBytes(Lib() / "vemko.cfg"), shipped);
  struct stat st;
  ASSERT_EQ(stat(mine.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kNobody);

  // The next start reads the user's file: the screen comes up in monochrome.
  PtySession again("/usr/bin/env", AsUser({"--port=sim"}), home_);
  ASSERT_TRUE(again.WaitForText(25, "Alt+X")) << again.ScreenText();
  EXPECT_EQ(again.CellText(1, 2), "▒") << again.ScreenText();
  again.Send("\x1bx");
  ASSERT_TRUE(again.WaitForScreenText("Leave program [Y/N] ?")) << again.ScreenText();
  again.Send("Y");
  EXPECT_EQ(again.WaitExit(), 0);
}

}  // namespace
}  // namespace vemko::test
