/*
 * Tests ChosenLayers by running scripts of adds, removes and clears, then checking the members'
 * order, their count and that the first member is primary. Each table row names its case. Ids
 * carry a letter in their last byte, so Letters turns the members back into a string that can be
 * compared with the row. A separate test checks that Assign replaces the members and checks the
 * printed form.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "shell/canvas/ChosenLayers.h"

namespace ormolite::shell {
namespace {

// Ids named by letters, so a table can spell scripts and results.
Guid Id(char letter) {
    // All other bytes stay zero, so two ids are equal only when their letters are.
    std::array<uint8_t, 16> bytes{};
    bytes[15] = static_cast<uint8_t>(letter);
    return Guid(bytes);
}

std::string Letters(const ChosenLayers& chosen) {
    std::string letters;
    // Reads back byte 15, the inverse of Id, giving one letter per member in Members' order.
    for (const Guid& id : chosen.Members()) letters += static_cast<char>(id.Bytes()[15]);
    return letters;
}

// A script is a list of steps: "+X" adds, "-X" removes, "0" clears.
struct ChosenCase {
    const char* Name;
    std::vector<std::string> Script;
    std::string Members;
};

class ChosenLayersTable : public ::testing::TestWithParam<ChosenCase> {};

TEST_P(ChosenLayersTable, KeepsOrderAndRefillsFreedPlaces) {
    ChosenLayers chosen;
    for (const std::string& step : GetParam().Script) {
        // Any step that is not "0" and does not start with '+' counts as a remove. For example, +A
        // +B +C -A +D gives "DBC": removing A frees the first place, and D fills it and becomes
        // primary.
        if (step == "0")
            chosen.Clear();
        else if (step[0] == '+')
            chosen.Add(Id(step[1]));
        else
            chosen.Remove(Id(step[1]));
    }
    EXPECT_EQ(Letters(chosen), GetParam().Members);
    EXPECT_EQ(chosen.Count(), GetParam().Members.size());
    if (GetParam().Members.empty())
        EXPECT_FALSE(chosen.Primary());
    else
        EXPECT_EQ(chosen.Primary(), Id(GetParam().Members[0]));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChosenLayersTable,
    ::testing::Values(ChosenCase{"AddedInOrder", {"+A", "+B", "+C"}, "ABC"},
                      ChosenCase{"AddingAMemberAgainKeepsItsPlace", {"+A", "+B", "+A"}, "AB"},
                      ChosenCase{"FreedFirstPlaceMakesTheNewIdPrimary", {"+A", "+B", "+C", "-A", "+D"}, "DBC"},
                      ChosenCase{"PlaceFreedLastIsFilledFirst", {"+A", "+B", "+C", "-A", "-C", "+D", "+E"}, "EBD"},
                      ChosenCase{"WithoutFreedPlacesNewIdsGoToTheEnd", {"+A", "+B", "-A", "+C", "+D"}, "CBD"},
                      ChosenCase{"RemovingAStrangerFreesNothing", {"+A", "-Z", "+B"}, "AB"},
                      ChosenCase{"ClearingForgetsFreedPlaces", {"+A", "+B", "-A", "0", "+C", "+D"}, "CD"},
                      ChosenCase{"ReAddingARemovedIdTakesItsOldPlace", {"+A", "+B", "-A", "+A"}, "AB"},
                      ChosenCase{"EmptyAfterRemovingAll", {"+A", "-A"}, ""}),
    [](const ::testing::TestParamInfo<ChosenCase>& info) { return info.param.Name; });

TEST(ChosenLayersTest, AssignReplacesEverythingAndPrints) {
    ChosenLayers chosen;
    chosen.Add(Id('A'));
    // Leaves a freed place behind, so the expected "CB" shows that Assign keeps the given order
    // regardless of it.
    chosen.Remove(Id('A'));
    const std::vector<Guid> ids{Id('C'), Id('B')};
    chosen.Assign(ids);
    EXPECT_EQ(Letters(chosen), "CB");
    EXPECT_EQ(chosen.ToString(), "{" + Id('C').ToString() + ", " + Id('B').ToString() + "}");
    EXPECT_EQ(ChosenLayers().ToString(), "{}");
}

}  // namespace
}  // namespace ormolite::shell
