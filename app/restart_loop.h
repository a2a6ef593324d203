#pragma once
// The self-restart loop: re-runs the miner as a child, with the watchdog on,
// for as long as the child ends with the watchdog's exit code.
#include <string>
#include <vector>

// The running program itself (the kernel's link to its executable).
extern const char* const k_self_program;
constexpr int k_zero_hashrate_exit_code = 21;
// The parent's code when the child could not be started or waited for.
constexpr int k_child_failed_exit_code = 1;

// The child's argument vector: argv[0], then "--exit-on-zero-hashrate" (where no
// value option can take it), then every argument except each "--restart-on-zero-hashrate".
std::vector<std::string> restart_arguments(int argc, char** argv);

// A child's end as a shell reports it: its exit code, or 128 + the signal that killed it.
int exit_code_of(int wait_status);

// Starts program with exactly these arguments (no shell) and waits for it.
// Returns exit_code_of its end, or k_child_failed_exit_code with an ERROR line
// when it could not be started or waited for.
int run_child(const std::string& program, const std::vector<std::string>& arguments);

// Runs the child while it ends with 21; returns the code of the child's other end.
int run_restart_loop(const std::string& program, int argc, char** argv);
