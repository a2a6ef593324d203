#include "app/start_threads.h"

#include "api/api_listen.h"
#include "app/options.h"
#include "app/watchdog.h"
#include "console/log.h"
#include "miner/miner_thread.h"
#include "net/connection_thread.h"
#include "net/node_table.h"
#include "net/state.h"

#include <boost/thread/thread.hpp>

#include <chrono>
#include <thread>

int run_miner_threads(const startup_settings& settings)
{
    if (!settings.api_address.url.empty()) {
        std::string host = settings.api_address.host;
        std::string port = settings.api_address.port;
        boost::thread([host, port] { api_listen(host, port); }).detach();
    }
    if (settings.exit_on_zero_hashrate) boost::thread([] { zero_hashrate_watchdog(); }).detach();
    if (!dev_node_mode) {
        log_info_fmt("Connecting (%s)", nodes[0].url.c_str());
        boost::thread([] { node_connection_thread(0); }).detach();
    }
    start_miner_threads(settings.thread_count);

    std::this_thread::sleep_for(std::chrono::seconds(1));
    while (!main_connected.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    log_info("Connecting (dev)");
    for (size_t i = 2; i < nodes.size(); ++i) {
        int index = static_cast<int>(i);
        boost::thread([index] { node_connection_thread(index); }).detach();
    }
    node_connection_thread(1);
}
