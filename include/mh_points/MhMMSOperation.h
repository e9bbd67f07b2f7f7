#pragma once

#include <boost/function.hpp>
#include <boost/tuple/tuple.hpp>
#include <boost/tuple/tuple_comparison.hpp>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "foundation/TbmPointCloud.h"
#include "foundation/WMatrix4.h"
#include "mh_export.h"
#include "mh_points/MhMultiPointEx.h"
#include "mh_util/MhRealDef.h"
#include "vector/Vec3.h"

/// One run of a mobile mapping system: the points of a moving scanner with their times, and the correction of its
/// drift.
///
/// The time line is cut into sections, each with a rigid correction about a point of the trajectory; between two
/// sections the correction is blended. A survey is processed in this order:
///
///  1. load each run, with the loading constructor or from its files;
///  2. Group the runs on one time line, and place the sections with ConstructSectionData;
///  3. CalcNormal, GenerateSamplePoints, and PutSampleToGrid to find the samples of different runs that belong
///  together;
///  4. InitializeTarget, then tell where samples and reference points should go: UpdateTarget, AddRefPointTarget;
///  5. CalcTransform, and read the corrected points with GetPoint.
///
/// Points are stored as floats relative to the base vector, and times as floats relative to the base time. A triple
/// whose x is FLT_MAX is a missing point or normal. Accessors do not check their index. One thread at a time.
class MH_API MhMMSOperation {
 public:
  using Triple = MhRealDef<float, 3, 1>;
  using PointFilter = boost::function<bool(const WCoord3&)>;

  /// Sensor positions in order of time: (time relative to the base time, x, y, z).
  using Trajectory = std::vector<boost::tuples::tuple<float, float, float, float>>;

  /// For each cell, its samples as (operation index, sample index).
  using SampleGrid =
      std::map<boost::tuples::tuple<long, long, long>, std::vector<std::pair<unsigned short, unsigned long long>>>;

  /// A missing neighbour, section or reference point.
  static constexpr std::size_t kNoIndex = std::numeric_limits<std::size_t>::max();

  struct Section {
    Vec3 centre{};    ///< The trajectory position at the start of the section.
    WMatrix4 matrix;  ///< The correction, about the centre.
  };

  struct Sample {
    float time;
    Triple point, normal;
    float distance;  ///< From the sensor.
  };

  /// Where a sample should go.
  struct Target {
    std::uint16_t count;  ///< The weight of the sums: 1 without evidence, 0 once CalcTransform has made them means.
    Triple displacement, normal;
  };

  struct RefPoint {
    float time;
    Triple point;
  };

  /// Where a reference point should go.
  struct RefPointTarget {
    std::uint64_t count;
    Triple displacement;
    double tolerance;  ///< How far from its goal the point may end.
    bool priority;
  };

  /// The start of a linear piece of the map from outside time to the run's time line.
  struct TimeConversion {
    double sourceTime;
    float convertedTime;
    double rate;
  };

  // Construction

  MhMMSOperation() = default;

  /// An empty run, to be filled from files. The cloud is not owned.
  explicit MhMMSOperation(const tbx::TbmPointCloud* cloud) : m_cloud(cloud) {}

  /// Loads every `pitch`-th point of a cloud, in order of time. The run is empty for an empty cloud, a pitch below 1,
  /// or fewer times than points.
  /// @param times the absolute time of each point of the cloud.
  /// @param window only points this close in time to the middle one are corrected. Without a window the run holds no
  ///        times until LoadTime.
  /// @param skipPoints, skipIndices the coordinates are not read; with both and no window, nothing but the count is.
  /// @param trim drops points from both ends, a hundred at a time, until `filter` accepts one.
  MhMMSOperation(const tbx::TbmPointCloud* cloud, const std::vector<double>& times, int pitch, double* window,
                 bool skipPoints, bool skipIndices, bool keepOriginalTimes, bool trim, const PointFilter& filter);

  MhMMSOperation(const MhMMSOperation&) = default;
  MhMMSOperation(MhMMSOperation&&) = default;
  MhMMSOperation& operator=(const MhMMSOperation&) = default;
  MhMMSOperation& operator=(MhMMSOperation&&) = default;
  virtual ~MhMMSOperation();

