// The compound storage file of the settings, checked with the gsf tool of libgsf (Debian package
// libgsf-bin), and the start directory of relative names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "colourmgmt/calib_settings.h"
#include "colourmgmt/colour_settings.h"
#include "colourmgmt/halftone.h"
#include "colourmgmt/job_settings.h"
#include "colourmgmt/settings_storage.h"
#include "colourmgmt/start_dir.h"
#include "kal_test.h"
#include "platform/dirs.h"

namespace {

// What a command printed on its standard output.
std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

std::string bytesOf(CSettings& s) {
    MemorySettingsStream out;
    s.Save(out);
    return std::string(out.data().begin(), out.data().end());
}

class SettingsStorage : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = kaltest::makeScratchDir("colourstorage");
        ASSERT_FALSE(dir_.empty());
        file_ = dir_ + "/settings.stg";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // The streams of a storage, one name a line, as gsf lists them.
    std::vector<std::string> listed(const std::string& path) {
        std::vector<std::string> names;
        std::string text = run("gsf list '" + path + "'");
        size_t pos = 0;
        while (pos < text.size()) {
            size_t end = text.find('\n', pos);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(pos, end - pos);
            // After the file's own line, "d <size> <name>" or "f <date> <time> <size> <name>".
            size_t last = line.rfind(' ');
            if (line.size() > 2 && line[1] == ' ' && line.substr(last + 1) != "*root*")
                names.push_back(line.substr(0, 1) + ":" + line.substr(last + 1));
            pos = end + 1;
        }
        return names;
    }

    std::string dir_, file_;
};

// Writes the four objects the way the RIP's export does.
void writeFour(const std::string& path, CSettings* objects[4]) {
    StorageHandle root;
    ASSERT_EQ(cm_createStorageFile(&root, path.c_str(), 0, CM_STGM_CREATE), &root);
    for (int i = 0; i < 4; ++i) {
        SettingsStream* s =
            cm_createStream(&root, objects[i]->streamName.c_str(), 0, CM_STGM_CREATE);
        ASSERT_TRUE(s);
        EXPECT_TRUE(objects[i]->Save(*s));
        cm_closeStream(&root, s);
    }
    EXPECT_EQ(cm_releaseStorage(&root), 0);
    EXPECT_FALSE(root.holdsStorage());
}

TEST_F(SettingsStorage, HoldsExactlyTheStreamsWrittenAndReadsThemBack) {
    halftone_cleanupModule();
    CQualSettings quality;
    quality.outputProfile = "printer.icc";
    quality.flags |= QUAL_FLAG_OUTPUT_PROFILE | qual_managedFlag(TABLE_GRAY_1);
    CCalibSettings calib;
    calib.curves[3][4] = 47;
    CColorSettings colour;
    colour.gamma[2] = 0.5;
    CRasterSettings raster;
    raster.imageCut = 12;
    CSettings* objects[4] = {&quality, &calib, &colour, &raster};
    writeFour(file_, objects);

    std::vector<std::string> names = listed(file_);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"f:Calibration", "f:Color", "f:Quality", "f:Raster"}));
    EXPECT_EQ(run("gsf cat '" + file_ + "' Color"), bytesOf(colour));
    EXPECT_EQ(run("gsf cat '" + file_ + "' Quality"), bytesOf(quality));

    std::unique_ptr<StorageHandle> in(cm_openStorage(nullptr, file_.c_str(), CM_STGM_OPEN));
    ASSERT_TRUE(in);
    CQualSettings q2;
    CCalibSettings c2;
    CColorSettings k2;
    CRasterSettings r2;
    CSettings* read[4] = {&k2, &c2, &q2, &r2};
    for (CSettings* s : read) {
        SettingsStream* stream = cm_openStream(in.get(), s->streamName.c_str(), CM_STGM_OPEN);
        ASSERT_TRUE(stream) << s->streamName;
        s->Load(*stream);
        cm_closeStream(in.get(), stream);
    }
    EXPECT_EQ(k2.CompareAll(colour), 0);
    EXPECT_EQ(c2.curves[3][4], 47);
    EXPECT_EQ(q2.outputProfile, "printer.icc");
    EXPECT_EQ(q2.flags, quality.flags);
    EXPECT_EQ(r2.CompareAll(raster), 0);
    // A file opened for reading takes nothing new; a stream it lacks is not there.
    EXPECT_FALSE(cm_createStream(in.get(), "Work", 0, CM_STGM_CREATE));
    EXPECT_FALSE(cm_openStream(in.get(), "Work", CM_STGM_OPEN));

    // Made again: the new file replaces the old one whole.
    CSettings* two[4] = {&colour, &raster, &quality, &calib};
    colour.comment = "second";
    writeFour(file_, two);
    EXPECT_EQ(run("gsf cat '" + file_ + "' Color"), bytesOf(colour));
}

