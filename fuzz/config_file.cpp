// The configuration file reader on arbitrary bytes: it must never crash,
// whatever the JSON holds.
#include "app/config_file.h"
#include "app/options.h"
#include "net/node_table.h"

#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = [] {
        init_node_tables();
        // The error line goes to standard output; keep the fuzzer's own output readable.
        return std::freopen("/dev/null", "w", stdout) != nullptr;
    }();
    (void)ready;
    startup_settings settings;
    read_config_text(std::string(reinterpret_cast<const char*>(data), size), settings);
    if (settings.thread_count < 1 || settings.thread_count > 65536 || period < 1 || period > 64 ||
        log_console_line < 0)
        __builtin_trap();
    return 0;
}
