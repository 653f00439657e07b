// The Debian package of `make deb`, built once for the run by the ctest fixture package_build
// (scripts/deb.sh into build/deb, lintian's findings beside it): what it holds, what lintian says,
// the same bytes from a second build elsewhere, dpkg installing and removing it, and the program
// unpacked from it run as another user with a home of their own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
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

fs::path DebDir() {
  return fs::path(VEMKO_BIN_DIR) / "deb";
}

fs::path Deb() {
  static const std::string arch = Trimmed(Output("/usr/bin/dpkg", {"--print-architecture"}));
  return DebDir() / ("vemko_" VEMKO_VERSION "_" + arch + ".deb");
}

std::string Source(const std::string& file) {
  return ReadBytes(std::string(VEMKO_SOURCE_DIR) + "/" + file);
}

// What dpkg counts for Installed-Size: every regular file rounded up to whole KiB, one KiB for
// every other entry, the top folder included.
long KibTaken(const fs::path& root) {
  long kib = 1;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_symlink() && e.is_regular_file())
      kib += static_cast<long>((e.file_size() + 1023) / 1024);
    else
      kib += 1;
  }
  return kib;
}

class PackageE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the package as another user";
    ASSERT_TRUE(fs::is_regular_file(Deb())) << Deb() << ": the fixture package_build makes it";
    char tmpl[] = "/tmp/vemko-package-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    top_ = tmpl;
    // Every user may reach the unpacked root; only the home belongs to the other user.
    ASSERT_EQ(chmod(top_.c_str(), 0755), 0);
    root_ = top_ / "root";
    home_ = top_ / "home";
    fs::create_directory(home_);
    ASSERT_EQ(chown(home_.c_str(), kNobody, kNobody), 0);
    Output("/usr/bin/dpkg-deb", {"-x", Deb().string(), root_.string()});
  }
  void TearDown() override {
    std::error_code ec;
    if (!top_.empty()) fs::remove_all(top_, ec);
  }

  static std::string Field(const std::string& name) {
    return Trimmed(Output("/usr/bin/dpkg-deb", {"-f", Deb().string(), name}));
  }
  std::string Bin() const { return (root_ / "usr/bin/vemko").string(); }

  fs::path top_, root_, home_;
};

TEST_F(PackageE2E, HoldsTheProgramItsFilesAndTheDependenciesOfTheBinary) {
  EXPECT_EQ(Field("Package"), "vemko");
  EXPECT_EQ(Field("Version"), VEMKO_VERSION);
  EXPECT_NE(Field("Depends").find("libncursesw6"), std::string::npos) << Field("Depends");
  // The completion it installs works only where bash-completion loads it.
  EXPECT_EQ(Field("Recommends"), "bash-completion");

  fs::path lib = root_ / "usr/lib/vemko";
  EXPECT_TRUE(fs::is_regular_file(lib / "vemko"));
  EXPECT_EQ(ReadBytes(lib / "vemkoeng.hlp"), ReadBytes(fs::path(VEMKO_BIN_DIR) / "vemkoeng.hlp"));
  EXPECT_FALSE(fs::exists(lib / "vemko.cfg")) << "the defaults live in /etc";
  ASSERT_TRUE(fs::is_symlink(Bin()));
  EXPECT_EQ(fs::read_symlink(Bin()), "../lib/vemko/vemko");

  std::string src = VEMKO_SOURCE_DIR;
  EXPECT_EQ(ReadBytes(root_ / "etc/vemko/vemko.cfg"), ReadBytes(src + "/data/vemko.cfg"));
  fs::path ctrl = top_ / "control";
  Output("/usr/bin/dpkg-deb", {"-e", Deb().string(), ctrl.string()});
  EXPECT_EQ(ReadBytes(ctrl / "conffiles"), "/etc/vemko/vemko.cfg\n");
  EXPECT_EQ(ReadBytes(ctrl / "postinst"), Source("packaging/postinst"));
  EXPECT_EQ(ReadBytes(ctrl / "postrm"), Source("packaging/postrm"));
  EXPECT_EQ(Field("Installed-Size"), std::to_string(KibTaken(root_)));

  EXPECT_EQ(Output("/bin/gzip", {"-dc", (root_ / "usr/share/man/man1/vemko.1.gz").string()}),
            ReadBytes(src + "/docs/vemko.1"));
  EXPECT_EQ(ReadBytes(root_ / "lib/udev/rules.d/70-vemko-ppdev.rules"),
            ReadBytes(src + "/data/70-vemko-ppdev.rules"));
  std::string copyright = ReadBytes(root_ / "usr/share/doc/vemko/copyright");
  EXPECT_EQ(copyright, Source("packaging/copyright"));
  EXPECT_NE(copyright.find("\nLicense: GPL-2+\n"), std::string::npos) << copyright;
  EXPECT_NE(copyright.find("/usr/share/common-licenses/GPL-2"), std::string::npos) << copyright;
  EXPECT_EQ(ReadBytes(root_ / "usr/share/doc/vemko/hardware.md"),
            ReadBytes(src + "/docs/hardware.md"));
  EXPECT_EQ(ReadBytes(root_ / "usr/share/bash-completion/completions/vemko"),
            ReadBytes(src + "/data/vemko.bash-completion"));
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

// make deb runs lintian with every tag shown, pedantic ones too, and keeps what it says beside
// the package: nothing past the overrides, and each override says why.
TEST(PackageLintian, FindsNothingButTheExplainedOverrides) {
  if (RunVemko("/usr/bin/env", {"lintian", "--version"}, "/").code != 0)
    GTEST_SKIP() << "lintian is not installed";
  ASSERT_TRUE(fs::is_regular_file(Deb())) << Deb() << ": the fixture package_build makes it";
  fs::path report = DebDir() / "lintian.txt";
  ASSERT_TRUE(fs::exists(report));
  EXPECT_EQ(ReadBytes(report), "");

  std::ifstream overrides(std::string(VEMKO_SOURCE_DIR) + "/packaging/lintian-overrides");
  bool reason = false;
  int count = 0;
  for (std::string line; std::getline(overrides, line);) {
    if (line.rfind('#', 0) == 0) {
      reason = true;
    } else if (!line.empty()) {
      ++count;
      EXPECT_TRUE(reason) << "no reason above: " << line;
    } else {
      reason = false;
    }
  }
  EXPECT_GT(count, 0);
}

// A second build of the same sources, from a clone in another folder, later, with another
// umask, other file times and another time zone: the same bytes.
TEST_F(PackageE2E, ACloneElsewhereBuildsTheSameBytes) {
  // The clone gets the tree's uncommitted changes and new files too, so that both builds have
  // the same sources.
  const char* script = R"(set -e
src=$1 top=$2
git clone -q "$src" "$top/some/other/vemko"
cd "$top/some/other/vemko"
git -C "$src" diff --binary HEAD >"$top/changes.diff"
[ ! -s "$top/changes.diff" ] || git apply "$top/changes.diff"
(cd "$src" && git ls-files -z --others --exclude-standard) |
  (cd "$src" && xargs -0r cp --parents -t "$top/some/other/vemko")
find . -path ./.git -prune -o -exec touch -h -d '2001-02-03 04:05:06' {} +
umask 077
TZ=Pacific/Kiritimati JOBS=2 LINTIAN=no bash scripts/deb.sh "$top/build"
)";
  RunResult r =
      RunVemko("/bin/sh", {"-c", script, "sh", VEMKO_SOURCE_DIR, top_.string()}, top_, 900);
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  fs::path again = top_ / "build" / Deb().filename();
  ASSERT_TRUE(fs::is_regular_file(again)) << r.out << r.err;
  // The listings first: when the bytes differ, they often say where.
  EXPECT_EQ(Output("/usr/bin/dpkg-deb", {"-c", again.string()}),
            Output("/usr/bin/dpkg-deb", {"-c", Deb().string()}));
  EXPECT_EQ(Output("/usr/bin/dpkg-deb", {"-I", again.string()}),
            Output("/usr/bin/dpkg-deb", {"-I", Deb().string()}));
  EXPECT_TRUE(ReadBytes(again) == ReadBytes(Deb())) << again << " differs from " << Deb();
}

