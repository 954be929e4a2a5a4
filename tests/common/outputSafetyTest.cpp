// outputFile (a result appears whole or not at all) and runLock (one run
// per folder), on real files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/errorMsg.h"
#include "common/outputFile.h"
#include "common/runLock.h"
#include "testSupport.h"

namespace fs = std::filesystem;

namespace {

// The text of the stop that body raises ("" when it raises none).
template <typename Body>
std::string stopText(Body body) {
  try {
    body();
  } catch (const fatalError& stop) {
    return stop.text();
  }
  return std::string();
}

}  // namespace

TEST(outputFileTest, AResultReplacesTheEarlierFileOnlyWhenCommitted) {
  const vantrelTest::ScratchDir dir;
  const std::string path = dir.file("r.txt");
  vantrelTest::writeFile(path, "earlier");
  {
    outputFile abandoned(path);
    abandoned.stream() << "half";
    abandoned.flush();
    EXPECT_EQ(vantrelTest::readFile(path + ".partial"), "half");
    EXPECT_EQ(vantrelTest::readFile(path), "earlier");
  }
  EXPECT_FALSE(fs::exists(path + ".partial"));
  EXPECT_EQ(vantrelTest::readFile(path), "earlier");
  outputFile complete(path);
  complete.stream() << "new";
  complete.commit();
  EXPECT_TRUE(complete.committed());
  EXPECT_EQ(vantrelTest::readFile(path), "new");
  EXPECT_FALSE(fs::exists(path + ".partial"));
}

TEST(outputFileTest, AFailedWriteStopsNamingTheFileAndLeavesTheEarlierOne) {
  const vantrelTest::ScratchDir dir;
  const std::string path = dir.file("r.txt");
  vantrelTest::writeFile(path, "earlier");
  const struct {
    std::string name;
    bool ownTexts;
    std::string expected;
  } cases[] = {
      {"default texts", false, "\n" + path + ": cannot be written (the disk may be full)\n"},
      {"the caller's texts", true, "\nCould not write the file " + path + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The temporary name on a full device: every write fails.
    fs::create_symlink("/dev/full", path + ".partial");
    EXPECT_EQ(stopText([&] {
                auto out = c.ownTexts
                               ? std::make_unique<outputFile>(path, "no open", "Could not write the file " + path)
                               : std::make_unique<outputFile>(path);
                out->stream() << std::string(1 << 16, 'x');
                out->commit();
              }),
              c.expected);
    EXPECT_FALSE(fs::exists(fs::symlink_status(path + ".partial")));
    EXPECT_EQ(vantrelTest::readFile(path), "earlier");
  }
  EXPECT_EQ(stopText([&] { outputFile out(dir.file("no-such-folder/r.txt"), "Could not open it", "-"); }),
            "\nCould not open it: No such file or directory\n");
}

TEST(runLockTest, OneProcessSharesItsLockAndRemovesTheFileWithTheLastHolder) {
  const vantrelTest::ScratchDir dir;
  const std::string lockPath = runLock::folderLockPath(dir.path().string());
  EXPECT_EQ(lockPath, dir.path().string() + "/.vantrel.lock");
  EXPECT_EQ(runLock::folderLockPath("VantrelRes//"), "VantrelRes//.vantrel.lock");
  {
    const runLock first(lockPath, "the folder");
    EXPECT_EQ(vantrelTest::readFile(lockPath), std::to_string(::getpid()) + "\n");
    {
      // Another spelling of the same file: the same lock.
      const runLock second(dir.path().string() + "//.vantrel.lock", "the folder");
    }
    EXPECT_TRUE(fs::exists(lockPath));
  }
  EXPECT_FALSE(fs::exists(lockPath));
  // A file left by a run killed outright holds no lock: it is taken over.
  vantrelTest::writeFile(lockPath, "99999999\n");
  {
    const runLock takenOver(lockPath, "the folder");
    EXPECT_EQ(vantrelTest::readFile(lockPath), std::to_string(::getpid()) + "\n");
  }
  EXPECT_FALSE(fs::exists(lockPath));
}

TEST(runLockTest, ALockHeldByAnotherProcessStopsNamingItsProcess) {
  const vantrelTest::ScratchDir dir;
  const std::string lockPath = runLock::folderLockPath(dir.path().string());
  int ready[2];
  int release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    // The child takes the lock, says so and holds it until told to end.
    {
      const runLock held(lockPath, "the folder");
      char byte = 'r';
      if (::write(ready[1], &byte, 1) != 1) ::_exit(2);
      if (::read(release[0], &byte, 1) != 1) ::_exit(3);
    }
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  EXPECT_EQ(stopText([&] { const runLock second(lockPath, "the folder X"); }),
            "\nAnother run is writing the folder X: process " + std::to_string(holder) + " holds its lock file " +
                lockPath + "\n");
  EXPECT_EQ(vantrelTest::readFile(lockPath), std::to_string(holder) + "\n");
  ASSERT_EQ(::write(release[1], &byte, 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(holder, &status, 0), holder);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The holder removed its file when it ended; the lock is free again.
  EXPECT_FALSE(fs::exists(lockPath));
  EXPECT_EQ(stopText([&] { const runLock again(lockPath, "the folder X"); }), "");
  for (const int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
}
