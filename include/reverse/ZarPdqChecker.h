#pragma once

#include <string>
#include <vector>

#include "kernel/Handles.h"
#include "mh_export.h"

namespace mhns {

/// Counts what one item of the kernel's body checker finds: in a body, or in copies of some faces. The checker marks
/// each error with an attribute of the item's type; these are counted and deleted again, so the checked body keeps
/// none of them.
///
/// Every failure is thrown as an `MhException`, after the temporary body, its copies and the marks are gone and the
/// body that was current is current again.
class MH_API ZarPdqChecker {
 public:
  /// How the threshold of an item is set before the check.
  class MH_API Threshold {
   public:
    Threshold() = default;
    Threshold(const Threshold&) = default;
    Threshold& operator=(const Threshold&) = default;

    void SetThreshouldFor(_tag_YX_ATTR_TYPE item) const { OnSetThreshouldFor(item); }

   protected:
    ~Threshold() = default;

   private:
    virtual void OnSetThreshouldFor(_tag_YX_ATTR_TYPE item) const = 0;
  };

  /// Leaves the kernel's default threshold of the item.
  class MH_API ThresholdNone : public Threshold {
   private:
    void OnSetThreshouldFor(_tag_YX_ATTR_TYPE) const override {}
  };

  /// Sets a threshold of its own. @throws MhException code 4 when the kernel refuses it for the item.
  class MH_API ThresholdDouble : public Threshold {
   public:
    explicit ThresholdDouble(double value) : m_value(value) {}

   private:
    void OnSetThreshouldFor(_tag_YX_ATTR_TYPE item) const override;

    double m_value;
  };

  /// The number of errors of the item in the body, with the kernel's threshold.
  static long CheckErrorInBody(_YX_BODY* body, _tag_YX_ATTR_TYPE item);
  /// The number of faces of the body that a reader takes for invalid, read back from the model file that it has just
  /// been saved to whole, which saves writing it a second time.
  static long CheckInvalidFacesOfSavedBody(_YX_BODY* body, const std::string& modelFile);
  /// The number of errors of the item among copies of the faces, made in a temporary body.
  /// @throws MhException code 2 when the faces do not lie in one body, code 4 for an entity that is not a face.
  static long CheckErrorEntities(long count, void* const* entities, _tag_YX_ATTR_TYPE item, const Threshold& threshold);
  /// How many of the faces lie farther from one of their edges than the model's gap tolerance.
  static long CheckFaceWithEdgeSurfaceGap(const std::vector<_YX_FACE*>& faces);

 private:
  ZarPdqChecker() = default;
  virtual ~ZarPdqChecker() = default;
};

}  // namespace mhns
