#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "mh_export.h"
#include "mh_points/MhMultiPoint.h"
#include "mh_util/MhRealDef.h"

/// A read-only cloud wrapper, and the records of the primitives found in scans.
///
/// The records are plain values. Storing them on the cloud is not supported: the constructor and every operation on
/// stored data log a soft assertion, the latter fail, and a cloud has no primitives.
class MH_API MhMultiPointCEx : public virtual MhMultiPointC {
 public:
  using UuidBytes = std::array<unsigned char, 16>;

  /// The identity of a primitive; all zero for "none".
  class MH_API PrimitiveUuid {
   public:
    PrimitiveUuid() = default;
    PrimitiveUuid(const PrimitiveUuid&) = default;
    PrimitiveUuid& operator=(const PrimitiveUuid&) = default;
    virtual ~PrimitiveUuid();

    /// Copy 16 bytes out and in.
    void GetUuid(unsigned char* uuid) const;
    void SetUuid(const unsigned char* uuid);

    /// Orders byte by byte, unlike Primitive::IsLessUuid.
    bool operator<(const PrimitiveUuid& other) const { return m_bytes < other.m_bytes; }
    bool operator==(const PrimitiveUuid& other) const { return m_bytes == other.m_bytes; }

   private:
    UuidBytes m_bytes{};
  };

  /// The base of all records. One that is built from values gets a new UUID, a copy shares that of its source, and a
  /// default one has the zero UUID.
  class MH_API Primitive {
   public:
    Primitive() = default;
    Primitive(const Primitive&) = default;
    Primitive& operator=(const Primitive&) = default;
    virtual ~Primitive();

    PrimitiveUuid GetUuid() const;
    bool IsEqualUuid(const unsigned char* other) const { return IsEqualUuid(m_uuid.data(), other); }

    static bool IsZeroUuid(const unsigned char* uuid);
    static bool IsEqualUuid(const unsigned char* a, const unsigned char* b);

    /// Orders by four little-endian 32-bit words.
    static bool IsLessUuid(const unsigned char* a, const unsigned char* b);

   protected:
    /// @return false, keeping the old UUID, if the system cannot make one.
    bool SetNewUuid();

   private:
    UuidBytes m_uuid{};
  };

  class MH_API PrimitivePlane : public Primitive {
   public:
    PrimitivePlane() = default;

    /// @param related the indices of the cloud's points on the plane.
    /// @param convexHull, samples x, y, z of the corners of the outline, in order, and of some points within it.
    PrimitivePlane(const double* origin, const double* normal, const std::vector<std::size_t>& related,
                   const std::vector<double>& convexHull, const std::vector<double>& samples);

    const double* GetOrigin() const { return m_origin.data(); }
    const double* GetNormal() const { return m_normal.data(); }
    const std::vector<std::size_t>& GetRelatedPoint() const { return m_related; }
    const std::vector<double>& GetConvexHullCoord() const { return m_convexHull; }
    const std::vector<double>& GetSamplePoint() const { return m_samples; }

   private:
    std::array<double, 3> m_origin{}, m_normal{};
    std::vector<std::size_t> m_related;
    std::vector<double> m_convexHull, m_samples;
  };

  class MH_API PrimitiveCylinder : public Primitive {
   public:
    static constexpr int iConnectStateNextStartSide = 1;
    static constexpr int iConnectStatePrevStartSide = 2;

    PrimitiveCylinder() = default;

    /// @param radius two values.
    PrimitiveCylinder(const double* origin, const double* axis, const double* radius,
                      const std::vector<std::size_t>& related);

    const double* GetOrigin() const { return m_origin.data(); }
    const double* GetAxis() const { return m_axis.data(); }
    const double* GetRadius() const { return m_radius.data(); }
    const std::vector<std::size_t>& GetRelatedPoint() const { return m_related; }

