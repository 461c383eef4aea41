#include "mapview/ViewUsers.hpp"

namespace orvane::mapview {

void ViewUsers::UpdateUser(const vistrel::VistrelUser& user)
{
    vistrel::MergeVistrelUsers(m_users, std::span<const vistrel::VistrelUser>(&user, 1));
}

void ViewUsers::UpdateUsers(std::span<const vistrel::VistrelUser> reported)
{
    vistrel::MergeVistrelUsers(m_users, reported);
}

const vistrel::VistrelUser& ViewUsers::UserAt(std::size_t index) const
{
    return m_users.at(index);
}

std::vector<std::string> ViewUsers::NamesAfter(std::size_t listed) const
{
    std::vector<std::string> names;
    for (std::size_t i = listed; i < m_users.size(); ++i) names.push_back(m_users[i].Name);
    return names;
}

} // namespace orvane::mapview