TEST_F(SettingsStorage, AStorageWithoutAStreamLeavesTheObjectAsItWas) {
    {
        StorageHandle root;
        ASSERT_TRUE(cm_createStorageFile(&root, file_.c_str(), 0, CM_STGM_CREATE));
        CColorSettings colour;
        SettingsStream* s = cm_createStream(&root, "Color", 0, CM_STGM_CREATE);
        ASSERT_TRUE(s);
        colour.Save(*s);
        cm_closeStream(&root, s);
        // The same name twice would make a broken file.
        EXPECT_FALSE(cm_createStream(&root, "Color", 0, CM_STGM_CREATE));
    }  // released by the handle
    std::unique_ptr<StorageHandle> in(cm_openStorage(nullptr, file_.c_str(), CM_STGM_OPEN));
    ASSERT_TRUE(in);
    EXPECT_FALSE(cm_openStream(in.get(), "Raster", CM_STGM_OPEN));
    CRasterSettings raster;
    raster.imageCut = 9;
    raster.LoadFromStorage(in.get());  // no "Settings" sub-storage either
    EXPECT_EQ(raster.imageCut, 9);
}

TEST_F(SettingsStorage, NestedSettingsLiveInTheSubStorageSettings) {
    CColorSettings colour;
    colour.ucrPercent = 300;
    {
        StorageHandle root;
        ASSERT_TRUE(cm_createStorageFile(&root, file_.c_str(), 0, CM_STGM_CREATE));
        // Without the sub-storage nothing is written.
        EXPECT_EQ(colour.SaveToStorage(&root), 0);
        EXPECT_EQ(cm_createStorageFile(&root, "Settings", 1, CM_STGM_CREATE), nullptr);
        EXPECT_EQ(colour.SaveToStorage(&root), 0);
    }
    std::vector<std::string> names = listed(file_);
    EXPECT_EQ(names, (std::vector<std::string>{"d:Settings", "f:Settings/Color"}));
    EXPECT_EQ(run("gsf cat '" + file_ + "' Settings/Color"), bytesOf(colour));

    std::unique_ptr<StorageHandle> in(cm_openStorage(nullptr, file_.c_str(), CM_STGM_OPEN));
    ASSERT_TRUE(in);
    CColorSettings back;
    EXPECT_EQ(back.LoadFromStorage(in.get()), 0);
    EXPECT_EQ(back.ucrPercent, 300);
    // A stream is no storage, a storage no stream.
    EXPECT_FALSE(cm_openStream(in.get(), "Settings", CM_STGM_OPEN));
    std::unique_ptr<StorageHandle> sub(cm_openStorage(in.get(), "Settings", CM_STGM_OPEN));
    ASSERT_TRUE(sub);
    EXPECT_FALSE(cm_openStorage(sub.get(), "Color", CM_STGM_OPEN));

    // An empty handle holds nothing to save into.
    StorageHandle empty;
    EXPECT_EQ(colour.SaveToStorage(&empty), 0);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/Settings"));
}

