/*
 * Checks the byte reader and writer against hand-written byte arrays. The reader keeps a position
 * and a failure state that later reads depend on, while the writer appends fields and can patch a
 * number already written.
 */
#include "platform/bytes.h"

#include <gtest/gtest.h>

TEST(Bytes, ReaderReadsFieldsInBothByteOrders) {
    // The fields take 2 + 4 + 2 + 4 = 12 bytes, so nothing remains. The last four, read low byte
    // first, are 0x3F800000, which is 1.0f.
    const uint8_t data[] = {0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0x12, 0x34, 0x00, 0x00, 0x80, 0x3F};
    bytes::Reader r(data, sizeof data);
    EXPECT_EQ(r.u16le(), 0x1234);
    EXPECT_EQ(r.u32le(), 0x12345678u);
    EXPECT_EQ(r.u16be(), 0x1234);
    EXPECT_FLOAT_EQ(r.f32le(), 1.0f);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.remaining(), 0u);
}

TEST(Bytes, ShortReadFailsAndStaysFailed) {
    const uint8_t data[] = {1, 2, 3};
    bytes::Reader r(data, sizeof data);
    EXPECT_EQ(r.u32le(), 0u);
    EXPECT_FALSE(r.ok());
    // Once failed, even a read that would fit answers zero.
    EXPECT_EQ(r.u8(), 0);
    uint8_t out[2] = {9, 9};
    EXPECT_FALSE(r.read(out, 2));
    EXPECT_EQ(out[0], 0);

    bytes::Reader s(data, sizeof data);
    EXPECT_FALSE(s.seek(4));
    EXPECT_FALSE(s.ok());
    bytes::Reader t(data, sizeof data);
    // Seeking to the end (3 of 3) is allowed, but nothing can be read there.
    EXPECT_TRUE(t.seek(3));
    EXPECT_EQ(t.text(1), "");
    EXPECT_FALSE(t.ok());
}

TEST(Bytes, WriterFixedTextAndPatch) {
    bytes::Writer w;
    w.text("ABCDEFGH", 4);  // cut to 3 characters and an end mark
    w.text("A", 3);
    w.u32le(0);
    // The writer holds 4 + 3 + 4 = 11 bytes. A patch at 5 covers bytes 5 to 8, while one at 8
    // would need byte 11 and is refused.
    EXPECT_TRUE(w.patchU32le(5, 0xAABBCCDD));
    EXPECT_FALSE(w.patchU32le(8, 1));
    const std::vector<uint8_t> want = {'A', 'B', 'C', 0, 'A', 0xDD, 0xCC, 0xBB, 0xAA, 0, 0};
    EXPECT_EQ(w.data(), want);
}
