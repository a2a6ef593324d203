// Any bytes as one daemon message: no crash, and the stored job and the
// connected flag change only as a job message allows.
#include "net/daemon_message.h"
#include "net/node_table.h"
#include "net/state.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>
#include <unistd.h>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    init_node_tables();
    nodes[0] = parse_node_url("127.0.0.1:10100");
    // The log lines are not what is tested here.
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view message(reinterpret_cast<const char*>(data), size);
    main_connected.store(false);
    const uint64_t generation = user_job_generation.load();
    nlohmann::json before;
    {
        std::lock_guard<std::mutex> lock(job_mutex);
        before = user_job;
    }

    bool awaiting = true;
    bool threw = false;
    try {
        handle_daemon_message(message, awaiting, 1);
    } catch (const std::exception&) {
        threw = true;  // the read loop logs it as "Socket: %s" and goes on
    }

    const nlohmann::json parsed = nlohmann::json::parse(message, nullptr, false);
    const bool is_job = !parsed.is_discarded() && json_nesting_depth(message) <= k_max_message_depth &&
                        parsed.is_object() && parsed.contains("blockhashing_blob") &&
                        parsed.contains("difficultyuint64");
    std::lock_guard<std::mutex> lock(job_mutex);
    if (is_job) {
        if (user_job_generation.load() != generation + 1 || user_job != parsed)
            std::abort();
    } else {
        if (user_job_generation.load() != generation || user_job != before)
            std::abort();
    }
    // Connected only by a job that was handled to the end.
    if (main_connected.load() != (is_job && !threw) || awaiting == main_connected.load())
        std::abort();
    return 0;
}
