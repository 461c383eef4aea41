#pragma once

// When the one-second status timer repaints the map view: every fourth
// tick while downloads run (a counter cycling 0, 1, 2, 3; on 0), and once
// more on the first tick after they have all ended, so the last tiles show.

namespace orvane::mapview {

class DownloadRepaintTicks {
public:
    /// One timer tick with `runningDownloads` downloads running; true when
    /// the view is to be repainted.
    bool Tick(int runningDownloads);

private:
    int m_counter = 0;
    bool m_wereRunning = false;
};

} // namespace orvane::mapview
