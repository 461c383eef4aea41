// The map view's paint and its memory while browsing (bench/paint.sh).
//
//   paint_bench paint WORK_DIR [PAINTS]
//       A 1024 x 768 view at level 10 over 35 cached tiles with every
//       overlay on (grid, scale, selection, 50 users, a GPS fix); prints the
//       median and 90th percentile of PAINTS (default 300) paints of the
//       back buffer, in milliseconds.
//   paint_bench pan WORK_DIR [CELLS]
//       Pans the same view east one tile at a time until its paints have
//       visited CELLS (default 10000) distinct cells, every one with a
//       cached tile, and prints the resident memory before and after and
//       the tiles the view still holds an image of.
//
// Runs on the offscreen platform; the cache lives in WORK_DIR.

#include "geo/TileGrid.hpp"
#include "image/ImageCodecs.hpp"
#include "mappage/MapView.hpp"
#include "session/CoreServices.hpp"
#include "tiles/TileCache.hpp"
#include "widgets/Prompts.hpp"
#include "window/ProcessMemory.hpp"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace orvane;
using namespace orvane::gui;
namespace fs = std::filesystem;

namespace {

constexpr tiles::MapType kGoogleSurface = 1;
constexpr std::int32_t kLevel = 14; // 8192 columns: room for a long pan
constexpr int kWidth = 1024;
constexpr int kHeight = 768;

class SilentPrompts final : public Prompts {
public:
    PromptAnswer Message(QWidget*, const QString&, const QString&, PromptIcon, PromptButtons) override
    {
        return PromptAnswer::Ok;
    }
    QString OpenFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QStringList OpenFiles(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString SaveFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString ChooseFolder(QWidget*, const QString&) override { return {}; }
    int Exec(QDialog&) override { return 0; }
    void OpenWithDesktop(const QUrl&) override {}
};

/// A photograph-like JPEG tile (smooth gradients and some noise).
std::vector<std::uint8_t> SampleTile()
{
    image::RgbImage pixels(256, 256);
    std::uint32_t seed = 12345;
    for (std::int32_t y = 0; y < 256; ++y)
        for (std::int32_t x = 0; x < 256; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = static_cast<int>(seed >> 28);
            std::uint8_t* p = pixels.Row(y) + 3 * x;
            p[0] = static_cast<std::uint8_t>((x + noise) & 0xFF);
            p[1] = static_cast<std::uint8_t>((y + noise) & 0xFF);
            p[2] = static_cast<std::uint8_t>(((x ^ y) + noise) & 0xFF);
        }
    return image::EncodeJpeg(pixels, 85);
}

/// Caches the tiles of columns [firstColumn, lastColumn] and rows
/// [firstRow, lastRow] at kLevel, all as links to one file.
void CacheTiles(const CoreServices& services, std::int32_t firstColumn, std::int32_t lastColumn, std::int32_t firstRow,
                std::int32_t lastRow)
{
    const fs::path sample = services.CacheFolder() / "sample.jpg";
    if (!fs::exists(sample)) {
        fs::create_directories(services.CacheFolder());
        const auto bytes = SampleTile();
        std::ofstream(sample, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    for (std::int32_t x = firstColumn; x <= lastColumn; ++x)
        for (std::int32_t y = firstRow; y <= lastRow; ++y) {
            const fs::path path =
                tiles::TileCachePath(*services.Catalogue(), services.CacheFolder(), kGoogleSurface, x, y, kLevel);
            if (fs::exists(path)) continue;
            fs::create_directories(path.parent_path());
            fs::create_hard_link(sample, path);
        }
}

std::unique_ptr<mapview::MapViewModel> MakeModel(CoreServices& services, std::int32_t centreX, std::int32_t centreY)
{
    services.Downloads().SetOnlineMode(false);
    auto model = std::make_unique<mapview::MapViewModel>(services.TileContext());
    model->SetMapType(kGoogleSurface);
    model->SetLevel(kLevel);
    model->SetCentre(centreX, centreY);
    return model;
}

double ProcessCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

double Percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const auto i = static_cast<std::size_t>(std::lround(p * static_cast<double>(values.size() - 1)));
    return values[i];
}

int Paint(int paints)
{
    CoreServices services;
    const std::int32_t centreX = 300 * 256 + 100;
    const std::int32_t centreY = 150 * 256 + 60;
    CacheTiles(services, 300 - 4, 300 + 4, 150 - 3, 150 + 3);
    auto model = MakeModel(services, centreX, centreY);
    SilentPrompts prompts;
    MapView view(*model, prompts);
    view.resize(kWidth, kHeight);
    view.Render();

    mapview::ViewOptions& options = model->Options();
    options.gridShown = options.scaleShown = options.usersShown = true;
    model->SetSelection({model->PointToLatitude(100), model->PointToLongitude(150), model->PointToLatitude(500),
                         model->PointToLongitude(700)});
    model->SetSelectionShown(true);
    for (int i = 0; i < 50; ++i) {
        vistrel::VistrelUser user;
        user.FirstId = i;
        user.SecondId = i;
        user.Name = "User " + std::to_string(i);
        user.Lat = model->PointToLatitude(40 + (i * 97) % 700);
        user.Lon = model->PointToLongitude(40 + (i * 211) % 950);
        user.Speed = (i % 3 == 0) ? 2.0 : 10.0 + i;
        user.Course = i * 7.0;
        model->Users().UpdateUser(user);
    }
    gps::GpsFix fix;
    fix.Latitude = model->PointToLatitude(kHeight / 2);
    fix.Longitude = model->PointToLongitude(kWidth / 2);
    fix.Speed = 25;
    fix.Course = 45;
    fix.WholeCourse = 45;
    model->UpdateGpsFix(fix);
    view.Render();

    // Wall time, and the CPU time of the process (the paint's own threads
    // and any the toolkit lends it), which a busy machine disturbs less.
    std::vector<double> ms;
    std::vector<double> cpuMs;
    for (int i = 0; i < paints; ++i) {
        const double cpuStart = ProcessCpuMs();
        const auto start = std::chrono::steady_clock::now();
        view.Render();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        cpuMs.push_back(ProcessCpuMs() - cpuStart);
    }
    std::printf("cells per paint: %lld, tiles with images: 35 expected\n",
                static_cast<long long>(model->CellsPainted()));
    std::printf("paint of %dx%d, every overlay on, %d paints: median %.2f ms, p90 %.2f ms, min %.2f ms (wall)\n",
                kWidth, kHeight, paints, Percentile(ms, 0.5), Percentile(ms, 0.9), Percentile(ms, 0.0));
    std::printf("  process CPU per paint: median %.2f ms, p90 %.2f ms   (aim: median under 4 ms)\n",
                Percentile(cpuMs, 0.5), Percentile(cpuMs, 0.9));
    return 0;
}

int Pan(int cells)
{
    CoreServices services;
    const std::int32_t row = 150;
    const std::int32_t rows = 5; // 768 pixels: the centre's row and one above and below, plus the ring
    const std::int32_t columns = cells / rows + 8;
    CacheTiles(services, 0, columns + 8, row - 3, row + 3);
    auto model = MakeModel(services, 4 * 256 + 128, row * 256 + 128);
    SilentPrompts prompts;
    MapView view(*model, prompts);
    view.resize(kWidth, kHeight);
    view.Render();
    const std::uint64_t before = ResidentSetBytes();
    std::uint64_t peak = before;
    std::int32_t column = 4;
    while (static_cast<std::int64_t>(model->TileCount()) < cells && column < columns) {
        ++column;
        model->SetCentre(column * 256 + 128, row * 256 + 128);
        view.Render();
        if (column % 50 == 0) peak = std::max(peak, ResidentSetBytes());
    }
    peak = std::max(peak, ResidentSetBytes());
    std::size_t withImages = 0;
    for (const auto& tile : model->Tiles()) withImages += tile->Graphic() != nullptr;
    std::printf("panned %d columns: %zu tiles visited, %zu hold an image (budget %zu)\n", column - 4,
                model->TileCount(), withImages, model->ImageBudget().Budget());
    std::printf("resident memory: %.1f MB before, %.1f MB peak   (aim: under 300 MB)\n",
                static_cast<double>(before) / 1048576.0, static_cast<double>(peak) / 1048576.0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: paint_bench paint|pan WORK_DIR [COUNT]\n");
        return 2;
    }
    const std::string mode = argv[1];
    setenv("ORVANE_CACHE", (fs::path(argv[2]) / "tiles").c_str(), 1);
    QApplication application(argc, argv);
    const int count = argc > 3 ? std::atoi(argv[3]) : 0;
    if (mode == "paint") return Paint(count > 0 ? count : 300);
    if (mode == "pan") return Pan(count > 0 ? count : 10000);
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
}
