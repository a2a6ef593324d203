#pragma once
// Intake of one getwork message from the user's daemon: the job into user_job,
// the chain figures, the daemon's own error text and main_connected.
#include <cstdint>
#include <string_view>

// Deeper JSON than this is refused like invalid JSON: copying the stored job
// recurses once per level, on the session's small stack and in every worker.
constexpr int k_max_message_depth = 64;

// Handles message m. A key of the wrong JSON type throws the JSON library's
// type error (a std::exception), which the read loop reports as "Socket: %s";
// a job stored before that stays stored. awaiting_first_job is cleared when
// this message marks the daemon connected; connect_ms is shown in that line.
void handle_daemon_message(std::string_view m, bool& awaiting_first_job, int64_t connect_ms);

// Nesting depth of a valid JSON text (0 for a scalar).
int json_nesting_depth(std::string_view text);
