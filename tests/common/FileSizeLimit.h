// A full disk without root: a forked child runs the work with a file-size limit (SIGXFSZ
// ignored, so a write past the limit fails instead of killing it), and the parent looks at
// the disk afterwards.
#pragma once

#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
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

// Runs the program `arguments[0]` with `arguments` and this process's environment under a
// file-size limit of `bytes`, with SIGXFSZ at its default action as a shell starts a program,
// so that only the program itself can keep the signal from ending it; its standard error goes
// to the file `errorsPath`. Returns its exit status (0 to 254), or -1 when it was ended by a
// signal or could not be started (always on Windows).
inline int RunProgramWithFileSizeLimit(std::uint64_t bytes, const std::vector<std::string>& arguments,
                                       const std::string& errorsPath)
{
#ifdef _WIN32
    (void)bytes;
    (void)arguments;
    (void)errorsPath;
    return -1;
#else
    // Made before the fork: the child only opens, duplicates and executes.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return RunWithFileSizeLimit(bytes, [&] {
        std::signal(SIGXFSZ, SIG_DFL);
        const int errors = ::open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (errors < 0 || ::dup2(errors, STDERR_FILENO) < 0)
            return 255;
        ::execv(argv[0], argv.data());
        return 255;
    });
#endif
}
