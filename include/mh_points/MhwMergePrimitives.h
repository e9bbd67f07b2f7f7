#pragma once

#include <cstddef>
#include <map>
#include <vector>

#include "foundation/WMatrix4.h"
#include "mh_export.h"
#include "mh_points/MhMultiPointEx.h"
#include "mh_points/MhPrimitiveShape.h"

/// Merges the planes, pipes and pipe fittings that were found in several scans of one site into one set of planes, of
/// pipe segments that run from joint to joint, and of joints.
///
/// Add the scans, call `DoMergePrimitives`, and read the results. The scans, the layer array and the progress object
/// stay the host's, and have to outlive that call; a copy of the merger shares them.
class MH_API MhwMergePrimitives {
 public:
  /// The host's progress display, which covers the positions from `start` to `end`.
  class MH_API Progress {
   public:
    Progress(long start, long end) : m_start(start), m_end(end) {}
    Progress(const Progress&) = default;
    Progress& operator=(const Progress&) = default;
    virtual ~Progress();

    long GetProgressStart() const { return m_start; }
    long GetProgressEnd() const { return m_end; }

    virtual void OnProgress(long position) = 0;
    virtual bool IsCancelled() = 0;

   private:
    long m_start;
    long m_end;
  };

  /// One scan, as the host supplies it. Everything is in the scan's own coordinates.
  class MH_API PointCloud {
   public:
    /// Brackets a pass over a scan with `BeginUse` and `EndUse`. A null scan is left alone.
    class MH_API Use {
     public:
      explicit Use(PointCloud* cloud);
      Use(const Use&) = delete;
      Use& operator=(const Use&) = delete;
      virtual ~Use();

     private:
      PointCloud* m_cloud;
    };

    /// @param matrix takes the scan's coordinates to the common frame.
    explicit PointCloud(const WMatrix4& matrix) : m_matrix(matrix) {}
    PointCloud(const PointCloud&) = default;
    PointCloud& operator=(const PointCloud&) = default;
    virtual ~PointCloud();

    const WMatrix4& GetMatrix() const { return m_matrix; }

    virtual int GetPlaneNum() = 0;
    virtual MhMultiPointCEx::PrimitivePlane GetPlane(int index) = 0;

    /// A cylinder's axis is as long as the cylinder, and the first of its radii counts. Its previous and next UUID name
    /// the connecting parts at the start and the end of the axis.
    virtual int GetCylinderNum() = 0;
    virtual MhMultiPointCEx::PrimitiveCylinder GetCylinder(int index) = 0;

    virtual int GetConnectPartNum() = 0;
    virtual MhMultiPointCEx::PrimitiveConnectPart GetConnectPart(int index) = 0;

    /// False ends the merge with an error. A point whose x is the largest float was not measured, and is passed over.
    virtual bool GetPoint(std::size_t index, float point[3]) = 0;
    /// False when the point's layer is not known.
    virtual bool GetLayer(std::size_t index, unsigned char* layer) = 0;

    virtual void BeginUse() = 0;
    virtual void EndUse() = 0;

   private:
    WMatrix4 m_matrix;
  };

  /// How many of a primitive's points lie on visible and on hidden layers.
  struct Visibility {
    int visibleCount = 0;
    int hiddenCount = 0;

    bool IsMostlyHidden() const { return hiddenCount > visibleCount; }
    void AddCounts(const Visibility& other) {
      visibleCount += other.visibleCount;
      hiddenCount += other.hiddenCount;
    }
  };

  /// A whole pipe, before it is cut at its joints.
  struct PipeInfo : mhns::WeightedPipeRecord, Visibility {};

  /// The id of no connecting part: the mark of a free end.
  static constexpr int kNoConnectPart = -1;

  /// A segment of a pipe, with the ids of the connecting parts at its start and its end.
  struct PipeInfo2 : mhns::PipeAxisRecord {
    int prevConnectPart = kNoConnectPart;
    int nextConnectPart = kNoConnectPart;
    int spareConnectPart = kNoConnectPart;  ///< For the host; the merger never fills it.
  };

  /// Where a joint sits on one of its pipes.
  struct PipeJoint {
    enum Kind : int { kAtStart = 0, kAtEnd = 1, kAlong = 2 };

    int pipeId = 0;  ///< The number of the pipe's last cylinder, counted through all scans.
    Kind kind = kAtStart;
    float low = 0;  ///< The axis parameters that the joint covers; at an end, both are that of the end.
    float high = 0;
  };

  /// A joint. One that was not seen but inferred from two free ends has no points and no pipe ends, and one flag set.
  struct ConnectPartInfo : Visibility {
    std::vector<mhns::Double3> points;
    std::vector<PipeJoint> pipeEnds;
    bool gapJoint = false;      ///< The ends are in line, with a gap between them.
    bool overlapJoint = false;  ///< The ends are in line, and overlap.
    bool angledJoint = false;   ///< The pipes meet at an angle.
  };

  enum Result : long { kMerged = 0, kCancelled = -1, kUnreadablePlanePoint = 202, kUnreadableJointPoint = 203 };

  /// Pipes count as parallel within 10 degrees (cosine and sine), and as meeting at an angle beyond 30 (cosine).
  static const float dThCos;
  static const float dThSin;
  static const float dThCos2;

  /// @param tolerance how far apart two sightings of one plane may lie.
  /// @param rectanglePlanes gives planes the smallest enclosing rectangle as their outline, not the convex hull.
  /// @param angledLinking links free pipe ends also round corners and over longer gaps.
  MhwMergePrimitives(float tolerance, bool rectanglePlanes, bool angledLinking);
  MhwMergePrimitives(const MhwMergePrimitives&) = default;
  MhwMergePrimitives& operator=(const MhwMergePrimitives&) = default;
  virtual ~MhwMergePrimitives();

  /// A null scan gives a soft assertion and is not added.
  void AddPointCloud(PointCloud* cloud);

  /// @param visible non-zero for each visible layer, by layer number; null when all are. Planes and pipes whose points
  ///        are mostly hidden are left out.
  void SetLayerVisibleArray(const unsigned char* visible) { m_layerVisible = visible; }
  void SetProgress(Progress* progress) { m_progress = progress; }

  /// Merges the scans into the results, which are not emptied first. After a failure they keep what had been added.
  /// Exceptions of the host's objects, and a lack of memory, pass through.
  /// @return a `Result`.
  long DoMergePrimitives();

  const std::vector<mhns::PlaneRecord>& GetResultPlane() const { return m_planes; }
  std::vector<PipeInfo2>& GetResultPipeInfo2() { return m_segments; }
  /// By id: the parts of the scans are numbered through all scans, and inferred joints follow.
  const std::map<int, ConnectPartInfo>& GetResultConnectPartMap() const { return m_connectParts; }

 private:
  bool ReportProgressAndPoll(std::size_t scansDone) const;

  std::vector<PointCloud*> m_clouds;
  float m_tolerance;
  bool m_rectanglePlanes;
  bool m_angledLinking;
  const unsigned char* m_layerVisible = nullptr;
  Progress* m_progress = nullptr;

  std::vector<mhns::PlaneRecord> m_planes;
  std::vector<PipeInfo2> m_segments;
  std::map<int, ConnectPartInfo> m_connectParts;
};
