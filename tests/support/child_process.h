#pragma once
// A program that keeps running (the miner) as a child in its own process group,
// with its standard output in a file; killed with its children when the object goes.
// With a descriptor limit, the child alone runs under it (set by the shell that execs it,
// so the child keeps the shell's process id).
#include "support/run_program.h"

#include <string>
#include <vector>

class child_process {
public:
    child_process(const std::string& program, const std::vector<std::string>& args,
                  const std::vector<std::string>& extra_env = {}, int descriptor_limit = 0)
    {
        std::vector<std::string> env_text = program_environment(extra_env);
        std::vector<char*> envp = c_string_array(env_text);
        std::vector<std::string> argv_text;
        if (descriptor_limit > 0)
            argv_text = {"/bin/sh", "-c", "ulimit -n " + std::to_string(descriptor_limit) + " && exec \"$0\" \"$@\""};
        argv_text.push_back(program);
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        std::vector<char*> argv = c_string_array(argv_text);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, dir_.file("out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addchdir_np(&actions, dir_.path().c_str());
        // The test's own sockets (a loopback peer's listener) must not live on in the child.
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);  // own group, so its children go with it
        if (posix_spawn(&pid_, argv_text[0].c_str(), &actions, &attributes, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~child_process() { stop(); }
    child_process(const child_process&) = delete;
    child_process& operator=(const child_process&) = delete;

    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    std::string output() const { return read_whole_file(dir_.file("out.txt")); }
    void stop()
    {
        if (pid_ <= 0)
            return;
        kill(-pid_, SIGKILL);
        int status;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }

private:
    temp_dir dir_;
    pid_t pid_ = -1;
};
