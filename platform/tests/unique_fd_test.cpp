/*
 * Checks ownership of file descriptors with real pipes, asking the system after each move, release
 * or close whether the descriptor is still open.
 */
#include "platform/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>

namespace {

// F_GETFD changes nothing and fails on a closed descriptor.
bool isOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

TEST(UniqueFd, EachDescriptorIsClosedOnceByItsLastOwner) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    {
        UniqueFd a(p[0]);
        UniqueFd b(std::move(a));
        EXPECT_FALSE(a.valid());
        EXPECT_EQ(b.get(), p[0]);
        UniqueFd c(p[1]);
        c = std::move(b);  // c gives up its own descriptor for b's
        EXPECT_FALSE(isOpen(p[1]));
        EXPECT_TRUE(isOpen(p[0]));
    }
    EXPECT_FALSE(isOpen(p[0]));

    ASSERT_EQ(::pipe(p), 0);
    UniqueFd kept(p[0]);
    // After release the descriptor is the caller's to close; kept no longer closes it.
    int handedOver = kept.release();
    EXPECT_TRUE(isOpen(handedOver));
    ::close(handedOver);
    UniqueFd w(p[1]);
    EXPECT_EQ(w.close(), 0);
    EXPECT_FALSE(isOpen(p[1]));
    EXPECT_EQ(w.close(), 0);  // nothing left to close
}

}  // namespace
