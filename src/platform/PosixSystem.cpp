#include "platform/PosixSystem.h"

#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/StopSignal.h"

std::string PosixSystem::Getenv(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    return v ? v : "";
}

void PosixSystem::RunShell() {
    lastStatus_ = -1;
    if (terminalIn_ < 0 || terminalOut_ < 0) return;
    std::string shell = Getenv("SHELL");
    if (shell.empty()) shell = "/bin/sh";

    // Like system(): the door waits, the keyboard's signals go to the shell.
    struct sigaction ignore {}, oldInt, oldQuit;
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &oldInt);
    ::sigaction(SIGQUIT, &ignore, &oldQuit);

    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(terminalIn_, 0);
        ::dup2(terminalOut_, 1);
        ::dup2(terminalOut_, 2);
        // The door ignores some signals for its line; the shell starts clean.
        for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU})
            ::signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execl(shell.c_str(), shell.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (pid > 0) {
        // The shell may run for long: a stop comes in meanwhile.
        stopsignal::LetIn stops;
        int status = 0;
        pid_t r;
        do {
            r = ::waitpid(pid, &status, 0);
        } while (r < 0 && errno == EINTR);
        if (r == pid) lastStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    ::sigaction(SIGINT, &oldInt, nullptr);
    ::sigaction(SIGQUIT, &oldQuit, nullptr);

    // A job-control shell may have left another process group in the
    // foreground of a terminal that is ours; take it back.
    if (::isatty(terminalIn_) && ::tcgetsid(terminalIn_) == ::getsid(0)) {
        struct sigaction oldTtou;
        ::sigaction(SIGTTOU, &ignore, &oldTtou);
        ::tcsetpgrp(terminalIn_, ::getpgrp());
        ::sigaction(SIGTTOU, &oldTtou, nullptr);
    }
}
