#include "conversion/TileSpool.hpp"

#include "support/TempDir.hpp"
#include "util/Error.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace orvane::conversion {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes TileBytes(std::size_t size, std::size_t seed)
{
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(seed * 131 + i * 7);
    return b;
}

// Tiles are read back while later ones are still being added: some lie in
// the file, some still in the buffer, some across a flush. Sizes run past
// the buffer several times, and include empty and buffer-sized tiles.
TEST(TileSpool, GivesBackEveryTilesBytesWhereverTheyLie)
{
    test::TempDir dir;
    TileSpool spool(dir.Path());
    const std::vector<std::size_t> sizes = {0,     1,     700, (1u << 20) - 1, 1u << 20, 3,     (1u << 20) + 1,
                                            40000, 90000, 0,   200000,         5,        65536, 1500000};
    std::vector<Bytes> added;
    Bytes out;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        added.push_back(TileBytes(sizes[i], i));
        EXPECT_EQ(spool.Add(added.back()), i);
        // The newest, the oldest and one in between, at once.
        for (const std::size_t k : {i, std::size_t{0}, i / 2}) {
            spool.Read(k, out);
            EXPECT_EQ(out, added[k]) << "tile " << k << " after adding " << i;
        }
    }
    EXPECT_EQ(spool.Count(), sizes.size());
    for (std::size_t k = sizes.size(); k-- > 0;) {
        spool.Read(k, out);
        EXPECT_EQ(out, added[k]) << "tile " << k;
    }
    EXPECT_THROW(spool.Read(sizes.size(), out), std::out_of_range);
    // The scratch file has no name: nothing of it is left in the folder,
    // whatever ends the run.
    EXPECT_TRUE(fs::is_empty(dir.Path()));
}

TEST(TileSpool, AFolderThatCannotHoldItNamesTheFile)
{
    test::TempDir dir;
    try {
        TileSpool spool(dir / "missing");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot write file \"" + (dir / "missing" / "tiles.spool").string() +
                                             "\": No such file or directory");
    }
}

} // namespace
} // namespace orvane::conversion