  /// Exchanges everything but the trim flag, the filter and the down-sampling pitch.
  void Swap(MhMMSOperation& other);

  // Each of these releases the memory of one array. The point count, the window and the section length stay.

  void ClearOrigTime();
  void ClearTime();
  void ClearPoint();
  void ClearNormal();
  void ClearPointIndex();
  void ClearForwardAndBackward();
  void ClearDist();
  void ClearSample();
  void ClearTarget();
  void ClearRefPoint();
  void ClearRefPointTarget();
  void ClearSectionData();

  // Accessors. Points and centres are returned in world coordinates.

  const tbx::TbmPointCloud* GetPointCloud() const { return m_cloud; }
  double GetBaseTime() const { return m_baseTime; }
  const WVector3& GetBaseVector() const { return m_baseVector; }

  /// The points inside the time window are those from the begin index up to, not including, the end index.
  std::size_t GetBeginIndex() const { return m_beginIndex; }
  std::size_t GetEndIndex() const { return m_endIndex; }

  /// Makes this run number `index` of a survey of `count`.
  void AssignIndex(std::size_t index, std::size_t count);

  /// Tells the neighbour search that only every `pitch`-th scan line is held; 0 if all are.
  void SetDownSamplingPitch(int pitch) { m_downSamplingPitch = pitch; }

  std::size_t GetSectionNum() const { return m_sections.size(); }
  std::size_t GetSampleNum() const { return m_samples.size(); }
  std::size_t GetRefPointNum() const { return m_refPoints.size(); }

  /// The section of a point (kNoIndex outside the window), a sample or a reference point. An element that has no
  /// section gets an index that is not below the section count.
  std::size_t GetSectionIndex(std::size_t i) const;
  std::size_t GetSectionIndexOfSample(std::size_t i) const;
  std::size_t GetSectionIndexOfRefPoint(std::size_t i) const;

  WCoord3 GetSectionCenter(std::size_t i) const;

  /// The correction of a section, followed by the translation to its centre.
  WMatrix4 GetSectionMatrix(std::size_t i) const;

  /// Replaces the correction of a section, if there is such a section.
  void SetSectionMatrix(std::size_t i, const WMatrix4& matrix);

  WCoord3 GetRefPoint(std::size_t i) const;
  WCoord3 GetPointOfSample(std::size_t i) const;
  Triple GetNormalOfSample(std::size_t i) const { return m_samples[i].normal; }

  // Time line and sections

  /// Puts runs on one time line with one set of sections. A pause inside a run that is longer than `gapThreshold`,
  /// and during which no other run recorded either, is shortened to `gapLength`. Call it once for a survey.
  /// @return false, changing nothing, unless `gapThreshold` exceeds both 0 and `gapLength`, `sectionLength` is
  ///         positive and some run has times.
  static bool Group(std::vector<MhMMSOperation*>& operations, float gapThreshold, float gapLength,
                    double sectionLength);

  /// Sets the base vector to `origin` and centres each section on the first trajectory record after its start.
  /// @param path a text file of lines "time, unused, x, y, z"; lines of any other form are skipped.
  /// @param scale from the file's length unit to the cloud's.
  /// @return false if the file cannot be opened.
  bool ConstructSectionData(const std::string& path, double scale, const double* origin);

  /// Adds one translation to each section, and moves samples and reference points along. Needs a shift per section.
  void Translate(const std::vector<WVector3>& shifts);

  // Corrected values. What lies outside every section is returned uncorrected.

  /// Point `i` in world coordinates. With `transform` but without `blend`, only its section's translation is applied.
  WCoord3 GetPoint(std::size_t i, bool blend, bool transform) const;
  Triple GetNormal(std::size_t i, bool transform) const;

  /// Corrects a point recorded at a relative time. Argument and result are relative to the base vector.
  WCoord3 GetTransformedPoint(float time, const Triple& point) const;

