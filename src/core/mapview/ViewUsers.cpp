/*
 * Both update paths go through the list's Merge, and NamesAfter reads the users in list order.
 */
#include "mapview/ViewUsers.hpp"

namespace orvane::mapview {

void ViewUsers::UpdateUser(const vistrel::VistrelUser& user)
{
    m_users.Merge(std::span<const vistrel::VistrelUser>(&user, 1));
}

void ViewUsers::UpdateUsers(std::span<const vistrel::VistrelUser> reported)
{
    m_users.Merge(reported);
}

std::vector<std::string> ViewUsers::NamesAfter(std::size_t listed) const
{
    std::vector<std::string> names;
    const std::span<const vistrel::VistrelUser> users = m_users.Users();
    // A `listed` at or beyond the user count gives no names.
    for (std::size_t i = listed; i < users.size(); ++i) names.push_back(users[i].Name);
    return names;
}

} // namespace orvane::mapview
