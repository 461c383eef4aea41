#include "conversion/MakeMap.hpp"

#include "conversion/MapPackage.hpp"
#include "conversion/OziCalibration.hpp"
#include "conversion/RunFolder.hpp"
#include "conversion/TileSpool.hpp"
#include "conversion/TileStream.hpp"
#include "image/ImageCodecs.hpp"
#include "image/ImageRows.hpp"
#include "image/Lanczos3.hpp"
#include "tiles/CacheFolder.hpp"
#include "util/Error.hpp"
#include "util/FileIo.hpp"
#include "util/Messages.hpp"
#include "util/OrderedParallel.hpp"

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <thread>
#include <vector>

namespace orvane::conversion {

namespace fs = std::filesystem;

namespace {

constexpr std::int32_t kTileSize = 256;

/// One tile of the run in cutting order: levels from the base down, rows
/// north to south, columns west to east.
struct TileRef {
    std::int32_t levelIndex = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
};

/// Maps a run-wide tile index to its level and position.
class TileOrder {
public:
    explicit TileOrder(const ConversionPlan& plan)
    {
        std::int64_t start = 0;
        for (const auto& l : plan.levels) {
            m_starts.push_back(start);
            start += l.TileCount();
        }
        m_total = start;
        m_plan = &plan;
    }
    std::int64_t Total() const { return m_total; }
    std::int64_t LevelStart(std::size_t levelIndex) const { return m_starts[levelIndex]; }
    TileRef At(std::int64_t index) const
    {
        const auto it = std::upper_bound(m_starts.begin(), m_starts.end(), index);
        const auto li = static_cast<std::size_t>(it - m_starts.begin() - 1);
        const LevelPlan& l = m_plan->levels[li];
        const std::int64_t k = index - m_starts[li];
        const std::int64_t columns = static_cast<std::int64_t>(l.x1) - l.x0 + 1;
        TileRef ref;
        ref.levelIndex = static_cast<std::int32_t>(li);
        ref.y = static_cast<std::int32_t>(l.y0 + k / columns);
        ref.x = static_cast<std::int32_t>(l.x0 + k % columns);
        return ref;
    }

private:
    const ConversionPlan* m_plan = nullptr;
    std::vector<std::int64_t> m_starts;
    std::int64_t m_total = 0;
};

/// What a worker hands back for one tile: nothing for a blank tile, else the
/// encoded image.
struct CutTile {
    bool blank = true;
    std::vector<std::uint8_t> data;
};

struct CutterState {
    image::ResampleScratch scratch;
    std::vector<std::uint8_t> pixels;
};

struct Committed {
    std::int32_t x, y, level;
    std::size_t spooled = 0; // its number in the spool, when the tiles are spooled
};

/// The output, known before anything is read.
struct OutputNames {
    MapOutput output;
    fs::path qvm; // a package's files
    fs::path qvo;
};

/// The source: its calibration, with the image size set, and the image,
/// opened for reading by rows or (whole-image cutting) decoded.
struct LoadedSource {
    OziCalibration calibration;
    std::unique_ptr<image::ImageRowSource> rows;
    image::RgbImage picture;
};

/// What the cutting works from.
struct CutInput {
    LoadedSource& source;
    const MapGeometry& geometry;
    const PlanOptions& options;
    const ConversionPlan& plan;
};

/// What the cutting left: the tiles written, in cutting order.
struct CutOutcome {
    std::vector<Committed> committed;
    std::int64_t blankTiles = 0;
    std::uint64_t dataBytes = 0;
    bool png = false;
    fs::path temporaryFolder; // package target
    /// Package target: the tiles' data, unless the user keeps or edits the
    /// temporary tiles, who then get a numbered file each.
    std::unique_ptr<TileSpool> spool;
};

/// A package target keeps its tiles as numbered files only where somebody
/// looks at them: the user keeps them, or edits them at the pause before
/// the build.
bool TilesAsFiles(const ConversionSettings& settings)
{
    return settings.leaveTmpTiles || settings.pauseAtBuild;
}

/// Spooled tiles a run that stops leaves in its folder, as a run writing a
/// file per tile would have left them: each tile's file name and number.
using TilesLeft = std::vector<std::pair<std::string, std::size_t>>;

/// Writes the spooled tiles `left` into the run's folder. Done while the
/// run stops, so a failure here only ends the writing: the run reports why
/// it stopped.
void LeaveSpooledTiles(TileSpool& spool, const fs::path& folder, const TilesLeft& left) noexcept
{
    try {
        std::vector<std::uint8_t> data;
        for (const auto& [name, number] : left) {
            spool.Read(number, data);
            WriteNewFile(folder / name, data);
        }
    } catch (...) {
        // The tiles already written stay.
    }
}

OutputNames PrepareOutput(const MakeMapRequest& request)
{
    OutputNames names;
    if (request.target != MakeMapTarget::Package) return names;
    CheckPackageOutputName(request.outFile);
    names.output = ChooseMapOutput(request.outFile, request.outputKind);
    if (names.output.kind == MapFileKind::Package) {
        names.qvm = fs::path(request.outFile).replace_extension(".qvm");
        names.qvo = fs::path(request.outFile).replace_extension(".qvo");
    }
    return names;
}

int ThreadsOf(const ConversionSettings& settings)
{
    return settings.threads > 0 ? settings.threads
                                : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

LoadedSource LoadSource(const MakeMapRequest& request, const ConversionSettings& settings, ConversionProgress& progress)
{
    fs::path source = request.inFile;
    if (UpperExtension(source) == ".TIF") {
        if (!request.geoTiffExporter) throw Error(msg::GeoTiffUnavailable(source.string()));
        source = request.geoTiffExporter(source);
    }

    LoadedSource loaded;
    OziCalibration& calibration = loaded.calibration;
    calibration.LoadFromFile(source);
    calibration.CheckProjection();
    calibration.CheckDatum();
    progress.Datum(calibration.DatumCaption());
    progress.Label(msg::kNoProgressYet);

    // Image: the type is decided by the bare name before the file is looked up.
    const std::string bareName = calibration.ImageBareName();
    if (!image::MapImageTypeReadable(bareName)) throw Error(msg::UnsupportedImageType(bareName));
    try {
        const fs::path searchDir = !request.imageSearchDir.empty() ? request.imageSearchDir
                                   : source.has_parent_path()      ? source.parent_path()
                                                                   : fs::current_path();
        const fs::path imagePath = calibration.FindImage(searchDir);
        if (request.cutFromWholeImage)
            loaded.picture = image::DecodeMapImageFile(imagePath, bareName, settings.maxPixels);
        else loaded.rows = image::OpenMapImageRows(imagePath, bareName, settings.maxPixels, ThreadsOf(settings));
    } catch (const image::UnknownImageFormat&) {
        throw; // the refusal of the image type
    } catch (const Error& e) {
        throw Error(msg::ErrorOnLoad(e.what()));
    } catch (const std::bad_alloc&) {
        throw Error(msg::ErrorOnBitmapAssign("out of memory"));
    }
    if (loaded.rows) calibration.SetImageSize(loaded.rows->Width(), loaded.rows->Height());
    else calibration.SetImageSize(loaded.picture.Width(), loaded.picture.Height());
    return loaded;
}

PlanOptions PlanOptionsOf(const ConversionSettings& settings)
{
    PlanOptions options;
    options.levelCount = settings.levelCount;
    options.mapFit = settings.mapFit;
    options.ignoreBorder = settings.ignoreBorder;
    options.dx = settings.dx;
    options.dy = settings.dy;
    return options;
}

std::vector<std::int32_t> LevelQualities(const ConversionSettings& settings, std::size_t levels)
{
    std::vector<std::int32_t> qualities;
    for (std::int32_t q = settings.quality; qualities.size() < levels; q = NextLevelQuality(q)) qualities.push_back(q);
    return qualities;
}

/// Where a cache target puts a tile, its folder made.
fs::path CacheTilePath(const MakeMapRequest& request, std::int32_t level, std::int32_t x, std::int32_t y)
{
    const fs::path path = request.customLayer == tiles::CustomLayer::None
                              ? GoogleMvTilePath(request.folder, level, x, y)
                              : CustomLayerTilePath(request.cacheFolder, request.customLayer, level, x, y);
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) throw Error(msg::CannotWriteFile(path.parent_path().string(), ec.message()));
    return path;
}

/// Temporary name of a tile of a coarser level while the finer levels'
/// counts, and so its number, are not yet known.
std::string ProvisionalTileName(std::int32_t level, std::int64_t number, bool png)
{
    return "L" + std::to_string(level) + "-" + TempTileName(number, png);
}

/// Cuts every tile of the plan while the image is read by rows (TileStream).
/// The base level's tiles get their numbers as they are written; the
/// coarser levels' tiles are written under provisional names, numbered
/// within their level, and renamed to their numbers in cutting order (level
/// by level) once the cutting is done, before the pause.
CutOutcome CutTilesStreaming(const MakeMapRequest& request, const ConversionSettings& settings, const CutInput& in,
                             ConversionProgress& progress)
{
    const bool packageTarget = request.target == MakeMapTarget::Package;
    const ConversionPlan& plan = in.plan;
    CutOutcome out;
    out.png = settings.png || !packageTarget;
    const std::vector<std::int32_t> qualities = LevelQualities(settings, plan.levels.size());
    const std::int64_t total = plan.TotalTiles();
    std::vector<std::vector<Committed>> committed(plan.levels.size());
    std::vector<std::int64_t> doneAtLevel(plan.levels.size(), 0);
    std::int64_t doneOverall = 0;

    TileStreamJob job{plan, in.geometry, in.options, ThreadsOf(settings), {}, {}, {}};
    job.encode = [&](std::int32_t levelIndex, const std::uint8_t* pixels) {
        return out.png
                   ? image::EncodePng(pixels, kTileSize, kTileSize)
                   : image::EncodeJpeg(pixels, kTileSize, kTileSize, qualities[static_cast<std::size_t>(levelIndex)]);
    };
    job.cancelRequested = [&] { return progress.CancelRequested(); };
    job.commit = [&](StreamedTile&& tile) {
        const auto li = static_cast<std::size_t>(tile.levelIndex);
        const LevelPlan& level = plan.levels[li];
        if (tile.blank) {
            ++out.blankTiles;
        } else if (out.spool) {
            out.dataBytes += tile.data.size();
            committed[li].push_back({tile.x, tile.y, level.level, out.spool->Add(tile.data)});
        } else if (packageTarget) {
            const auto number = static_cast<std::int64_t>(committed[li].size()) + 1;
            const std::string name =
                li == 0 ? TempTileName(number, out.png) : ProvisionalTileName(level.level, number, out.png);
            WriteNewFile(out.temporaryFolder / name, tile.data);
            out.dataBytes += tile.data.size();
            committed[li].push_back({tile.x, tile.y, level.level});
        } else {
            WriteWholeFile(CacheTilePath(request, level.level, tile.x, tile.y), tile.data);
            committed[li].push_back({tile.x, tile.y, level.level});
        }
        ++doneOverall;
        progress.Label(msg::TileProgress(++doneAtLevel[li], level.TileCount(), level.level));
        progress.TileCut(doneAtLevel[li], level.TileCount(), level.level, doneOverall, total);
        // The next tile is only cut when nobody pressed Cancel.
        if (doneOverall < total && progress.CancelRequested()) throw Cancelled();
    };

    if (total > 0 && progress.CancelRequested()) throw Cancelled();
    if (packageTarget) out.temporaryFolder = CreateRunFolder(request.outFile);
    if (packageTarget && !TilesAsFiles(settings)) out.spool = std::make_unique<TileSpool>(out.temporaryFolder);
    progress.WritingStarts(out.temporaryFolder);
    try {
        try {
            CutTilesFromRows(*in.source.rows, job);
        } catch (const image::ImageRowsError& e) {
            throw Error(msg::ErrorOnLoad(e.what()));
        }
    } catch (...) {
        // A run that stops while cutting leaves the tiles cut so far.
        if (out.spool) {
            TilesLeft left;
            for (std::size_t li = 0; li < committed.size(); ++li)
                for (std::size_t k = 0; k < committed[li].size(); ++k) {
                    const auto number = static_cast<std::int64_t>(k) + 1;
                    left.emplace_back(li == 0 ? TempTileName(number, out.png)
                                              : ProvisionalTileName(plan.levels[li].level, number, out.png),
                                      committed[li][k].spooled);
                }
            LeaveSpooledTiles(*out.spool, out.temporaryFolder, left);
        }
        throw;
    }

    for (std::size_t li = 0; li < committed.size(); ++li) {
        if (packageTarget && li > 0 && !out.spool) {
            const auto first = static_cast<std::int64_t>(out.committed.size()) + 1;
            for (std::size_t k = 0; k < committed[li].size(); ++k) {
                const auto number = static_cast<std::int64_t>(k) + 1;
                const fs::path from = out.temporaryFolder / ProvisionalTileName(plan.levels[li].level, number, out.png);
                const fs::path to = out.temporaryFolder / TempTileName(first + number - 1, out.png);
                std::error_code ec;
                fs::rename(from, to, ec);
                if (ec) throw Error(msg::CannotWriteFile(to.string(), ec.message()));
            }
        }
        out.committed.insert(out.committed.end(), committed[li].begin(), committed[li].end());
    }
    return out;
}

/// Cuts every tile of the plan from the whole decoded image: workers crop,
/// resample and encode; this thread writes the tiles in cutting order, so
/// numbering and output match a one-thread run. The package target numbers
/// its tiles in a new folder of this run's own.
CutOutcome CutTilesFromWholeImage(const MakeMapRequest& request, const ConversionSettings& settings, const CutInput& in,
                                  ConversionProgress& progress)
{
    const image::RgbImage& picture = in.source.picture;
    const bool packageTarget = request.target == MakeMapTarget::Package;
    const ConversionPlan& plan = in.plan;
    CutOutcome out;
    out.png = settings.png || !packageTarget;
    const std::vector<std::int32_t> qualities = LevelQualities(settings, plan.levels.size());

    const TileOrder order(plan);
    const std::int64_t total = order.Total();
    const int threads = ThreadsOf(settings);
    std::int64_t doneAtLevel = 0;
    std::int32_t currentLevelIndex = -1;

    auto produce = [&](std::int64_t index, CutterState& state) -> CutTile {
        const TileRef ref = order.At(index);
        const LevelPlan& level = plan.levels[static_cast<std::size_t>(ref.levelIndex)];
        const TileCrop crop = CropOfTile(plan, level, in.geometry, in.options, ref.x, ref.y);
        CutTile tile;
        if (crop.width <= 0 || crop.height <= 0 ||
            image::CropIsBlack(picture, crop.originX, crop.originY, crop.width, crop.height))
            return tile;
        state.pixels.resize(static_cast<std::size_t>(kTileSize) * kTileSize * 3);
        image::ResampleCropLanczos3(picture, crop.originX, crop.originY, crop.width, crop.height, kTileSize, kTileSize,
                                    state.pixels.data(), state.scratch);
        tile.blank = false;
        tile.data = out.png ? image::EncodePng(state.pixels.data(), kTileSize, kTileSize)
                            : image::EncodeJpeg(state.pixels.data(), kTileSize, kTileSize,
                                                qualities[static_cast<std::size_t>(ref.levelIndex)]);
        return tile;
    };

    auto consume = [&](std::int64_t index, CutTile&& tile) {
        const TileRef ref = order.At(index);
        const LevelPlan& level = plan.levels[static_cast<std::size_t>(ref.levelIndex)];
        if (ref.levelIndex != currentLevelIndex) {
            currentLevelIndex = ref.levelIndex;
            doneAtLevel = 0;
        }
        if (tile.blank) {
            ++out.blankTiles;
        } else if (out.spool) {
            out.dataBytes += tile.data.size();
            out.committed.push_back({ref.x, ref.y, level.level, out.spool->Add(tile.data)});
        } else if (packageTarget) {
            const auto number = static_cast<std::int64_t>(out.committed.size()) + 1;
            WriteNewFile(out.temporaryFolder / TempTileName(number, out.png), tile.data);
            out.dataBytes += tile.data.size();
            out.committed.push_back({ref.x, ref.y, level.level});
        } else {
            WriteWholeFile(CacheTilePath(request, level.level, ref.x, ref.y), tile.data);
            out.committed.push_back({ref.x, ref.y, level.level});
        }
        ++doneAtLevel;
        progress.Label(msg::TileProgress(doneAtLevel, level.TileCount(), level.level));
        progress.TileCut(doneAtLevel, level.TileCount(), level.level, index + 1, total);
        // The next tile is only cut when nobody pressed Cancel.
        if (index + 1 < total && progress.CancelRequested()) throw Cancelled();
    };

    if (total > 0 && progress.CancelRequested()) throw Cancelled();
    if (packageTarget) out.temporaryFolder = CreateRunFolder(request.outFile);
    if (packageTarget && !TilesAsFiles(settings)) out.spool = std::make_unique<TileSpool>(out.temporaryFolder);
    progress.WritingStarts(out.temporaryFolder);
    try {
        OrderedParallel<CutTile, CutterState>::Run(total, threads, 4 * static_cast<std::int64_t>(threads), produce,
                                                   consume);
    } catch (...) {
        // A run that stops while cutting leaves the tiles cut so far.
        if (out.spool) {
            TilesLeft left;
            for (std::size_t k = 0; k < out.committed.size(); ++k)
                left.emplace_back(TempTileName(static_cast<std::int64_t>(k) + 1, out.png), out.committed[k].spooled);
            LeaveSpooledTiles(*out.spool, out.temporaryFolder, left);
        }
        throw;
    }
    return out;
}

/// Refuses, before anything is written, a map whose cutting would need
/// more memory than the machine has.
void CheckMemoryForStreaming(const LoadedSource& source, const MapGeometry& geometry, const PlanOptions& options,
                             const ConversionPlan& plan, const ConversionSettings& settings)
{
    const std::uint64_t memory = image::PhysicalMemoryBytes();
    if (memory == 0) return;
    const std::uint64_t needed =
        TileStreamMemory(plan, geometry, options, ThreadsOf(settings)) + source.rows->ReadAheadBytes();
    if (needed > memory)
        throw Error(msg::MapNeedsMoreMemory(source.rows->Width(), source.rows->Height(), needed >> 20, memory >> 20));
}

/// The final build: the temporary tiles in cutting order, blank ones having
/// been skipped and not numbered, into the package or the MBTiles file, from
/// the spool or from their files. Each temporary file goes once it is
/// written unless the tiles are kept; the run's folder goes with the last.
/// A build that stops leaves the tiles not yet used, as files.
void BuildOutput(const MakeMapRequest& request, const ConversionSettings& settings, const ConversionPlan& plan,
                 const CutOutcome& cut, const OutputNames& names, ConversionProgress& progress)
{
    const MapOutput& output = names.output;
    // A package the format cannot address is refused before it is begun.
    if (output.kind == MapFileKind::Package) CheckPlannedSize(cut.committed.size(), cut.dataBytes);
    MapDescription description;
    description.centreLat = plan.centreLat;
    description.centreLon = plan.centreLon;
    description.startLevel = plan.lowLevel;
    description.description = msg::ConvertedDescription(request.inFile.filename().string());
    const bool earlierOutput = output.AnyFileExists();
    const auto count = static_cast<std::int64_t>(cut.committed.size());
    std::int64_t used = 0; // tiles already in the output
    try {
        const std::unique_ptr<MapWriter> writer =
            OpenMapWriter(output, description, static_cast<std::uint32_t>(count));
        writer->SetCancelCheck([&progress] { return progress.CancelRequested(); });
        std::vector<std::uint8_t> data;
        for (; used < count; ++used) {
            if (progress.CancelRequested()) throw Cancelled();
            const Committed& tile = cut.committed[static_cast<std::size_t>(used)];
            if (cut.spool) {
                cut.spool->Read(tile.spooled, data);
                writer->AddTile(tile.x, tile.y, tile.level, data);
            } else {
                const fs::path tmp = cut.temporaryFolder / TempTileName(used + 1, cut.png);
                writer->AddTileFromFile(tile.x, tile.y, tile.level, tmp);
                std::error_code ec;
                if (!settings.leaveTmpTiles) fs::remove(tmp, ec);
            }
            progress.TileBuilt(used + 1, count);
        }
        writer->Finish();
    } catch (...) {
        if (cut.spool) {
            TilesLeft left;
            for (std::int64_t k = used; k < count; ++k)
                left.emplace_back(TempTileName(k + 1, cut.png), cut.committed[static_cast<std::size_t>(k)].spooled);
            LeaveSpooledTiles(*cut.spool, cut.temporaryFolder, left);
        }
        try {
            throw;
        } catch (const Error& e) {
            throw Error(OutputNotWritten(e.what(), output, earlierOutput));
        }
    }
    if (!settings.leaveTmpTiles) RemoveRunFolderIfEmpty(cut.temporaryFolder);
}

} // namespace

MapGeometry GeometryOf(const OziCalibration& calibration)
{
    MapGeometry geometry;
    geometry.lonScale = calibration.LonScale();
    geometry.latScale = calibration.LatScale();
    const CalibrationPoint reference = calibration.ReferencePoint();
    geometry.refLat = reference.Lat;
    geometry.refLon = reference.Lon;
    geometry.refX = reference.X;
    geometry.refY = reference.Y;
    geometry.width = calibration.ImageWidth();
    geometry.height = calibration.ImageHeight();
    geometry.verticalFit = [&calibration](std::int32_t level, double& s, double& o) {
        const auto fit = calibration.VerticalFit(level);
        s = fit.s;
        o = fit.o;
    };
    return geometry;
}

std::string TempTileName(std::int64_t number, bool png)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%06lld", static_cast<long long>(number));
    return std::string(buf) + (png ? ".png" : ".jpg");
}

