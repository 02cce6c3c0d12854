#pragma once
// Child processes for the tool's benchmarks: start, wait, time. Plain POSIX.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <thread>
#include <fcntl.h>
#include <string>
#include <vector>

extern char** environ;

namespace zuvezuz::bench {

using Clock = std::chrono::steady_clock;

// Starts `argv` with standard output to `outPath` (when given) and standard
// error to `errPath` (when given); returns the pid.
inline pid_t spawnChild(const std::vector<std::string>& argv, const char* outPath = nullptr,
    const char* errPath = nullptr)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outPath)
        posix_spawn_file_actions_addopen(&actions, 1, outPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (errPath)
        posix_spawn_file_actions_addopen(&actions, 2, errPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
        std::perror(args[0]);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

inline int waitChild(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) { }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs argv to its end and returns the wall time in milliseconds.
inline double timedRun(const std::vector<std::string>& argv, int* exitCode = nullptr)
{
    const auto start = Clock::now();
    const int code = waitChild(spawnChild(argv, "/dev/null"));
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (exitCode)
        *exitCode = code;
    return ms;
}

inline std::string readFile(const char* path)
{
    std::string text;
    if (FILE* f = std::fopen(path, "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

} // namespace zuvezuz::bench
