#pragma once
// The start-up sequence of the program, from the node table to the banner.
#include <cstdint>
#include <string>

// Runs start-up with main's arguments and returns the process exit code.
int run_startup(int argc, char** argv);

// Letters, digits and "-._~" stay; every other byte becomes %XX (upper-case hex).
std::string url_encode(const std::string& text);

// The developer query that main appends to dev_target.
std::string dev_target_query(int32_t thread_count, const std::string& wallet, const std::string& daemon_address);

// CPUID leaf 1, ECX bit 23.
bool cpu_has_popcnt();
