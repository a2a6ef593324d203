/*
 * Writes timestamped INFO and ERROR lines to stdout, each as one frame under console_mutex so
 * lines from different threads do not interleave. By default a frame erases the current line,
 * prints the entry and reprints status_line in green below it; with old_console it only adds a
 * newline when a status line is showing. Colours pass through a console-style attribute that is
 * turned into an ANSI sequence, and no_colors suppresses them. The debug variants print only when
 * dev_debug is set.
 */
#include "console/log.h"

#include "app/options.h"
#include "console/clock.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

std::mutex console_mutex;
const char* status_line = "";
std::atomic<bool> status_line_shown{false};

namespace {

constexpr int k_attr_blue = 1;
constexpr int k_attr_green = 2;
constexpr int k_attr_red = 4;
constexpr int k_attr_intensity = 8;

// Frame start: keep the status line intact under the new line.
void begin_line()
{
    // status_line_shown is cleared in the same step that reads it, so only one frame emits the
    // newline.
    if (old_console) {
        if (status_line_shown.exchange(false))
            std::fputs("\n", stdout);
    } else {
        // Erases the whole line and returns to column 0, removing the status line before the entry
        // is printed.
        std::fputs("\033[2K\r", stdout);
    }
}

// Frame end: the erase-and-reprint frame puts the status line back at the bottom.
void end_line()
{
    if (!old_console) {
        set_console_color(k_color_green);
        std::printf("%s", status_line);
        reset_console_color();
    }
    std::fflush(stdout);
}

void print_label(bool error)
{
    if (error) {
        set_console_color(k_color_red);
        std::fputs(" ERROR ", stdout);
    } else {
        set_console_color(k_color_blue);
        std::fputs(" INFO  ", stdout);
    }
    reset_console_color();
}

void write_line(bool error, const std::string& message)
{
    std::lock_guard<std::mutex> lock(console_mutex);
    begin_line();
    print_log_timestamp();
    print_label(error);
    std::printf("%s\n", message.c_str());
    end_line();
}

void write_line_fmt(bool error, const char* format, va_list args)
{
    std::lock_guard<std::mutex> lock(console_mutex);
    begin_line();
    print_log_timestamp();
    print_label(error);
    // args is used up here; the caller calls va_end after this returns.
    std::vprintf(format, args);
    std::fputs("\n", stdout);
    end_line();
}

}  // namespace

int console_attribute(int color_code)
{
    switch (color_code) {
    case k_color_grey: return k_attr_intensity;
    case k_color_red: return k_attr_intensity | k_attr_red;
    case k_color_green: return k_attr_intensity | k_attr_green;
    case k_color_yellow: return k_attr_intensity | k_attr_red | k_attr_green;
    case k_color_blue: return k_attr_intensity | k_attr_blue;
    case k_color_magenta: return k_attr_intensity | k_attr_red | k_attr_blue;
    case k_color_cyan: return k_attr_intensity | k_attr_green | k_attr_blue;
    case k_color_white: return k_attr_intensity | k_attr_red | k_attr_green | k_attr_blue;
    // Any other value is treated as an attribute already and passed through unchanged.
    default: return color_code;
    }
}

std::string ansi_sequence_for_attribute(int attribute)
{
    // The console's blue/red bits are swapped relative to ANSI numbering (red 1, blue 4).
    int index = ((attribute & k_attr_red) ? 1 : 0) | ((attribute & k_attr_green) ? 2 : 0) |
                ((attribute & k_attr_blue) ? 4 : 0);
    int base = (attribute & k_attr_intensity) ? 90 : 30;
    return "\033[" + std::to_string(base + index) + "m";
}

void set_console_color(int color_code)
{
    if (no_colors)
        return;
    std::fputs(ansi_sequence_for_attribute(console_attribute(color_code)).c_str(), stdout);
}

void reset_console_color()
{
    if (no_colors)
        return;
    // The terminal's own default colours stand for the console's normal attribute.
    std::fputs("\033[0m", stdout);
}

void print_log_timestamp()
{
    int64_t ns = now_ns();
    std::time_t seconds = static_cast<std::time_t>(ns / 1'000'000'000);
    std::tm local{};
    // On failure no timestamp is printed, but the label and message still follow.
    if (localtime_r(&seconds, &local) == nullptr)
        return;
    // Milliseconds within the second: ns 5'123'456'789 gives 123.
    int millis = static_cast<int>((ns / 1'000'000) % 1000);
    // Day comes before month and there is no year; each field is zero-padded, with milliseconds to
    // three digits.
    std::printf("%02d/%02d %02d:%02d:%02d.%03d ", local.tm_mday, local.tm_mon + 1, local.tm_hour,
                local.tm_min, local.tm_sec, millis);
}

void log_error(const std::string& message)
{
    write_line(true, message);
}

void log_error_debug(const std::string& message)
{
    if (dev_debug)
        write_line(true, message);
}

void log_error_fmt(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    write_line_fmt(true, format, args);
    va_end(args);
}

void log_error_fmt_debug(const char* format, ...)
{
    // Returns before va_start when debug is off, so the arguments are never read.
    if (!dev_debug)
        return;
    va_list args;
    va_start(args, format);
    write_line_fmt(true, format, args);
    va_end(args);
}

void log_error_ec(const boost::system::error_code& ec, const char* what)
{
    // Produces lines of the form "what: message", where the message text comes from Boost.
    log_error(std::string(what) + ": " + ec.message());
}

void log_error_ec_debug(const boost::system::error_code& ec, const char* what)
{
    if (dev_debug)
        log_error_ec(ec, what);
}

void log_info(const std::string& message)
{
    write_line(false, message);
}

void log_info_debug(const std::string& message)
{
    if (dev_debug)
        write_line(false, message);
}

void log_info_fmt(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    write_line_fmt(false, format, args);
    va_end(args);
}

void log_info_fmt_debug(const char* format, ...)
{
    if (!dev_debug)
        return;
    va_list args;
    va_start(args, format);
    write_line_fmt(false, format, args);
    va_end(args);
}
