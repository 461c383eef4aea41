/*
 * Keeps the repaint state in two members; the counter advances on every tick, idle ones included,
 * so the first running tick after a pause repaints only if the count is at 0.
 */
#include "mapview/StatusRepaint.hpp"

namespace orvane::mapview {

namespace {

constexpr int kTicksPerRepaint = 4;

} // namespace

bool StatusRepaintRule::Tick(int runningDownloads)
{
    bool repaint = false;
    if (runningDownloads != 0) {
        m_downloadsWereRunning = true;
        repaint = m_tick == 0;
    } else if (m_downloadsWereRunning) {
        m_downloadsWereRunning = false;
        repaint = true;
    }
    m_tick = (m_tick + 1) % kTicksPerRepaint;
    return repaint;
}

} // namespace orvane::mapview
