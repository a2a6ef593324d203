#pragma once
// The self-restart loop: re-runs the miner as a child, with the watchdog on,
// for as long as the child ends with the watchdog's exit code.
#include <string>
#include <vector>

// The running program itself (the kernel's link to its executable).
extern const char* const k_self_program;
constexpr int k_zero_hashrate_exit_code = 21;

// The child's argument vector: argv[0] first, every argument except each
// "--restart-on-zero-hashrate", then "--exit-on-zero-hashrate".
std::vector<std::string> restart_arguments(int argc, char** argv);

// Starts program with exactly these arguments (no shell) and waits for it.
// Returns its exit code, or -1 when it could not be started or did not exit normally.
int run_child(const std::string& program, const std::vector<std::string>& arguments);

// Runs the child while it ends with 21; returns 0 once it ends any other way.
int run_restart_loop(const std::string& program, int argc, char** argv);