    /// The two neighbours, and whether each is joined at this cylinder's start side.
    PrimitiveUuid GetNextUuid() const { return m_next; }
    PrimitiveUuid GetPrevUuid() const { return m_prev; }
    bool IsNextStartSide() const { return (m_connectState & iConnectStateNextStartSide) != 0; }
    bool IsPrevStartSide() const { return (m_connectState & iConnectStatePrevStartSide) != 0; }
    void SetNextUuid(PrimitiveUuid uuid, bool startSide);
    void SetPrevUuid(PrimitiveUuid uuid, bool startSide);

   private:
    void SetConnectState(int flag, bool set);

    std::array<double, 3> m_origin{}, m_axis{};
    std::array<double, 2> m_radius{};
    PrimitiveUuid m_next, m_prev;
    int m_connectState = 0;
    std::vector<std::size_t> m_related;
  };

  /// A fitting between pipes, known only by its points.
  class MH_API PrimitiveConnectPart : public Primitive {
   public:
    PrimitiveConnectPart() = default;
    explicit PrimitiveConnectPart(const std::vector<std::size_t>& related);

    const std::vector<std::size_t>& GetRelatedPoint() const { return m_related; }

   private:
    std::vector<std::size_t> m_related;
  };

  class MH_API PrimitiveSphere : public Primitive {
   public:
    PrimitiveSphere() = default;

    /// @param radius three values: the radius, then a lower and an upper bound of it.
    PrimitiveSphere(const double* origin, const double* radius, const std::vector<std::size_t>& related);

    const double* GetOrigin() const { return m_origin.data(); }
    const double* GetRadius() const { return m_radius.data(); }
    const std::vector<std::size_t>& GetRelatedPoint() const { return m_related; }

   private:
    std::array<double, 3> m_origin{}, m_radius{};
    std::vector<std::size_t> m_related;
  };

  class MH_API PrimitiveCheckerBoard : public Primitive {
   public:
    PrimitiveCheckerBoard() = default;
    PrimitiveCheckerBoard(const double* origin, double size, char type, const double* normal);

    const double* GetOrigin() const { return m_origin.data(); }
    const double* GetNormal() const { return m_normal.data(); }
    double GetSize() const { return m_size; }
    char GetType() const { return m_type; }

   private:
    std::array<double, 3> m_origin{};
    double m_size = 0;
    char m_type = 0;
    std::array<double, 3> m_normal{};
  };

  /// The position of a scan on a square grid.
  class MH_API GridRynInfo {
   public:
    GridRynInfo() = default;
    GridRynInfo(const GridRynInfo&) = default;
    GridRynInfo& operator=(const GridRynInfo&) = default;
    virtual ~GridRynInfo();

    int GetIndexX() const { return m_indexX; }
    int GetIndexY() const { return m_indexY; }
    double GetGridWidth() const { return m_gridWidth; }
    void SetIndexX(int index) { m_indexX = index; }
    void SetIndexY(int index) { m_indexY = index; }
    void SetGridWidth(double width) { m_gridWidth = width; }
    double GetPosX() const { return m_indexX * m_gridWidth; }
    double GetPosY() const { return m_indexY * m_gridWidth; }

   private:
    int m_indexX = 0, m_indexY = 0;
    double m_gridWidth = 0;
  };

  /// The base of a scope that the host wants open while a cloud is prepared for saving.
  class MH_API EdittingScope {
   public:
    EdittingScope() = default;
    EdittingScope(const EdittingScope&) = default;
    EdittingScope& operator=(const EdittingScope&) = default;
    virtual ~EdittingScope();
  };

  /// Returns a scope made with `new`, which the library deletes.
  using EdittingScopeCreator = EdittingScope* (*)();

  /// The kind of a cloud; its values are the host's.
  enum PointCloudType : int {};

  explicit MhMultiPointCEx(const tbx::TbmPointCloud& cloud);
  ~MhMultiPointCEx() override;

  /// The creator is shared by the process and not synchronised: set it before any cloud is used.
  static void SetEdittingScopeCreator(EdittingScopeCreator creator);
  static EdittingScopeCreator GetEdittingScopeCreator();

