#pragma once
// What every solid a boolean test makes is held to (consistent, closed, no
// facets on one another, no contour doubling back), and a slice that must
// part a solid into two such parts filling it.

#include "solid_fixtures.h"

#include "Geometry/boolean/G3BooleanCalculator.h"
#include "Geometry/math/GTolerance.h"
#include "Geometry/mesh/G3MeshCheck.h"
#include "Geometry/mesh/G3SurfaceMeasure.h"
#include "tests/mesh/mesh_check.h"

#include <gtest/gtest.h>

#include <string>

namespace fixtures {

inline std::string Faults(G3Surface* s)
{
    return MeshCheck(s) + G3ClosedCheck(s) + G3OverlapCheck(s) + G3FoldCheck(s);
}

// The solid sliced by the plane through `at` across the unit `normal`:
// both parts sound and filling it, or one side only.
inline void ExpectSliceFills(G3Surface* solid, const P& at, const P& normal)
{
    SCOPED_TRACE(testing::Message() << "slice across " << normal[0] << " " << normal[1] << " " << normal[2]);
    double plane[4] = {normal[0], normal[1], normal[2], normal[0] * at[0] + normal[1] * at[1] + normal[2] * at[2]};
    G3BooleanCalculator calc;
    G3Surface* below = nullptr;
    G3Surface* above = nullptr;
    const bool cut = calc.Slice(solid->Duplicate(), plane, true, &below, &above, false);
    SurfacePtr lo(below), hi(above);
    if (!cut && lo && !hi)
        return;
    ASSERT_TRUE(cut) << calc.GetFailureReason();
    EXPECT_EQ("", Faults(lo.get()) + Faults(hi.get()));
    const double whole = G3SurfaceVolume(solid);
    EXPECT_NEAR(whole, G3SurfaceVolume(lo.get()) + G3SurfaceVolume(hi.get()), 4 * GTolerance::kWeld * Area(solid));
}

}  // namespace fixtures
