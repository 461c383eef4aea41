/*
 * Tick repaints on counter 0 while downloads run and once after they stop; the counter advances
 * every tick, including idle ones.
 */
#include "mapview/DownloadRepaintTicks.hpp"

namespace orvane::mapview {

bool DownloadRepaintTicks::Tick(int runningDownloads)
{
    bool repaint = false;
    if (runningDownloads != 0) {
        m_wereRunning = true;
        repaint = m_counter == 0;
    } else if (m_wereRunning) {
        m_wereRunning = false;
        repaint = true;
    }
    m_counter = (m_counter + 1) % 4;
    return repaint;
}

} // namespace orvane::mapview