  /// Corrects the vehicle's attitude (degrees about x, then y, then z) at an outside time; `position` receives the
  /// shift of its position.
  void GetTransformedTrajectoryPoint(double time, double rx, double ry, double rz, WVector3& position, double& outRx,
                                     double& outRy, double& outRz) const;

  // Normals and planes. Both need the times and the points; `period` is the time of one scan line.

  /// Estimates normals from the points within `radius` on the nearest scan lines; points on edges, poles and foliage
  /// get none. With a trajectory the normals face the sensor, and the sensor distances are recorded. Without one they
  /// all lie on the same side of the scanned surface, but that need not be the sensor's.
  void CalcNormal(float radius, double period, const Trajectory* trajectory);

  /// Recomputes the normals, grows planar patches along the scan lines and appends them to `planes`, with about 5000
  /// sample points between them. Their related points are filled if the run holds its point indices.
  /// @param heightTolerance how far a point may lie from its plane.
  /// @param maxNeighbourDistanceSq a patch does not grow across a step of this squared length.
  /// @return 0.
  long ExtractPlaneFromPointCloud(double period, float heightTolerance, int minPoints, float maxNeighbourDistanceSq,
                                  float radius, std::vector<MhMultiPointCEx::PrimitivePlane>& planes);

  // Samples, reference points and their targets

  /// Appends samples from the window: every `samplePitch`-th point (`normallessFactor` times fewer of those without a
  /// normal), unless its cell already has one that faces the same way.
  /// @param transformed takes the corrected points and normals.
  /// @return false, adding none, if an argument is not positive or times, points, normals or distances are not held.
  bool GenerateSamplePoints(int samplePitch, unsigned int normallessFactor, double cellSize, bool transformed);

  /// Adds the samples to a grid in world coordinates, with cells of 1 / `scale`.
  void PutSampleToGrid(double scale, SampleGrid& grid) const;

  /// The same for two grids: the first takes the samples with a normal, the second the others.
  void PutSampleToGrid(double scale, SampleGrid* grids) const;

  /// Adds a reference point, given in the cloud's coordinates, with the time of the nearest point of the cloud.
  /// @param times the absolute time of each point of the cloud.
  /// @param transform stores the corrected point.
  /// @return its index; kNoIndex if there is no nearest point with a time.
  std::size_t AddRefPoint(const WCoord3& point, const std::vector<double>& times, bool transform);

  /// Discards all evidence. Call it after the last change to samples or reference points.
  void InitializeTarget();

  /// Adds a measurement of where sample `i` should go, and of the surface normal there; `weighted` counts it four
  /// times.
  void UpdateTarget(std::size_t i, const Triple& displacement, const Triple& normal, bool weighted);

  /// Adds a wanted displacement of reference point `i`. Those with `priority` replace all without.
  void AddRefPointTarget(std::size_t i, float dx, float dy, float dz, double tolerance, bool priority);

  /// Corrects each section, in order of time, by the rigid motion that best meets the targets, and moves samples and
  /// reference points along. A section stays as it is if its targets do not determine a motion, if that exceeds the
  /// bounds, or if it would leave more reference points out of tolerance.
  /// @param maxAngle in radians; it does not bind motions that reference points call for.
  /// @param moveTargets keeps the goals in place, by taking each motion off the wanted displacement.
  void CalcTransform(double maxAngle, double maxShift, bool moveTargets);

  // Files. The binary ones are little-endian.

  /// These write one per-point array and release it; the time file also holds the window, the base time and the time
  /// conversion. @return false, keeping the array, if the file could not be written in full.
  bool StoreAndClearTime(const std::string& path);
  bool StoreAndClearPoint(const std::string& path);
  bool StoreAndClearNormal(const std::string& path);
  bool StoreAndClearPointIndex(const std::string& path);
  bool StoreAndClearDist(const std::string& path);

  /// These read an array back. The first one loaded into an empty run sets its point count.
  /// @return false, changing nothing, for a file that is missing or whose header does not fit it; false also, but with
  ///         the records read, if their number is not the point count.
  bool LoadTime(const std::string& path);
  bool LoadPoint(const std::string& path);
  bool LoadNormal(const std::string& path);
  bool LoadPointIndex(const std::string& path);
  bool LoadDist(const std::string& path);

