// Decoding an OziExplorer image through GDAL against decoding the same
// pixels as JPEG (and PNG) with our own decoders: World.ozf3 of the tests,
// 2108 x 2048, palette, the scrambled OZFX3 layout.
//   ozf_decode_bench [--benchmark_filter=...]
// Before the benchmarks it prints the first GDAL decode of the process,
// which registers GDAL's drivers, against the second one. Read the CPU
// column on a busy machine; Mpix/s counts source pixels per CPU second.

#include "image/GdalCodec.hpp"
#include "image/ImageCodecs.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

namespace fs = std::filesystem;
using orvane::image::RgbImage;

const fs::path kOzf3 = fs::path(ORVANE_OZF_DATA) / "World.ozf3";

std::vector<std::uint8_t> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const RgbImage& Pixels()
{
    static const RgbImage image = orvane::image::DecodeMapImageFile(kOzf3, "World.ozf3");
    return image;
}

/// The same pixels as a JPEG of quality 90 (a typical scanned-map JPEG) and
/// as a PNG, in memory.
const std::vector<std::uint8_t>& Jpeg()
{
    static const std::vector<std::uint8_t> bytes = orvane::image::EncodeJpeg(Pixels(), 90);
    return bytes;
}

const std::vector<std::uint8_t>& Png()
{
    static const std::vector<std::uint8_t> bytes = orvane::image::EncodePng(Pixels());
    return bytes;
}

void Count(benchmark::State& state, const RgbImage& image)
{
    const double pixels = static_cast<double>(image.Width()) * static_cast<double>(image.Height());
    state.counters["Mpix/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void OzfThroughGdalFromFile(benchmark::State& state)
{
    RgbImage image;
    for (auto _ : state) {
        image = orvane::image::DecodeMapImageFile(kOzf3, "World.ozf3");
        benchmark::DoNotOptimize(image.Data());
    }
    Count(state, image);
    state.counters["file KB"] = static_cast<double>(fs::file_size(kOzf3)) / 1024;
}

void OzfThroughGdalFromMemory(benchmark::State& state)
{
    const std::vector<std::uint8_t> bytes = ReadBytes(kOzf3);
    RgbImage image;
    for (auto _ : state) {
        image = orvane::image::DecodeGdal(bytes, orvane::image::GdalDrivers::Ozi);
        benchmark::DoNotOptimize(image.Data());
    }
    Count(state, image);
}

void JpegOfTheSamePixels(benchmark::State& state)
{
    RgbImage image;
    for (auto _ : state) {
        image = orvane::image::DecodeJpeg(Jpeg());
        benchmark::DoNotOptimize(image.Data());
    }
    Count(state, image);
    state.counters["file KB"] = static_cast<double>(Jpeg().size()) / 1024;
}

void PngOfTheSamePixels(benchmark::State& state)
{
    RgbImage image;
    for (auto _ : state) {
        image = orvane::image::DecodePng(Png());
        benchmark::DoNotOptimize(image.Data());
    }
    Count(state, image);
    state.counters["file KB"] = static_cast<double>(Png().size()) / 1024;
}

BENCHMARK(OzfThroughGdalFromFile)->Unit(benchmark::kMillisecond);
BENCHMARK(OzfThroughGdalFromMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegOfTheSamePixels)->Unit(benchmark::kMillisecond);
BENCHMARK(PngOfTheSamePixels)->Unit(benchmark::kMillisecond);

double CpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

/// Wall and CPU time of one decode of World.ozf3, in milliseconds.
void TimeOneDecode(const char* what)
{
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = CpuMs();
    const RgbImage image = orvane::image::DecodeMapImageFile(kOzf3, "World.ozf3");
    benchmark::DoNotOptimize(image.Data());
    const double cpu = CpuMs() - cpuStart;
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s: %.1f ms wall, %.1f ms CPU\n", what, wall, cpu);
}

} // namespace

int main(int argc, char** argv)
{
    TimeOneDecode("first GDAL decode of the process (registers the drivers)");
    TimeOneDecode("second GDAL decode");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
