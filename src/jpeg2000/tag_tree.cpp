/*
 * Builds and updates the tag trees as one flat array: the leaves row by row, then each coarser
 * level, the root last. Parent indices link the levels, and no node holds more than its children,
 * which SetLeaf relies on to stop early.
 */
#include "jpeg2000/tag_tree.h"

namespace qz::jp2 {

TagTree::TagTree(uint32_t width, uint32_t height) : width_(width), height_(height) {
  // Levels are added while a level has more than one node.
  uint64_t total = 0;
  // A 5 x 3 grid takes 15 + 6 + 2 + 1 = 24 nodes, and leaf (4, 2) has node 15 + 1 * 3 + 2 = 20 as
  // parent. An empty grid gets no nodes.
  for (uint64_t w = width, h = height;; w = (w + 1) / 2, h = (h + 1) / 2) {
    total += w * h;
    if (w * h <= 1) break;
  }
  nodes_.resize(total);
  uint32_t levelStart = 0;
  for (uint32_t w = width, h = height; w * h > 1;) {
    const uint32_t parentWidth = (w + 1) / 2;
    const uint32_t parentStart = levelStart + w * h;
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        nodes_[levelStart + y * w + x].parent = parentStart + (y / 2) * parentWidth + x / 2;
      }
    }
    levelStart = parentStart;
    w = parentWidth;
    h = (h + 1) / 2;
  }
  if (!nodes_.empty()) nodes_.back().parent = kNoParent;
  Reset();
}

void TagTree::Reset() {
  for (Node& node : nodes_) {
    node.value = kUnknown;
    node.low = 0;
    node.known = 0;
  }
}

// Values only go down; raising one takes a Reset.
void TagTree::SetLeaf(uint32_t leaf, uint32_t value) {
  for (uint32_t n = leaf; n != kNoParent && nodes_[n].value > value; n = nodes_[n].parent) {
    nodes_[n].value = value;
  }
}

int TagTree::PathTo(uint32_t leaf, uint32_t (&path)[kMaxDepth]) const {
  int depth = 0;
  for (uint32_t n = leaf; n != kNoParent; n = nodes_[n].parent) path[depth++] = n;
  // The climb yields leaf to root, but coding passes lower bounds from the root downwards.
  for (int i = 0; i < depth / 2; ++i) std::swap(path[i], path[depth - 1 - i]);
  return depth;
}

}  // namespace qz::jp2
