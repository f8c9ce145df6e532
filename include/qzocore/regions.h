/// Regions of interest: lists of contours that callers build, edit, measure, transform and turn into masks.
///
/// A region owns its contours and each contour owns its values; all of them come from `AllocateMemory`.
/// Other modules read the fields of both records directly. Values are i32: points are x, y pairs; angles
/// are thousandths of a degree, counterclockwise on the screen (y grows downwards), 0 along +x; the right
/// and bottom edges of rectangles and ovals lie just outside them.
///
/// Nothing here locks: a region must not be changed by one thread while another uses it.
#pragma once

#include "qzocore/arrays.h"
#include "qzocore/base.h"

QZ_BEGIN_C

/// Whether a contour's area belongs to the region or is cut out of it.
typedef enum ContourType QZ_BASE_UINT32 {
  QZ_CONTOUR_INCLUDED = 0,
  QZ_CONTOUR_EXCLUDED = 1,  ///< Painted with 0 in masks.
} ContourType;

/// The shape of a contour, with the values it holds.
typedef enum ROIType QZ_BASE_UINT32 {
  QZ_ROI_POINT = 1,              ///< x, y
  QZ_ROI_LINE = 2,               ///< x1, y1, x2, y2
  QZ_ROI_RECTANGLE = 3,          ///< left, top, right, bottom
  QZ_ROI_OVAL = 4,               ///< its bounding rectangle
  QZ_ROI_POLYGON = 5,            ///< points; closed, the first repeated at the end
  QZ_ROI_CLOSED_FREEHAND = 6,    ///< as a polygon
  QZ_ROI_ANNULUS = 7,            ///< centre x, centre y, inner radius, outer radius, start angle, end angle
  QZ_ROI_BROKEN_LINE = 10,       ///< points; open
  QZ_ROI_FREEHAND_LINE = 11,     ///< as a broken line
  QZ_ROI_ROTATED_RECTANGLE = 12  ///< left, top, right, bottom of the unrotated rectangle, angle
} ROIType;

/// The colour of new contours: pure green, in the layout of an RGB32 pixel.
#define QZ_DEFAULT_CONTOUR_COLOR 0x0000FF00u

typedef struct ROIContour ROIContour;

struct ROIContour {
  ContourType contourType;
  ROIType shapeType;
  uint32_t valueCount;  ///< Values, not points.
  uint32_t capacity;    ///< Values allocated; kept for growable contours.
  uint32_t growthStep;  ///< Values added when a growable contour is full; 0 if it is not growable.
  int32_t* values;
  ROIContour* next;
  uint32_t color;
  int32_t id;  ///< -1 for a contour that no region owns.
};

typedef struct ROI {
  int32_t left;  ///< The bounding rectangle of all contours; (0, 0, 0, 0) without contours.
  int32_t top;
  int32_t right;
  int32_t bottom;
  uint32_t contourCount;
  ROIContour* firstContour;
  ROIContour* lastContour;
  uint32_t color;  ///< Given to every contour that `AddROIContour` adds.
  int32_t nextContourId;
} ROI;

/// The shape records of the C environment. Angles are degrees.
typedef struct TXRRect {
  int32_t top;
  int32_t left;
  int32_t height;
  int32_t width;
} TXRRect;

typedef struct PXRotatedRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
  double angle;
} PXRotatedRect;

typedef struct TXRRotatedRect {
  int32_t top;
  int32_t left;
  int32_t height;
  int32_t width;
  double angle;
} TXRRotatedRect;

typedef struct TXRAnnulus {
  int32_t centerX;
  int32_t centerY;
  int32_t innerRadius;
  int32_t outerRadius;
  double startAngle;
  double endAngle;
} TXRAnnulus;

typedef struct QzPointF64 {
  double x;
  double y;
} QzPointF64;

/// A rotated rectangle with its angle in radians.
typedef struct RotatedRectGeometry {
  double left;
  double top;
  double right;
  double bottom;
  double angle;
} RotatedRectGeometry;

/// The corners of a rotated rectangle: top-left, top-right, bottom-left and bottom-right of the unrotated
/// rectangle, then their bounding box, the centre, the angle in radians and its cosine and sine.
typedef struct RotatedRectCorners {
  QzPointF64 corner[4];
  double minX;
  double minY;
  double maxX;
  double maxY;
  double centerX;
  double centerY;
  double angle;
  double cosine;
  double sine;
} RotatedRectCorners;

/// An annulus with its angles in radians. The end angle comes first.
typedef struct AnnulusGeometry {
  int32_t centerX;
  int32_t centerY;
  int32_t innerRadius;
  int32_t outerRadius;
  double endAngle;
  double startAngle;
} AnnulusGeometry;

