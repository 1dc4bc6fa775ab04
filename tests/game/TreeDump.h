#pragma once
// Checks on the program's tree dump (--dump-tree): what a finger can hit, and how the game
// screen's animal, pail and scenery sit on the screen. Each failure is one line that names
// the screen, the node and what is wrong with it.
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace treedump {

using Json = nlohmann::json;

/// What each registered component type does with pointer events, found by making one.
struct TypeRoles {
  std::set<std::string> receivers, graphics;
  TypeRoles();
};

/// The dump's test network's banner.
inline constexpr const char* kBanner = "TestAds/banner";

/// Every touch target: at least 48 dp on each side (1 dp = the short side / 360), no two teats'
/// touch areas overlapping, and clear of the shown banner unless drawn over it: a button wholly,
/// anything else with 48 dp of it above the banner (the animal's legs may stand behind it).
///
/// A touch target is what a finger can hit: the nodes with a ray-taking picture whose events
/// reach a receiver (a component taking presses, clicks or drags, on the node or an ancestor),
/// hidden ones included (dialogs, the share menu), measured as the box around all of them that
/// reach the same receiver and clipped to the screen.
std::vector<std::string> touchTargetFailures(const Json& dump, const TypeRoles& roles, const std::string& where);

/// The game screen (a dump with a `Manager`; none for other scenes): the animal's body and head
/// on the game's part of the screen and below the top bar's plaques (the legs may go a little
/// behind the bottom edge), and every teat's drip point over the pail's mouth with room for the
/// whole drop.
std::vector<std::string> stageFailures(const Json& dump, const std::string& where);

/// The scenery of every scene (its shown "bg/" pictures at least half as wide as their canvas):
/// from edge to edge of the canvas, down to its bottom.
std::vector<std::string> sceneryFailures(const Json& dump, const std::string& where);

}  // namespace treedump
