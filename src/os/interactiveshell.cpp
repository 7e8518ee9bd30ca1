#include "os/interactiveshell.h"

#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os/stopsignal.h"

int RunInteractiveShell(int terminalIn, int terminalOut) {
    const char* named = std::getenv("SHELL");
    const std::string shell = named && *named ? named : "/bin/sh";

    // As system() does: the keyboard's signals are the shell's, so a Ctrl-C
    // typed to it does not end the program waiting for it.
    struct sigaction ignore {}, oldInt, oldQuit;
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &oldInt);
    ::sigaction(SIGQUIT, &ignore, &oldQuit);

    int result = -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(terminalIn, 0);
        ::dup2(terminalOut, 1);
        ::dup2(terminalOut, 2);
        // The shell starts clean of what the watcher ignores or holds back.
        for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execl(shell.c_str(), shell.c_str(), static_cast<char*>(nullptr));
        const std::string failed = "cannot run " + shell + ": " + std::strerror(errno) + "\n";
        (void)!::write(2, failed.data(), failed.size());
        ::_exit(127);
    }
    if (pid > 0) {
        // The shell may run for long: a SIGTERM or SIGHUP meanwhile is taken
        // once it is over.
        stopsignal::LetIn stops;
        int status = 0;
        pid_t r;
        do {
            r = ::waitpid(pid, &status, 0);
        } while (r < 0 && errno == EINTR);
        if (r == pid) result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    ::sigaction(SIGINT, &oldInt, nullptr);
    ::sigaction(SIGQUIT, &oldQuit, nullptr);

    // A job-control shell leaves its own process group in the foreground of
    // our terminal; take it back.
    if (::isatty(terminalIn) && ::tcgetsid(terminalIn) == ::getsid(0)) {
        struct sigaction oldTtou;
        ::sigaction(SIGTTOU, &ignore, &oldTtou);
        ::tcsetpgrp(terminalIn, ::getpgrp());
        ::sigaction(SIGTTOU, &oldTtou, nullptr);
    }
    return result;
}

