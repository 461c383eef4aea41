#pragma once

// When the one-second status timer repaints the map view: on every fourth
// tick while downloads run (the tick counter cycles 0, 1, 2, 3 and a tick
// with the counter at 0 repaints), and once more on the first tick after
// they have all ended, so the last tiles show.

namespace orvane::mapview {

class StatusRepaintRule {
public:
    /// One tick of the timer with `runningDownloads` downloads running;
    /// returns whether the view is to be repainted.
    bool Tick(int runningDownloads);

private:
    int m_tick = 0;
    bool m_downloadsWereRunning = false;
};

} // namespace orvane::mapview
