// Builds the Debian package as `make deb` does (lintian included when it is installed), unpacks
// it into a temporary root and runs the program from there as another user with a home of their
// own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "file_bytes.h"
#include "other_user.h"
#include "run_program.h"

namespace vemko::test {
namespace {

namespace fs = std::filesystem;

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

std::string Output(const std::string& exe, const std::vector<std::string>& args) {
  RunResult r = RunVemko(exe, args, "/");
  EXPECT_EQ(r.code, 0) << exe << ": " << r.err;
  return r.out;
}

class PackageE2E : public ::testing::Test {
 protected:
  // One package for the suite; its build directory sits in the build tree, so that it is only
  // brought up to date on the next run.
  static void SetUpTestSuite() {
    if (geteuid() != 0) return;
    fs::path build = fs::path(VEMKO_BIN_DIR) / "deb";
    // ctest runs each test in a process of its own, maybe side by side: one builds at a time,
    // the next finds the build up to date.
    int lock =
        open((fs::path(VEMKO_BIN_DIR) / "deb.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock >= 0) flock(lock, LOCK_EX);
    RunResult r = RunVemko(
        "/usr/bin/env",
        {"JOBS=2", "bash", std::string(VEMKO_SOURCE_DIR) + "/scripts/deb.sh", build.string()},
        VEMKO_SOURCE_DIR, 900);
    if (lock >= 0) close(lock);
    built_ = new RunResult(r);
    std::string arch = Trimmed(Output("/usr/bin/dpkg", {"--print-architecture"}));
    deb_ = new fs::path(build / ("vemko_" VEMKO_VERSION "_" + arch + ".deb"));
  }
  static void TearDownTestSuite() {
    delete built_;
    delete deb_;
    built_ = nullptr;
    deb_ = nullptr;
  }

  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the package as another user";
    ASSERT_EQ(built_->code, 0) << built_->out << built_->err;
    ASSERT_TRUE(fs::is_regular_file(*deb_)) << *deb_ << "\n" << built_->out;
    char tmpl[] = "/tmp/vemko-package-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    top_ = tmpl;
    // Every user may reach the unpacked root; only the home belongs to the other user.
    ASSERT_EQ(chmod(top_.c_str(), 0755), 0);
    root_ = top_ / "root";
    home_ = top_ / "home";
    fs::create_directory(home_);
    ASSERT_EQ(chown(home_.c_str(), kNobody, kNobody), 0);
    Output("/usr/bin/dpkg-deb", {"-x", deb_->string(), root_.string()});
  }
  void TearDown() override {
    std::error_code ec;
    if (!top_.empty()) fs::remove_all(top_, ec);
  }

  std::string Field(const std::string& name) const {
    return Trimmed(Output("/usr/bin/dpkg-deb", {"-f", deb_->string(), name}));
  }
  std::string Bin() const { return (root_ / "usr/bin/vemko").string(); }

  static inline RunResult* built_ = nullptr;
  static inline fs::path* deb_ = nullptr;
  fs::path top_, root_, home_;
};

TEST_F(PackageE2E, HoldsTheProgramItsFilesAndTheDependenciesOfTheBinary) {
  EXPECT_EQ(Field("Package"), "vemko");
  EXPECT_EQ(Field("Version"), VEMKO_VERSION);
  EXPECT_NE(Field("Depends").find("libncursesw6"), std::string::npos) << Field("Depends");

  fs::path lib = root_ / "usr/lib/vemko";
  EXPECT_TRUE(fs::is_regular_file(lib / "vemko"));
  EXPECT_EQ(ReadBytes(lib / "vemkoeng.hlp"), ReadBytes(fs::path(VEMKO_BIN_DIR) / "vemkoeng.hlp"));
  EXPECT_FALSE(fs::exists(lib / "vemko.cfg")) << "the defaults live in /etc";
  ASSERT_TRUE(fs::is_symlink(Bin()));
  EXPECT_EQ(fs::read_symlink(Bin()), "../lib/vemko/vemko");

  std::string src = VEMKO_SOURCE_DIR;
  EXPECT_EQ(ReadBytes(root_ / "etc/vemko/vemko.cfg"), ReadBytes(src + "/data/vemko.cfg"));
  fs::path ctrl = top_ / "control";
  Output("/usr/bin/dpkg-deb", {"-e", deb_->string(), ctrl.string()});
  EXPECT_EQ(ReadBytes(ctrl / "conffiles"), "/etc/vemko/vemko.cfg\n");

  EXPECT_EQ(Output("/bin/gzip", {"-dc", (root_ / "usr/share/man/man1/vemko.1.gz").string()}),
            ReadBytes(src + "/docs/vemko.1"));
  EXPECT_EQ(ReadBytes(root_ / "lib/udev/rules.d/70-vemko-ppdev.rules"),
            ReadBytes(src + "/data/70-vemko-ppdev.rules"));
  EXPECT_TRUE(fs::is_regular_file(root_ / "usr/share/doc/vemko/copyright"));
  EXPECT_EQ(ReadBytes(root_ / "usr/share/doc/vemko/hardware.md"),
            ReadBytes(src + "/docs/hardware.md"));
}

TEST_F(PackageE2E, AnotherUserRunsTheUnpackedProgramInBothFaces) {
  RunBothFacesAsNobody(Bin(), home_.string());
  if (HasFatalFailure()) return;

  // The choice is the user's own; the package's defaults stay as shipped.
  std::string shipped = ReadBytes(std::string(VEMKO_SOURCE_DIR) + "/data/vemko.cfg");
  std::string want = shipped;
  want[2] = 0;  // monochrome
  fs::path mine = home_ / ".config/vemko/vemko.cfg";
  EXPECT_EQ(ReadBytes(mine), want);
  EXPECT_EQ(ReadBytes(root_ / "etc/vemko/vemko.cfg"), shipped);

  // The defaults a new user starts from are the unpacked root's own /etc.
  fs::remove(mine);
  fs::remove(root_ / "etc/vemko/vemko.cfg");
  RunResult r =
      RunVemko("/usr/bin/env", AsNobody(home_.string(), Bin(), {"--port=sim", "-PI"}), home_);
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(
      r.err.find(std::string("'").append((root_ / "etc/vemko/vemko.cfg").string()).append("'")),
      std::string::npos)
      << r.err;
}

}  // namespace
}  // namespace vemko::test
