/*
 * Tests the restart loop. restart_arguments builds the child's argument list from the parent's.
 * run_restart_loop starts a child program with that list, starts it again whenever it ends with
 * code 21, and otherwise returns the child's result. A small shell script plays the child: it logs
 * the arguments of each run to numbered files and ends as CHILD_ENDS tells it, so the tests can
 * count runs and check the exact arguments.
 */
#include "app/restart_loop.h"

#include "app/command_line.h"
#include "app/options.h"
#include "net/node_table.h"
#include "support/log_capture.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>

namespace {

// Records its arguments (one per line) in run.<n> and ends with the n-th end of CHILD_ENDS:
// an exit code, or "sig" and a signal name to be killed by that signal (no core file).
const char* const k_child_script = R"(#!/bin/sh
n=1
while [ -e "$CHILD_DIR/run.$n" ]; do n=$((n + 1)); done
for a in "$@"; do printf '%s\n' "$a" >> "$CHILD_DIR/run.$n.tmp"; done
mv "$CHILD_DIR/run.$n.tmp" "$CHILD_DIR/run.$n"
end=$(echo "$CHILD_ENDS" | cut -d' ' -f"$n")
case "$end" in
sig*) ulimit -c 0; kill -s "${end#sig}" $$; sleep 5; exit 99 ;;
esac
exit "$end"
)";

// Writes the child script into a temporary directory, makes it executable and points CHILD_DIR
// there. TearDown clears both variables so none leaks into other tests.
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
        unsetenv("CHILD_ENDS");
    }
    // Counts run files from run.1 up to the first gap; the script renames each file only after
    // writing it, so every counted file is complete.
    int runs() const
    {
        int n = 0;
        while (std::filesystem::exists(dir_.file("run." + std::to_string(n + 1))))
            ++n;
        return n;
    }
    // Reads the arguments of the n-th run, one per line; the script does not record its own name,
    // so argv[0] never appears.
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

TEST(restart_arguments, drops_every_restart_switch_and_puts_the_exit_switch_first)
{
    const char* args[] = {"kestrune-miner", "-w", "abc", "--restart-on-zero-hashrate", "-t", "4",
                          "--restart-on-zero-hashrate", "--restart-on-zero-hashrate=1"};
    // Every exact --restart-on-zero-hashrate is dropped, duplicates included, while the =1 form is
    // kept as it stands. The exit switch goes right after the program name.
    auto result = restart_arguments(8, const_cast<char**>(args));
    EXPECT_EQ(result, (std::vector<std::string>{"kestrune-miner", "--exit-on-zero-hashrate", "-w", "abc", "-t", "4",
                                                "--restart-on-zero-hashrate=1"}));
}

// A value option takes the next argument whatever it is: the exit switch must
// come where no option can take it, or the child's watchdog never starts.
TEST(restart_arguments, the_child_reads_the_exit_switch_after_a_trailing_value_option)
{
    for (const char* last : {"--api-listen", "--daemon-address", "-d", "--wallet", "-w", "--threads", "-t",
                             "--period", "--log-console-line", "--config-file"}) {
        // The restart switch (given, or from the config file) before or after the value option.
        const char* before[] = {"kestrune-miner", "--popcnt", "--restart-on-zero-hashrate", last};
        const char* after[] = {"kestrune-miner", "--popcnt", last, "--restart-on-zero-hashrate"};
        for (const char** args : {before, after}) {
            // Both orders give the same list, with the value option last and nothing after it to
            // take.
            auto child = restart_arguments(4, const_cast<char**>(args));
            EXPECT_EQ(child, (std::vector<std::string>{"kestrune-miner", "--exit-on-zero-hashrate", "--popcnt", last}))
                << last;

            std::vector<char*> child_argv;
            for (auto& argument : child)
                child_argv.push_back(argument.data());
            // scan_options writes the node tables and the wallet, so they are reset before each
            // scan and again after the loop.
            init_node_tables();
            startup_settings settings;
            {
                log_capture quiet;  // an integer option with no value is an option error in the child
                scan_options(static_cast<int>(child_argv.size()), child_argv.data(), settings);
            }
            EXPECT_TRUE(settings.exit_on_zero_hashrate) << last;
        }
    }
    init_node_tables();
    wallet.clear();
}

