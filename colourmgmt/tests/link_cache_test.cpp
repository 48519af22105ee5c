// The device-link cache: its index file, the clean-up of its directory and the eviction of the
// least recently used entry.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "colourmgmt/link_cache.h"
#include "kal_test.h"
#include "platform/bytes.h"

namespace {

namespace fs = std::filesystem;

// Checks how a cache of device links lives on disk, in a scratch directory the fixture fills with
// two small profile files. Entries from the fixture bring a link file of their own; a test adds
// them to one LinkCache, saves it and loads the index into a second, so what it sees has come from
// the disk. Loading and saving also delete link files, so the directory is checked along with the
// entries. Index bytes are laid out by hand where the format itself matters.
void writeAll(const std::string& path, const std::vector<uint8_t>& data) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

std::vector<uint8_t> readAll(const std::string& path) {
    const std::string s = kaltest::readFile(path);
    return {s.begin(), s.end()};
}

// A text is stored as its length in 32 bits, low byte first, then its bytes with no terminator:
// "SPCA" takes eight bytes, 04 00 00 00 and the four letters.
void putString(bytes::Writer& w, const std::string& s) {
    w.u32le(uint32_t(s.size()));
    w.bytes(s.data(), s.size());
}

class LinkCacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = kaltest::makeScratchDir("linkcache");
        ASSERT_FALSE(dir_.empty());
        dir_ += "/";
        writeAll(dir_ + "in.icc", std::vector<uint8_t>(100, 1));
        writeAll(dir_ + "out.icc", std::vector<uint8_t>(200, 2));
        cache_.cacheDir = dir_;
        cache_.cacheFile = dir_ + "SPCache.DAT";
    }
    void TearDown() override { fs::remove_all(dir_); }

    // An entry for the two profiles with a link file of its own, as the link builder makes it.
    std::unique_ptr<LinkCacheEntry> entry(int32_t key = 2) {
        auto e = std::make_unique<LinkCacheEntry>();
        e->inputProfile = dir_ + "in.icc";
        e->outputProfile = dir_ + "out.icc";
        e->key = key;
        // Recording comes first: it gives the entry the profile sizes and times that the index
        // stores. EXPECT is used because ASSERT needs a function that returns void.
        EXPECT_TRUE(e->validate(LinkCacheEntry::RECORD));
        EXPECT_FALSE(e->makeLinkFile(dir_).empty());
        return e;
    }
    std::string name(const std::string& path) const { return fs::path(path).filename().string(); }

    std::string dir_;
    LinkCache cache_;
};

TEST_F(LinkCacheTest, IndexBytesAndRoundTrip) {
    auto e = entry(4);
    const std::string link = e->linkFile;
    EXPECT_TRUE(lc_isLinkFileName(name(link)));
    EXPECT_TRUE(e->validate(LinkCacheEntry::CHECK));
    // Four different bytes, so a wrong byte order would show: the index must hold 04 03 02 01.
    e->lastUse = 0x01020304;
    cache_.add(std::move(e));
    ASSERT_EQ(cache_.save(), LC_OK);

    struct stat in {
    }, out{};
    ASSERT_EQ(stat((dir_ + "in.icc").c_str(), &in), 0);
    ASSERT_EQ(stat((dir_ + "out.icc").c_str(), &out), 0);
    bytes::Writer w;
    putString(w, "SPCA");
    w.i32le(1);
    w.i32le(1);
    putString(w, "SPCE");
    // Entry version 2, the layout that ends with the key.
    w.i32le(2);
    putString(w, link);
    putString(w, dir_ + "in.icc");
    putString(w, dir_ + "out.icc");
    w.i32le(100);
    w.i32le(200);
    // The link path stands in an entry twice, before the profile paths and again after the sizes.
    putString(w, link);
    w.i32le(int32_t(in.st_mtime));
    w.i32le(int32_t(out.st_mtime));
    w.i32le(0x01020304);
    w.i32le(4);
    EXPECT_EQ(readAll(cache_.cacheFile), w.data());

    LinkCache again;
    again.cacheDir = dir_;
    again.cacheFile = cache_.cacheFile;
    ASSERT_EQ(again.load(), LC_OK);
    ASSERT_EQ(again.entries.size(), 1u);
    EXPECT_EQ(again.entries[0]->linkFile, link);
    EXPECT_TRUE(fs::exists(link));
    // Letter case of the profile paths does not matter; the key does.
    std::string upper = dir_ + "IN.ICC";
    EXPECT_EQ(again.find(upper, dir_ + "Out.Icc", 4), 0);
    EXPECT_EQ(again.find(upper, dir_ + "out.icc", 2), -1);
    EXPECT_EQ(again.linkPathFor(dir_ + "in.icc", dir_ + "OUT.icc", 4), link);
    EXPECT_EQ(again.linkPathFor(dir_ + "in.icc", dir_ + "out.icc", 3), "");
}

