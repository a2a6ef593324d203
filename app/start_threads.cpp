#include "app/start_threads.h"

#include "api/api_listen.h"
#include "app/options.h"
#include "app/watchdog.h"
#include "console/log.h"
#include "miner/miner_thread.h"
#include "net/connection_thread.h"
#include "net/node_table.h"
#include "net/state.h"

#include <boost/system/system_error.hpp>
#include <boost/thread/thread.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>

[[noreturn]] void end_run_without(const std::string& what, const std::string& reason)
{
    log_error_fmt("Could not start %s: %s", what.c_str(), reason.c_str());
    // Threads started before this one are running and use the globals: skip the
    // static destructors under them, as the watchdog does.
    std::fflush(stdout);
    std::_Exit(1);
}

namespace {

// Runs start (which returns the new thread) and detaches the thread; a thread
// that cannot be created (thread limit, memory) ends the run with exit code 1.
template <class Start>
void start_detached(const std::string& what, Start start)
{
    try {
        start().detach();
    } catch (const boost::system::system_error& e) {
        end_run_without(what, e.code().message());  // the words, not Boost's source location
    } catch (const std::bad_alloc&) {
        end_run_without(what, "out of memory");
    } catch (const std::exception& e) {
        end_run_without(what, e.what());
    }
}

}  // namespace

int run_miner_threads(const startup_settings& settings)
{
    if (!settings.api_address.url.empty()) {
        std::string host = settings.api_address.host;
        std::string port = settings.api_address.port;
        start_detached("the statistics endpoint thread",
                       [&] { return boost::thread([host, port] { api_listen(host, port); }); });
    }
    if (settings.exit_on_zero_hashrate)
        start_detached("the zero-hashrate watchdog thread",
                       [] { return boost::thread([] { zero_hashrate_watchdog(); }); });
    if (!dev_node_mode) {
        log_info_fmt("Connecting (%s)", nodes[0].url.c_str());
        start_detached("the daemon connection thread",
                       [] { return boost::thread([] { node_connection_thread(0); }); });
    }
    for (int id = 1; id <= settings.thread_count; ++id)
        start_detached("worker thread " + std::to_string(id), [id] { return start_miner_thread(id); });

    std::this_thread::sleep_for(std::chrono::seconds(1));
    while (!main_connected.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    log_info("Connecting (dev)");
    for (size_t i = 2; i < nodes.size(); ++i) {
        int index = static_cast<int>(i);
        start_detached("the connection thread of developer node " + std::to_string(index),
                       [index] { return boost::thread([index] { node_connection_thread(index); }); });
    }
    node_connection_thread(1);
}
