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
        std::vector<std::string> argv_text;
        if (descriptor_limit > 0)
            argv_text = {"/bin/sh", "-c", "ulimit -n " + std::to_string(descriptor_limit) + " && exec \"$0\" \"$@\""};
        argv_text.push_back(program);
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        pid_ = spawn_program(std::move(argv_text), extra_env, dir_.path(), dir_.file("out.txt"));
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
        kill_program(pid_);
        pid_ = -1;
    }

private:
    temp_dir dir_;
    pid_t pid_ = -1;
};
