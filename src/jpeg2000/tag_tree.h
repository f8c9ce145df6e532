// The tag trees of packet headers (T.800 B.10.2): a quad-tree over a grid of values in which every node
// holds the smallest value below it.
#pragma once

#include <cstdint>
#include <utility>

#include "core/memory.h"

namespace qz::jp2 {

class TagTree {
 public:
  static constexpr uint32_t kUnknown = 0x7FFFFFFF;

  TagTree() = default;
  TagTree(uint32_t width, uint32_t height);

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  uint32_t nodeCount() const { return static_cast<uint32_t>(nodes_.size()); }

  // Every value unknown, every lower bound 0.
  void Reset();
  // Lowers the leaf and every node above it that holds more.
  void SetLeaf(uint32_t leaf, uint32_t value);

  // Writes what a decoder needs to tell whether the leaf is below `threshold`; returns whether it is.
  template <class BitSink>
  bool Encode(uint32_t leaf, uint32_t threshold, BitSink& sink);

  // Reads bits until it knows whether the leaf is below `threshold`; returns whether it is.
  template <class BitSource>
  bool Decode(uint32_t leaf, uint32_t threshold, BitSource& source);

  uint32_t value(uint32_t leaf) const { return nodes_[leaf].value; }

 private:
  struct Node {
    uint32_t parent;  // kNoParent at the root
    uint32_t value;
    uint32_t low;
    uint32_t known;
  };
  static constexpr uint32_t kNoParent = 0xFFFFFFFF;
  static constexpr int kMaxDepth = 64;

  // The nodes from the root down to `leaf`; returns their count.
  int PathTo(uint32_t leaf, uint32_t (&path)[kMaxDepth]) const;

  uint32_t width_ = 0;
  uint32_t height_ = 0;
  Vector<Node> nodes_;
};

template <class BitSink>
bool TagTree::Encode(uint32_t leaf, uint32_t threshold, BitSink& sink) {
  uint32_t path[kMaxDepth];
  const int depth = PathTo(leaf, path);
  uint32_t low = 0;
  for (int k = 0; k < depth; ++k) {
    Node& node = nodes_[path[k]];
    if (node.low < low) {
      node.low = low;
    } else {
      low = node.low;
    }
    while (low < threshold) {
      if (low >= node.value) {
        if (!node.known) {
          sink.WriteBit(1);
          node.known = 1;
        }
        break;
      }
      sink.WriteBit(0);
      ++low;
    }
    node.low = low;
  }
  return nodes_[leaf].value < threshold;
}

template <class BitSource>
bool TagTree::Decode(uint32_t leaf, uint32_t threshold, BitSource& source) {
  uint32_t path[kMaxDepth];
  const int depth = PathTo(leaf, path);
  uint32_t low = 0;
  for (int k = 0; k < depth; ++k) {
    Node& node = nodes_[path[k]];
    if (low > node.low) {
      node.low = low;
    } else {
      low = node.low;
    }
    while (low < threshold && low < node.value) {
      if (source.ReadBit()) {
        node.value = low;
      } else {
        ++low;
      }
    }
    node.low = low;
  }
  return nodes_[leaf].value < threshold;
}

}  // namespace qz::jp2
