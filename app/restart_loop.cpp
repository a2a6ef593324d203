#include "app/restart_loop.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

extern char** environ;

const char* const k_self_program = "/proc/self/exe";

std::vector<std::string> restart_arguments(int argc, char** argv)
{
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strcmp(argv[i], "--restart-on-zero-hashrate") == 0)
            continue;
        arguments.emplace_back(argv[i]);
    }
    arguments.emplace_back("--exit-on-zero-hashrate");
    return arguments;
}

int run_child(const std::string& program, const std::vector<std::string>& arguments)
{
    std::vector<char*> child_argv;
    for (const auto& argument : arguments)
        child_argv.push_back(const_cast<char*>(argument.c_str()));
    child_argv.push_back(nullptr);

    std::fflush(stdout);  // the child shares the console
    pid_t pid;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, child_argv.data(), environ) != 0)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int run_restart_loop(const std::string& program, int argc, char** argv)
{
    // Arguments go to the child as a vector, never through a shell, so blanks
    // and shell characters in them stay as given.
    while (run_child(program, restart_arguments(argc, argv)) == k_zero_hashrate_exit_code) {
    }
    return 0;
}
