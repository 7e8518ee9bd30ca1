// The door's side of the node's control socket: a listening Unix-domain
// socket in the run directory, the watchers attached to it, what they are
// sent (the screen model, whole, whenever it changed) and what they send
// (keys, the end of a shell). Every descriptor is non-blocking: a watcher
// that stops reading is left behind and repainted whole when it reads
// again; it never holds up the caller.
#pragma once
#include <sys/types.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "machine/watchpoint.h"
#include "watch/protocol.h"

class ConsoleModel;

class WatchServer : public WatchPoint {
public:
    using InfoSource = std::function<watch::NodeInfo()>;
    using Log = std::function<void(const std::string&)>;
    static constexpr size_t MaxWatchers = 8;
    static constexpr size_t MaxQueuedKeys = 64;

    // `runDir` is where the socket goes; `log` hears every refusal.
    WatchServer(const ConsoleModel& model, std::string runDir, Log log);
    ~WatchServer() override;
    WatchServer(const WatchServer&) = delete;
    WatchServer& operator=(const WatchServer&) = delete;

    void SetInfoSource(InfoSource info) { info_ = std::move(info); }
    // Once the socket is made, a brimwatch is started on this terminal
    // device (the sysop's RERUDIRAR_CONSOLE).
    void WatcherOnStart(std::string device, std::string program);

    void Start(int node) override;
    int WaitHandle() const override { return epoll_; }
    void Service() override;
    void Draw(const ConsoleModel& model) override;
    int ReadKey() override;
    int LastKeyWatcher() const override { return lastKeyWatcher_; }
    void Hold(int watcher) override { holder_ = watcher; }
    bool RunShell(int watcher) override;

    // The door ends: watchers are told, the socket removed.
    void Stop();

    bool Listening() const { return listener_ >= 0; }
    const std::string& SocketPath() const { return path_; }
    size_t Watchers() const { return peers_.size(); }

private:
    struct Peer;
    void Accept();
    void Read(Peer& peer);
    void Take(Peer& peer, watch::Type type, const std::string& payload);
    void Queue(Peer& peer, std::string frame, bool isScreen);
    void Flush(Peer& peer);
    void WantWrite(Peer& peer, bool want);
    void Drop(Peer& peer, const std::string& why);
    void Sweep();
    std::string ScreenFrame();
    void StartWatcherProgram();

    const ConsoleModel& model_;
    std::string runDir_;
    Log log_;
    InfoSource info_;
    std::string path_;
    dev_t socketDev_ = 0;
    ino_t socketIno_ = 0;
    int node_ = 0;
    int listener_ = -1;
    int epoll_ = -1;
    int nextId_ = 1;
    std::vector<std::unique_ptr<Peer>> peers_;
    std::deque<std::pair<int, int>> keys_;  // key code, watcher
    int lastKeyWatcher_ = 0;
    int holder_ = 0;
    int shellWatcher_ = 0;
    bool shellOver_ = false;
    std::string consoleDevice_, watcherProgram_;
    pid_t watcherPid_ = -1;
    uint64_t frameGeneration_ = ~uint64_t{0};
    std::string frame_;
};
