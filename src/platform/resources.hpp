// What the system lets the run use: threads, memory, disk space and processes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace platform {

// Asks the system to back a large block of memory, allocated but not yet written, with large pages
// where it offers them: its first writes then fault in a few large pages instead of many small
// ones, which on a virtual machine costs far more than the writing. Only a hint: the memory and its
// use are the same either way.
void advise_large_pages(void* data, std::size_t bytes);

// The memory the system can give the program now without swapping, in bytes (Linux: MemAvailable,
// else the free physical pages), or 0 when the system does not tell.
std::size_t available_memory_bytes();

// The real platform's queries (Platform::startable_threads, free_bytes, raise_process_limit).
int startable_thread_count(int wanted);
std::optional<unsigned long long> folder_free_bytes(const std::string& folder);
void raise_process_soft_limit();

}  // namespace platform
