// The door's reader of watcher frames: whatever a connected watcher sends
// (cut anywhere, in any order, oversized, malformed), the door's control
// socket serves it or closes it, never crashes or holds more than it may,
// and every key it hands the door is a real key code.
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "console/consolemodel.h"
#include "watch/protocol.h"
#include "watch/rundir.h"
#include "watch/server.h"

namespace {

struct Node {
    Node() {
        char name[] = "/tmp/brim-watchfuzz-XXXXXX";
        dir = ::mkdtemp(name);
        server = std::make_unique<WatchServer>(model, dir + "/run", [](const std::string&) {});
        server->Start(1);
        if (!server->Listening()) std::abort();
    }
    ~Node() {
        server.reset();
        std::filesystem::remove_all(dir);
    }
    std::string dir;
    ConsoleModel model;
    std::unique_ptr<WatchServer> server;
};

void ServeAll(WatchServer& server) {
    for (int round = 0; round < 64; ++round) {
        pollfd p{server.WaitHandle(), POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) return;
        server.Service();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Node node;
    WatchServer& server = *node.server;
    const int fd = watch::ConnectTo(node.dir + "/run/node1.sock");
    if (fd < 0) std::abort();
    std::string_view all(reinterpret_cast<const char*>(data), size);
    const size_t step = size > 0 ? data[0] % 13 + 1 : 1;
    for (size_t at = 0; at < all.size(); at += step) {
        const std::string_view piece = all.substr(at, step);
        if (::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) break;
        ServeAll(server);
        if (at % 64 == 0) {
            node.model.Write(piece);
            server.Draw(node.model);
        }
        for (int key; (key = server.ReadKey()) != 0;)
            if (key < 0 || key > 0xffff || server.LastKeyWatcher() <= 0) std::abort();
    }
    ServeAll(server);
    if (server.Watchers() > WatchServer::MaxWatchers) std::abort();
    // The watcher goes: the door lets it go.
    ::close(fd);
    for (int round = 0; round < 8 && server.Watchers() > 0; ++round) {
        pollfd p{server.WaitHandle(), POLLIN, 0};
        ::poll(&p, 1, 10);
        server.Service();
    }
    if (server.Watchers() != 0) std::abort();
    while (server.ReadKey() != 0) {
    }
    server.Hold(0);
    return 0;
}