  /// Writes the sections with their length, the base time and the base vector.
  bool SaveTransformData(const std::string& path);

  /// Reads what SaveTransformData wrote. @return false, changing nothing, if the file or its header is missing.
  bool LoadSectionData(const std::string& path);

  /// Writes a text line "x y z nx ny nz offset section" for each sample that has a normal and evidence.
  bool SaveDiffInfo(const std::string& path) const;

  /// Writes, by cloud index, each point's successor on its scan line and its neighbours on the next and the previous
  /// line. Meant for a run that holds all points of its cloud, with their times and indices.
  bool WriteAdjacentInfoFile(const std::string& path, double period);

  /// Reads that file; an entry that is not below the number of entries means "none".
  /// @return false, changing nothing, if the file is missing or too short.
  static bool ReadAdjacentInfoFile(const std::string& path, std::vector<unsigned long long>& next,
                                   std::vector<unsigned long long>& forward, std::vector<unsigned long long>& backward);

  // Kept for hosts that call them; they do nothing.

  WCoord3 GetTransformedPoint(const WCoord3&) const { return {}; }
  bool LoadOrigTime() { return false; }
  bool LoadExternalTimeFile() { return false; }
  bool IsExternalTimeFileLoaded() const { return false; }
  void UnloadExternalTimeFile() {}

  template <class... Ignored>
  static bool GetGroundPointIntensity(Ignored&&...) {
    return true;
  }

 private:
  class DriftSolver;
  class PlaneExtractor;
  class TimeLine;

  void ApplyWindow(const std::vector<double>& times, double window);
  bool HoldsTimesAndPoints() const;
  double GetTimeOfPoint(std::size_t i) const { return m_times[i] + m_baseTime; }
  WCoord3 ToWorld(const Vec3& stored) const;

  double GetConvertedTime(double outsideTime) const;
  std::size_t SectionOfTime(double time) const;

  /// How much of a section has passed at `time`, from 0 to 1.
  double BlendWeight(double time, std::size_t section) const;

  /// The correction of the section after `section`; null for the last.
  const WMatrix4* NextMatrix(std::size_t section) const;

  /// Applies `matrix` about the centre of `section`, blended with `next`, if given, about the following centre.
  WCoord3 GetTransformedPoint(float time, std::size_t section, const Triple& point, const WMatrix4& matrix,
                              const WMatrix4* next) const;
  Triple GetTransformedVector(float time, std::size_t section, const Triple& vector, const WMatrix4& matrix,
                              const WMatrix4* next) const;
  Triple GetTransformedVector(float time, const Triple& vector) const;

  void FindForward(double period);
  void FindBackward(double period);

  /// @return false if they are missing and the run does not hold the times and points to find them from.
  bool FindMissingNeighbours(double period);
  std::vector<Triple> SensorPositions(const Trajectory& trajectory) const;

  void AddSamplesToGrids(double scale, SampleGrid& withNormal, SampleGrid& withoutNormal) const;

  const tbx::TbmPointCloud* m_cloud = nullptr;
  std::size_t m_pointCount = 0;
  double m_baseTime = 0;
  std::vector<double> m_originalTimes;

  // One entry per point, in order of time, or empty.
  std::vector<float> m_times;
  std::vector<Triple> m_points, m_normals;
  std::vector<std::size_t> m_pointIndices;         ///< Into the cloud.
  std::vector<std::size_t> m_forward, m_backward;  ///< The nearest point on the next and on the previous scan line.
  std::vector<float> m_distances;

  bool m_trim = false;
  PointFilter m_filter;
  int m_downSamplingPitch = 0;

  WVector3 m_baseVector;
  std::size_t m_beginIndex = 0, m_endIndex = 0;
  std::size_t m_operationIndex = 0, m_operationCount = 1;

  double m_sectionLength = 0;
  std::vector<Section> m_sections;
  std::vector<Sample> m_samples;
  std::vector<Target> m_targets;
  std::vector<RefPoint> m_refPoints;
  std::vector<RefPointTarget> m_refPointTargets;
  std::vector<TimeConversion> m_timeConversions;
};