MakeMapResult MakeMap(const MakeMapRequest& request, const ConversionSettings& settings, ConversionProgress& progress)
{
    const OutputNames output = PrepareOutput(request);
    progress.Status(request.inFile.string());

    LoadedSource source = LoadSource(request, settings, progress);
    const MapGeometry geometry = GeometryOf(source.calibration);
    const PlanOptions options = PlanOptionsOf(settings);
    const ConversionPlan plan = PlanConversion(geometry, options); // before anything is written

    const CutInput input{source, geometry, options, plan};
    if (!request.cutFromWholeImage) CheckMemoryForStreaming(source, geometry, options, plan, settings);
    const CutOutcome cut = request.cutFromWholeImage ? CutTilesFromWholeImage(request, settings, input, progress)
                                                     : CutTilesStreaming(request, settings, input, progress);
    source.picture = image::RgbImage();
    source.rows.reset();

    if (settings.pauseAtBuild) {
        progress.PauseBeforeBuild();
        if (progress.CancelRequested()) throw Cancelled();
    }
    if (request.failWithoutTiles && cut.committed.empty()) {
        RemoveRunFolderIfEmpty(cut.temporaryFolder);
        throw Error(std::string(msg::kNoTilesWritten));
    }
    progress.Label(msg::kFinalBuild);

    MakeMapResult result;
    result.baseLevel = plan.baseLevel;
    result.lowLevel = plan.lowLevel;
    result.tilesWritten = static_cast<std::int64_t>(cut.committed.size());
    result.blankTiles = cut.blankTiles;
    result.centreLat = plan.centreLat;
    result.centreLon = plan.centreLon;
    result.tilesOutsideGrid = plan.tilesOutsideGrid;
    result.temporaryFolder = cut.temporaryFolder;
    if (request.target == MakeMapTarget::Package) {
        BuildOutput(request, settings, plan, cut, output, progress);
        result.output = output.output;
        result.qvmFile = output.qvm;
        result.qvoFile = output.qvo;
    }
    return result;
}

} // namespace orvane::conversion
