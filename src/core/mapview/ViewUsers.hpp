#pragma once

// The position-service users the map view draws. The view keeps one list
// for the whole run: the client folds each poll's users into it, the view
// draws them in list order (BuildUserMarkers), and the Vistrel tab's list
// box shows entry i for user i. A user is known by its two identifiers;
// the list keeps insertion order and never shrinks (users stay, with their
// last values, across disconnects).

#include "vistrel/VistrelUsers.hpp"

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace orvane::mapview {

class ViewUsers {
public:
    /// Replaces every field of the user with the same two identifiers, or
    /// appends the user.
    void UpdateUser(const vistrel::VistrelUser& user);
    /// UpdateUser for each reported user in order (one poll).
    void UpdateUsers(std::span<const vistrel::VistrelUser> reported);

    std::size_t UserCount() const { return m_users.Size(); }
    /// User `index`; std::out_of_range from UserCount() on.
    const vistrel::VistrelUser& UserAt(std::size_t index) const { return m_users.At(index); }
    std::span<const vistrel::VistrelUser> Users() const { return m_users.Users(); }

    /// Names to append to a list box that shows the first `listed` users:
    /// those of the users from index `listed` on, in list order. Names of
    /// users already listed are not repeated, even when they changed.
    std::vector<std::string> NamesAfter(std::size_t listed) const;

private:
    vistrel::VistrelUserList m_users;
};

} // namespace orvane::mapview