TEST_F(LinkCacheTest, WithoutAnIndexNothingIsDeleted) {
    writeAll(dir_ + "CAH12345.tmp", {1});
    // A missing index is an error and stops before the clean-up; with an index that does not name
    // it, the same CAH12345.tmp would be deleted.
    EXPECT_EQ(cache_.load(), LC_ERR_FILE);
    EXPECT_TRUE(fs::exists(dir_ + "CAH12345.tmp"));
    // Without a cache file there is nothing to read or write.
    LinkCache none;
    EXPECT_EQ(none.load(), LC_OK);
    none.add(entry());
    EXPECT_EQ(none.save(), LC_OK);
    EXPECT_FALSE(fs::exists(dir_ + "SPCache.DAT"));
}

TEST_F(LinkCacheTest, CleanUpDeletesOnlyItsOwnUnknownLinkFiles) {
    auto kept = entry();
    const std::string keptLink = kept->linkFile;
    auto gone = entry(3);
    const std::string goneLink = gone->linkFile;
    cache_.add(std::move(kept));
    cache_.add(std::move(gone));
    ASSERT_EQ(cache_.save(), LC_OK);
    // Removed after the save, so the index still names it and load has to notice.
    fs::remove(goneLink);
    writeAll(dir_ + "notes.tmp", {1});
    writeAll(dir_ + "CAH12345.tmp", {1});
    fs::create_directory(dir_ + "CAHdir.tmp");

    LinkCache again;
    again.cacheDir = dir_;
    again.cacheFile = cache_.cacheFile;
    ASSERT_EQ(again.load(), LC_OK);
    EXPECT_TRUE(fs::exists(dir_ + "notes.tmp"));
    EXPECT_FALSE(fs::exists(dir_ + "CAH12345.tmp"));
    EXPECT_TRUE(fs::exists(dir_ + "CAHdir.tmp"));
    EXPECT_TRUE(fs::exists(keptLink));
    // The entry whose link file is gone was dropped, and the index written at the end lacks it.
    ASSERT_EQ(again.entries.size(), 1u);
    EXPECT_EQ(again.entries[0]->linkFile, keptLink);
    ASSERT_EQ(again.save(), LC_OK);
    LinkCache third;
    ASSERT_TRUE(third.decode(readAll(cache_.cacheFile)));
    ASSERT_EQ(third.entries.size(), 1u);
    EXPECT_EQ(third.entries[0]->key, 2);

    // A changed profile makes the entry stale: dropped at save, its link file deleted.
    struct utimbuf times {
        // Both times are set back to January 1970. The size stays 200 bytes, so the modification
        // time alone marks the profile as changed.
        1000000, 1000000
    };
    ASSERT_EQ(utime((dir_ + "out.icc").c_str(), &times), 0);
    ASSERT_EQ(again.save(), LC_OK);
    EXPECT_TRUE(again.entries.empty());
    EXPECT_FALSE(fs::exists(keptLink));
}

