#include "mapview/ViewUsers.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace orvane::mapview {
namespace {

vistrel::VistrelUser User(std::int32_t first, std::int32_t second, std::string name, double lat)
{
    vistrel::VistrelUser user;
    user.FirstId = first;
    user.SecondId = second;
    user.Name = std::move(name);
    user.Lat = lat;
    return user;
}

TEST(ViewUsersTest, SameIdentifiersReplaceOthersAppend)
{
    ViewUsers users;
    users.UpdateUser(User(1, 1, "Anna", 55.0));
    users.UpdateUser(User(2, 1, "Boris", 56.0));
    // The same pair again: every field replaced, the place kept.
    users.UpdateUser(User(1, 1, "Anna K.", 55.5));
    // The same name with other identifiers is another user.
    users.UpdateUser(User(1, 2, "Anna K.", 57.0));
    ASSERT_EQ(users.UserCount(), 3u);
    EXPECT_EQ(users.UserAt(0).Name, "Anna K.");
    EXPECT_EQ(users.UserAt(0).Lat, 55.5);
    EXPECT_EQ(users.UserAt(1).Name, "Boris");
    EXPECT_EQ(users.UserAt(2).Lat, 57.0);
    EXPECT_THROW(users.UserAt(3), std::out_of_range);
}

TEST(ViewUsersTest, PollFoldsInOrderAndTheListBoxGetsOnlyNewNames)
{
    ViewUsers users;
    const std::vector<vistrel::VistrelUser> first = {User(1, 1, "Anna", 55), User(2, 2, "Boris", 56)};
    users.UpdateUsers(first);
    EXPECT_EQ(users.NamesAfter(0), (std::vector<std::string>{"Anna", "Boris"}));

    // Anna renamed at the service, Vera new: only Vera is appended.
    const std::vector<vistrel::VistrelUser> second = {User(1, 1, "Anna K.", 55), User(3, 3, "Vera", 57)};
    users.UpdateUsers(second);
    EXPECT_EQ(users.NamesAfter(2), (std::vector<std::string>{"Vera"}));
    EXPECT_TRUE(users.NamesAfter(3).empty());
    EXPECT_TRUE(users.NamesAfter(10).empty());
    EXPECT_EQ(users.Users().size(), 3u);
}

} // namespace
} // namespace orvane::mapview
