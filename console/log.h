#pragma once
// Log lines and console colours. Every line goes to standard output under
// console_mutex; the status line shares the same lock and state.
#include <boost/system/error_code.hpp>

#include <atomic>
#include <mutex>
#include <string>

// Colour codes: 2 x ANSI colour + 1, always the bright variant.
constexpr int k_color_grey = 1;
constexpr int k_color_red = 3;
constexpr int k_color_green = 5;
constexpr int k_color_yellow = 7;
constexpr int k_color_blue = 9;
constexpr int k_color_magenta = 11;
constexpr int k_color_cyan = 13;
constexpr int k_color_white = 15;

extern std::mutex console_mutex;
// Last complete status line (empty until the first one); guarded by console_mutex.
extern const char* status_line;
// A status line stands on screen without a newline after it; changed under console_mutex.
extern std::atomic<bool> status_line_shown;

// Console text attribute of a colour code (blue 1, green 2, red 4, intensity 8).
int console_attribute(int color_code);
// The escape sequence that selects an attribute's colour.
std::string ansi_sequence_for_attribute(int attribute);

void set_console_color(int color_code);
void reset_console_color();
void print_log_timestamp();

void log_error(const std::string& message);
void log_error_debug(const std::string& message);
void log_error_fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
void log_error_fmt_debug(const char* format, ...) __attribute__((format(printf, 1, 2)));
void log_error_ec(const boost::system::error_code& ec, const char* what);
void log_error_ec_debug(const boost::system::error_code& ec, const char* what);

void log_info(const std::string& message);
void log_info_debug(const std::string& message);
void log_info_fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
void log_info_fmt_debug(const char* format, ...) __attribute__((format(printf, 1, 2)));
