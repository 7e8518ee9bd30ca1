// The node's control socket as the door core sees it: sysops watching this
// session from brimwatch, and their keys. The waiter blocks on its handle
// with the line's; a watcher's F5 shell runs in the watcher, never here.
#pragma once

class ConsoleModel;

class WatchPoint {
public:
    virtual ~WatchPoint() = default;
    // Makes the socket (the caller's first byte has gone out by then);
    // without one the session runs unwatched, which start-up never waits for.
    virtual void Start(int node) = 0;
    // A descriptor that is readable when a watcher needs serving, or -1.
    virtual int WaitHandle() const = 0;
    // The handle was readable: takes new watchers, their frames and keys,
    // and sends what they were waiting for. Never blocks.
    virtual void Service() = 0;
    // Brings every attached watcher up to the model; costs nothing without one.
    virtual void Draw(const ConsoleModel& model) = 0;
    // The next key a watcher typed (PC key code), 0 when none; no system call.
    virtual int ReadKey() = 0;
    // Who typed the key ReadKey gave last (a watcher's number, never 0).
    virtual int LastKeyWatcher() const = 0;
    // A chat or shell belongs to this watcher (0: to nobody now): another's
    // F5 and F10 are ignored meanwhile, and its going away ends a chat as
    // Esc does.
    virtual void Hold(int watcher) = 0;
    // Asks the watcher to run the sysop's shell on its own terminal and
    // waits until it says it is over or goes away; false when that watcher
    // is not attached.
    virtual bool RunShell(int watcher) = 0;
};
