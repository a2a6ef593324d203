#include "app/restart_loop.h"

#include "console/log.h"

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
    if (argc > 0)
        arguments.emplace_back(argv[0]);
    // Right after the program path: a trailing value option would take it as its value.
    arguments.emplace_back("--exit-on-zero-hashrate");
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--restart-on-zero-hashrate") != 0)
            arguments.emplace_back(argv[i]);
    }
    return arguments;
}

int exit_code_of(int wait_status)
{
    if (WIFEXITED(wait_status))
        return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status))
        return 128 + WTERMSIG(wait_status);
    return k_child_failed_exit_code;
}

int run_child(const std::string& program, const std::vector<std::string>& arguments)
{
    std::vector<char*> child_argv;
    for (const auto& argument : arguments)
        child_argv.push_back(const_cast<char*>(argument.c_str()));
    child_argv.push_back(nullptr);

    std::fflush(stdout);  // the child shares the console
    pid_t pid;
    int error = posix_spawn(&pid, program.c_str(), nullptr, nullptr, child_argv.data(), environ);
    if (error != 0) {
        log_error_fmt("Could not start the miner as a child process: %s", std::strerror(error));
        return k_child_failed_exit_code;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            log_error_fmt("Could not wait for the miner's child process: %s", std::strerror(errno));
            return k_child_failed_exit_code;
        }
    }
    return exit_code_of(status);
}

int run_restart_loop(const std::string& program, int argc, char** argv)
{
    // Arguments go to the child as a vector, never through a shell, so blanks
    // and shell characters in them stay as given.
    for (;;) {
        int code = run_child(program, restart_arguments(argc, argv));
        if (code != k_zero_hashrate_exit_code)
            return code;
    }
}
