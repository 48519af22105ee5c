// Hand-over between program instances of one user over a local socket.
//
// The first instance listens on a socket in the private temp directory; a second instance connects,
// sends its command-line tokens and ends. Both sides check that the peer runs as the same user.
#pragma once

#include <string>
#include <vector>

struct InstanceServer;

// Results of inst_listen.
enum : int {
    INST_LISTENING = 1,
    INST_OTHER_LISTENS = 0,  // another live instance already listens there; nothing changed
    INST_ERR_LISTEN = -1,    // no socket can be bound to the path
};

// Starts listening at the socket path; an INST_ result. A stale socket file is replaced.
int inst_listen(const std::string& socketPath, InstanceServer** out);
// The descriptor to watch for readability (new connections).
int inst_fd(const InstanceServer* server);
// Accepts the pending connections and hands every token of a peer of the same user to the
// callback. Peers of other users are dropped. Returns the number of tokens delivered.
int inst_poll(InstanceServer* server, void (*onToken)(const std::string& token, void* user),
              void* user);
void inst_close(InstanceServer* server);

// Connects to a running instance. The connected descriptor, or -1 when nothing listens or the
// listener is not this user's (socket file owner and peer credentials are both checked).
int inst_connect(const std::string& socketPath);
// Sends the tokens over a connected descriptor and closes it; true when all were sent.
bool inst_send(int fd, const std::vector<std::string>& tokens);
