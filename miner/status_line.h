#pragma once
// The console status line, at most one per second for the whole process.

// Called by the workers after every hash and in every idle round; never waits.
void print_status_line();
