#include "shell/ui/delete_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "kal_test.h"

namespace {

namespace fs = std::filesystem;

// The user's home and data directories inside a scratch directory, so that the trash the test
// fills is its own.
class Trash : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = kaltest::makeScratchDir("kal-trash");
        ASSERT_FALSE(dir_.empty());
        for (const char* name : {"HOME", "XDG_DATA_HOME"}) {
            const char* v = std::getenv(name);
            saved_.emplace_back(name, v ? v : "");
        }
        setenv("HOME", dir_.c_str(), 1);
        setenv("XDG_DATA_HOME", (dir_ + "/share").c_str(), 1);
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_)
            setenv(name.c_str(), value.c_str(), 1);
        fs::remove_all(dir_);
    }
    std::string dir_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(Trash, AFileGoesToTheTrashWithItsContent) {
    std::string path = dir_ + "/Script.LGO";
    std::ofstream(path, std::ios::binary) << "symbol";
    EXPECT_EQ(fdlg_deleteToRecycleBin(path.c_str()), 0);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(kaltest::readFile(dir_ + "/share/Trash/files/Script.LGO"), "symbol");
    EXPECT_TRUE(fs::exists(dir_ + "/share/Trash/info/Script.LGO.trashinfo"));
}

TEST_F(Trash, NothingToDeleteIsAFailure) {
    EXPECT_EQ(fdlg_deleteToRecycleBin(""), FDLG_E_EMPTY_PATH);
    EXPECT_EQ(fdlg_deleteToRecycleBin(nullptr), FDLG_E_EMPTY_PATH);
    EXPECT_EQ(fdlg_deleteToRecycleBin((dir_ + "/missing.FNT").c_str()), FDLG_E_NOT_DELETED);
}

}  // namespace
