// Row spans of convex polygons.
#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>
#include <random>

#include "qzocore/edges.hpp"
#include "qzocore/status.h"

namespace {

// Checks how CalculateEdges turns a closed convex polygon into one column span per row. SpansOf
// runs it and copies the outcome into Spans, which gtest can compare and print. Fixed tables cover
// exact results and refusals, and random convex hulls are then compared with OpenCV's fill. Spans
// are half-open: a square with corners at columns 0 and 3 gives {0, 4}.
struct Spans {
  int32_t firstRow;
  std::vector<std::pair<int32_t, int32_t>> spans;
  bool operator==(const Spans&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Spans& s) {
  out << "first " << s.firstRow << ':';
  for (const auto& [l, r] : s.spans) out << " {" << l << ", " << r << '}';
  return out;
}

// Both outputs start with junk, so a call that succeeds without resetting them shows up: the "no
// point" case expects row 0 and no spans, not 99 and {7, 7}.
int32_t SpansOf(PointPairVector polygon, Spans& result) {
  EdgeSpanVector spans = {{7, 7}};
  result.firstRow = 99;
  const int32_t status = CalculateEdges(polygon, spans, &result.firstRow);
  result.spans.clear();
  for (const EdgeSpan& span : spans) result.spans.emplace_back(span.left, span.right);
  return status;
}

// Vertex rows round, so 2.5 to 4 gives rows 3 and 4, while the single point drops its fractions:
// 5.9 gives row 5.
TEST(CalculateEdges, GivesTheSpansOfEachRow) {
  const struct {
    const char* name;
    PointPairVector polygon;
    Spans expected;
  } cases[] = {
      {"square", {{0, 0}, {3, 0}, {3, 2}, {0, 2}, {0, 0}}, {0, {{0, 4}, {0, 4}, {0, 4}}}},
      {"clockwise triangle", {{0, 0}, {4, 0}, {0, 4}, {0, 0}}, {0, {{0, 5}, {0, 4}, {0, 3}, {0, 2}, {0, 1}}}},
      {"anticlockwise triangle",
       {{0, 0}, {0, 4}, {4, 0}, {0, 0}},
       {0, {{0, 5}, {0, 4}, {0, 3}, {0, 2}, {0, 1}}}},
      {"single point", {{2.7, 5.9}}, {5, {{2, 3}}}},
      {"no point", {}, {0, {}}},
      {"one closed vertex", {{3, 3}, {3, 3}}, {0, {}}},
      {"segment", {{1, 1}, {5, 3}, {1, 1}}, {1, {{1, 2}, {2, 4}, {4, 6}}}},
      {"half rows round away from zero",
       {{0, 2.5}, {2, 2.5}, {2, 4}, {0, 4}, {0, 2.5}},
       {3, {{0, 3}, {0, 3}}}},
      {"negative rows", {{0, -2.5}, {2, -2.5}, {2, -2}, {0, -2}, {0, -2.5}}, {-3, {{0, 3}, {0, 3}}}},
  };
  for (const auto& c : cases) {
    Spans spans;
    ASSERT_EQ(SpansOf(c.polygon, spans), 0) << c.name;
    EXPECT_EQ(spans, c.expected) << c.name;
  }
}

// The second dart is the first one started at its reflex vertex (4, 2), so the bad turn sits where
// the outline closes.
TEST(CalculateEdges, RefusesWhatIsNotAConvexPolygonOfIntegers) {
  const struct {
    const char* name;
    PointPairVector polygon;
  } cases[] = {
      {"dart", {{0, 0}, {4, 2}, {8, 0}, {4, 8}, {0, 0}}},
      {"dart from its reflex vertex", {{4, 2}, {8, 0}, {4, 8}, {0, 0}, {4, 2}}},
      {"collinear", {{0, 0}, {1, 1}, {2, 2}, {0, 0}}},
      {"not a number", {{0, 0}, {NAN, 0}, {0, 4}, {0, 0}}},
      {"beyond i32", {{0, 0}, {3e9, 0}, {0, 4}, {0, 0}}},
  };
  for (const auto& c : cases) {
    Spans spans;
    EXPECT_EQ(SpansOf(c.polygon, spans), QZ_ERROR_INVALID_ROI) << c.name;
  }
}

TEST(CalculateEdges, AgreesWithOpenCVWithinAPixel) {
  std::mt19937 random(3);
  for (int round = 0; round < 50; ++round) {
    std::vector<cv::Point> cloud, hull;
    for (int i = 0; i < 3 + round % 10; ++i) {
      cloud.emplace_back(std::uniform_int_distribution<>(2, 60)(random),
                         std::uniform_int_distribution<>(2, 60)(random));
    }
    // The flag alternates the winding, so both directions are exercised.
    cv::convexHull(cloud, hull, round % 2 == 0);
    // Coinciding or collinear points leave a hull without area.
    if (hull.size() < 3) continue;
    PointPairVector polygon;
    for (const cv::Point& p : hull) polygon.push_back({double(p.x), double(p.y)});
    polygon.push_back(polygon.front());
    EdgeSpanVector spans;
    int32_t first = 0;
    ASSERT_EQ(CalculateEdges(polygon, spans, &first), 0) << round;
    cv::Mat reference = cv::Mat::zeros(64, 64, CV_8U);
    cv::fillConvexPoly(reference, hull, 255, cv::LINE_8);
    for (size_t k = 0; k < spans.size(); ++k) {
      const int y = first + static_cast<int>(k);
      // A row missing from the reference keeps 64 and -1, which no span with left <= right can
      // match within one.
      int left = 64, right = -1;
      for (int x = 0; x < 64; ++x) {
        // The + 1 makes right exclusive, like the spans.
        if (reference.at<uint8_t>(y, x)) left = std::min(left, x), right = std::max(right, x + 1);
      }
      EXPECT_LE(std::abs(spans[k].left - left), 1) << round << " row " << y;
      EXPECT_LE(std::abs(spans[k].right - right), 1) << round << " row " << y;
    }
  }
}

}  // namespace
