//===- BatchInputsTest.cpp - Files and directories as batch inputs --------===//
#include "zorv/Batch/BatchInputs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using zorv::batch::collectBatchInputs;

// Checks how collectBatchInputs turns a mixed list of files and directories into a list of
// programs and a list of problems. SetUp builds a fresh tree under the temporary directory for
// each test and TearDown removes it, so tests share no files. Inputs and expected values both go
// through path(), which makes the compared strings match exactly.
class BatchInputsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's tree.
    root = fs::temp_directory_path() /
           ("zorv-batch-inputs-" + std::to_string(getpid()));
    // A run that ended before TearDown may have left a tree under a reused process id.
    fs::remove_all(root);
    fs::create_directories(root / "progs" / "deeper");
    fs::create_directories(root / "progs" / ".hidden");
    fs::create_directories(root / "empty");
    // b is created before a, so a listing in creation order would not pass for a sorted one.
    for (const char *name : {"progs/b.zorv", "progs/a.zorv",
                             "progs/deeper/c.zorv", "progs/notes.txt",
                             "progs/.skip.zorv", "progs/.hidden/d.zorv",
                             "single.smt2"})
      std::ofstream(root / name) << "// program\n";
  }
  void TearDown() override { fs::remove_all(root); }

  std::string path(const char *relative) { return (root / relative).string(); }

  fs::path root;
};

TEST_F(BatchInputsTest, DirectoriesGiveTheirProgramsSortedFilesStayInPlace) {
  auto inputs = collectBatchInputs(
      {path("single.smt2"), path("progs"), path("missing.zorv")});
  std::vector<std::string> expected = {
      path("single.smt2"), path("progs/a.zorv"), path("progs/b.zorv"),
      path("progs/deeper/c.zorv"), path("missing.zorv")};
  EXPECT_EQ(inputs.files, expected);
  EXPECT_TRUE(inputs.problems.empty());
}

TEST_F(BatchInputsTest, DirectoryWithoutProgramsIsAProblem) {
  auto inputs = collectBatchInputs({path("empty"), path("progs/a.zorv")});
  EXPECT_EQ(inputs.files, std::vector<std::string>{path("progs/a.zorv")});
  ASSERT_EQ(inputs.problems.size(), 1u);
  EXPECT_EQ(inputs.problems[0],
            path("empty") + ": no .zorv files in the directory");
}

} // namespace
