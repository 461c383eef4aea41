/*
 * Keeps one thread per short request in a map keyed by a rising id. Start files the request with a
 * stop flag of its own and launches its thread; the thread queues Finished on this object's thread
 * once its work is done, and Finished joins that thread and erases its entry. The destructor sets
 * every flag before joining any thread, so the running requests all stop together rather than one
 * after another.
 */
#include "session/ShortRequests.hpp"

namespace orvane::gui {

ShortRequests::ShortRequests(QObject* parent) : QObject(parent) {}

ShortRequests::~ShortRequests()
{
    for (auto& [id, request] : m_requests) request.stop->store(true);
    for (auto& [id, request] : m_requests)
        if (request.thread.joinable()) request.thread.join();
}

void ShortRequests::Run(std::function<void(const StopFlag& stop)> work)
{
    Start([this, work = std::move(work)](std::uint64_t id, const StopFlag& stop) {
        work(stop);
        // Finished is queued rather than called here: the map belongs to this object's thread, and
        // a thread cannot join itself.
        QMetaObject::invokeMethod(
            this, [this, id] { Finished(id); }, Qt::QueuedConnection);
    });
}

void ShortRequests::Start(std::function<void(std::uint64_t id, const StopFlag& stop)> body)
{
    const std::uint64_t id = ++m_nextId;
    // The thread gets its own shared pointer to the stop flag, so the flag it reads stays alive
    // even after this entry is erased.
    Request& request = m_requests[id];
    request.stop = std::make_shared<StopFlag>(false);
    request.thread = std::thread([body = std::move(body), id, stop = request.stop] { body(id, *stop); });
}

void ShortRequests::Finished(std::uint64_t id)
{
    const auto it = m_requests.find(id);
    // An id no longer in the map has no thread left to wait for.
    if (it == m_requests.end()) return;
    if (it->second.thread.joinable()) it->second.thread.join();
    m_requests.erase(it);
}

} // namespace orvane::gui