/// The points of an annulus.
typedef struct AnnulusPoints {
  QzPoint innerEnd;    ///< The inner radius at the end angle.
  QzPoint innerStart;  ///< The inner radius at the start angle.
  QzPoint outerEnd;
  QzPoint outerStart;
  QzPoint innerBoxTopLeft;  ///< (cx - inner, cy - inner)
  QzPoint innerBoxBottomRight;
  QzPoint outerBoxTopLeft;
  QzPoint outerBoxBottomRight;
  QzPoint middle;  ///< A point in the middle of the arc, between the radii.
} AnnulusPoints;

static_assert(sizeof(ROIContour) == 48 && offsetof(ROIContour, values) == 24 &&
                  offsetof(ROIContour, id) == 44,
              "shared layout");
static_assert(sizeof(ROI) == 48 && offsetof(ROI, firstContour) == 24 && offsetof(ROI, nextContourId) == 44,
              "shared layout");
static_assert(sizeof(TXRRect) == 16 && sizeof(PXRotatedRect) == 24 && sizeof(TXRRotatedRect) == 24 &&
                  sizeof(TXRAnnulus) == 32,
              "shared layout");
static_assert(sizeof(RotatedRectGeometry) == 40 && sizeof(RotatedRectCorners) == 136 &&
                  sizeof(AnnulusGeometry) == 32 && sizeof(AnnulusPoints) == 72,
              "shared layout");

// Regions

/// A new, empty region with the default colour, whose first contour will get id 1. Null without memory.
QZ_API ROI* CreateROI(void);

/// Frees the region and its contours. Null is ignored.
QZ_API void DestroyROI(ROI* roi);

/// Frees every contour and makes the rectangle (0, 0, 0, 0). The colour and the next id stay.
QZ_API void DestroyROIContours(ROI* roi);

/// Appends a copy of each contour of `source`, with its id, to `destination`, whose own contours are
/// destroyed first unless `append` is non-zero. The destination takes the source's rectangle if its own is
/// (0, 0, 0, 0), else the union of both, and the source's colour and next id. Copying a region into itself
/// without `append` does nothing; with it, the contours present at the start are duplicated once.
/// Without memory, the destination loses all its contours and the result is QZ_ERROR_MEMORY.
QZ_API int32_t CopyROI(const ROI* source, ROI* destination, int32_t append);

/// QZ_DEFAULT_CONTOUR_COLOR.
QZ_API uint32_t GetInitialDefaultContourColor(void);

/// Gives the region and every contour in it the colour `*color`.
QZ_API int32_t SetROIColor(ROI* roi, const uint32_t* color);

/// Stores the rectangle as given, whether or not it holds the contours.
QZ_API void SetROIBoundingRect(ROI* roi, int32_t left, int32_t top, int32_t right, int32_t bottom);

/// Makes the rectangle the union of the extents of the contours that have values.
QZ_API void UpdateROIBoundingRect(ROI* roi);

QZ_API uint32_t GetROIContourCount(const ROI* roi);

/// The contour at `index` in list order, or null.
QZ_API ROIContour* GetROIContour(const ROI* roi, uint32_t index);

/// Stores the first contour with `id`; none is QZ_ERROR_CONTOUR_NOT_FOUND.
QZ_API int32_t FindContour(const ROI* roi, int32_t id, ROIContour** contour);

/// 1 if every contour encloses an area (also for a region without contours), else 0.
QZ_API int32_t ROIIsClosed(const ROI* roi);

/// Appends `contour`, which the region then owns. Its id and the rectangle are left alone.
QZ_API void AddContourToROIContourList(ROI* roi, ROIContour* contour);

/// Appends a contour with the region's colour, the next id and `valueCount` values that are not
/// initialised. The rectangle is left alone. Null without memory.
QZ_API ROIContour* AddROIContour(ROI* roi, ContourType contourType, ROIType shapeType, uint32_t valueCount);

/// As `AddROIContour`, for a contour without values that grows by max(`reserve`, 2) values at a time.
QZ_API ROIContour* AddGrowableROIContour(ROI* roi, ContourType contourType, ROIType shapeType,
                                         uint32_t reserve);

/// Appends a point to a growable contour; another contour is QZ_ERROR_INVALID_ROI. The region's rectangle
/// is left alone.
QZ_API int32_t AddROIContourCoordinate(ROIContour* contour, int32_t x, int32_t y);

/// Unlinks `contour` and hands it to the caller, with id -1, and updates the rectangle. Null if it is not
/// in the region.
QZ_API ROIContour* RemoveROIContour(ROI* roi, ROIContour* contour);

// Contours that no region owns; free them with `DestroyROIContour`.

