// The files a production run shares with other runs and other users: the log, the serial file
// and the lock beside it, made and opened so that every user of the machine may share them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "file_bytes.h"
#include "run_program.h"

namespace vemko::test {
namespace {

// The program in a directory every user may read, and a working directory of nobody's own.
class AnotherUserE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = WhyNotAsNobody();
    if (!why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(chmod(program_.path().c_str(), 0755), 0);
    ASSERT_EQ(chown(work_.path().c_str(), kNobody, kNobody), 0);
    work_.Write("blinky.ihx", TestData("Blinky.ihx"));
    oldMask_ = umask(022);
  }
  void TearDown() override { umask(oldMask_); }

  RunResult AsUser(const std::vector<std::string>& args) {
    return RunVemko("/usr/bin/env", AsNobody(work_.path(), program_.Exe(), args), work_.path());
  }
  mode_t ModeOf(const std::string& name) const {
    struct stat st;
    return stat(work_.File(name).c_str(), &st) == 0 ? st.st_mode & 07777 : 07777;
  }

  ProgramDir program_, work_;
  mode_t oldMask_ = 022;
};

TEST_F(AnotherUserE2E, TwoRunsAppendToOneLog) {
  for (int run = 1; run <= 2; ++run) {
    RunResult r = AsUser({"--port=sim", "--log=chips.jsonl", "*blinky.ihx", "-PLIEWV"});
    EXPECT_EQ(r.code, 0) << "run " << run << ": " << r.err;
  }
  EXPECT_EQ(ModeOf("chips.jsonl"), 0644u);
  std::istringstream log(work_.Read("chips.jsonl"));
  int lines = 0;
  for (std::string line; std::getline(log, line); ++lines)
    EXPECT_EQ(nlohmann::json::parse(line)["result"], "passed") << line;
  EXPECT_EQ(lines, 2);

  // A log an earlier version left with no permissions: refused with its mend, before any chip
  // work.
  ASSERT_EQ(chmod(work_.File("chips.jsonl").c_str(), 0), 0);
  RunResult r = AsUser({"--port=sim", "--log=chips.jsonl", "-PI"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("its permissions are 0000, so no other user can read it or add to it "
                       "(chmod 644 '" +
                       work_.File("chips.jsonl") + "')"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out.find("Identification"), std::string::npos) << r.out;
}

// The lock beside the serial file, made by another user (root here) and readable by all, serves
// this one: flock needs no write access.
TEST_F(AnotherUserE2E, ALockFileMadeByAnotherUserServes) {
  work_.Write("serial.txt", "1000\n");
  ASSERT_EQ(chown(work_.File("serial.txt").c_str(), kNobody, kNobody), 0);
  work_.Write("serial.txt.lock", "");
  ASSERT_EQ(chmod(work_.File("serial.txt.lock").c_str(), 0644), 0);
  RunResult r = AsUser({"--port=sim", "--serial=0x7FC,4", "--serial-file=serial.txt", "--skip-ff",
                        "*blinky.ihx", "-PLIEWV"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("vemko: serial: 1000 at 0x07FC-0x07FF (le)"), std::string::npos) << r.err;
  EXPECT_EQ(work_.Read("serial.txt"), "1001\n");
  struct stat st;
  ASSERT_EQ(stat(work_.File("serial.txt.lock").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);

  // A lock file made by this user follows the umask as every other file.
  std::remove(work_.File("serial.txt.lock").c_str());
  r = AsUser({"--port=sim", "--serial=0x7FC,4", "--serial-file=serial.txt", "--skip-ff",
              "*blinky.ihx", "-PLIEWV"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ModeOf("serial.txt.lock"), 0644u);
}

// A pipe named as the log or the serial file is refused at once, never waited on for a reader.
TEST(ProductionFilesE2E, APipeInPlaceOfTheLogOrTheSerialFileIsRefusedAtOnce) {
  ProgramDir d;
  d.Write("blinky.ihx", TestData("Blinky.ihx"));
  ASSERT_EQ(mkfifo(d.File("fifo").c_str(), 0644), 0);
  const struct Case {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"--port=sim", "--log=fifo", "-PI"},
       "vemko: error 5: cannot append to '" + d.File("fifo") + "': not a regular file\n"},
      {{"--port=sim", "--serial=0x7FC,4", "--serial-file=fifo", "*blinky.ihx", "-PLEWV"},
       "vemko: error 5: cannot open '" + d.File("fifo") + "': not a regular file\n"},
  };
  for (const Case& c : cases) {
    RunResult r = RunVemko(d.Exe(), c.args, d.path(), 20);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

// Places whose address and length would add up past 2^64 are refused at the start, as every
// place past the largest chip: no number is taken and nothing crashes.
TEST(ProductionFilesE2E, SerialPlacesThatWouldWrapRoundAreRefused) {
  ProgramDir d;
  d.Write("blinky.ihx", TestData("Blinky.ihx"));
  d.Write("serial.txt", "1000\n");
  for (const char* place :
       {"0xFFFFFFFFFFFFFFF9,8", "18446744073709551615,1", "0xFFFFFFFFFFFFFFF7,8", "4096,1"}) {
    RunResult r = RunVemko(d.Exe(),
                           {"--port=sim", std::string("--serial=") + place,
                            "--serial-file=serial.txt", "*blinky.ihx", "-PLEWV"},
                           d.path());
    EXPECT_EQ(r.code, 64) << place << ": " << r.err;
    EXPECT_NE(r.err.find("a place that ends within the largest chip's 4096 bytes"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(d.Read("serial.txt"), "1000\n") << place;
  }
}

}  // namespace
}  // namespace vemko::test
