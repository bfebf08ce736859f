// A full disk without root: a forked child runs the work with a file-size limit (SIGXFSZ
// ignored, so a write past the limit fails instead of killing it), and the parent looks at
// the disk afterwards.
#pragma once

#include <csignal>
#include <cstdint>
#include <functional>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

// Runs `work` in a child process in which no file can grow past `bytes`, and returns its
// result (0 to 255), or -1 when the child could not be started or the limit not set (always on
// Windows, which has neither fork nor a file-size limit: callers skip there).
inline int RunWithFileSizeLimit(std::uint64_t bytes, const std::function<int()>& work)
{
#ifdef _WIN32
    (void)bytes;
    (void)work;
    return -1;
#else
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        if (::getrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(255);
        limit.rlim_cur = static_cast<rlim_t>(bytes);
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(255);
        ::_exit(work() & 0xFF);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 255)
        return -1;
    return WEXITSTATUS(status);
#endif
}
