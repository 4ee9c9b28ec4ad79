// What the system lets the run use: threads, memory, disk space and processes.
#include "platform/resources.hpp"

#include <pthread.h>
#include <sys/mman.h>  // for madvise
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>  // for sysconf

#include <cctype>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
namespace {

// ---- Threads the system lets the process start ------------------------------------------------
// The stack of an OpenMP worker as the runtime reads it: OMP_STACKSIZE, else GOMP_STACKSIZE, a
// number with an optional unit B, K, M or G (K when none); 0 when neither is set or valid (the
// system's default stack then).
std::size_t worker_stack_bytes() {
  for (const char* name : {"OMP_STACKSIZE", "GOMP_STACKSIZE"}) {
    const char* value = std::getenv(name);
    if (value == nullptr) continue;
    std::string_view text(value);
    auto skip_blanks = [&text] {
      while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())) != 0)
        text.remove_prefix(1);
    };
    skip_blanks();
    unsigned long long number = 0;
    std::size_t digits = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])) != 0) {
      if (number > (~0ULL) / 20) return 0;
      number = number * 10 + static_cast<unsigned>(text[digits] - '0');
      ++digits;
    }
    if (digits == 0) continue;
    text.remove_prefix(digits);
    skip_blanks();
    int shift = 10;
    if (!text.empty()) {
      switch (std::tolower(static_cast<unsigned char>(text.front()))) {
        case 'b':
          shift = 0;
          break;
        case 'k':
          shift = 10;
          break;
        case 'm':
          shift = 20;
          break;
        case 'g':
          shift = 30;
          break;
        default:
          shift = -1;
      }
      text.remove_prefix(1);
      skip_blanks();
    }
    if (shift < 0 || !text.empty() || number > ((~0ULL) >> shift)) continue;
    return static_cast<std::size_t>(number << shift);
  }
  return 0;
}

// Starts up to `wanted` threads that wait until all are started, then lets them end: the count
// started is what the system allows now.
int probe_threads(int wanted) {
  if (wanted <= 0) return 0;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return 0;
  if (const std::size_t stack = worker_stack_bytes(); stack > 0)
    pthread_attr_setstacksize(&attributes, stack);
  struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
  } gate;
  auto wait_at_gate = [](void* argument) -> void* {
    Gate& g = *static_cast<Gate*>(argument);
    std::unique_lock<std::mutex> hold(g.mutex);
    g.opened.wait(hold, [&g] { return g.open; });
    return nullptr;
  };
  std::vector<pthread_t> started;
  started.reserve(static_cast<std::size_t>(wanted));
  for (int i = 0; i < wanted; ++i) {
    pthread_t thread;
    if (pthread_create(&thread, &attributes, wait_at_gate, &gate) != 0) break;
    started.push_back(thread);
  }
  {
    std::lock_guard<std::mutex> hold(gate.mutex);
    gate.open = true;
  }
  gate.opened.notify_all();
  for (pthread_t thread : started) pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  return static_cast<int>(started.size());
}

}  // namespace

int startable_thread_count(int wanted) { return probe_threads(wanted); }

// statvfs: the blocks left to a user without privileges, times their size.
std::optional<unsigned long long> folder_free_bytes(const std::string& folder) {
  struct statvfs fs {};
  if (statvfs(folder.empty() ? "." : folder.c_str(), &fs) != 0) return std::nullopt;
  return static_cast<unsigned long long>(fs.f_bavail) * static_cast<unsigned long long>(fs.f_frsize);
}

void advise_large_pages(void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  // The advice applies to whole pages: those lying entirely inside the block.
  const long page = sysconf(_SC_PAGESIZE);
  if (page <= 0 || data == nullptr) return;
  const auto size = static_cast<std::uintptr_t>(page);
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (start + size - 1) / size * size;
  const std::uintptr_t end = (start + bytes) / size * size;
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

std::size_t available_memory_bytes() {
  std::ifstream meminfo("/proc/meminfo");
  for (std::string line; std::getline(meminfo, line);) {
    if (line.rfind("MemAvailable:", 0) != 0) continue;
    std::istringstream words(line.substr(13));
    unsigned long long kilobytes = 0;
    if (words >> kilobytes) return static_cast<std::size_t>(kilobytes) * 1024;
  }
#ifdef _SC_AVPHYS_PAGES
  const long pages = sysconf(_SC_AVPHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  if (pages > 0 && page > 0) return static_cast<std::size_t>(pages) * static_cast<std::size_t>(page);
#endif
  return 0;
}

void raise_process_soft_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NPROC, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NPROC, &limit);
}

}  // namespace platform
