/*
 * Builds the version-file request from the site, fetches it through HttpClient, takes the first
 * trimmed line and compares it with the running build. Every failed step ends in Nothing.
 */
#include "shell/UpdateCheck.hpp"

#include "util/NumberText.hpp"

#include <chrono>

namespace orvane::shell {

namespace {

// Both limits are copied into every version request.
constexpr std::chrono::milliseconds kConnectTimeout{15000};
constexpr std::chrono::milliseconds kTotalTimeout{60000};
// The version file is one short line; a body beyond a few kilobytes is not
// one, and is not read further.
constexpr std::size_t kMaxVersionFileBytes = 4096;

std::string_view WithoutFinalSlash(std::string_view site)
{
    while (!site.empty() && site.back() == '/') site.remove_suffix(1);
    return site;
}

bool IsBlankOrControl(char c)
{
    // Taken as unsigned, every byte up to 0x20 counts: space, tab, NUL and the other controls;
    // bytes from 0x80 up are kept.
    return static_cast<unsigned char>(c) <= ' ';
}

} // namespace

std::string VersionFileUrl(std::string_view site)
{
    return std::string(WithoutFinalSlash(site)) + "/qve.txt";
}

std::string DownloadPageUrl(std::string_view site)
{
    return std::string(WithoutFinalSlash(site)) + "/site/download.php?list.4";
}

HttpRequest VersionFileRequest(std::string_view site, const HttpProxy& proxy)
{
    HttpRequest request;
    request.url = VersionFileUrl(site);
    request.headers = {
        {"User-Agent", std::string(kBrowserUserAgent)},
        {"Accept-Charset", "windows-1251,utf-8;q=0.7,*;q=0.7"},
        {"Accept", "text/html, image/png, */*"},
    };
    request.proxy = proxy;
    request.connectTimeout = kConnectTimeout;
    request.totalTimeout = kTotalTimeout;
    request.maxBodyBytes = kMaxVersionFileBytes;
    return request;
}

std::string_view LatestBuildText(std::string_view versionFile)
{
    // With no CR or LF, find_first_of gives npos and the whole text is the line.
    std::string_view line = versionFile.substr(0, versionFile.find_first_of("\r\n"));
    while (!line.empty() && IsBlankOrControl(line.front())) line.remove_prefix(1);
    while (!line.empty() && IsBlankOrControl(line.back())) line.remove_suffix(1);
    return line;
}

UpdateAnswer CompareBuilds(std::string_view latestBuildText, std::optional<std::int32_t> runningBuild)
{
    if (latestBuildText.empty()) return UpdateAnswer::Nothing;
    const auto latest = ParseInt32(latestBuildText);
    if (!latest || !runningBuild) return UpdateAnswer::Nothing;
    // Equal builds give Nothing; running 44 against "45" offers the download.
    return *runningBuild < *latest ? UpdateAnswer::OfferDownload : UpdateAnswer::Nothing;
}

UpdateCheckResult RunUpdateCheck(HttpClient& client, std::string_view site, const HttpProxy& proxy,
                                 std::optional<std::int32_t> runningBuild, const CountDownloadedBytes& countBytes,
                                 const std::atomic<bool>* cancel) noexcept
{
    UpdateCheckResult result;
    try {
        HttpRequest request = VersionFileRequest(site, proxy);
        // Set here because VersionFileRequest leaves the flag out.
        request.cancel = cancel;
        const HttpResponse response = client.Get(request);
        // A failed response leaves the result at Nothing with 0 bytes, and nothing is counted.
        if (!response.Succeeded()) return result;
        result.bytesReceived = response.body.size();
        if (countBytes) countBytes(static_cast<std::int64_t>(result.bytesReceived));
        result.answer = CompareBuilds(LatestBuildText(response.body), runningBuild);
    } catch (...) {
        result.answer = UpdateAnswer::Nothing;
    }
    return result;
}

} // namespace orvane::shell