TEST_F(SettingsStorage, SubStorageHandlesTakeStreamsUntilTheFileIsWritten) {
    CWorkSettings work;
    std::unique_ptr<StorageHandle> sub;
    {
        StorageHandle root;
        ASSERT_TRUE(cm_createStorageFile(&root, file_.c_str(), 0, CM_STGM_CREATE));
        sub.reset(cm_createStorageFile(&root, "Jobs", 0, CM_STGM_CREATE));
        ASSERT_TRUE(sub);
        EXPECT_FALSE(cm_createStorageFile(&root, "Jobs", 0, CM_STGM_CREATE));
        SettingsStream* s = cm_createStream(sub.get(), "Work", 0, CM_STGM_CREATE);
        ASSERT_TRUE(s);
        work.Save(*s);
        cm_closeStream(sub.get(), s);
        EXPECT_EQ(cm_createStream(&root, "Empty", 1, CM_STGM_CREATE), nullptr);
        // Nothing is on disk before the root is released.
        EXPECT_FALSE(std::filesystem::exists(file_));
    }
    // Once the file is written its storages take nothing more.
    EXPECT_FALSE(cm_createStream(sub.get(), "Late", 0, CM_STGM_CREATE));
    std::vector<std::string> names = listed(file_);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"d:Jobs", "f:Empty", "f:Jobs/Work"}));
    EXPECT_EQ(run("gsf cat '" + file_ + "' Jobs/Work"), bytesOf(work));
}

TEST_F(SettingsStorage, FilesThatCannotBeOpenedOrMadeAnswerNull) {
    EXPECT_FALSE(cm_openStorage(nullptr, (dir_ + "/missing").c_str(), CM_STGM_OPEN));
    std::ofstream(dir_ + "/junk") << "not a compound file, not at all, just text";
    EXPECT_FALSE(cm_openStorage(nullptr, (dir_ + "/junk").c_str(), CM_STGM_OPEN));
    StorageHandle h;
    EXPECT_FALSE(cm_createStorageFile(&h, (dir_ + "/no/such/dir/f").c_str(), 0, CM_STGM_CREATE));
    EXPECT_FALSE(h.holdsStorage());
    // Without the create bit an existing file is not replaced.
    EXPECT_FALSE(cm_createStorageFile(&h, (dir_ + "/junk").c_str(), 0, CM_STGM_OPEN));
    EXPECT_FALSE(cm_openStream(&h, "Color", CM_STGM_OPEN));
    EXPECT_FALSE(cm_createStream(&h, "Color", 0, CM_STGM_CREATE));
    EXPECT_EQ(kaltest::readFile(dir_ + "/junk"), "not a compound file, not at all, just text");
    // Nothing but the files of the test is left in the directory.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST_F(SettingsStorage, StartDirectoryMakesRelativeNamesAbsolute) {
    std::string ini = dir_ + "/own.ini";
    std::ofstream(ini)
        << "[Settings]\r\nStartDir=C:\\Tonwerk\\\r\n[Other]\r\nStartDir=/opt/tw/\r\n";
    struct Case {
        const char* name;
        const char* section;
        std::string expected;
    } cases[] = {
        {"", "", ""},
        {"C:", "", "C:\\Tonwerk\\C:"},
        {"C:\\X", "", "C:\\X"},
        {"\\\\srv\\x", "", "\\\\srv\\x"},
        {"/abs/x", "", "/abs/x"},
        {"Profiles\\", "", "C:\\Tonwerk\\Profiles\\"},
        {"Profiles\\", "Other", "/opt/tw/Profiles\\"},
        {"x", "Missing", "x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cm_resolveStartDir(c.name, c.section, ini.c_str()), c.expected) << c.name;
    // Without an ini file, the library's own in the configuration directory.
    std::ofstream(dir_config() + "/" + CM_OWN_INI_FILE) << "[Settings]\r\nStartDir=/own/\r\n";
    EXPECT_EQ(cm_resolveStartDir("p", "", nullptr), "/own/p");
    std::filesystem::remove(dir_config() + "/" + CM_OWN_INI_FILE);
}

}  // namespace
