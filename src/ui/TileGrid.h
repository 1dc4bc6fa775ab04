#pragma once
// Lays its shown children out as equal square tiles in the number of columns that makes them
// largest within its own rect: a row on a wide screen, a column on a tall narrow one, two and
// one on a squarer one. Rows are centred, the last one too, and the block in the rect.
#include "engine/Component.h"
#include "engine/Reflect.h"

class TileGrid : public engine::Component {
 public:
  float spacing = 60;     ///< between neighbouring tiles, in the rect's units
  float maxTileSize = 0;  ///< a tile's largest side; 0 for no limit

  /// Lays the tiles out now; also when the node wakes and every frame, so that it follows a
  /// turned or resized screen.
  void fit();
  /// The columns of the last layout (0 before there was one).
  int columns() const { return columns_; }
  float tileSize() const { return tile_; }

  void Awake() override { fit(); }
  void Update() override { fit(); }
  static void reflect(engine::TypeBuilder<TileGrid>& t);

 private:
  int columns_ = 0;
  float tile_ = 0;
};
