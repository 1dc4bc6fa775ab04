#pragma once
// Registers every game component and record with the type registry, by the game's names.
namespace engine {
class TypeRegistry;
}

void registerGameTypes(engine::TypeRegistry& registry);
