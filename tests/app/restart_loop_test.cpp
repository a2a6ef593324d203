#include "app/restart_loop.h"

#include "support/run_program.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace {

// Records its arguments (one per line) in run.<n> and ends with the n-th code of CHILD_CODES.
const char* const k_child_script = R"(#!/bin/sh
n=1
while [ -e "$CHILD_DIR/run.$n" ]; do n=$((n + 1)); done
for a in "$@"; do printf '%s\n' "$a" >> "$CHILD_DIR/run.$n.tmp"; done
mv "$CHILD_DIR/run.$n.tmp" "$CHILD_DIR/run.$n"
code=$(echo "$CHILD_CODES" | cut -d' ' -f"$n")
if [ "$code" = kill ]; then kill -9 $$; fi
exit "$code"
)";

class restart_loop : public ::testing::Test {
protected:
    void SetUp() override
    {
        script_ = dir_.file("child.sh");
        dir_.write("child.sh", k_child_script);
        chmod(script_.c_str(), 0755);
        setenv("CHILD_DIR", dir_.path().c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("CHILD_DIR");
        unsetenv("CHILD_CODES");
    }
    int runs() const
    {
        int n = 0;
        while (std::filesystem::exists(dir_.file("run." + std::to_string(n + 1))))
            ++n;
        return n;
    }
    std::vector<std::string> arguments_of_run(int n) const
    {
        std::ifstream in(dir_.file("run." + std::to_string(n)));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    temp_dir dir_;
    std::string script_;
};

}  // namespace

TEST(restart_arguments, drops_every_restart_switch_and_appends_the_exit_switch)
{
    const char* args[] = {"kestrune-miner", "-w", "abc", "--restart-on-zero-hashrate", "-t", "4",
                          "--restart-on-zero-hashrate", "--restart-on-zero-hashrate=1"};
    auto result = restart_arguments(8, const_cast<char**>(args));
    EXPECT_EQ(result, (std::vector<std::string>{"kestrune-miner", "-w", "abc", "-t", "4",
                                                "--restart-on-zero-hashrate=1", "--exit-on-zero-hashrate"}));
}

TEST_F(restart_loop, restarts_on_21_and_passes_arguments_unchanged)
{
    setenv("CHILD_CODES", "21 21 3", 1);
    const char* args[] = {"kestrune-miner", "-w", "a b; touch pwned", "--restart-on-zero-hashrate",
                          "--config-file", "$(touch pwned2) *", "-t", "4"};
    EXPECT_EQ(run_restart_loop(script_, 8, const_cast<char**>(args)), 0);
    ASSERT_EQ(runs(), 3);
    const std::vector<std::string> expected = {"-w", "a b; touch pwned", "--config-file", "$(touch pwned2) *",
                                               "-t", "4", "--exit-on-zero-hashrate"};
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(arguments_of_run(n), expected) << "run " << n;
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    EXPECT_FALSE(std::filesystem::exists("pwned2"));
    EXPECT_FALSE(std::filesystem::exists(dir_.file("pwned")));
}

TEST_F(restart_loop, any_other_end_of_the_child_ends_the_loop_with_0)
{
    const char* args[] = {"kestrune-miner", "--restart-on-zero-hashrate"};
    for (const char* codes : {"0", "1", "20", "22", "kill", "21 0", "21 kill"}) {
        for (int n = 1; std::filesystem::remove(dir_.file("run." + std::to_string(n))); ++n) {
        }
        setenv("CHILD_CODES", codes, 1);
        EXPECT_EQ(run_restart_loop(script_, 2, const_cast<char**>(args)), 0) << codes;
        int expected_runs = std::string(codes).rfind("21 ", 0) == 0 ? 2 : 1;
        EXPECT_EQ(runs(), expected_runs) << codes;
        EXPECT_EQ(arguments_of_run(1), (std::vector<std::string>{"--exit-on-zero-hashrate"})) << codes;
    }
}

TEST_F(restart_loop, child_that_cannot_start_ends_the_loop)
{
    const char* args[] = {"kestrune-miner"};
    EXPECT_EQ(run_child(dir_.file("missing"), restart_arguments(1, const_cast<char**>(args))), -1);
    EXPECT_EQ(run_restart_loop(dir_.file("missing"), 1, const_cast<char**>(args)), 0);
}
