#pragma once

// The network half of the position-sharing client: the password digest,
// the secret check, the poll request, the reading of its answer, and one
// poll as a call that blocks only its own thread. The poll timer, the tab
// and the user list belong to the GUI: it runs FetchVistrelUsers (or its
// own request of VistrelRequest, then ReadVistrelAnswer) on a worker, then
// on its own thread folds the result into the list (VistrelUserList) and
// colours the update label by State().
//
// Texts (login, password, names) are UTF-8; digests are taken over their
// bytes in the program's code page (see CodePage.hpp).

#include "util/HttpClient.hpp"
#include "vistrel/VistrelUsers.hpp"

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::vistrel {

/// The service's address below the maker's web server `site`
/// ("http://host"; a final slash is ignored): site + "/site/".
std::string VistrelBaseAddress(std::string_view site);

/// The digest sent as "ps": MD5 hex of login + " K7 " + MD5 hex of the
/// password + " QM".
std::string VistrelPasswordDigest(std::string_view login, std::string_view password);

/// The local secret check: the first four characters of MD5 hex of login
/// followed by MD5 hex of the password equal `secret` exactly (case
/// included). True draws the "Secret" label green, false red.
bool VistrelSecretMatches(std::string_view login, std::string_view password, std::string_view secret);

/// baseAddress + "vl_qve.php?v=1&lg=" + login + "&ps=" + digest, the login
/// percent-encoded from its code-page bytes.
std::string VistrelRequestUrl(std::string_view baseAddress, std::string_view login, std::string_view password);

/// Largest answer read: a real one holds a line of about a hundred bytes per
/// user, a few kilobytes; anything beyond this fails the poll unread.
inline constexpr std::size_t kMaxVistrelAnswerBytes = std::size_t{4} << 20;

/// The whole poll request: URL, the client's fixed headers, no proxy, and
/// the answer limited to kMaxVistrelAnswerBytes.
HttpRequest VistrelRequest(std::string_view baseAddress, std::string_view login, std::string_view password);

/// The colour of the update label after a poll.
enum class VistrelPollState {
    Updated, // green: at least one line accepted
    NoUsers, // yellow: answered, but no line accepted
    Failed,  // red: the request failed; errorText is the label's hint
};

struct VistrelPollResult {
    bool failed = false;
    std::string errorText;
    /// The users of the accepted lines, in the order received.
    std::vector<VistrelUser> users;

    std::size_t Accepted() const { return users.size(); }
    VistrelPollState State() const
    {
        if (failed) return VistrelPollState::Failed;
        return users.empty() ? VistrelPollState::NoUsers : VistrelPollState::Updated;
    }
};

/// What an answer to VistrelRequest says: Failed with the client's text for
/// a failed request (no connection, an HTTP status other than 2xx, an
/// answer above the limit), else the users of its accepted lines. Uses
/// nothing but its argument, so it runs on the thread that got the answer.
VistrelPollResult ReadVistrelAnswer(const HttpResponse& response);

/// One poll: sends the request through `client`, waits for the answer and
/// parses it. Never throws; a failed request (no connection, an HTTP status
/// other than 2xx) gives Failed with the client's text. Uses nothing but
/// its arguments, so it may run on any thread while the caller keeps the
/// client to itself. A `cancel` flag set by another thread ends a waiting
/// request at once (Failed, with the client's cancel text).
VistrelPollResult FetchVistrelUsers(HttpClient& client, std::string_view baseAddress, std::string_view login,
                                    std::string_view password, const std::atomic<bool>* cancel = nullptr);

} // namespace orvane::vistrel
