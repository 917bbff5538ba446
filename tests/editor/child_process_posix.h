#pragma once

// Tests that need another user or resource limit run that part in a child.

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

namespace vureroz::testing {

// Runs `body` in a child process with a time limit, so that a blocking open
// or a changed user or resource limit stays there; its result becomes the
// child's exit status, 0 for success.
inline int runInChild(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(10);
        int status = 100;
        try {
            status = body();
        } catch (...) {
            status = 101;
        }
        ::_exit(status);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200 + WTERMSIG(status);
}

// Root may write anything, so the checks run as an ordinary user.
inline void becomeOrdinaryUser() {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(102);
}

// Root becomes `user` with `groups`; the first is its own.
inline void becomeUser(uid_t user, const std::vector<gid_t>& groups) {
    if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(groups.front()) != 0 ||
        ::setuid(user) != 0) {
        ::_exit(102);
    }
}

}  // namespace vureroz::testing
