/*
 * Test helpers for the tile tests, built entirely in code. TileBytes encodes a small gradient
 * image so a test can write it as a cache file. Context bundles a catalogue, a cache folder, an
 * optional downloads object and a decode flag into the shared context that tiles read.
 * FinishedTransfers hands out HTTP clients through Factory; each client records every finished
 * transfer under one mutex, and WaitFor blocks the test until enough transfers have been recorded.
 */
#pragma once

// Small images and catalogues for the tile tests, made in code.

#include "image/ImageCodecs.hpp"
#include "tiles/Tile.hpp"
#include "tiles/TileSourceCatalogue.hpp"
#include "util/HttpClient.hpp"

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace orvane::tiles::test {

/// An 8 x 8 gradient, encoded.
inline std::string TileBytes(bool png)
{
    // Three bytes per pixel. Red is x * 30 and green is y * 30, so the largest value is 7 * 30 =
    // 210 and no channel wraps past a byte.
    image::RgbImage img(8, 8);
    for (std::int32_t y = 0; y < 8; ++y)
        for (std::int32_t x = 0; x < 8; ++x) {
            std::uint8_t* p = img.Row(y) + 3 * x;
            p[0] = static_cast<std::uint8_t>(x * 30);
            p[1] = static_cast<std::uint8_t>(y * 30);
            p[2] = 90;
        }
    // The encoded bytes are copied into a std::string so a test can pass them straight to
    // WriteFile.
    const auto bytes = png ? image::EncodePng(img) : image::EncodeJpeg(img, 90);
    return std::string(bytes.begin(), bytes.end());
}

// The catalogue is moved into a shared const copy that the context owns. Tests pass nullptr for
// downloads when no transfer is wanted. Passing decodeImages as false leaves a tile's cache file
// undecoded.
inline std::shared_ptr<const TileContext> Context(const std::filesystem::path& cache, TileDownloads* downloads,
                                                  TileSourceCatalogue catalogue = BuiltInCatalogue(),
                                                  bool decodeImages = true)
{
    return std::make_shared<const TileContext>(
        TileContext{std::make_shared<const TileSourceCatalogue>(std::move(catalogue)), cache, downloads, decodeImages});
}

/// Wraps the curl client and tells the test which transfers ended and how.
struct FinishedTransfers {
    std::mutex mutex;
    std::condition_variable changed;
    // Pairs are kept in the order the transfers finished.
    std::vector<std::pair<std::string, std::string>> ended; // URL, failure text

    class Client final : public HttpClient {
    public:
        explicit Client(FinishedTransfers& owner) : m_owner(owner), m_curl(MakeCurlHttpClient()) {}
        // The pair is recorded only after the wrapped client returns. The condition variable is
        // notified after the lock is released, so a woken WaitFor can take the mutex at once.
        HttpResponse Get(const HttpRequest& request) override
        {
            HttpResponse response = m_curl->Get(request);
            {
                std::lock_guard lock(m_owner.mutex);
                m_owner.ended.emplace_back(request.url, response.FailureText());
            }
            m_owner.changed.notify_all();
            return response;
        }

    private:
        FinishedTransfers& m_owner;
        std::unique_ptr<HttpClient> m_curl;
    };

    HttpClientFactory Factory()
    {
        // The lambda captures this, so the FinishedTransfers object must outlive every client the
        // factory makes.
        return [this] { return std::make_unique<Client>(*this); };
    }
    // Returns a copy of all pairs seen so far, which may be more than n. It waits forever if fewer
    // than n transfers ever finish.
    std::vector<std::pair<std::string, std::string>> WaitFor(std::size_t n)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return ended.size() >= n; });
        return ended;
    }
};

} // namespace orvane::tiles::test
