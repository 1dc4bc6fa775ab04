#pragma once
// A terrain's texture-weight map (alpha map): a square grid of cells, each holding one weight
// from 0 to 1 per texture layer. Only the general helpers use it.
#include <vector>

struct TerrainData {
  int alphamapResolution = 0;  ///< cells across and down
  int alphamapLayers = 0;      ///< weights per cell
  /// Row by row, cell by cell, layer by layer: resolution * resolution * layers weights.
  std::vector<float> alphamaps;

  bool isWellFormed() const {
    return alphamapResolution >= 0 && alphamapLayers >= 0 &&
           alphamaps.size() == static_cast<std::size_t>(alphamapResolution) * alphamapResolution * alphamapLayers;
  }
};
