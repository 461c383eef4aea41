// Where a conversion's processor time goes: the decode of the image, the
// resampling of each level, the encoding, and what is left (temporary
// tiles, the final build), each measured alone on one thread; then the
// real run on every processor, whose idle share is the waiting.
//   convert_profile MAP.map [LEVELS]     LEVELS defaults to 4
// Times are processor seconds (user + system) of the thread that did the
// work, so a busy machine inflates them far less than wall time.

#include "conversion/MakeMap.hpp"
#include "conversion/TileStream.hpp"
#include "image/ImageCodecs.hpp"
#include "image/ImageRows.hpp"
#include "util/Error.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;
using namespace orvane;
using namespace orvane::conversion;

double Seconds(const timeval& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
}

/// Processor time of this thread, or of the whole process.
double ThreadCpu()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return Seconds(u.ru_utime) + Seconds(u.ru_stime);
}
double ProcessCpu()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return Seconds(u.ru_utime) + Seconds(u.ru_stime);
}

/// The rows of an image already in memory, handed out as a decoder would.
class MemoryRows : public image::ImageRowSource {
public:
    explicit MemoryRows(const image::RgbImage& image)
        : ImageRowSource("memory", image.Width(), image.Height()), m_image(image)
    {}

protected:
    void DecodeRows(std::uint8_t* rows, std::int32_t count) override
    {
        std::memcpy(rows, m_image.Row(RowsRead()), RowBytes() * static_cast<std::size_t>(count));
    }

private:
    const image::RgbImage& m_image;
};

struct LevelCost {
    double cut = 0;    // resampling and the blank test, with the hand-over of rows
    double encode = 0; // of its tiles
    std::int64_t tiles = 0;
};

/// Cuts the levels of `plan` (one thread) from the image in memory.
LevelCost CutLevels(const image::RgbImage& picture, const ConversionPlan& plan, const MapGeometry& geometry,
                    const PlanOptions& options, const std::vector<std::int32_t>& qualities)
{
    LevelCost cost;
    MemoryRows rows(picture);
    TileStreamJob job{plan, geometry, options, 1, {}, {}, {}};
    job.encode = [&](std::int32_t levelIndex, const std::uint8_t* pixels) {
        const double start = ThreadCpu();
        auto data = image::EncodeJpeg(pixels, 256, 256, qualities[static_cast<std::size_t>(levelIndex)]);
        cost.encode += ThreadCpu() - start;
        return data;
    };
    job.commit = [&](StreamedTile&& tile) { cost.tiles += tile.blank ? 0 : 1; };
    const double start = ThreadCpu();
    CutTilesFromRows(rows, job);
    cost.cut = ThreadCpu() - start - cost.encode;
    return cost;
}

/// Notes the processor time when the final build begins.
class BuildClock : public ConversionProgress {
public:
    void Label(std::string_view text) override
    {
        if (text == "Map final build...") buildStart = ProcessCpu();
    }
    double buildStart = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: convert_profile MAP.map [LEVELS]\n");
        return 2;
    }
    const fs::path mapFile = argv[1];
    const int levels = argc > 2 ? std::atoi(argv[2]) : 4;
    try {
        OziCalibration calibration;
        calibration.LoadFromFile(mapFile);
        calibration.CheckProjection();
        calibration.CheckDatum();
        const fs::path imagePath = calibration.FindImage(mapFile.parent_path());
        const std::string bareName = calibration.ImageBareName();

        // Decode alone, streaming as the conversion does.
        double decode = 0;
        {
            const double start = ThreadCpu();
            auto rows = image::OpenMapImageRows(imagePath, bareName);
            const std::int32_t band = 64;
            std::vector<std::uint8_t> buffer(rows->RowBytes() * band);
            while (rows->RowsRead() < rows->Height())
                rows->ReadRows(buffer.data(), std::min(band, rows->Height() - rows->RowsRead()));
            decode = ThreadCpu() - start;
            calibration.SetImageSize(rows->Width(), rows->Height());
        }
        std::printf("%-28s %8.2f s\n", "decode (streaming)", decode);

        const image::RgbImage picture = image::DecodeMapImageFile(imagePath, bareName, image::kNoPixelLimit);
        const MapGeometry geometry = GeometryOf(calibration);
        PlanOptions options;
        options.levelCount = levels;
        const ConversionPlan plan = PlanConversion(geometry, options);
        std::vector<std::int32_t> qualities;
        for (std::int32_t q = 30; qualities.size() < plan.levels.size(); q = NextLevelQuality(q))
            qualities.push_back(q);

        ConversionPlan none = plan;
        none.levels.clear();
        const double handOver = CutLevels(picture, none, geometry, options, qualities).cut;
        double resampleAll = 0;
        double encodeAll = 0;
        for (std::size_t k = 0; k < plan.levels.size(); ++k) {
            ConversionPlan one = plan;
            one.levels = {plan.levels[k]};
            std::vector<std::int32_t> q = {qualities[k]};
            const LevelCost c = CutLevels(picture, one, geometry, options, q);
            const double resample = std::max(0.0, c.cut - handOver);
            resampleAll += resample;
            encodeAll += c.encode;
            std::printf("resample level %-2d %5lld tiles %8.2f s   encode %8.2f s\n", plan.levels[k].level,
                        static_cast<long long>(c.tiles), resample, c.encode);
        }
        std::printf("%-28s %8.2f s\n", "resample, all levels", resampleAll);
        std::printf("%-28s %8.2f s\n", "encode, all levels", encodeAll);

        const fs::path work = fs::temp_directory_path() / ("convert_profile-" + std::to_string(::getpid()));
        auto run = [&](int threads, double& cpu, double& wall, double& build) {
            fs::remove_all(work);
            fs::create_directories(work);
            MakeMapRequest request;
            request.inFile = mapFile;
            request.outFile = work / "map.qvm";
            ConversionSettings settings;
            settings.levelCount = levels;
            settings.threads = threads;
            BuildClock progress;
            const double cpuStart = ProcessCpu();
            const auto wallStart = std::chrono::steady_clock::now();
            MakeMap(request, settings, progress);
            wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
            cpu = ProcessCpu() - cpuStart;
            build = ProcessCpu() - progress.buildStart;
            fs::remove_all(work);
        };
        double cpu1 = 0, wall1 = 0, build1 = 0;
        run(1, cpu1, wall1, build1);
        const double rest = cpu1 - build1 - decode - resampleAll - encodeAll;
        std::printf("%-28s %8.2f s\n", "final build (packing)", build1);
        std::printf("%-28s %8.2f s\n", "other (temporary tiles...)", rest);
        std::printf("%-28s %8.2f s\n", "whole run, 1 thread", cpu1);

        const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        double cpuN = 0, wallN = 0, buildN = 0;
        run(0, cpuN, wallN, buildN);
        std::printf("whole run, %d threads: wall %.2f s, cpu %.2f s, idle (waiting) %.2f s of %.2f\n", cores, wallN,
                    cpuN, std::max(0.0, wallN * cores - cpuN), wallN * cores);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "convert_profile: %s\n", e.what());
        return 1;
    }
    return 0;
}
