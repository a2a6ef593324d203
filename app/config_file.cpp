/*
 * Applies a JSON config object to the option globals and the startup settings. read_config_file
 * loads the bytes, read_config_text parses without exceptions and requires an object, and
 * apply_keys sets each key that is present, in a fixed order. A key of the wrong type throws out
 * of apply_keys; the keys after it are skipped, those before it stay applied, and one error is
 * logged.
 */
#include "app/config_file.h"

#include "app/options.h"
#include "console/log.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace {

using nlohmann::json;

// A JSON number (or boolean) as a 32-bit integer: integers keep their low 32 bits,
// fractions are cut toward zero and saturate outside the 32-bit range.
int32_t to_int32(const json& value)
{
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    // Tested before is_number_integer, which nlohmann also reports as true for unsigned numbers.
    // Example: 4294967297 keeps its low 32 bits and becomes 1.
    if (value.is_number_unsigned())
        return static_cast<int32_t>(static_cast<uint32_t>(value.get<uint64_t>()));
    if (value.is_number_integer())
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value.get<int64_t>())));
    if (value.is_number_float()) {
        double number = std::trunc(value.get<double>());
        // The negated >= also sends NaN to the minimum; e.g. 3.9 gives 3 and -1e12 gives
        // INT32_MIN.
        if (!(number >= std::numeric_limits<int32_t>::min()))
            return std::numeric_limits<int32_t>::min();
        if (number > std::numeric_limits<int32_t>::max())
            return std::numeric_limits<int32_t>::max();
        return static_cast<int32_t>(number);
    }
    throw std::runtime_error("not a number");
}

void apply_keys(const json& config, startup_settings& settings)
{
    auto find = [&](const char* key) -> const json* {
        auto it = config.find(key);
        return it == config.end() ? nullptr : &*it;
    };
    if (auto v = find("daemon-address"))
        nodes[0] = parse_node_url(v->get<std::string>());
    if (auto v = find("wallet"))
        wallet = v->get<std::string>();
    if (auto v = find("threads")) {
        int32_t value = to_int32(*v);
        // A threads value out of range falls back to default_thread_count, whereas period and
        // log-console-line keep their earlier value.
        settings.thread_count = value >= 1 && value <= 65536 ? value : default_thread_count();
    }
    if (auto v = find("period")) {
        int32_t value = to_int32(*v);
        if (value >= 1 && value <= 64)
            period = value;
    }
    if (auto v = find("log-console-line")) {
        int32_t value = to_int32(*v);
        if (value > 0)
            log_console_line = value;
    }
    if (auto v = find("lock-threads"))
        (void)v->get<bool>();  // read for its type only; no processor binding
    if (auto v = find("never-stop"))
        never_stop = v->get<bool>();
    if (auto v = find("restart-on-zero-hashrate"))
        settings.restart_on_zero_hashrate = v->get<bool>();
    if (auto v = find("old-console"))
        old_console = v->get<bool>();
    if (auto v = find("no-colors"))
        no_colors = v->get<bool>() || settings.no_colors_switch;  // the command line overrides the file
    if (auto v = find("no-cr"))
        no_cr = v->get<bool>();
    if (auto v = find("api-listen"))
        settings.api_address = parse_node_url(v->get<std::string>());
}

}  // namespace

void read_config_text(const std::string& content, startup_settings& settings)
{
    // With exceptions turned off, bad JSON gives a discarded value instead of throwing.
    json config = json::parse(content, nullptr, false);
    if (config.is_discarded() || !config.is_object())
        return;
    try {
        apply_keys(config, settings);
    } catch (const std::exception&) {
        log_error("Exception while reading the config file");
    }
}

void read_config_file(const std::string& path, startup_settings& settings)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return;
    std::ostringstream content;
    content << file.rdbuf();
    // An empty file gets past this check as empty text, then fails the parse and is passed over.
    if (file.bad())
        return;
    read_config_text(content.str(), settings);
}
