/*
 * Checks OrderedParallel::Run, which produces a result for each index from 0 up to a count on a
 * number of worker threads, each worker with its own state, and passes every result to a consumer
 * callback. The tests pin four behaviours. The consumer sees indices strictly in order for any
 * thread count, and producers never run more than the window ahead of it. When producers throw,
 * the lowest failing index's exception is rethrown only after all earlier results were consumed.
 * An exception from the consumer stops production early.
 */
#include "util/OrderedParallel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace orvane {
namespace {

struct NoState {};

// Every worker adds to this sink at the same time, so it has to be atomic.
std::atomic<std::uint64_t> g_sink{0};

// Uneven work so that later indices often finish before earlier ones.
std::int64_t Work(std::int64_t i)
{
    std::uint64_t acc = static_cast<std::uint64_t>(i);
    // The number of rounds follows i % 7, from 0 up to 120000, so neighbouring indices take very
    // different times: i = 6 does 120000 rounds while i = 7 does none.
    const std::int64_t rounds = (i % 7) * 20000;
    for (std::int64_t k = 0; k < rounds; ++k) acc = (acc * 6364136223846793005ULL + 1) & 0xFFFFFFFFu;
    g_sink += acc; // keeps the busy work from being optimised away
    // The result depends only on i, so the consumer can check it as i * 10 whichever thread
    // produced it.
    return i * 10;
}

TEST(OrderedParallel, ConsumesInIndexOrderWhateverTheThreadCount)
{
    // One thread covers the sequential path, and 3 threads do not divide 200 evenly.
    for (int threads : {1, 2, 3, 8}) {
        std::vector<std::int64_t> seen;
        OrderedParallel<std::int64_t, NoState>::Run(
            200, threads, 5, [](std::int64_t i, NoState&) { return Work(i); },
            [&](std::int64_t i, std::int64_t&& v) {
                EXPECT_EQ(v, i * 10);
                seen.push_back(i);
            });
        ASSERT_EQ(seen.size(), 200u) << threads << " threads";
        // Position k must hold index k, which fails as soon as any result is handed over out of
        // order.
        for (std::size_t k = 0; k < seen.size(); ++k) EXPECT_EQ(seen[k], static_cast<std::int64_t>(k));
    }
}

TEST(OrderedParallel, NeverRunsMoreThanTheWindowAheadOfTheConsumer)
{
    std::atomic<std::int64_t> consumed{0};
    std::atomic<std::int64_t> worstLead{0};
    constexpr std::int64_t kWindow = 6;
    OrderedParallel<int, NoState>::Run(
        300, 4, kWindow,
        [&](std::int64_t i, NoState&) {
            // consumed holds the last consumed index plus one, so lead is how far this index runs
            // ahead of the next one the consumer waits for.
            const std::int64_t lead = i - consumed.load();
            std::int64_t w = worstLead.load();
            // This keeps a lock-free running maximum: a failed compare_exchange_weak reloads w,
            // and the loop stops once w is already at least lead.
            while (lead > w && !worstLead.compare_exchange_weak(w, lead)) {}
            return static_cast<int>(Work(i) % 3);
        },
        [&](std::int64_t i, int&&) { consumed.store(i + 1); });
    // With a window of 6, an index 6 ahead of the consumer passes and one 7 ahead fails.
    EXPECT_LE(worstLead.load(), kWindow);
}

TEST(OrderedParallel, ErrorsSurfaceInOrderAndStopTheRun)
{
    for (int threads : {1, 4}) {
        std::vector<std::int64_t> seen;
        try {
            OrderedParallel<int, NoState>::Run(
                100, threads, 8,
                [](std::int64_t i, NoState&) {
                    // Two indices fail, and only the lower one may surface, even if index 60
                    // throws first on another thread.
                    if (i == 37 || i == 60) throw std::runtime_error("bad tile " + std::to_string(i));
                    return 1;
                },
                [&](std::int64_t i, int&&) { seen.push_back(i); });
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "bad tile 37");
        }
        // Indices 0 to 36 are consumed, which makes 37 results, and no good result past the
        // failure is consumed.
        EXPECT_EQ(seen.size(), 37u);
    }
}

TEST(OrderedParallel, AConsumerErrorStopsTheWorkers)
{
    std::atomic<std::int64_t> produced{0};
    auto run = [&] {
        OrderedParallel<int, NoState>::Run(
            100000, 3, 4,
            [&](std::int64_t, NoState&) {
                ++produced;
                return 0;
            },
            [](std::int64_t i, int&&) {
                if (i == 10) throw std::logic_error("stop");
            });
    };
    EXPECT_THROW(run(), std::logic_error);
    // A bound of 100 leaves room for the window and the thread slack but is far below 100000, so
    // the workers must have stopped.
    EXPECT_LT(produced.load(), 100);
}

} // namespace
} // namespace orvane