QZ_API ROIContour* CreateEmptyROIContour(void);

/// A contour with `valueCount` values, zeros if `clear` is non-zero. Null without memory.
QZ_API ROIContour* CreateROIContour(ROIType shapeType, int32_t valueCount, int32_t clear);

/// A copy that is not growable.
QZ_API ROIContour* CopyROIContour(const ROIContour* contour);

/// Null is ignored.
QZ_API void DestroyROIContour(ROIContour* contour);

// Accessors. The contour must not be null.

QZ_API ContourType GetROIContourType(const ROIContour* contour);
QZ_API ROIType GetROIType(const ROIContour* contour);
/// The number of points: values / 2.
QZ_API uint32_t GetROIContourCoordinateCount(const ROIContour* contour);
/// The number of values.
QZ_API uint32_t GetROIContourPointCount(const ROIContour* contour);
QZ_API int32_t* GetROIContourPointData(ROIContour* contour);
QZ_API int32_t* GetROIContourCoordinateData(ROIContour* contour);
QZ_API const int32_t* GetConstROIContourPointData(const ROIContour* contour);
QZ_API const int32_t* GetConstROIContourCoordinateData(const ROIContour* contour);

/// QZ_ERROR_INVALID_ROI unless the shape is known and has the values it needs (an even, non-zero count for
/// polygons and polylines). With `checkOrder`, rectangles, ovals and rotated rectangles also need
/// left <= right and top <= bottom.
QZ_API int32_t ValidateROIContour(const ROIContour* contour, int32_t checkOrder);

// Producers. Each appends an included contour, updates the rectangle and stores the contour in `added`
// when that is not null. Angles in degrees are rounded to thousandths, halves away from zero.

QZ_API int32_t AddPointContour(ROI* roi, QzPoint point, ROIContour** added);
QZ_API int32_t AddLineContour(ROI* roi, QzPoint start, QzPoint end, ROIContour** added);
QZ_API int32_t AddRectContour(ROI* roi, const TXRRect* rect, ROIContour** added);
QZ_API int32_t AddOvalContour(ROI* roi, const TXRRect* rect, ROIContour** added);
/// A closed freehand contour of the QzPoints of `points`, the first repeated at the end. No points is
/// QZ_ERROR_INVALID_ROI.
QZ_API int32_t AddClosedContour(ROI* roi, const Array1D_struct* points, ROIContour** added);
/// A broken line of the QzPoints of `points`.
QZ_API int32_t AddOpenContour(ROI* roi, const Array1D_struct* points, ROIContour** added);
/// Negative radii are stored as 0.
QZ_API int32_t AddAnnulusContour(ROI* roi, const TXRAnnulus* annulus, ROIContour** added);
QZ_API int32_t AddPXRotatedRectContour(ROI* roi, const PXRotatedRect* rect, ROIContour** added);
/// Right = left + width, bottom = top + height.
QZ_API int32_t AddExclusiveTXRRotatedRectContour(ROI* roi, const TXRRotatedRect* rect, ROIContour** added);
/// Right = left + width - 1, bottom = top + height - 1.
QZ_API int32_t AddInclusiveTXRRotatedRectContour(ROI* roi, const TXRRotatedRect* rect, ROIContour** added);
/// A copy of `source`, its contour type and colour included, with a new id.
QZ_API int32_t CopyContour(ROI* roi, const ROIContour* source, ROIContour** added);

// Geometry

/// The angle in [0, 360000).
QZ_API int32_t NormalizeAngleDegree(int32_t angle);

/// 1 if `angle` lies in the range that runs upward from `b` to `a`, wrapping through the full turn when b is
/// not below a (so equal bounds hold every angle); else 0. Any unit, the same for all three.
QZ_API int32_t IsAngleInRange(double angle, double a, double b);

/// The direction of `angle` (radians) after the plane is stretched by the two scales.
QZ_API double ScaleAngle(double angle, double xScale, double yScale);

/// Fills `geometry` from the five `values` of a rotated rectangle (the record stays as it is if `values`
/// is null), then `corners` from `geometry`. Either output may be null.
QZ_API void ConvertToROIRotatedRectangle(const int32_t* values, RotatedRectGeometry* geometry,
                                         RotatedRectCorners* corners);

/// The corners of the rotated rectangle whose right and bottom belong to it; null values count as zeros.
QZ_API void ComputeInclusiveRotatedRectangle(const int32_t* values, RotatedRectCorners* corners);

/// Makes a contour (normally a rectangle) a rotated rectangle of angle 0.
QZ_API int32_t ConvertToRotatedRectContour(ROIContour* contour);

