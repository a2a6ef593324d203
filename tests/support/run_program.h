#pragma once
// Runs a program with an argument vector in a given directory and returns its
// exit code and standard output. The child gets the test's environment without
// any KESTRUNE_* variable, plus the extra entries given ("NAME=value"), which
// replace inherited ones of the same name.
// With a stop marker, a program that keeps running (the miner after its banner)
// is killed, with its children, once its output holds the marker. With a stdin
// path, the program reads that file as its standard input.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

struct program_result {
    int exit_code = -1;   // -1 when it did not exit normally
    bool stopped = false; // killed after the stop marker appeared
    std::string output;
};

inline std::string read_whole_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The test's environment without any KESTRUNE_* variable, plus the extra entries
// ("NAME=value"), each in place of an inherited entry of the same name.
inline std::vector<std::string> program_environment(const std::vector<std::string>& extra_env)
{
    auto replaced = [&](const char* entry) {
        for (const auto& extra : extra_env) {
            const size_t name_end = extra.find('=');
            if (name_end != std::string::npos && std::strncmp(entry, extra.c_str(), name_end + 1) == 0)
                return true;
        }
        return false;
    };
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "KESTRUNE_", 9) != 0 && !replaced(*e))
            env_text.emplace_back(*e);
    }
    env_text.insert(env_text.end(), extra_env.begin(), extra_env.end());
    return env_text;
}

// The null-terminated pointer array that exec takes; valid while texts lives unchanged.
inline std::vector<char*> c_string_array(std::vector<std::string>& texts)
{
    std::vector<char*> array;
    for (auto& text : texts)
        array.push_back(text.data());
    array.push_back(nullptr);
    return array;
}

// Starts argv_text[0] with these arguments in a process group of its own, so that
// its children go with it, in directory, with its standard output in out_path and,
// when given, its standard input from stdin_path. The test's own descriptors (a
// loopback peer's listener) do not live on in it. Returns its pid, or -1.
inline pid_t spawn_program(std::vector<std::string> argv_text, const std::vector<std::string>& extra_env,
                           const std::string& directory, const std::string& out_path,
                           const std::string& stdin_path = {})
{
    std::vector<std::string> env_text = program_environment(extra_env);
    std::vector<char*> envp = c_string_array(env_text);
    std::vector<char*> argv = c_string_array(argv_text);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!stdin_path.empty())
        posix_spawn_file_actions_addopen(&actions, 0, stdin_path.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid;
    if (posix_spawn(&pid, argv_text[0].c_str(), &actions, &attributes, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Kills a program started by spawn_program, with its process group, and reaps it.
inline void kill_program(pid_t pid)
{
    kill(-pid, SIGKILL);
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

inline program_result run_program(const std::string& program, const std::vector<std::string>& args,
                                  const std::string& directory,
                                  const std::vector<std::string>& extra_env = {},
                                  const std::string& stop_marker = {},
                                  const std::string& stdin_path = {})
{
    std::vector<std::string> argv_text{program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());

    char out_name[] = "/tmp/kestrune_run_XXXXXX";
    int out_fd = mkstemp(out_name);
    close(out_fd);

    program_result result;
    const pid_t pid = spawn_program(std::move(argv_text), extra_env, directory, out_name, stdin_path);
    if (pid > 0) {
        int status = 0;
        // Bounded: at most about 60 s, then the program is stopped anyway
        // (and its exit code stays -1, which no test expects).
        for (int polls = 0; polls < 12000; ++polls) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            if (!stop_marker.empty() && read_whole_file(out_name).find(stop_marker) != std::string::npos) {
                result.stopped = true;
                break;
            }
            usleep(5000);
        }
        if (result.exit_code < 0)
            kill_program(pid);
    }

    result.output = read_whole_file(out_name);
    unlink(out_name);
    return result;
}

// The lines of a program's output, without their newlines.
inline std::vector<std::string> output_lines(const std::string& output)
{
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A fresh empty directory under /tmp, removed with its files when the object goes.
class temp_dir {
public:
    temp_dir()
    {
        char name[] = "/tmp/kestrune_test_XXXXXX";
        path_ = mkdtemp(name);
    }
    ~temp_dir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void write(const std::string& name, const std::string& content) const
    {
        std::ofstream(file(name), std::ios::binary) << content;
    }

private:
    std::string path_;
};