  /// Opens and closes the host's editing scope, in which stored data would be written, and marks the data as saved.
  void PrepareForSerializeStore() const;

  /// Reads a point of a scan grid. The index with all bits set is a cell without a measurement; such a point has the
  /// largest value of its type as x.
  bool GetPoint(std::size_t index, MhRealDef<float, 3, 1>& point) const;
  bool GetPoint(std::size_t index, MhRealDef<double, 3, 1>& point) const;
  using MhMultiPointC::GetPoint;

  // Stored data. The counts are 0, the records default ones, and the other calls return false.

  int GetPrimitivePlaneNum() const;
  int GetPrimitiveCylinderNum() const;
  int GetPrimitiveConnectPartNum() const;
  int GetPrimitiveSphereNum() const;
  int GetPrimitiveCheckerBoardNum() const;

  PrimitivePlane GetPrimitivePlane(int index) const;
  PrimitiveCylinder GetPrimitiveCylinder(int index) const;
  PrimitiveConnectPart GetPrimitiveConnectPart(int index) const;
  PrimitiveSphere GetPrimitiveSphere(int index) const;
  PrimitiveCheckerBoard GetPrimitiveCheckerBoard(int index) const;

  bool WriteAllPrimitivePlane(const std::vector<PrimitivePlane>&, bool);
  bool WriteAllPrimitiveCylinder(const std::vector<PrimitiveCylinder>&, bool);
  bool WriteAllPrimitiveConnectPart(const std::vector<PrimitiveConnectPart>&, bool);
  bool WriteAllPrimitiveSphere(const std::vector<PrimitiveSphere>&, bool);
  bool WriteAllPrimitiveCheckerBoard(const std::vector<PrimitiveCheckerBoard>&, bool);

  bool WritePointCloudInfo(PointCloudType, long, long) const;
  bool ReadPointCloudInfo(PointCloudType&, long&, long&) const;
  bool IsAttachedScanIndexData() const;
  bool ReadScanIndex(std::size_t, long&) const;
  bool ReadAllScanPointData(std::vector<std::size_t>&) const;
  bool ReadAllScanPointData(std::vector<std::size_t>&, std::size_t&) const;
  bool WriteGridRynInfo(const GridRynInfo&);
  bool GetGridRynInfo(GridRynInfo&) const;

 private:
  /// The number of stored records of each kind, in the order planes, cylinders, connect parts, spheres, checker boards.
  using Counts = std::array<int, 5>;

  bool WritePrimitiveInfo(bool);
  /// Would fill the counts; while it fails, every query tries again.
  bool ReadPrimitiveInfo() const;
  int CountStoredPrimitives(std::size_t kind) const;

  template <class Record>
  Record StoredPrimitive() const;

  // Records are written to the cloud whole, so no half-written ones are left to clear.
  void ClearPrimitivePlaneScrapArray(bool) const {}
  void ClearPrimitiveCylinderScrapArray(bool) const {}
  void ClearPrimitiveConnectPartScrapArray(bool) const {}
  void ClearPrimitiveSphereScrapArray(bool) const {}
  void ClearPrimitiveCheckerBoardScrapArray(bool) const {}

  static EdittingScopeCreator s_pEdittingScopeCreator;

  /// Set when stored data changes; the destructor then opens the host's editing scope once more.
  mutable bool m_isModified = false;
  mutable bool m_isPrimitiveInfoRead = false;
  mutable Counts m_counts{};
};

/// The writable form of MhMultiPointCEx.
class MH_API MhMultiPointEx : public MhMultiPoint, public MhMultiPointCEx {
 public:
  explicit MhMultiPointEx(tbx::TbmPointCloud& cloud);
  ~MhMultiPointEx() override;

  using MhMultiPointCEx::GetPoint;

  // Scan indices cannot be stored either: these log a soft assertion and return false.

  bool AttachScanIndexData();
  bool DetachScanIndexData();
  bool WriteScanIndex(std::size_t, long);
};