/// The exclusive form: a rectangle of `AddExclusiveTXRRotatedRectContour` comes back as it was given.
QZ_API int32_t ConvertContourToRotatedRect(const ROIContour* contour, TXRRotatedRect* rect);
QZ_API int32_t ConvertContourToAnnulus(const ROIContour* contour, TXRAnnulus* annulus);

/// Fills `geometry` from the six `values` of an annulus (the record stays as it is if `values` is null),
/// then `points` from `geometry`, scaled except for the middle point. Either output may be null.
QZ_API void ConvertToROIAnnulusAndScaleExtra(const int32_t* values, AnnulusGeometry* geometry,
                                             AnnulusPoints* points, double xScale, double yScale);
QZ_API void ConvertToROIAnnulus(const int32_t* values, AnnulusGeometry* geometry, AnnulusPoints* points);

/// Unites the contour's extents into `rect`, which is first emptied if `initialise` is non-zero. A contour
/// without values adds nothing.
QZ_API void CalcROIContourExtents(const ROIContour* contour, QzRect* rect, int32_t initialise);

/// Moves the contour's points; the owning region's rectangle is left alone.
QZ_API int32_t MoveROIContour(ROIContour* contour, int32_t dx, int32_t dy);

/// Copies `source` into `destination` and scales every contour by `factor`, rounding; 0.0 leaves them as
/// they are. Point contours are QZ_ERROR_INVALID_ROI. `source` may be `destination`.
QZ_API int32_t ScaleROI(ROI* destination, const ROI* source, double factor);

/// Moves a contour given in a source frame (origin, angle in degrees, axis orientation) to the same place
/// in a destination frame. Rotated ovals become polygons and back; with `toPolygons`, rotated rectangles
/// and rectangles become polygons too.
QZ_API int32_t TransformROIContour(ROIContour* contour, const float sourceOrigin[2], float sourceAngle,
                                   int32_t sourceAxisOrientation, const float destinationOrigin[2],
                                   float destinationAngle, int32_t destinationAxisOrientation,
                                   int32_t toPolygons);

/// Makes rectangles, ovals and rotated rectangles closed polygons; other shapes stay. An oval less than two
/// pixels wide or high is QZ_ERROR_INVALID_ROI.
QZ_API int32_t ConvertToPolygonContour(ROIContour* contour);

// Oval outlines. The outline passes through all four edges of {left, top, right, bottom}.

/// Stores the QzPoints of the outline, clockwise on the screen from (centre, top). An empty rectangle is
/// QZ_ERROR_INVALID_ROI.
QZ_API int32_t GetOvalCoordinates(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                  Array1D_struct* points);

/// The same outline as pairs of floats, unrounded.
QZ_API int32_t GetOvalCoordinatesFloat(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                       Array1D_struct* points);

/// The QzPoints of the outline from `startAngle` counterclockwise to `endAngle` (thousandths of a degree):
/// the start pixel, every outline point in between, the end pixel. An extent of at most 180 degrees whose
/// end pixels have the same direction gives only those two; exactly 0 to 360000 gives one point.
QZ_API int32_t GetOvalArcCoordinates(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                     double startAngle, double endAngle, Array1D_struct* points);

/// The QzPoints of a circle about (0, 0), from (radius, 0) counterclockwise on the screen, each integer
/// point once. A radius below 2 gives (0, 0) alone.
QZ_API int32_t GetBresenhamCircle(int32_t radius, Array1D_struct* points);

// Masks

/// Paints `roi` into the U8 `mask`: `inside` where a contour covers it, `outside` elsewhere, 0 under
/// excluded contours. With `width` or `height` -1 the mask is the region's rectangle and its offsets are
/// that rectangle's corner; otherwise it is `width` x `height` at offset (0, 0), and `*extendsBeyond` (if
/// given) says whether the region reaches outside it. Only pixels inside the mask are written. A region of
/// one rectangle or rotated rectangle paints the border too. On failure after the resize the mask is
/// cleared.
QZ_API int32_t ROIToMaskImpl2(Image* mask, int32_t width, int32_t height, const ROI* roi, uint8_t inside,
                              uint8_t outside, uint32_t* extendsBeyond);

/// `ROIToMaskImpl2` with outside 0.
QZ_API int32_t ROIToMaskImpl(Image* mask, int32_t width, int32_t height, const ROI* roi, uint8_t inside,
                             uint32_t* extendsBeyond);

/// Paints one rectangle or rotated rectangle into the whole mask, border included; another shape is
/// QZ_ERROR_ROI_NOT_SINGLE_RECTANGLE.
QZ_API int32_t DrawSpecialCaseROIContour(Image* mask, const ROIContour* contour, uint8_t inside,
                                         uint8_t outside);

QZ_END_C
