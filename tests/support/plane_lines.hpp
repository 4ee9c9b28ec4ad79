// What a grid fill had done when each of its progress lines came on the console: at every line
// " computing plane k/n", the nodes of the current grid (gridmodule) that then held a value, in
// planes 1 to k and, for a fill on one thread, in the planes after k. A node holds a value when it
// is not 0 (the fills clear the grid first); a test picks a grid whose values are never 0.
//
// Usual usage:
//   testing_support::PlaneLines lines(s.console, testing_support::PlaneLines::one_thread);
//   ...the fill...
//   for (const auto& line : lines.seen()) EXPECT_EQ(line.filled_through, line.plane * line.plane_nodes);
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scripted_platform.hpp"  // for ScriptedPlatform::on_write
#include "shell/gridmodule.hpp"            // for the grid being filled

namespace testing_support {

class PlaneLines {
 public:
  // Planes after the line's own are looked at only when one thread fills: another thread may be
  // writing them.
  enum Threads { one_thread, many_threads };

  struct Line {
    int plane = 0;
    std::size_t plane_nodes = 0;     // nx ny
    std::size_t filled_through = 0;  // nodes holding a value in planes 1 to plane
    std::size_t filled_after = 0;    // in the later planes (one thread only)
  };

  PlaneLines(platform::ScriptedPlatform& console, Threads threads) : console_(console) {
    console_.on_write = [this, threads](std::string_view text) {
      constexpr std::string_view head = " computing plane ";
      if (!text.starts_with(head)) return;
      const auto& gm = gridmodule::state;
      Line line;
      line.plane = std::stoi(std::string(text.substr(head.size(), 6)));
      line.plane_nodes = static_cast<std::size_t>(gm.nx) * gm.ny;
      const std::size_t through = line.plane_nodes * line.plane;
      for (std::size_t n = 0; n < through && n < gm.GRIDVALUE.size(); ++n)
        line.filled_through += gm.GRIDVALUE[n] != 0.0;
      if (threads == one_thread)
        for (std::size_t n = through; n < gm.GRIDVALUE.size(); ++n)
          line.filled_after += gm.GRIDVALUE[n] != 0.0;
      const std::lock_guard<std::mutex> hold(mutex_);
      seen_.push_back(line);
    };
  }
  ~PlaneLines() { console_.on_write = nullptr; }
  PlaneLines(const PlaneLines&) = delete;
  PlaneLines& operator=(const PlaneLines&) = delete;

  std::vector<Line> seen() const {
    const std::lock_guard<std::mutex> hold(mutex_);
    return seen_;
  }
  void clear() {
    const std::lock_guard<std::mutex> hold(mutex_);
    seen_.clear();
  }

 private:
  platform::ScriptedPlatform& console_;
  mutable std::mutex mutex_;
  std::vector<Line> seen_;
};

}  // namespace testing_support