// dpkg installs and removes the package in a root of its own, as in a container, where the
// maintainer scripts run chrooted with busybox as their shell and a stand-in udevadm that notes
// its calls: they tell udev only when its control socket is there.
TEST_F(PackageE2E, DpkgInstallsAndRemovesItWhetherUdevRunsOrNot) {
  ASSERT_TRUE(fs::exists("/bin/busybox")) << "busybox-static is missing";
  for (bool udev : {false, true}) {
    SCOPED_TRACE(udev ? "udev runs" : "no udev");
    fs::path r = top_ / (udev ? "with-udev" : "without-udev");
    fs::create_directories(r / "var/lib/dpkg/updates");
    fs::create_directories(r / "var/lib/dpkg/info");
    WriteBytes(r / "var/lib/dpkg/status", "");
    fs::create_directories(r / "bin");
    fs::copy_file("/bin/busybox", r / "bin/sh");
    fs::create_directories(r / "dev");
    ASSERT_EQ(mknod((r / "dev/null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    WriteBytes(r / "bin/udevadm", "#!/bin/sh\necho \"$*\" >>/udevadm.log\n");
    fs::permissions(r / "bin/udevadm", fs::perms::owner_all | fs::perms::group_read |
                                           fs::perms::group_exec | fs::perms::others_read |
                                           fs::perms::others_exec);
    int sock = -1;
    if (udev) {
      fs::create_directories(r / "run/udev");
      sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      ASSERT_GE(sock, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::string path = (r / "run/udev/control").string();
      ASSERT_LT(path.size(), sizeof addr.sun_path);
      path.copy(addr.sun_path, path.size());
      ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    }

    RunResult in = RunVemko("/usr/bin/dpkg",
                            {"--root=" + r.string(), "--force-depends", "-i", Deb().string()}, "/");
    EXPECT_EQ(in.code, 0) << in.out << in.err;
    EXPECT_TRUE(fs::is_symlink(r / "usr/bin/vemko"));
    EXPECT_TRUE(fs::is_regular_file(r / "etc/vemko/vemko.cfg"));
    std::string told =
        udev ? "control --reload\ntrigger --subsystem-match=ppdev --action=change\n" : "";
    EXPECT_EQ(ReadBytes(r / "udevadm.log"), told);

    RunResult out = RunVemko("/usr/bin/dpkg", {"--root=" + r.string(), "-r", "vemko"}, "/");
    EXPECT_EQ(out.code, 0) << out.out << out.err;
    EXPECT_FALSE(fs::exists(r / "usr/lib/vemko/vemko"));
    EXPECT_FALSE(fs::exists(r / "lib/udev/rules.d/70-vemko-ppdev.rules"));
    EXPECT_TRUE(fs::exists(r / "etc/vemko/vemko.cfg")) << "a removal keeps the configuration";
    EXPECT_EQ(ReadBytes(r / "udevadm.log"), told + told);
    if (sock >= 0) close(sock);
  }
}

}  // namespace
}  // namespace vemko::test
