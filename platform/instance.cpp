/*
 * Passes tokens from a later program instance to the first one over a Unix stream socket.
 * inst_listen probes the path with inst_connect and binds only when that finds no listener. A
 * sender calls inst_connect and then inst_send, while the listener calls inst_poll whenever its
 * descriptor becomes readable. On the wire a token is a 4-byte length followed by that many bytes;
 * closing the connection ends the list.
 */
#include "platform/instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/bytes.h"
#include "platform/text.h"
#include "platform/unique_fd.h"

struct InstanceServer {
    UniqueFd fd;
    std::string path;
};

namespace {

constexpr uint32_t kMaxToken = 4096;
constexpr int kMaxTokens = 1024;
constexpr int kReadTimeoutMs = 2000;

bool makeAddress(const std::string& path, sockaddr_un* addr) {
    std::memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    return text_copyWhole(addr->sun_path, sizeof addr->sun_path, path);
}

// The kernel supplies these credentials, so the answer does not depend on anything the peer sends.
bool peerIsSameUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.uid == ::getuid();
}

bool readFull(int fd, void* buf, size_t n) {
    auto* p = static_cast<uint8_t*>(buf);
    while (n > 0) {
        // The timeout starts anew for each chunk, so it limits the silence between chunks and not
        // the whole transfer.
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, kReadTimeoutMs) <= 0) return false;
        ssize_t r = ::read(fd, p, n);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

bool writeFull(int fd, const void* buf, size_t n) {
    auto* p = static_cast<const uint8_t*>(buf);
    while (n > 0) {
        // MSG_NOSIGNAL turns a vanished peer into an error result; otherwise SIGPIPE would by
        // default end the program.
        ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

}  // namespace

int inst_connect(const std::string& socketPath) {
    struct stat st;
    if (::lstat(socketPath.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::getuid())
        return -1;
    sockaddr_un addr;
    if (!makeAddress(socketPath, &addr)) return -1;
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return -1;
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        !peerIsSameUser(fd.get()))
        return -1;
    return fd.release();
}

bool inst_send(int peer, const std::vector<std::string>& tokens) {
    // Takes ownership of the descriptor: it is closed on every return, and the caller must not use
    // it again.
    UniqueFd fd(peer);
    if (!fd.valid()) return false;
    bool ok = true;
    for (const std::string& t : tokens) {
        if (t.size() > kMaxToken) {
            // An overlong token is skipped and the later ones still go out, but the result reports
            // the loss.
            ok = false;
            continue;
        }
        uint8_t len[4];
        bytes::putU32le(len, uint32_t(t.size()));
        if (!writeFull(fd.get(), len, 4) || !writeFull(fd.get(), t.data(), t.size())) {
            ok = false;
            break;
        }
    }
    return ok;
}

int inst_listen(const std::string& socketPath, InstanceServer** out) {
    *out = nullptr;
    sockaddr_un addr;
    if (!makeAddress(socketPath, &addr)) return INST_ERR_LISTEN;
    // The probe closes without sending anything, so a live listener sees a connection with no
    // tokens.
    if (UniqueFd probe(inst_connect(socketPath)); probe.valid()) return INST_OTHER_LISTENS;
    // Whatever is left at the path is no live instance of ours; replace it.
    ::unlink(socketPath.c_str());
    // Non-blocking, so that the accept loop in inst_poll ends with EAGAIN instead of waiting for
    // the next connection.
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid()) return INST_ERR_LISTEN;
    // bind creates the socket file under this mask, which leaves no access for group and others.
    // The mask belongs to the whole process, so it is put back at once.
    mode_t old = ::umask(077);
    int rc = ::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::umask(old);
    if (rc != 0 || ::listen(fd.get(), 8) != 0) return INST_ERR_LISTEN;
    *out = new InstanceServer{std::move(fd), socketPath};
    return INST_LISTENING;
}

int inst_fd(const InstanceServer* server) {
    return server ? server->fd.get() : -1;
}

int inst_poll(InstanceServer* server, void (*onToken)(const std::string&, void*), void* user) {
    if (!server) return 0;
    int delivered = 0;
    for (;;) {
        UniqueFd c(::accept4(server->fd.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!c.valid()) {
            if (errno == EINTR) continue;
            break;  // EAGAIN: nothing more pending
        }
        if (peerIsSameUser(c.get())) {
            for (int n = 0; n < kMaxTokens; ++n) {
                uint8_t len[4];
                if (!readFull(c.get(), len, 4)) break;
                uint32_t size = bytes::getU32le(len);
                // The start of the next token is known only by reading this one to its end, so a
                // refused length ends the connection.
                if (size > kMaxToken) break;
                std::string token(size, '\0');
                if (!readFull(c.get(), token.data(), size)) break;
                if (onToken) onToken(token, user);
                ++delivered;
            }
        }
    }
    return delivered;
}

void inst_close(InstanceServer* server) {
    if (!server) return;
    server->fd.reset();
    ::unlink(server->path.c_str());
    delete server;
}