TEST_F(restart_loop, restarts_on_21_and_passes_arguments_unchanged)
{
    // The child ends with 21 twice and then 3, which ends the loop and becomes its result.
    setenv("CHILD_ENDS", "21 21 3", 1);
    const char* args[] = {"kestrune-miner", "-w", "a b; touch pwned", "--restart-on-zero-hashrate",
                          "--config-file", "$(touch pwned2) *", "-t", "4"};
    // Each argument reaches the child as one item, not through a shell. The semicolon, $( ) and *
    // stay literal text, so no file named pwned or pwned2 appears, here or in the temporary
    // directory.
    EXPECT_EQ(run_restart_loop(script_, 8, const_cast<char**>(args)), 3);
    ASSERT_EQ(runs(), 3);
    const std::vector<std::string> expected = {"--exit-on-zero-hashrate", "-w", "a b; touch pwned", "--config-file",
                                               "$(touch pwned2) *", "-t", "4"};
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(arguments_of_run(n), expected) << "run " << n;
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    EXPECT_FALSE(std::filesystem::exists("pwned2"));
    EXPECT_FALSE(std::filesystem::exists(dir_.file("pwned")));
}

// The parent ends with the last child's own result, as a shell reports it.
TEST_F(restart_loop, the_parent_ends_with_the_last_childs_result)
{
    struct row {
        const char* ends;
        int runs;
        int exit_code;
    };
    // Only 21 restarts the child; 20 and 22 end the loop. A child killed by a signal yields 128
    // plus the signal number, such as 137 for KILL.
    const row rows[] = {
        {"0", 1, 0},
        {"1", 1, 1},
        {"20", 1, 20},
        {"22", 1, 22},
        {"21 0", 2, 0},
        {"21 21 1", 3, 1},
        {"sigKILL", 1, 137},
        {"sigTERM", 1, 143},
        {"sigABRT", 1, 134},
        {"sigSEGV", 1, 139},
        {"21 sigKILL", 2, 137},
    };
    const char* args[] = {"kestrune-miner", "--restart-on-zero-hashrate"};
    for (const auto& r : rows) {
        // Removes run.1, run.2 and so on until one is missing, so each row counts its runs from
        // zero.
        for (int n = 1; std::filesystem::remove(dir_.file("run." + std::to_string(n))); ++n) {
        }
        setenv("CHILD_ENDS", r.ends, 1);
        EXPECT_EQ(run_restart_loop(script_, 2, const_cast<char**>(args)), r.exit_code) << r.ends;
        EXPECT_EQ(runs(), r.runs) << r.ends;
        // The first run's arguments are only the exit switch, since the restart switch is gone.
        EXPECT_EQ(arguments_of_run(1), (std::vector<std::string>{"--exit-on-zero-hashrate"})) << r.ends;
    }
}

TEST_F(restart_loop, child_that_cannot_start_ends_the_loop_with_an_error_line_and_code_1)
{
    const char* args[] = {"kestrune-miner", "--restart-on-zero-hashrate"};
    // No colours keep the captured line plain for the regex; the flag is set back at the end.
    no_colors = true;
    log_capture out;
    // A path with no file cannot be started, so the loop logs the system's reason and returns 1.
    EXPECT_EQ(run_restart_loop(dir_.file("missing"), 2, const_cast<char**>(args)), 1);
    EXPECT_TRUE(std::regex_search(out.text(), std::regex(" ERROR Could not start the miner as a child process: "
                                                         "No such file or directory\n$")))
        << out.text();
    no_colors = false;
}