TEST_F(LinkCacheTest, EvictsTheLeastRecentlyUsedEarliestFirst) {
    // Entries 0 to 21 with last uses 100, 99, ..., and 5 twice at places 3 and 7.
    for (int i = 0; i < 22; ++i) {
        auto e = std::make_unique<LinkCacheEntry>();
        e->linkFile = "link" + std::to_string(i);
        // The uses fall from 100 to 79 but for the two fives. Entry 21 is the first beyond the
        // limit of 21, and the tie decides: place 3 goes, place 7 stays.
        e->lastUse = (i == 3 || i == 7) ? 5 : 100 - i;
        cache_.add(std::move(e));
        EXPECT_EQ(cache_.entries.size(), std::min<size_t>(size_t(i) + 1, 21));
    }
    auto names = [&] {
        std::vector<std::string> n;
        for (const auto& e : cache_.entries)
            n.push_back(e->linkFile);
        return n;
    };
    std::vector<std::string> n = names();
    EXPECT_EQ(std::count(n.begin(), n.end(), "link3"), 0);
    EXPECT_EQ(std::count(n.begin(), n.end(), "link7"), 1);
    EXPECT_EQ(n.back(), "link21");
    // The next addition takes the other 5; with every use in the future the first entry goes.
    cache_.add(std::make_unique<LinkCacheEntry>());
    n = names();
    EXPECT_EQ(std::count(n.begin(), n.end(), "link7"), 0);
    // Equal uses leave no entry older than another. One must go all the same, or the cache would
    // grow past 21; it is the one at place 0.
    for (auto& e : cache_.entries)
        e->lastUse = INT32_MAX;
    const std::string first = cache_.entries[0]->linkFile;
    cache_.add(std::make_unique<LinkCacheEntry>());
    EXPECT_EQ(cache_.entries.size(), 21u);
    EXPECT_NE(cache_.entries[0]->linkFile, first);
}

TEST_F(LinkCacheTest, AVersion1EntryHasKey2) {
    auto e = entry();
    bytes::Writer w;
    putString(w, "SPCA");
    w.i32le(1);
    w.i32le(1);
    putString(w, "SPCE");
    w.i32le(1);
    putString(w, e->linkFile);
    putString(w, e->inputProfile);
    putString(w, e->outputProfile);
    w.i32le(e->inputSize);
    w.i32le(e->outputSize);
    putString(w, e->linkFile);
    w.i32le(e->inputTime);
    w.i32le(e->outputTime);
    // The last use closes a version 1 entry. No key follows, so the loader has to supply the 2
    // itself.
    w.i32le(7);
    writeAll(cache_.cacheFile, w.data());
    ASSERT_EQ(cache_.load(), LC_OK);
    ASSERT_EQ(cache_.entries.size(), 1u);
    EXPECT_EQ(cache_.entries[0]->version, 1);
    EXPECT_EQ(cache_.entries[0]->key, 2);
    EXPECT_TRUE(fs::exists(e->linkFile));
}

TEST_F(LinkCacheTest, ADamagedIndexIsDiscardedWhole) {
    cache_.add(entry());
    cache_.add(entry(3));
    const std::vector<uint8_t> whole = cache_.encode();
    // Every proper prefix must fail, also those that end inside the second entry: the first is
    // complete by then but may not remain.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        LinkCache damaged;
        ASSERT_FALSE(damaged.decode(std::vector<uint8_t>(whole.begin(), whole.begin() + cut)))
            << cut;
        EXPECT_TRUE(damaged.entries.empty());
    }
    // Counts and lengths far beyond the file take no memory for them.
    std::vector<uint8_t> counted = whole;
    // Byte 12 comes after the tag with its length (8 bytes) and one number (4), and holds the
    // entry count.
    bytes::putU32le(counted.data() + 12, 0x7FFFFFFF);
    std::vector<uint8_t> longName = whole;
    // Byte 16 is the length of the first entry's "SPCE" tag.
    bytes::putU32le(longName.data() + 16, 0x7FFFFFF0);
    for (const auto& data : {counted, longName}) {
        writeAll(cache_.cacheFile, data);
        LinkCache damaged;
        damaged.cacheDir = dir_;
        damaged.cacheFile = cache_.cacheFile;
        // Damaged content still answers LC_OK, unlike a missing file, and the cache goes on empty.
        EXPECT_EQ(damaged.load(), LC_OK);
        EXPECT_TRUE(damaged.entries.empty());
    }
    // Its link files went with the clean-up, as files no entry names.
    for (const auto& e : cache_.entries)
        EXPECT_FALSE(fs::exists(e->linkFile));
}

}  // namespace
