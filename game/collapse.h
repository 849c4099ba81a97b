// Terrain collapse: loose dirt in the columns around each impact falls onto
// the ground below it, on terrainMask and terrainLayer.
#pragma once

// Drops the floating blocks around shots 1 to shotCount; leaves screenImage
// as the destination and, when a row was scanned, terrainMask as the source.
void CollapseTerrain();
